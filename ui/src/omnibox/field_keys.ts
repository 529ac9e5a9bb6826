// What a key press in the address field does, from the suggestion list's
// state: the list takes Escape, the arrows, Tab and Enter first; without an
// open list Escape ends the editing and Enter submits the typed text.

export interface FieldKey {
  key: string;
  shiftKey: boolean;
  ctrlKey: boolean;
  altKey: boolean;
  metaKey: boolean;
}

export interface ListState {
  open: boolean;
  /** The selected row's address, while the list is open. */
  row_url: string | null;
  text: string;
  /** A Tab has put a row into the field and nothing was typed or chosen since. */
  tab_took_row: boolean;
}

export type FieldAction =
  | { kind: 'dismiss' } // close the list for this editing
  | { kind: 'end' } // end the editing and leave the field
  | { kind: 'move'; by: 1 | -1 }
  | { kind: 'take_row' } // the selected row's address into the field
  | { kind: 'submit'; new_tab: boolean };

/**
 * The action of a key in the field, or null for a key the field leaves as
 * it is (its default and the key table then act). Escape is never
 * cancelled, so the key table's `stop` runs too; every other action cancels
 * the key's default.
 */
export function field_key_action(e: FieldKey, list: ListState): FieldAction | null {
  if (e.key === 'Escape') return list.open ? { kind: 'dismiss' } : { kind: 'end' };
  // Without a list Enter sends the typed text to the active tab, Alt or not.
  if (!list.open) return e.key === 'Enter' ? { kind: 'submit', new_tab: false } : null;
  switch (e.key) {
    case 'ArrowDown':
      return { kind: 'move', by: 1 };
    case 'ArrowUp':
      return { kind: 'move', by: -1 };
    case 'Enter':
      return { kind: 'submit', new_tab: e.altKey || e.metaKey };
    case 'Tab':
      // A plain Tab puts the selected row into the field once; when that
      // would change nothing, or a Tab has just done it, the focus moves on
      // as for any field (and leaving the field ends the editing).
      // Shift+Tab always moves back; Ctrl+Tab is the key table's, a switch
      // of tabs, and takes no row.
      if (e.shiftKey || e.ctrlKey || e.altKey || e.metaKey) return null;
      if (list.tab_took_row || list.row_url === null || list.row_url === list.text) return null;
      return { kind: 'take_row' };
  }
  return null;
}
