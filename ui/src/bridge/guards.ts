// Whether a value from the backend is a record of the typed client, a
// command's answer or an event's payload, by the checks generated beside
// the records (./commands.ts). A record has every member it declares, each of
// its type; members it does not declare are let be.
import {
  ANSWER_CHECKS,
  EVENT_CHECKS,
  RECORD_CHECKS,
  type Check,
  type CommandAnswers,
  type EventPayloads,
  type RecordCheck,
  type Records,
} from './commands';

export type { Check, RecordCheck };

const is_object = (v: unknown): v is { readonly [key: string]: unknown } => typeof v === 'object' && v !== null && !Array.isArray(v);

function is_of(value: unknown, members: RecordCheck): boolean {
  if (!is_object(value)) return false;
  for (const key in members) {
    // The members a record does not name are any JSON.
    if (key !== '[key: string]' && !(Object.hasOwn(value, key) && fits(value[key], members[key]))) return false;
  }
  return true;
}

export function fits(value: unknown, check: Check): boolean {
  switch (check) {
    case 'string':
    case 'number':
    case 'boolean':
      return typeof value === check;
    case 'json':
      return value !== undefined;
  }
  if (typeof check === 'string') return is_of(value, RECORD_CHECKS[check]);
  if ('text' in check) return typeof value === 'string' && check.text.includes(value);
  if ('nullable' in check) return value === null || fits(value, check.nullable);
  if ('list' in check) return Array.isArray(value) && value.every((item) => fits(item, check.list));
  if ('one_of' in check) return check.one_of.some((one) => fits(value, one));
  const keys = check.keys;
  return is_object(value) && Object.keys(value).every((key) => (!keys || keys.includes(key)) && fits(value[key], check.map));
}

/** Whether a value is the named record. */
export const is_record = <R extends keyof Records>(name: R, value: unknown): value is Records[R] => fits(value, name);

/** The value when it is the named record, otherwise null. */
export const record_or_null = <R extends keyof Records>(name: R, value: unknown): Records[R] | null =>
  fits(value, name) ? (value as Records[R]) : null;

export type CheckedCommand = keyof typeof ANSWER_CHECKS;
export type CheckedEvent = keyof typeof EVENT_CHECKS;

/** A command's answer when it has the answer's type, otherwise null (as is an answer that is null). */
export const guard_answer = <N extends CheckedCommand>(name: N, value: unknown): CommandAnswers[N] | null =>
  fits(value, ANSWER_CHECKS[name]) ? (value as CommandAnswers[N]) : null;

/** An event's payload when it has the payload's type, otherwise null. */
export const guard_event = <N extends CheckedEvent>(name: N, value: unknown): EventPayloads[N] | null =>
  fits(value, EVENT_CHECKS[name]) ? (value as EventPayloads[N]) : null;
