import { describe, expect, it } from 'vitest';
import type { HistoryEntry } from '../../bridge/commands';
import { day_text, journey_groups, matching, newest_first, site_key, summary, timeline_groups } from './history_logic';
import { stored } from '../../runtime/address_fixture';

const v = (url: string, visited_at: number, extra: Partial<HistoryEntry> = {}): HistoryEntry => ({
  url: stored(url),
  title: '',
  visited_at,
  // Zero ids count as none.
  visit_id: 0,
  journey_id: 0,
  predecessor_id: null,
  window_id: '',
  tab_id: '',
  ...extra,
});

describe('history rules', () => {
  it('searches title and address without regard to case', () => {
    const visits = [v('https://a.test/', 1, { title: 'rust book' }), v('https://B.test/', 2)];
    expect(matching(visits, '  RUST ').map((x) => x.url)).toEqual(['https://a.test/']);
    expect(matching(visits, 'b.TEST')).toHaveLength(1);
    expect(matching(visits, '   ')).toHaveLength(2);
  });

  it('groups by local day, newest day first', () => {
    const before = Date.UTC(2026, 2, 1, 23, 59);
    const after = Date.UTC(2026, 2, 2, 0, 1);
    const groups = timeline_groups(newest_first([v('https://a/', before), v('https://b/', after)]), 'en-US');
    expect(groups.map((g) => g.heading)).toEqual([day_text(after, 'en-US'), day_text(before, 'en-US')]);
  });

  it('keys journeys by journey, then visit id, then time, and orders them by their last visit', () => {
    const visits = newest_first([
      v('https://j/1', 10, { journey_id: 7, visit_id: 1 }),
      v('https://other/', 15, { journey_id: 0, visit_id: 0 }),
      v('https://j/2', 20, { journey_id: 7, visit_id: 2 }),
      v('https://lone/', 25, { journey_id: 0, visit_id: 9 }),
      v('https://j/3', 30, { journey_id: 7, visit_id: 3 }),
      v('https://tie/', 30, { visit_id: 12 }),
    ]);
    const groups = journey_groups(visits, 'Browsing journey');
    expect(groups.map((g) => g.visits.map((x) => x.url))).toEqual([
      ['https://tie/'],
      ['https://j/1', 'https://j/2', 'https://j/3'],
      ['https://lone/'],
      ['https://other/'],
    ]);
  });

  it('counts sites by host without port and www., an unparsable address whole', () => {
    expect(['https://www.a.com/', 'http://a.com:8080/x', 'https://WWW.A.COM', 'nonsense', 'parvello//history'].map(site_key)).toEqual([
      'a.com',
      'a.com',
      'a.com',
      'nonsense',
      'parvello//history',
    ]);
    expect(summary([v('https://www.a.com/', 1), v('http://a.com:8080/', 2), v('x', 3)], 1)).toEqual({ visits: 3, sites: 2, journeys: 1 });
  });
});
