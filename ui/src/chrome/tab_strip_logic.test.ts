import { describe, expect, it } from 'vitest';
import { drop_index, neighbour_of, strip_key_action, strip_step, tab_classes, tab_name, tab_state_text, tab_tooltip, type TabDrawState } from './tab_strip_logic';
import { TEXTS } from '../texts';
import type { TabView } from '../bridge/commands';
import { tab_view } from '../runtime/tab_fixture';
import { stored } from '../runtime/address_fixture';

// Four tabs of 100 px from x = 40, as the strip lays them out.
const four = [0, 1, 2, 3].map((i) => ({ left: 40 + i * 100, width: 100 }));

describe('drop_index', () => {
  it.each([
    { x: 0, want: 0 },
    { x: 90, want: 0 }, // on the first tab's centre: not left of x
    { x: 91, want: 1 },
    { x: 189, want: 1 },
    { x: 291, want: 3 },
    { x: 391, want: 4 }, // past the last centre, still over the last tab
    { x: 2000, want: 4 }, // far right of every tab
  ])('x=$x gives $want', ({ x, want }) => {
    expect(drop_index(four, x)).toBe(want);
  });

  it('is 0 with no strip and counts fractional boxes exactly', () => {
    expect(drop_index(null, 500)).toBe(0);
    expect(drop_index([], 500)).toBe(0);
    expect(drop_index([{ left: 10.25, width: 0.5 }], 10.5)).toBe(0);
    expect(drop_index([{ left: 10.25, width: 0.5 }], 10.51)).toBe(1);
  });
});

const base: TabView = tab_view('tab-1', { title: 'Example', url: stored('https://example.test/'), target: { kind: 'web', url: stored('https://example.test/') } });
const idle: TabDrawState = { active_id: null, split_right_id: null, dragged_id: null, drop_index: null, count: 3 };

describe('tab_classes', () => {
  it.each([
    { name: 'plain', tab: base, i: 0, s: idle, want: 'tab' },
    { name: 'active', tab: base, i: 0, s: { ...idle, active_id: 'tab-1' }, want: 'tab tab-active tab-split-linked' },
    { name: 'split right pane', tab: base, i: 0, s: { ...idle, split_right_id: 'tab-1' }, want: 'tab tab-active tab-split-linked' },
    { name: 'grouped', tab: { ...base, group_id: 'g1' }, i: 0, s: idle, want: 'tab tab-grouped tab-group-g1' },
    {
      name: 'loading, pinned, failed',
      tab: { ...base, loading: true, pinned: true, target: { kind: 'failed' as const, url: stored('x'), reason: 'offline' } },
      i: 0,
      s: idle,
      want: 'tab tab-loading tab-pinned tab-failed',
    },
    { name: 'dragged', tab: base, i: 1, s: { ...idle, dragged_id: 'tab-1' }, want: 'tab is-dragging' },
    { name: 'drop target', tab: base, i: 1, s: { ...idle, drop_index: 1 }, want: 'tab is-drop-target' },
    { name: 'drop after the last', tab: base, i: 2, s: { ...idle, drop_index: 3 }, want: 'tab is-drop-after' },
    { name: 'drop after is only on the last', tab: base, i: 1, s: { ...idle, drop_index: 3 }, want: 'tab' },
  ])('$name', ({ tab, i, s, want }) => {
    expect(tab_classes(tab, i, s)).toBe(want);
  });
});

describe('tab_tooltip', () => {
  it.each([
    { tab: { ...base, group_name: 'Work', pinned: true }, want: 'Work: Example' },
    { tab: { ...base, group_name: 'Work' }, want: 'Work: Example' },
    { tab: { ...base, pinned: true }, want: 'Example' },
    { tab: base, want: undefined },
  ])('$want', ({ tab, want }) => {
    expect(tab_tooltip(tab)).toBe(want);
  });
});

describe('the keyboard in the strip', () => {
  const ids = ['tab-1', 'tab-2', 'tab-3'];
  it.each([
    { from: 'tab-1', key: 'ArrowRight', want: 'tab-2' },
    { from: 'tab-3', key: 'ArrowRight', want: 'tab-1' }, // wraps
    { from: 'tab-2', key: 'ArrowLeft', want: 'tab-1' },
    { from: 'tab-1', key: 'ArrowLeft', want: 'tab-3' }, // wraps
    { from: 'tab-2', key: 'Home', want: 'tab-1' },
    { from: 'tab-2', key: 'End', want: 'tab-3' },
    { from: 'tab-2', key: 'ArrowDown', want: null },
    { from: 'tab-2', key: 'Enter', want: null },
    { from: 'tab-9', key: 'ArrowRight', want: null }, // gone meanwhile
  ])('$key from $from goes to $want', ({ from, key, want }) => {
    expect(strip_step(ids, from, key)).toBe(want);
  });

  const key = (name: string, mods = '') => ({
    key: name,
    ctrlKey: mods.includes('C'),
    altKey: mods.includes('A'),
    metaKey: mods.includes('M'),
    shiftKey: mods.includes('S'),
  });

  it.each([
    { name: 'Enter', want: { kind: 'activate' } },
    { name: ' ', want: { kind: 'activate' } },
    { name: 'Delete', want: { kind: 'close' } },
    { name: 'ArrowRight', want: { kind: 'move', to: 'tab-3' } },
    { name: 'End', want: { kind: 'move', to: 'tab-3' } },
    { name: 'ArrowUp', want: null },
    { name: 'a', want: null },
  ])('a plain $name on a tab: $want', ({ name, want }) => {
    expect(strip_key_action(key(name), ids, 'tab-2')).toEqual(want);
  });

  // Ctrl+Tab, Alt+Home, Ctrl+Enter, Shift+Tab, ...: other keys, the key
  // table's and the keyboard's way on, never the strip's.
  it('every key of the strip with Ctrl, Alt, Meta or Shift does nothing there', () => {
    for (const name of ['Enter', ' ', 'Delete', 'ArrowRight', 'ArrowLeft', 'Home', 'End', 'Tab']) {
      for (const mods of ['C', 'A', 'M', 'S', 'CS', 'AS', 'CA']) {
        expect(strip_key_action(key(name, mods), ids, 'tab-2'), `${mods}+${name}`).toBeNull();
      }
    }
  });

  it('a closed tab hands the keyboard to the next tab, else to the one before', () => {
    expect(neighbour_of(ids, 'tab-1')).toBe('tab-2');
    expect(neighbour_of(ids, 'tab-3')).toBe('tab-2');
    expect(neighbour_of(['tab-1'], 'tab-1')).toBeNull();
    expect(neighbour_of(ids, 'tab-9')).toBeNull();
  });

  it.each([
    { tab: base, want: '' },
    { tab: { ...base, pinned: true, audio: true }, want: 'Pinned, Playing audio' },
    { tab: { ...base, audio: true, muted: true }, want: 'Muted' },
    { tab: { ...base, muted: true, loading: true }, want: 'Muted, Loading' },
  ])('a tab is heard as its title and "$want"', ({ tab, want }) => {
    expect(tab_state_text(tab, TEXTS.tabs.state)).toBe(want);
    expect(tab_name(tab, TEXTS.tabs.loading)).toBe('Example');
  });

  it.each([
    ['its address', { ...base, title: '' }, 'https://example.test/'],
    [
      'its loading, never the address a page handed it before its document commits',
      { ...base, title: '', url: stored(''), loading: true, target: { kind: 'web' as const, url: stored('https://opened.example/p') } },
      TEXTS.tabs.loading,
    ],
  ])('a tab without a title is named by %s', (_what, tab, want) => {
    expect(tab_name(tab, TEXTS.tabs.loading)).toBe(want);
  });
});
