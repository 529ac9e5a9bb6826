import { describe, expect, it } from 'vitest';
import { misfit } from './check';
import { ANSWER_CHECKS, EVENT_CHECKS, RECORD_CHECKS, type Check, type ClosedTab, type FindStatus, type TabView } from './commands';
import { stored } from '../runtime/address_fixture';

const FIND: FindStatus = { support: 'supported', query: 'a', case_sensitive: false, match_count: 2, current_match: 1, open: true };
const CLOSED: ClosedTab = { url: stored('https://a.test/'), title: 'A', index: 0, closed_at: 5, favicon: null, pinned: false, key: null };
const TAB: TabView = {
  id: 'tab-1',
  label: 'tab-1',
  title: 'A',
  url: stored('https://a.test/'),
  active: true,
  loading: false,
  target: { kind: 'web', url: stored('https://a.test/') },
  page: { url: stored('https://a.test/'), title: 'A' },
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

describe('the one check', () => {
  // What it says is the first member that does not fit (null: it fits).
  const cases: [string, unknown, Check, string | null][] = [
    ['a record as written', FIND, 'FindStatus', null],
    ['a record with a member more', { ...FIND, extra: 1 }, 'FindStatus', null],
    ['a record without a member', without(FIND, 'match_count'), 'FindStatus', 'answer.match_count is missing'],
    ['a member of another type', { ...FIND, open: 'yes' }, 'FindStatus', 'answer.open is not boolean'],
    ['a text outside the words', { ...FIND, support: 'maybe' }, 'FindStatus', "answer.support is not 'supported' | 'unsupported' | 'unavailable'"],
    ['null for a record', null, 'FindStatus', 'answer is not FindStatus'],
    ['a list for a record', [FIND], 'FindStatus', 'answer is not FindStatus'],
    ['a text for a record', 'supported', 'FindStatus', 'answer is not FindStatus'],
    ['a nested record and a one-of', TAB, 'TabView', null],
    [
      'a one-of none of whose records fits',
      { ...TAB, target: { kind: 'web' } },
      'TabView',
      'answer.target is not WebTarget | InternalTarget | NotFoundTarget | FailedTarget',
    ],
    ['a list of records held', { ...TAB, autofill: [{ kind: 'login' }] }, 'TabView', 'answer.autofill[0].type is missing'],
    ['null where a member may be null', { ...TAB, favicon: null }, 'TabView', null],
    ['absent where a member may be null', without(TAB, 'favicon'), 'TabView', 'answer.favicon is missing'],
    ['a record that may be null, there with a bad member', { ...CLOSED, index: '0' }, { nullable: 'ClosedTab' }, 'answer.index is not number'],
    ['a list of records', [CLOSED, CLOSED], { list: 'ClosedTab' }, null],
    ['an empty list', [], { list: 'ClosedTab' }, null],
    ['a list with one entry of another shape', [CLOSED, { url: stored('x') }], { list: 'ClosedTab' }, 'answer[1].title is missing'],
    ['an object for a list', { 0: CLOSED }, { list: 'ClosedTab' }, 'answer is not a list of ClosedTab'],
    ['a map of its values', { a: 1, b: 2 }, { map: 'number' }, null],
    ['a map with a value of another type', { a: 1, b: '2' }, { map: 'number' }, 'answer.b is not number'],
    ['a map keyed by its words', { on: true }, { map: 'boolean', keys: ['on', 'off'] }, null],
    ['a map with another key', { up: true }, { map: 'boolean', keys: ['on', 'off'] }, "answer.up is not one of 'on' | 'off'"],
    ['any JSON', { a: [1, null] }, 'json', null],
    ['nothing at all', undefined, 'json', 'answer is missing'],
    ['null for nothing', null, 'null', null],
    ['a value for nothing', false, 'null', 'answer is not null'],
    ['a number', 0, 'number', null],
    ['a text for a number', '0', 'number', 'answer is not number'],
  ];
  it.each(cases)('%s', (_, value, check, problem) => {
    expect(misfit(value, check, RECORD_CHECKS, 'answer')).toBe(problem);
  });

  // Closed, a record written by hand may hold no member it does not
  // declare, however deep it sits: in a record, a list, a record that may
  // be null, a one-of or a map.
  const closed_cases: [string, unknown, Check, string | null][] = [
    ['a record as written', FIND, 'FindStatus', null],
    ['a record with a member more', { ...FIND, extra: 1 }, 'FindStatus', 'answer.extra is not a member of FindStatus'],
    ['a nested record and a list of records as written', TAB, 'TabView', null],
    [
      'a member more in a record of a list',
      { ...TAB, autofill: [{ ...TAB.autofill[0], extra: 1 }] },
      'TabView',
      'answer.autofill[0].extra is not a member of AutofillField',
    ],
    ['a member more in a record that may be null', { ...CLOSED, extra: 1 }, { nullable: 'ClosedTab' }, 'answer.extra is not a member of ClosedTab'],
    ['a member more in a list\'s record', [CLOSED, { ...CLOSED, extra: 1 }], { list: 'ClosedTab' }, 'answer[1].extra is not a member of ClosedTab'],
    [
      'a member more in the record a one-of holds',
      { ...TAB, target: { kind: 'web', url: stored('https://a.test/'), extra: 1 } },
      'TabView',
      'answer.target is not WebTarget | InternalTarget | NotFoundTarget | FailedTarget',
    ],
    ['a member more in a map\'s record', { a: CLOSED, b: { ...CLOSED, extra: 1 } }, { map: 'ClosedTab' }, 'answer.b.extra is not a member of ClosedTab'],
  ];
  it.each(closed_cases)('closed: %s', (_, value, check, problem) => {
    expect(misfit(value, check, RECORD_CHECKS, 'answer', { closed: true })).toBe(problem);
  });

  it('has a check for every command, every event and every record that a check names', () => {
    const named = new Set<string>();
    const walk = (check: Check): void => {
      if (typeof check === 'string') named.add(check);
      else if ('nullable' in check) walk(check.nullable);
      else if ('list' in check) walk(check.list);
      else if ('one_of' in check) check.one_of.forEach(walk);
      else if ('map' in check) walk(check.map);
    };
    [...Object.values(RECORD_CHECKS).flatMap((r) => Object.values(r)), ...Object.values(ANSWER_CHECKS), ...Object.values(EVENT_CHECKS)].forEach(walk);
    const records = [...named].filter((n) => !['string', 'number', 'boolean', 'null', 'json'].includes(n));
    expect(records.filter((n) => !Object.hasOwn(RECORD_CHECKS, n))).toEqual([]);
  });
});
