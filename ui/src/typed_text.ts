// The one maker of `TypedText`, the text `navigate_tab` and `create_tab`
// take, which the backend reads as a page, an address or a search. Only the
// fields the user types an address or a search into make it: the address
// field (omnibox/) and the New Tab page's search box. Every address the
// browser stored opens through chrome/open_stored.ts instead, never as typed
// text; client.test.ts fails when another file imports this one or makes
// the type by a cast.
import type { TypedText } from './bridge/commands';
import { canonical_address } from './address';

/**
 * What the user typed into the address field or the New Tab page's search
 * box, in the canonical form the navigate action sends (empty for blanks).
 */
export function typed_in_field(text: string): TypedText {
  return canonical_address(text) as TypedText;
}
