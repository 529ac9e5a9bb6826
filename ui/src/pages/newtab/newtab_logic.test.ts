import { describe, expect, it } from 'vitest';
import type { HistoryEntry } from '../../bridge/commands';
import { monogram, parse_layout, parse_shown, recent_tiles } from './newtab_logic';
import { mean_luma, target_size } from './background_store';
import { stored } from '../../runtime/address_fixture';

const visit = (url: string, title = ''): HistoryEntry => ({ url: stored(url), title, visited_at: 1, visit_id: 0, journey_id: 0, predecessor_id: null, window_id: '', tab_id: '' });

describe('new tab rules', () => {
  it.each([
    ['focus', 'focus'],
    ['dashboard', 'dashboard'],
    ['quiet', 'quiet'],
    ['Quiet', 'focus'],
    ['', 'focus'],
    [null, 'focus'],
  ])('layout %j is %s', (stored, layout) => expect(parse_layout(stored)).toBe(layout));

  it.each([
    ['false', false],
    ['true', true],
    ['False', true],
    [null, true],
  ])('section key %j shows: %s', (stored, shown) => expect(parse_shown(stored)).toBe(shown));

  it('makes one tile per host with its port, without www., of web addresses alone', () => {
    const eight = Array.from({ length: 8 }, (_, i) => visit(`https://same.test/${i}`));
    expect(recent_tiles(eight).map((t) => t.host)).toEqual(['same.test']);
    const tiles = recent_tiles([
      visit('not a url'),
      visit('https://WWW.Example.com/a'),
      visit('https://example.com/b'),
      visit('http://127.0.0.1:8080/'),
      visit('http://127.0.0.1:9090/'),
      visit('parvello//history'),
      visit('ftp://files.test/receipt 4711'),
      visit('https://9gag.com/'),
      visit('https://fifth.test/'),
    ]);
    expect(tiles.map((t) => t.host)).toEqual(['example.com', '127.0.0.1:8080', '127.0.0.1:9090', '9gag.com']);
    expect(tiles.map((t) => t.monogram)).toEqual(['E', '1', '1', '9']);
  });

  it.each([
    ['9gag.com', '9'],
    ['-.-xn--ls8h', 'X'],
    ['example.com', 'E'],
    ['[::1]:80', '1'],
    ['---', '?'],
  ])('monogram of %s is %s', (host, mark) => expect(monogram(host)).toBe(mark));

  it('scales down to 2048 on the longer side, never up', () => {
    expect(target_size(4000, 1000)).toEqual({ width: 2048, height: 512 });
    expect(target_size(100, 100)).toEqual({ width: 100, height: 100 });
    expect(target_size(10000, 1)).toEqual({ width: 2048, height: 1 });
  });

  it('measures brightness as mean luma', () => {
    expect(mean_luma([247, 247, 242, 255])).toBeCloseTo(246.64, 1);
    expect(mean_luma([0, 0, 0, 255, 255, 255, 255, 255])).toBeCloseTo(127.5, 5);
  });
});
