// Whether a value is a record of the typed client, by the one check
// (./check.ts) that the typed client runs on every answer and payload. The
// interface needs it only for a value that did not come through the typed
// client as its record.
import { misfit } from './check';
import { RECORD_CHECKS, type Check, type Records } from './commands';

/** Whether a value fits a check. */
export const fits = (value: unknown, check: Check): boolean => misfit(value, check, RECORD_CHECKS, 'value') === null;

/** Whether a value is the named record. */
export const is_record = <R extends keyof Records>(name: R, value: unknown): value is Records[R] => fits(value, name);

/** The value when it is the named record, otherwise null. */
export const record_or_null = <R extends keyof Records>(name: R, value: unknown): Records[R] | null =>
  fits(value, name) ? (value as Records[R]) : null;
