import { describe, expect, it } from 'vitest';
import type { ClosedTab, OpenTab } from '../bridge/commands';
import { ANSWER_CHECKS, RECORD_CHECKS } from '../bridge/commands';
import { misfit } from '../bridge/check';
import { count_text, empty_text, match_score, overflow_text, rank_tabs, shown_rows } from './rank';
import { stored } from '../runtime/address_fixture';

const open = (id: string, title: string, url: string, extra: Partial<OpenTab> = {}): OpenTab => ({
  id,
  title,
  url: stored(url),
  active: false,
  pinned: false,
  audio: false,
  muted: false,
  window: 'main',
  windowIndex: 0,
  windowIsPrivate: false,
  ...extra,
});
const closed = (title: string, url: string, closed_at = 1000): ClosedTab => ({ title, url: stored(url), closed_at, index: 0, favicon: null, pinned: false, key: null });

describe('match_score', () => {
  it.each([
    { title: 'Docs home', url: stored('https://x.test/'), q: 'docs', want: 100 }, // title start
    { title: 'Home', url: stored('docs.test'), q: 'docs', want: 40 }, // url start
    { title: 'docs', url: stored('docs'), q: 'docs', want: 140 }, // both starts
    { title: 'My Docs', url: stored('https://x.test/docs'), q: 'DOCS', want: 97 + 25 }, // t=3, u=15; case-blind
    { title: 'Home', url: stored('https://x.test/'), q: 'docs', want: null },
    { title: 'Home', url: stored('https://x.test/'), q: '   ', want: 1 }, // empty after trimming
    { title: 'Home', url: stored('https://x.test/'), q: ' home ', want: 100 }, // trimmed
  ])('$q in "$title" / $url scores $want', ({ title, url, q, want }) => {
    expect(match_score(title, url, q)).toBe(want);
  });
});

describe('rank_tabs', () => {
  it('puts a title-start hit above a url-start hit, and adds 4 for this window', () => {
    const tabs = [
      open('tab-1', 'Other', 'https://news.example/', { window: 'window-2', windowIndex: 1 }),
      open('tab-2', 'News today', 'https://x.example/', { window: 'window-2', windowIndex: 1 }),
      open('tab-3', 'Weather', 'https://y.example/news', { window: 'main' }),
    ];
    const rows = rank_tabs('news', tabs, [], 'main');
    expect(rows.map((r) => [r.tab_id, r.score])).toEqual([
      ['tab-2', 100],
      ['tab-1', 40 - 8],
      ['tab-3', 40 - 18 + 4],
    ]);
    expect(rows.map((r) => r.window_tag)).toEqual(['Window 2', 'Window 2', 'This window']);
  });

  it('ranks a closed tab right below an open tab of another window with the same title', () => {
    const tabs = [open('tab-7', 'Mail', 'https://mail.example/', { window: 'window-3', windowIndex: 2 }), open('tab-1', 'Inbox mail', 'https://z.example/')];
    const rows = rank_tabs('mail', tabs, [closed('Mail', 'https://mail.example/')], 'main');
    expect(rows.map((r) => [r.kind, r.score])).toEqual([
      ['open', 100 + 32],
      ['closed', 100 + 32 - 3],
      ['open', 100 - 6 + 4],
    ]);
    expect(rows[1].key).toBe('closed:https://mail.example/:1000:0');
    expect(rows[1].window_tag).toBe('Closed');
    expect(rows[1].icon).toBe('closed');
  });

  it('lists only open tabs for an empty query, this window first, each group in title order', () => {
    const tabs = [
      open('a', 'zebra', 'https://a.test/', { window: 'window-2', windowIndex: 1 }),
      open('b', 'Apple', 'https://b.test/', { window: 'window-2', windowIndex: 1 }),
      open('c', 'mango', 'https://c.test/'),
      open('d', 'Banana', 'https://d.test/'),
    ];
    const rows = rank_tabs('  ', tabs, [closed('Apple', 'https://b.test/')], 'main');
    expect(rows.map((r) => r.tab_id)).toEqual(['d', 'c', 'b', 'a']);
    expect(rows.map((r) => r.score)).toEqual([5, 5, 1, 1]);
  });

  it('shows the url for an empty title, tags private windows and picks the sound icon', () => {
    const tabs = [
      open('p', '', 'https://secret.example/a', { window: 'window-4', windowIsPrivate: true, windowIndex: 3, audio: true, muted: true }),
      open('q', 'Radio', 'https://radio.example/', { audio: true }),
    ];
    const rows = rank_tabs('', tabs, [], 'main');
    const p = rows.find((r) => r.tab_id === 'p')!;
    expect(p.title).toBe('https://secret.example/a');
    expect(p.address).toBe('secret.example/a');
    expect(p.window_tag).toBe('Private window');
    expect(p.icon).toBe('muted');
    expect(rows.find((r) => r.tab_id === 'q')!.icon).toBe('audio');
  });

  it('marks the occurrences in the shown rows only, at most eight', () => {
    const tabs = Array.from({ length: 11 }, (_, i) => open(`t${i}`, `Doc ${i} doc`, `https://doc.test/${i}`));
    const rows = rank_tabs('doc', tabs, [], 'other');
    expect(rows).toHaveLength(11);
    const shown = shown_rows(rows, 'DOC');
    expect(shown).toHaveLength(8);
    expect(shown[0].title_matches).toEqual([
      [0, 3],
      [shown[0].title.length - 3, shown[0].title.length],
    ]);
    expect(shown[0].address_matches).toEqual([[0, 3]]);
  });
});

describe('texts', () => {
  it.each([
    [0, 'No matches', null],
    [1, '1 tab', null],
    [8, '8 tabs', null],
    [9, '9 tabs', '1 more match not shown'],
    [11, '11 tabs', '3 more matches not shown'],
  ] as const)('%i matches: %s, %s', (n, count, overflow) => {
    expect(count_text(n)).toBe(count);
    expect(overflow_text(n)).toBe(overflow);
  });

  it('quotes the query as typed in the empty line', () => {
    expect(empty_text(' Zq ')).toBe('No open tab or recently closed tab matches “ Zq ”.');
  });

  it('takes only lists of tab records', () => {
    expect(misfit(null, ANSWER_CHECKS.get_open_tabs, RECORD_CHECKS, 'value')).not.toBeNull();
    expect(misfit([{ id: 'x' }], ANSWER_CHECKS.get_open_tabs, RECORD_CHECKS, 'value')).not.toBeNull();
    expect(misfit([open('a', 't', 'u')], ANSWER_CHECKS.get_open_tabs, RECORD_CHECKS, 'value')).toBeNull();
  });
});
