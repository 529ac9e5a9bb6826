import { describe, expect, it } from 'vitest';
import { action_for_key, type KeyPress } from './key_table';
import { CHROME_ACTIONS, is_chrome_action } from './chrome_actions';
import { jump_target, step_target } from './tab_targets';
import table_text from './key_table.json?raw';

const press = (key: string, mods: string = ''): KeyPress => ({
  key,
  ctrlKey: mods.includes('C'),
  metaKey: mods.includes('M'),
  altKey: mods.includes('A'),
  shiftKey: mods.includes('S'),
});

describe('action_for_key', () => {
  // Modifiers: C Control, M Meta, A Alt, S Shift.
  it.each([
    { key: 'F5', mods: '', want: 'reload' },
    { key: 'F5', mods: 'S', want: 'reload' }, // Shift is not looked at without Ctrl
    { key: 'F11', mods: 'S', want: 'toggle-fullscreen' },
    { key: 'Escape', mods: 'S', want: 'stop' },
    { key: 'F4', mods: 'A', want: null }, // Alt+F4 belongs to the window manager
    { key: 'ArrowLeft', mods: 'A', want: 'back' },
    { key: 'Home', mods: 'AS', want: 'home' },
    { key: 'a', mods: '', want: null },
    { key: '+', mods: 'CS', want: 'zoom-in' }, // Ctrl+Shift+"=" on a US keyboard reports "+"
    { key: '_', mods: 'CS', want: null }, // only the plus has a Shift row of its own
    { key: '+', mods: 'C', want: 'zoom-in' }, // the keypad's plus
    { key: '=', mods: 'C', want: 'zoom-in' },
    { key: 't', mods: 'M', want: 'new-tab' }, // Meta counts as Ctrl
    { key: 'F', mods: 'CM', want: 'toggle-fullscreen' },
    { key: 'f', mods: 'CMS', want: null }, // with Shift: the Shift rows, which have no f
    { key: 'f', mods: 'C', want: 'find' },
    { key: 'T', mods: 'CA', want: null }, // Ctrl+Alt reads nothing
    { key: 'ArrowLeft', mods: 'CA', want: null },
    { key: 'T', mods: 'CS', want: 'reopen-tab' },
    { key: 'A', mods: 'CS', want: 'tab-search' },
    { key: 't', mods: 'C', want: 'new-tab' },
    { key: 'Tab', mods: 'C', want: 'next-tab' },
    { key: 'Tab', mods: 'CS', want: 'prev-tab' },
    { key: '9', mods: 'C', want: 'jump-tab-9' },
    { key: ',', mods: 'C', want: 'show-settings' },
    { key: 'd', mods: 'C', want: 'bookmark-page' },
    { key: 'H', mods: 'C', want: 'show-history' },
    { key: 'j', mods: 'M', want: 'show-downloads' },
    { key: '2', mods: 'C', want: 'jump-tab-2' },
    { key: 'B', mods: 'CS', want: 'toggle-bookmarks-bar' },
    { key: 'b', mods: 'C', want: null },
    { key: 'KeyT', mods: 'C', want: null }, // the code is never read
  ])('$mods+$key gives $want', ({ key, mods, want }) => {
    expect(action_for_key(press(key, mods))).toBe(want);
  });

  it('reads nothing from an event without a key', () => {
    expect(action_for_key({ ...press('t', 'C'), key: undefined as unknown as string })).toBeNull();
  });

  it('gives only names of the action table', () => {
    for (const key of ['t', 'n', 'w', 'r', 'l', 'p', 's', 'f', '=', '-', '0', 'd', 'h', 'j', ',', '1', '5', '9', 'u', 'a', 'b']) {
      for (const mods of ['C', 'CS']) {
        const a = action_for_key(press(key, mods));
        if (a !== null) expect(is_chrome_action(a)).toBe(true);
      }
    }
  });
});

describe('keys a page has first', () => {
  // Of the keys that say where what is typed after them goes, the page script
  // leaves these to the page; the rest it takes before the page.
  const table = JSON.parse(table_text) as Record<string, Record<string, string> | string[]>;
  const page_first = table.page_first as string[];
  const given = new Set(['plain', 'alt', 'ctrl', 'ctrl_shift'].flatMap((rows) => Object.values(table[rows])));

  it('are actions that keys of the table give', () => {
    expect(page_first.length).toBeGreaterThan(0);
    for (const action of page_first) expect(given.has(action)).toBe(true);
  });

  // Keys a page may use for itself (Ctrl+H is replace in many editors).
  it('are the keys a page may use, and only those', () => {
    const rows: Record<string, string> = { plain: '', alt: 'Alt+', ctrl: 'Ctrl+', ctrl_shift: 'Ctrl+Shift+' };
    const keys = Object.entries(rows).flatMap(([name, prefix]) =>
      Object.entries(table[name] as Record<string, string>)
        .filter(([, action]) => page_first.includes(action))
        .map(([key]) => `${prefix}${key}`),
    );
    expect(keys.sort()).toEqual(
      ['Alt+Home', 'Ctrl+d', 'Ctrl+h', 'Ctrl+j', 'Ctrl+,', ...'123456789'.split('').map((n) => `Ctrl+${n}`)].sort(),
    );
  });

  it('leave the keys no page may take to the browser', () => {
    for (const action of ['new-tab', 'new-window', 'close-tab', 'reopen-tab', 'new-private-window', 'next-tab', 'prev-tab']) {
      expect(page_first).not.toContain(action);
    }
  });
});

describe('action names', () => {
  it('are 39, and only texts of the table count', () => {
    expect(CHROME_ACTIONS).toHaveLength(39);
    expect(new Set(CHROME_ACTIONS).size).toBe(39);
    expect(is_chrome_action('show-bookmarks')).toBe(true);
    for (const other of ['jump-tab-10', 'jump-tab-0', 'New-Tab', '', null, 3, { name: 'reload' }, ['reload']]) {
      expect(is_chrome_action(other)).toBe(false);
    }
  });
});

describe('tab targets', () => {
  const three = [{ id: 'a' }, { id: 'b' }, { id: 'c' }];
  it.each([
    { active: 'c', step: 1, want: 'a' }, // wraps forward
    { active: 'a', step: -1, want: 'c' }, // wraps back
    { active: 'a', step: 1, want: 'b' },
    { active: 'zz', step: 1, want: 'a' }, // unknown active id: the first tab
    { active: null, step: -1, want: 'a' },
  ] as const)('step $step from $active gives $want', ({ active, step, want }) => {
    expect(step_target(three, active, step)).toBe(want);
  });

  it('sends nothing with no tabs, or when the target is the active tab', () => {
    expect(step_target([], 'a', 1)).toBeNull();
    expect(step_target([{ id: 'a' }], 'a', 1)).toBeNull();
    expect(step_target([{ id: 'a' }], 'a', -1)).toBeNull();
    expect(step_target([{ id: 'a' }], 'x', 1)).toBe('a');
  });

  it.each([
    { n: 1, want: 'a' },
    { n: 3, want: 'c' },
    { n: 5, want: null },
    { n: 8, want: null },
    { n: 9, want: 'c' }, // the last, however many
  ])('jump $n of three gives $want', ({ n, want }) => {
    expect(jump_target(three, n)).toBe(want);
  });

  it('jumps to the ninth tab only as the last one', () => {
    const twelve = Array.from({ length: 12 }, (_, i) => ({ id: `t${i + 1}` }));
    expect(jump_target(twelve, 8)).toBe('t8');
    expect(jump_target(twelve, 9)).toBe('t12');
    expect(jump_target([], 9)).toBeNull();
  });
});
