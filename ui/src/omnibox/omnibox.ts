// The omnibox's state: the text, whether it is being edited, the caret, the
// suggestion list's selection and dismissal, and the history read for it.
import { invoke_command } from '../bridge/commands';
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import type { Bridge } from '../bridge/bridge';
import { log_failure } from '../bridge/bridge';
import { ghost_rest, suggestion_rows, type HistoryItem, type Sources, type Suggestion } from './suggest';

export const HISTORY_READ_INTERVAL_MS = 10_000;

export type Navigate = (text: string, tab_id?: string, new_tab?: boolean) => void;

export interface Omnibox {
  text: string;
  editing: boolean;
  rows: Suggestion[];
  open: boolean;
  selected: number;
  ghost: string;
  field: { current: HTMLInputElement | null };
  start_editing(): void;
  /**
   * Starts editing once `tab_id` is the active tab (a tab just opened to
   * type in): the field is empty and the list waits for the first keystroke.
   */
  start_editing_in(tab_id: string): void;
  end_editing(): void;
  on_input(text: string): void;
  on_selection(): void;
  select(index: number): void;
  on_key(e: KeyboardEvent): void;
  submit(new_tab: boolean): void;
  choose(row: Suggestion, new_tab: boolean): void;
}

export function use_omnibox(
  bridge: Bridge,
  active_url: string | null,
  active_id: string | null,
  sources: Omit<Sources, 'history'>,
  navigate: Navigate,
): Omnibox {
  const [text, set_text] = useState(active_url ?? '');
  const [editing, set_editing] = useState(false);
  const [caret_at_end, set_caret_at_end] = useState(false);
  const [selected, set_selected] = useState(0);
  const [dismissed, set_dismissed] = useState(false);
  // A tab opened to type in shows no list until the user types.
  const [awaiting_input, set_awaiting_input] = useState(false);
  // Tab has put a row into the field and nothing was typed or chosen since:
  // the next Tab moves the focus on.
  const tab_took_row = useRef(false);
  const [history, set_history] = useState<HistoryItem[]>([]);
  const [editing_wanted_in, set_editing_wanted_in] = useState<string | null>(null);
  const last_read = useRef<number | null>(null);
  const field = useRef<HTMLInputElement | null>(null);
  const url = active_url ?? '';

  // The text follows the active tab only while it is not being edited.
  useEffect(() => {
    if (!editing) set_text(url);
  }, [active_id, url, editing]);

  const rows = useMemo(
    () => (editing ? suggestion_rows(text, { ...sources, history }) : []),
    [editing, text, history, sources.tabs, sources.bookmarks, sources.engine_label],
  );
  const open = editing && !dismissed && !awaiting_input && rows.length > 0;
  const index = Math.min(selected, Math.max(rows.length - 1, 0));
  const ghost = open && caret_at_end ? ghost_rest(rows, text) : '';

  const read_history = () => {
    const now = Date.now();
    if (last_read.current !== null && now - last_read.current < HISTORY_READ_INTERVAL_MS) return;
    last_read.current = now;
    invoke_command(bridge, 'get_history').then(
      (list) => set_history(list),
      (e) => log_failure('get_history', e),
    );
  };

  const begin = (initial: string, for_typing: boolean) => {
    set_editing_wanted_in(null);
    set_editing(true);
    set_selected(0);
    set_dismissed(false);
    set_awaiting_input(for_typing);
    tab_took_row.current = false;
    set_text(initial);
    set_caret_at_end(false);
    read_history();
    requestAnimationFrame(() => {
      field.current?.focus();
      field.current?.select();
    });
  };
  const start_editing = () => begin(url, false);

  const end_editing = () => {
    set_editing(false);
    set_dismissed(false);
    set_awaiting_input(false);
    set_text(url);
  };

  // Whatever the new tab shows, a switch of tabs ends the editing: the field
  // shows the new tab's address, and text typed over another tab's address
  // never reaches this one.
  const shown_tab = useRef(active_id);
  useEffect(() => {
    if (shown_tab.current === active_id) return;
    shown_tab.current = active_id;
    if (!editing) return;
    end_editing();
    field.current?.blur();
  }, [active_id]);

  // A tab opened for typing (a New Tab page): editing waits until the tab
  // list names it active, and starts with an empty field and no list.
  useEffect(() => {
    if (editing_wanted_in !== null && editing_wanted_in === active_id) begin('', true);
  }, [editing_wanted_in, active_id]);

  const submit = (new_tab: boolean) => {
    if (open) {
      const row = rows[index];
      navigate(row.url, row.tab_id, new_tab);
    } else {
      navigate(text);
    }
  };

  return {
    text,
    editing,
    rows,
    open,
    selected: index,
    ghost,
    field,
    start_editing,
    start_editing_in: set_editing_wanted_in,
    end_editing,
    on_input(value) {
      set_text(value);
      set_caret_at_end(true);
      set_selected(0);
      set_awaiting_input(false);
      tab_took_row.current = false;
    },
    on_selection() {
      const input = field.current;
      if (!input) return;
      const end = input.value.length;
      set_caret_at_end(input.selectionStart === end && input.selectionEnd === end);
    },
    select(i) {
      set_selected(i);
      tab_took_row.current = false;
    },
    on_key(e) {
      // Escape's default is left alone: the chrome's key table also runs `stop`.
      if (e.key === 'Escape') {
        if (open) set_dismissed(true);
        else {
          end_editing();
          field.current?.blur();
        }
        return;
      }
      if (!open) {
        // Without a list Enter sends the typed text to the active tab, Alt or not.
        if (e.key === 'Enter') {
          e.preventDefault();
          submit(false);
        }
        return;
      }
      if (e.key === 'ArrowDown') {
        e.preventDefault();
        set_selected((index + 1) % rows.length);
        tab_took_row.current = false;
      } else if (e.key === 'ArrowUp') {
        e.preventDefault();
        set_selected((index - 1 + rows.length) % rows.length);
        tab_took_row.current = false;
      } else if (e.key === 'Tab') {
        // A plain Tab puts the selected row into the field once; when that
        // would change nothing, or a Tab has just done it, the focus moves
        // on as for any field (and leaving the field ends the editing).
        // Shift+Tab always moves back; Ctrl+Tab is the key table's.
        if (e.shiftKey || e.ctrlKey || e.altKey || e.metaKey) return;
        const url = rows[index].url;
        if (tab_took_row.current || url === text) return;
        e.preventDefault();
        tab_took_row.current = true;
        set_text(url);
        set_selected(0);
      } else if (e.key === 'Enter') {
        e.preventDefault();
        submit(e.altKey || e.metaKey);
      }
    },
    submit,
    choose(row, new_tab) {
      navigate(row.url, row.tab_id, new_tab);
    },
  };
}
