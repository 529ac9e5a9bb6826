// The one check of JSON against the typed client's records: the generated
// `invoke_command` / `listen_event` (./commands.ts) run it on every answer and
// payload, and the page tests run it on the stand-in's answers. It names the
// member that does not fit and never the value, which may be a secret.
// It knows the records only by name, so it imports nothing of the client.

/**
 * A type's check: a primitive, null, any JSON value, a record by name (one of
 * `Name`), or one of the forms below.
 */
export type CheckOf<Name extends string> =
  | 'string'
  | 'number'
  | 'boolean'
  | 'null'
  | 'json'
  | Name
  | { readonly text: readonly string[] }
  | { readonly nullable: CheckOf<Name> }
  | { readonly list: CheckOf<Name> }
  | { readonly one_of: readonly CheckOf<Name>[] }
  | { readonly map: CheckOf<Name>; readonly keys?: readonly string[] };

/** A record's members by key; the key "[key: string]" stands for the members it does not name. */
export type RecordCheckOf<Name extends string> = { readonly [key: string]: CheckOf<Name> };

type Check = CheckOf<string>;
export type RecordChecks = { readonly [name: string]: RecordCheckOf<string> };

export interface CheckOptions {
  /** Refuses the members a record does not declare (JSON written by hand). */
  readonly closed?: boolean;
}

const is_object = (v: unknown): v is { readonly [key: string]: unknown } => typeof v === 'object' && v !== null && !Array.isArray(v);

// The words a check expects, for the message.
function expected(check: Check): string {
  if (typeof check === 'string') return check;
  if ('text' in check) return check.text.map((t) => `'${t}'`).join(' | ');
  if ('nullable' in check) return `${expected(check.nullable)} | null`;
  if ('list' in check) return `a list of ${expected(check.list)}`;
  if ('one_of' in check) return check.one_of.map(expected).join(' | ');
  return `a map of ${expected(check.map)}`;
}

/**
 * Where a value departs from a check, as "<path> is missing", "<path> is not
 * <type>" or "<path>.<key> is not a member of <record>" (the path starts at
 * `at`), or null when it fits. A record fits when every member it declares is
 * there, of its type; the members it does not declare are let be unless the
 * options close it.
 */
export function misfit(value: unknown, check: Check, records: RecordChecks, at: string, options: CheckOptions = {}): string | null {
  if (value === undefined) return `${at} is missing`;
  const wrong = `${at} is not ${expected(check)}`;
  switch (check) {
    case 'string':
    case 'number':
    case 'boolean':
      return typeof value === check ? null : wrong;
    case 'null':
      return value === null ? null : wrong;
    case 'json':
      return null;
  }
  if (typeof check === 'string') {
    const members = records[check];
    if (!is_object(value)) return wrong;
    for (const key in members) {
      // The members a record does not name are any JSON.
      if (key === '[key: string]') continue;
      const problem = misfit(Object.hasOwn(value, key) ? value[key] : undefined, members[key], records, `${at}.${key}`, options);
      if (problem !== null) return problem;
    }
    if (options.closed && !Object.hasOwn(members, '[key: string]')) {
      const extra = Object.keys(value).find((key) => !Object.hasOwn(members, key));
      if (extra !== undefined) return `${at}.${extra} is not a member of ${check}`;
    }
    return null;
  }
  if ('text' in check) return typeof value === 'string' && check.text.includes(value) ? null : wrong;
  if ('nullable' in check) {
    if (value === null) return null;
    // A record that is there names its member that does not fit.
    const problem = misfit(value, check.nullable, records, at, options);
    return problem === null ? null : problem.startsWith(`${at} is not `) ? wrong : problem;
  }
  if ('list' in check) {
    if (!Array.isArray(value)) return wrong;
    for (const [i, item] of value.entries()) {
      const problem = misfit(item, check.list, records, `${at}[${i}]`, options);
      if (problem !== null) return problem;
    }
    return null;
  }
  if ('one_of' in check) return check.one_of.some((one) => misfit(value, one, records, at, options) === null) ? null : wrong;
  if (!is_object(value)) return wrong;
  for (const [key, item] of Object.entries(value)) {
    if (check.keys && !check.keys.includes(key)) return `${at}.${key} is not one of ${check.keys.map((k) => `'${k}'`).join(' | ')}`;
    const problem = misfit(item, check.map, records, `${at}.${key}`, options);
    if (problem !== null) return problem;
  }
  return null;
}
