import { describe, expect, it } from 'vitest';
import {
  completed_route,
  field_score,
  find_matches,
  ghost_rest,
  inline_completion,
  matched_rows,
  recent_site_rows,
  suggestion_rows,
  type Sources,
} from './suggest';
import { stored } from '../runtime/address_fixture';
import { why_not_opened } from '../stored_address';
import { plan_navigate } from '../chrome/navigate';

const sources = (extra: Partial<Sources> = {}): Sources => ({
  history: [],
  bookmarks: [],
  tabs: [],
  engine_label: 'Google',
  ...extra,
});

describe('field score', () => {
  it.each([
    ['anything', '', 0],
    ['abc', 'x', null],
    ['News', 'news', 1000],
    ['newspaper', 'NEWS', 800],
    // 620 - p - L/40: after a boundary character; the fraction of L/40 is kept.
    ['a.news', 'news', 620 - 2 - 6 / 40],
    ['the news', 'news', 620 - 4 - 8 / 40],
    ['x@mail', 'mail', 620 - 2 - 6 / 40],
    ['a:b', 'b', 620 - 2 - 3 / 40],
    // 420 inside a word.
    ['goodnews', 'news', 420 - 4 - 8 / 40],
    // p caps at 60 and L/40 at 40.
    [`${'x'.repeat(100)} news`, 'news', 620 - 60 - 105 / 40],
    [`${'x'.repeat(2000)}.news`, 'news', 620 - 60 - 40],
  ])('%j for %j is %s', (text, q, want) => {
    expect(field_score(text, q)).toBe(want);
  });
});

describe('matches and route completion', () => {
  it('finds every occurrence, each after the previous one', () => {
    expect(find_matches('aaaa', 'aa')).toEqual([[0, 2], [2, 4]]);
    expect(find_matches('Ex ex EX', ' ex ')).toEqual([[0, 2], [3, 5], [6, 8]]);
    expect(find_matches('text', '  ')).toEqual([]);
  });
  it.each([
    ['hi', null],
    ['his', 'history'],
    ['  HIST ', 'history'],
    ['parvello//dow', 'downloads'],
    ['parvello:set', 'settings'],
    ['new', 'newtab'],
    ['xyz', null],
    ['historyx', null],
  ])('%j completes to %s', (q, want) => {
    expect(completed_route(q)).toBe(want);
  });
});

describe('ranked rows', () => {
  it('weights tabs over bookmarks over history, then recency, then title order', () => {
    const rows = matched_rows(
      'gar',
      sources({
        tabs: [{ id: 'tab-1', url: stored('https://t.test/'), title: 'garden' }],
        bookmarks: [{ id: 1, url: stored('https://b.test/'), title: 'garden', added_at: 5 }],
        history: [
          { url: stored('https://h1.test/'), title: 'garden', visited_at: 1 },
          { url: stored('https://h2.test/'), title: 'garden', visited_at: 9 },
          { url: stored('https://h3.test/'), title: 'Garage', visited_at: 9 },
        ],
      }),
      new Intl.Collator('en'),
    );
    expect(rows.map((r) => r.key)).toEqual([
      'tab:tab-1',
      'bookmark:1',
      'history:https://h3.test/',
      'history:https://h2.test/',
      'history:https://h1.test/',
    ]);
  });

  it('keeps one row per lower-cased address and at most six', () => {
    const history = Array.from({ length: 10 }, (_, i) => ({ url: stored(`https://a.test/${i}`), title: 'match', visited_at: i }));
    history.push({ url: stored('https://A.TEST/9'), title: 'match', visited_at: 99 });
    const rows = matched_rows('match', sources({ history }));
    expect(rows).toHaveLength(6);
    expect(new Set(rows.map((r) => r.url.toLowerCase())).size).toBe(6);
  });

  it('offers a visit only at an address that opens a page, never one a search would read', () => {
    const receipt = 'about:blank#receipt 4711 ann@example.test';
    const history = [
      { url: stored(receipt), title: 'receipt', visited_at: 3 },
      { url: stored('ftp://receipt.test/4711'), title: 'receipt', visited_at: 2 },
      { url: stored('https://shop.test/receipt'), title: 'receipt', visited_at: 1 },
    ];
    expect(matched_rows('receipt', sources({ history })).map((r) => r.url)).toEqual(['https://shop.test/receipt']);
    expect(recent_site_rows(history).map((r) => r.url)).toEqual(['https://shop.test/receipt']);
  });

  it('labels a row by what choosing it does: a stored address that opens nothing says why, never "Search"', () => {
    const bookmarks = [
      { id: 1, url: stored('foo.test'), title: '', added_at: 1 },
      { id: 2, url: stored('foo words'), title: 'foo words', added_at: 2 },
      { id: 3, url: stored('mailto:foo@mail.test'), title: 'Write to foo', added_at: 3 },
      { id: 4, url: stored('https://foo.example/'), title: 'Foo site', added_at: 4 },
    ];
    // A tab switches to itself, whatever its address.
    const tabs = [{ id: 'tab-1', url: stored('foo tab words'), title: '' }];
    const rows = matched_rows('foo', sources({ bookmarks, tabs }), new Intl.Collator('en'));
    const by_key = new Map(rows.map((r) => [r.key, r]));
    for (const [key, title, detail, opens] of [
      ['bookmark:1', 'foo.test', why_not_opened(stored('foo.test')), false],
      ['bookmark:2', 'foo words', why_not_opened(stored('foo words')), false],
      ['bookmark:3', 'Write to foo', why_not_opened(stored('mailto:foo@mail.test')), false],
      ['bookmark:4', 'Foo site', 'foo.example', true],
      ['tab:tab-1', 'foo tab words', 'foo tab words', true],
    ] as const) {
      const row = by_key.get(key);
      expect(row, key).toMatchObject({ title, detail });
      // Choosing it says the same words, or opens.
      expect(plan_navigate(row!.choice, false, 'tab-9').refused, key).toBe(opens ? null : detail);
    }
    expect(rows.some((r) => /search/i.test(`${r.title} ${r.detail}`))).toBe(false);
  });

  it('lists the newest distinct sites for an empty field', () => {
    const rows = recent_site_rows([
      { url: stored('https://www.a.test/1'), title: '', visited_at: 1 },
      { url: stored('https://a.test/2'), title: 'A two', visited_at: 2 },
      { url: stored('https://b.test/'), title: 'B', visited_at: 3 },
    ]);
    expect(rows.map((r) => [r.title, r.detail])).toEqual([
      ['B', 'b.test'],
      ['A two', 'a.test/2'],
    ]);
    expect(rows.every((r) => r.title_matches.length === 0)).toBe(true);
  });
});

describe('rows and ghost', () => {
  const history = [{ url: stored('https://www.example.com/a'), title: 'Example A', visited_at: 5 }];

  it('"his": the History page first, the search row last', () => {
    const rows = suggestion_rows('his', sources({ history: [{ url: stored('https://his.test/'), title: 'x', visited_at: 1 }] }));
    expect(rows[0]).toMatchObject({ kind: 'page', title: 'History', detail: 'parvello//history', url: stored('parvello//history') });
    expect(rows.at(-1)).toMatchObject({ kind: 'search', title: 'Search for “his”', detail: 'Google', url: stored('his') });
    expect(suggestion_rows('hi', sources()).some((r) => r.kind === 'page')).toBe(false);
  });

  it('completes a visited host to its origin, www. kept, and shows the rest as ghost', () => {
    const rows = suggestion_rows('exa', sources({ history }));
    expect(rows[0]).toMatchObject({ kind: 'url', title: 'exa', url: stored('https://www.example.com/'), detail: 'example.com' });
    expect(rows.at(-1)?.kind).toBe('search');
    expect(ghost_rest(rows, 'exa')).toBe('mple.com');
    expect(inline_completion(rows, 'e')).toBeNull();
  });

  it.each([
    ['two words', 'search', null],
    ['example.org', 'url', 'https://example.org/'],
    ['parvello//nope', 'url', 'parvello//nope'],
  ])('%j: head row %s, no tail for a search', (text, kind, url) => {
    const rows = suggestion_rows(text, sources());
    expect(rows[0].kind).toBe(kind);
    if (url) expect(rows[0].url).toBe(url);
    expect(rows.filter((r) => r.kind === 'search')).toHaveLength(1);
  });

  it('never holds more than six rows and none for an empty field without history', () => {
    const many = Array.from({ length: 20 }, (_, i) => ({ url: stored(`https://site${i}.test/`), title: `cat ${i}`, visited_at: i }));
    expect(suggestion_rows('cat', sources({ history: many }))).toHaveLength(6);
    expect(suggestion_rows('  ', sources())).toEqual([]);
  });
});
