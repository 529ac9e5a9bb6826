import { describe, expect, it } from 'vitest';
import { field_key_action, type FieldKey, type ListState } from './field_keys';

const key = (name: string, mods: Partial<Omit<FieldKey, 'key'>> = {}): FieldKey => ({
  key: name,
  shiftKey: false,
  ctrlKey: false,
  altKey: false,
  metaKey: false,
  ...mods,
});
const open: ListState = { open: true, row_url: 'https://example.org/', text: 'example.org', tab_took_row: false };
const closed: ListState = { open: false, row_url: null, text: 'example.org', tab_took_row: false };

describe('a key in the address field', () => {
  it.each([
    { name: 'Escape with the list open dismisses it', e: key('Escape'), list: open, want: { kind: 'dismiss' } },
    { name: 'Escape without it ends the editing', e: key('Escape'), list: closed, want: { kind: 'end' } },
    { name: 'ArrowDown moves down', e: key('ArrowDown'), list: open, want: { kind: 'move', by: 1 } },
    { name: 'ArrowUp moves up', e: key('ArrowUp'), list: open, want: { kind: 'move', by: -1 } },
    { name: 'Enter opens the row', e: key('Enter'), list: open, want: { kind: 'submit', new_tab: false } },
    { name: 'Alt+Enter opens it in a new tab', e: key('Enter', { altKey: true }), list: open, want: { kind: 'submit', new_tab: true } },
    { name: 'Meta+Enter too', e: key('Enter', { metaKey: true }), list: open, want: { kind: 'submit', new_tab: true } },
    { name: 'Alt+Enter without a list submits the text', e: key('Enter', { altKey: true }), list: closed, want: { kind: 'submit', new_tab: false } },
    { name: 'Tab takes the selected row', e: key('Tab'), list: open, want: { kind: 'take_row' } },
    { name: 'arrows without a list are the field\'s', e: key('ArrowDown'), list: closed, want: null },
    { name: 'Tab without a list moves on', e: key('Tab'), list: closed, want: null },
    { name: 'a letter is typed', e: key('a'), list: open, want: null },
  ])('$name', ({ e, list, want }) => {
    expect(field_key_action(e, list)).toEqual(want);
  });

  // Tab with a modifier is the key table's or the focus's: Ctrl+Tab switches
  // tabs and must not leave the selected row in the field it leaves.
  it.each([
    ['Ctrl+Tab', { ctrlKey: true }],
    ['Ctrl+Shift+Tab', { ctrlKey: true, shiftKey: true }],
    ['Meta+Tab', { metaKey: true }],
    ['Alt+Tab', { altKey: true }],
    ['Shift+Tab', { shiftKey: true }],
  ] as const)('%s with the list open takes no row', (_name, mods) => {
    expect(field_key_action(key('Tab', mods), open)).toBeNull();
  });

  it('a plain Tab moves on when the row is the text already or a Tab just took it', () => {
    expect(field_key_action(key('Tab'), { ...open, text: 'https://example.org/' })).toBeNull();
    expect(field_key_action(key('Tab'), { ...open, tab_took_row: true })).toBeNull();
  });
});
