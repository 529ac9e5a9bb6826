// Addresses as the tests write them: a stored address as a record would
// hold it, typed text as a field would make it. For the tests alone
// (client.test.ts fails when another file imports this one).
import type { StoredAddress, TypedText } from '../bridge/commands';

export const stored = (text: string): StoredAddress => text as StoredAddress;
export const typed = (text: string): TypedText => text as TypedText;
