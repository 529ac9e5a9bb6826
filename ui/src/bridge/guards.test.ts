import { describe, expect, it } from 'vitest';
import { ANSWER_CHECKS, EVENT_CHECKS, RECORD_CHECKS, type ClosedTab, type FindStatus, type TabView } from './commands';
import { fits, guard_answer, guard_event, is_record, record_or_null, type Check } from './guards';

const FIND: FindStatus = { support: 'supported', query: 'a', case_sensitive: false, match_count: 2, current_match: 1, open: true };
const CLOSED: ClosedTab = { url: 'https://a.test/', title: 'A', index: 0, closed_at: 5, favicon: null, pinned: false };
const TAB: TabView = {
  id: 'tab-1',
  label: 'tab-1',
  title: 'A',
  url: 'https://a.test/',
  active: true,
  loading: false,
  target: { kind: 'web', url: 'https://a.test/' },
  favicon: null,
  pdf: false,
  pinned: false,
  audio: false,
  muted: false,
  autofill: [{ kind: 'login', type: 'password', name: 'pw' }],
  group_id: null,
  group_name: null,
  group_color: null,
  group_collapsed: false,
};
const without = (record: object, key: string) => Object.fromEntries(Object.entries(record).filter(([k]) => k !== key));

describe('the run-time checks', () => {
  const cases: [string, unknown, Check, boolean][] = [
    ['a record as written', FIND, 'FindStatus', true],
    ['a record with a member more', { ...FIND, extra: 1 }, 'FindStatus', true],
    ['a record without a member', without(FIND, 'match_count'), 'FindStatus', false],
    ['a member of another type', { ...FIND, open: 'yes' }, 'FindStatus', false],
    ['a text outside the words', { ...FIND, support: 'maybe' }, 'FindStatus', false],
    ['null for a record', null, 'FindStatus', false],
    ['a list for a record', [FIND], 'FindStatus', false],
    ['a text for a record', 'supported', 'FindStatus', false],
    ['a nested record and a one-of', TAB, 'TabView', true],
    ['a one-of none of whose records fits', { ...TAB, target: { kind: 'web' } }, 'TabView', false],
    ['a list of records held', { ...TAB, autofill: [{ kind: 'login' }] }, 'TabView', false],
    ['null where a member may be null', { ...TAB, favicon: null }, 'TabView', true],
    ['absent where a member may be null', without(TAB, 'favicon'), 'TabView', false],
    ['a list of records', [CLOSED, CLOSED], { list: 'ClosedTab' }, true],
    ['an empty list', [], { list: 'ClosedTab' }, true],
    ['a list with one entry of another shape', [CLOSED, { url: 'x' }], { list: 'ClosedTab' }, false],
    ['an object for a list', { 0: CLOSED }, { list: 'ClosedTab' }, false],
    ['a map of its values', { a: 1, b: 2 }, { map: 'number' }, true],
    ['a map with a value of another type', { a: 1, b: '2' }, { map: 'number' }, false],
    ['a map keyed by its words', { on: true }, { map: 'boolean', keys: ['on', 'off'] }, true],
    ['a map with another key', { up: true }, { map: 'boolean', keys: ['on', 'off'] }, false],
    ['any JSON', { a: [1, null] }, 'json', true],
    ['a number', 0, 'number', true],
    ['a text for a number', '0', 'number', false],
  ];
  it.each(cases)('%s', (_, value, check, expected) => {
    expect(fits(value, check)).toBe(expected);
  });

  it('has a check for every record that a check names', () => {
    const named = new Set<string>();
    const walk = (check: Check): void => {
      if (typeof check === 'string') named.add(check);
      else if ('nullable' in check) walk(check.nullable);
      else if ('list' in check) walk(check.list);
      else if ('one_of' in check) check.one_of.forEach(walk);
      else if ('map' in check) walk(check.map);
    };
    [...Object.values(RECORD_CHECKS).flatMap((r) => Object.values(r)), ...Object.values(ANSWER_CHECKS), ...Object.values(EVENT_CHECKS)].forEach(walk);
    const records = [...named].filter((n) => !['string', 'number', 'boolean', 'json'].includes(n));
    expect(records.filter((n) => !Object.hasOwn(RECORD_CHECKS, n))).toEqual([]);
  });
});

describe('the guards', () => {
  it('give an answer or a payload of its type, or null', () => {
    const tabs: TabView[] | null = guard_answer('get_tabs', [TAB]);
    expect(tabs).toEqual([TAB]);
    expect(guard_answer('get_tabs', { id: 'tab-1' })).toBeNull();
    expect(guard_answer('reopen_tab', TAB)).toEqual(TAB);
    expect(guard_answer('reopen_tab', { id: 'tab-1' })).toBeNull();
    const status: FindStatus | null = guard_event('find-changed', FIND);
    expect(status).toBe(FIND);
    expect(guard_event('find-changed', { support: 'supported' })).toBeNull();
    expect(is_record('ClosedTab', CLOSED)).toBe(true);
    expect(is_record('ClosedTab', TAB)).toBe(false);
  });

  it('give a record of its kind, or null', () => {
    expect(record_or_null('ClosedTab', CLOSED)).toBe(CLOSED);
    expect(record_or_null('ClosedTab', { url: 'x' })).toBeNull();
  });

  it('type what they give by the table when the interface compiles', () => {
    const typed = [
      // @ts-expect-error: get_tabs answers tabs, not closed tabs
      (): ClosedTab[] | null => guard_answer('get_tabs', []),
      // @ts-expect-error: zoom_window's answer is no record and has no guard
      () => guard_answer('zoom_window', 1),
      // @ts-expect-error: find-changed carries a find status, not a list
      (): FindStatus[] | null => guard_event('find-changed', FIND),
      // @ts-expect-error: not a record of the client
      () => is_record('Tab', TAB),
    ];
    expect(typed).toHaveLength(4);
  });
});
