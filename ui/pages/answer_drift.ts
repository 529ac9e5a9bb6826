// Checks JSON written by hand (the stand-in's answers) against the typed
// client's records, from the text of their types, so that a stand-in answer
// that the backend would not give fails its test.
import { RECORD_SHAPES } from '../src/bridge/commands';

// Splits a type's text at its outermost ' | '.
function union_parts(type: string): string[] {
  const parts: string[] = [];
  let depth = 0;
  let start = 0;
  for (let i = 0; i < type.length; i++) {
    const c = type[i];
    if (c === '(' || c === '{' || c === '[') depth++;
    else if (c === ')' || c === '}' || c === ']') depth--;
    else if (depth === 0 && type.startsWith(' | ', i)) {
      parts.push(type.slice(start, i));
      start = i + 3;
    }
  }
  parts.push(type.slice(start));
  return parts;
}

const is_record = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

/**
 * Where a value written by hand departs from a type of the typed client
 * (given as its text), or '' when it does not. A stand-in answer may leave
 * members out, but every member it has is one of its record, of its type.
 */
export function drift(value: unknown, type: string, at = 'answer'): string {
  const parts = union_parts(type);
  const wrong = `${at}: ${JSON.stringify(value)} is not ${type}`;
  if (parts.length > 1) return parts.some((p) => drift(value, p, at) === '') ? '' : wrong;
  if (type.endsWith('[]')) {
    if (!Array.isArray(value)) return wrong;
    for (const [i, item] of value.entries()) {
      const d = drift(item, type.slice(0, -2), `${at}[${i}]`);
      if (d) return d;
    }
    return '';
  }
  if (type.startsWith('(') && type.endsWith(')')) return drift(value, type.slice(1, -1), at);
  if (type === 'Json') return '';
  if (type === 'null') return value === null ? '' : wrong;
  if (type === 'string' || type === 'number' || type === 'boolean') return typeof value === type ? '' : wrong;
  if (type.startsWith("'")) return value === type.slice(1, -1) ? '' : wrong;
  const map = /^\{ \[key (?:in (.*)\]\?|: string\]): (.*) \}$/.exec(type);
  if (map) {
    if (!is_record(value)) return wrong;
    for (const [key, item] of Object.entries(value)) {
      if (map[1] !== undefined && drift(key, map[1]) !== '') return `${at}: ${key} is not a key of ${type}`;
      const d = drift(item, map[2], `${at}.${key}`);
      if (d) return d;
    }
    return '';
  }
  const shape = RECORD_SHAPES[type];
  if (!shape) return `${at}: the type ${type} is unknown`;
  if (!is_record(value)) return wrong;
  for (const [key, item] of Object.entries(value)) {
    const member = Object.hasOwn(shape, key) ? shape[key] : shape['[key: string]'];
    if (member === undefined) return `${at}: ${key} is not a member of ${type}`;
    const d = drift(item, member, `${at}.${key}`);
    if (d) return d;
  }
  return '';
}
