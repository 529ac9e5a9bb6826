// The omnibox's state: the text, whether it is being edited, the caret, the
// suggestion list's selection and dismissal, and the history read for it.
import { invoke_command } from '../bridge/commands';
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';
import type { Bridge } from '../bridge/bridge';
import { log_failure } from '../bridge/bridge';
import { ghost_rest, suggestion_rows, type HistoryItem, type Sources, type Suggestion } from './suggest';
import { field_key_action } from './field_keys';
import { blur_ends_editing } from './field_blur';
import { typed_in_field } from '../typed_text';
import type { FieldChoice } from '../chrome/navigate';

export const HISTORY_READ_INTERVAL_MS = 10_000;

/**
 * The chrome's navigate action, given the field's typed text or a row's
 * choice; `typed_for` names the tab whose address the field was editing,
 * and the action does nothing once another tab is active.
 */
export type Navigate = (choice: FieldChoice, new_tab?: boolean, typed_for?: string | null) => void;

export interface Omnibox {
  text: string;
  editing: boolean;
  rows: Suggestion[];
  open: boolean;
  selected: number;
  ghost: string;
  field: { current: HTMLInputElement | null };
  /** The list closed because a row or the typed text was chosen: it goes at once, moving nothing under it. */
  chosen: boolean;
  start_editing(): void;
  /**
   * Starts editing once `tab_id` is the active tab (a tab just opened to
   * type in): the field is empty and the list waits for the first keystroke.
   */
  start_editing_in(tab_id: string): void;
  end_editing(): void;
  /**
   * The field lost the focus: the editing ends when the focus moved on
   * inside the chrome, and goes on, text and all, when the window lost the
   * keyboard.
   */
  on_blur(): void;
  /** Ends the editing and leaves the field at once, as a switch of tabs does. */
  leave(): void;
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
  // What the row Tab put into the field stands for, while the field holds
  // its address untouched: Enter then opens that, not the address as typed
  // text (a bookmark's or a visit's address is never read as typed).
  const taken_row = useRef<FieldChoice | null>(null);
  const [history, set_history] = useState<HistoryItem[]>([]);
  const [editing_wanted_in, set_editing_wanted_in] = useState<string | null>(null);
  const last_read = useRef<number | null>(null);
  const field = useRef<HTMLInputElement | null>(null);
  const url = active_url ?? '';
  // Whether an editing is going on, and the tab whose address it edits: the
  // active tab when it began (or the window's first tab, for one begun before
  // the window had a tab). Both change at once, not at the next draw, so a
  // key that follows a switch of tabs finds the editing over.
  const editing_now = useRef(false);
  const edited_tab = useRef<string | null>(null);
  const [chosen, set_chosen] = useState(false);
  // Raised by every start of an editing: the field takes the keyboard as
  // soon as it is drawn.
  const [focus_token, set_focus_token] = useState(0);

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
    editing_now.current = true;
    edited_tab.current = active_id;
    set_chosen(false);
    set_editing_wanted_in(null);
    set_editing(true);
    set_selected(0);
    set_dismissed(false);
    set_awaiting_input(for_typing);
    tab_took_row.current = false;
    set_text(initial);
    set_caret_at_end(false);
    read_history();
    set_focus_token((n) => n + 1);
  };
  // In the same task as the draw, before the next key is read: a key typed
  // right after a click on the address (or after the key that asked for the
  // field) finds the field there, not the display the click was on.
  useLayoutEffect(() => {
    if (focus_token === 0) return;
    field.current?.focus();
    field.current?.select();
    // The keys the backend held since the key that asked for the field go there now.
    bridge.keys_ready();
  }, [focus_token]);
  const start_editing = () => begin(url, false);

  const end_editing = () => {
    editing_now.current = false;
    edited_tab.current = null;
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
    const before = shown_tab.current;
    shown_tab.current = active_id;
    if (!editing_now.current) return;
    // An editing begun while the window had no tab yet goes on in its first.
    if (before === null && edited_tab.current === null) {
      edited_tab.current = active_id;
      return;
    }
    leave();
  }, [active_id]);

  // A tab opened for typing (a New Tab page): editing waits until the tab
  // list names it active, and starts with an empty field and no list;
  // unless the user is already editing that tab's address (Ctrl+L in a new
  // window before its tab came), which it leaves as it is.
  useEffect(() => {
    if (editing_wanted_in === null || editing_wanted_in !== active_id) return;
    if (editing_now.current && edited_tab.current === active_id) set_editing_wanted_in(null);
    else begin('', true);
  }, [editing_wanted_in, active_id]);

  const leave = () => {
    if (!editing_now.current) return;
    end_editing();
    field.current?.blur();
  };

  // A choice names the tab whose address was edited; nothing once the
  // editing has ended (a switch of tabs asked for meanwhile).
  const go = (choice: FieldChoice, new_tab: boolean | undefined) => {
    if (!editing_now.current) return;
    set_chosen(true);
    navigate(choice, new_tab, edited_tab.current);
  };

  // The field's own text is what the user typed; a row opens what it
  // stands for, and so does a row Tab put into the field, until it is edited.
  const submit = (new_tab: boolean) => {
    if (tab_took_row.current && taken_row.current) go(taken_row.current, open ? new_tab : undefined);
    else if (open) go(rows[index].choice, new_tab);
    else go({ typed: typed_in_field(text) }, undefined);
  };

  return {
    text,
    editing,
    rows,
    open,
    selected: index,
    ghost,
    field,
    chosen,
    start_editing,
    start_editing_in: set_editing_wanted_in,
    end_editing,
    on_blur() {
      if (blur_ends_editing({ active_element: document.activeElement }, field.current)) end_editing();
    },
    leave,
    on_input(value) {
      set_chosen(false);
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
      const action = field_key_action(e, { open, row_url: open ? rows[index].url : null, text, tab_took_row: tab_took_row.current });
      if (action === null) return;
      // Escape's default is left alone: the chrome's key table also runs `stop`.
      if (action.kind !== 'dismiss' && action.kind !== 'end') e.preventDefault();
      switch (action.kind) {
        case 'dismiss':
          set_dismissed(true);
          return;
        case 'end':
          leave();
          return;
        case 'move':
          set_selected((index + action.by + rows.length) % rows.length);
          tab_took_row.current = false;
          return;
        case 'take_row':
          tab_took_row.current = true;
          taken_row.current = rows[index].choice;
          set_text(rows[index].url);
          set_selected(0);
          return;
        case 'submit':
          submit(action.new_tab);
          return;
      }
    },
    submit,
    choose(row, new_tab) {
      go(row.choice, new_tab);
    },
  };
}
