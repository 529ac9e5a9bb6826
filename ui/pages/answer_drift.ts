// Checks JSON written by hand (the stand-in's answers and events) with the
// one check the typed client runs on what the backend sends, so that a
// stand-in answer the interface would refuse fails its test. Written by hand,
// a record is closed as well: a member it does not declare (a misspelt or a
// renamed one) fails too.
import { misfit } from '../src/bridge/check';
import { ANSWER_CHECKS, EVENT_CHECKS, RECORD_CHECKS, type Check, type CommandName, type EventName } from '../src/bridge/commands';

/** Where a value written by hand departs from a check, or '' when it does not. */
export const drift = (value: unknown, check: Check, at = 'answer'): string =>
  misfit(value, check, RECORD_CHECKS, at, { closed: true }) ?? '';

/** Where a stand-in answer departs from what the command answers, or ''. */
export const answer_drift = (command: CommandName, value: unknown): string => drift(value, ANSWER_CHECKS[command], command);

/** Where a stand-in payload departs from what the event carries, or ''. */
export const event_drift = (event: EventName, payload: unknown): string => drift(payload, EVENT_CHECKS[event], event);
