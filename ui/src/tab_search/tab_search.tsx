// Tab search: a panel under the toolbar that finds a tab among the open tabs
// of every window and the recently closed ones. The chrome holds whether it
// is open and the two lists; the query and the selected row live here, so
// the query survives closing.
import { useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';
import { AppWindow, Clock, Volume2, VolumeX } from 'lucide-preact';
import type { ClosedTab, OpenTab } from '../bridge/commands';
import { Highlighted } from '../omnibox/omnibar_panel';
import {
  count_text,
  empty_text,
  overflow_text,
  rank_tabs,
  shown_rows,
  type ResultRow,
} from './rank';
import { TAB_SEARCH_TEXTS as T } from './texts';
import { use_natural_height } from '../chrome/natural_height';
import '../styles/tab_search.css';

export const LIST_ID = 'tab-search-list';
const row_id = (i: number) => `tab-search-row-${i}`;

export interface TabSearchProps {
  open: boolean;
  open_tabs: readonly OpenTab[];
  closed_tabs: readonly ClosedTab[];
  /** The label of this page's window. */
  this_window: string;
  close(): void;
  /** Runs after the panel has closed itself for the choice. */
  choose(row: ResultRow): void;
  /**
   * The keyboard is where the panel's opening or closing put it: the keys
   * typed since Ctrl+Shift+A go there.
   */
  placed(): void;
}

function RowIcon({ row }: { row: ResultRow }) {
  switch (row.icon) {
    case 'closed':
      return <Clock class="tab-search-icon" size={14} aria-hidden="true" />;
    case 'muted':
      return (
        <span class="tab-search-icon" role="img" aria-label={T.muted}>
          <VolumeX size={14} />
        </span>
      );
    case 'audio':
      return (
        <span class="tab-search-icon" role="img" aria-label={T.playing}>
          <Volume2 size={14} />
        </span>
      );
    case 'window':
      return <AppWindow class="tab-search-icon tab-search-glyph" size={14} aria-hidden="true" />;
  }
}

export function TabSearch({ open, open_tabs, closed_tabs, this_window, close, choose, placed }: TabSearchProps) {
  const [query, set_query] = useState('');
  const [selection, set_selection] = useState(0);
  const field = useRef<HTMLInputElement>(null);
  const panel = useRef<HTMLDivElement>(null);
  const inner = useRef<HTMLDivElement>(null);
  use_natural_height(panel, inner, '--parvello-tab-search-height');

  const ranked = useMemo(() => rank_tabs(query, open_tabs, closed_tabs, this_window), [query, open_tabs, closed_tabs, this_window]);
  const rows = useMemo(() => shown_rows(ranked, query), [ranked, query]);
  const selected = Math.min(selection, Math.max(rows.length - 1, 0));
  const overflow = overflow_text(ranked.length);

  // Each opening puts the keyboard focus in the field, before the next key is read.
  const was_open = useRef(open);
  useLayoutEffect(() => {
    if (was_open.current === open) return;
    was_open.current = open;
    if (open) field.current?.focus();
    placed();
  }, [open]);

  const pick = (row: ResultRow) => {
    choose(row);
    set_query('');
    set_selection(0);
  };

  const on_key = (e: KeyboardEvent) => {
    switch (e.key) {
      case 'ArrowDown':
        e.preventDefault();
        set_selection(Math.min(selected + 1, Math.max(rows.length - 1, 0)));
        break;
      case 'ArrowUp':
        e.preventDefault();
        set_selection(Math.max(selected - 1, 0));
        break;
      case 'Enter':
        e.preventDefault();
        if (rows[selected]) pick(rows[selected]);
        break;
      case 'Escape':
        e.preventDefault();
        close();
        break;
    }
  };

  return (
    <div ref={panel} class={`tab-search${open ? ' is-open' : ''}`} data-no-drag aria-hidden={open ? undefined : 'true'}>
      <div ref={inner} class="tab-search-inner">
        <div class="tab-search-head">
          <label class="tab-search-field">
            <span class="tab-search-label" aria-hidden="true">
              {T.label}
            </span>
            <input
              ref={field}
              class="tab-search-input"
              type="search"
              placeholder={T.placeholder}
              aria-controls={LIST_ID}
              aria-activedescendant={rows.length > 0 ? row_id(selected) : undefined}
              tabIndex={open ? 0 : -1}
              spellcheck={false}
              autocomplete="off"
              value={query}
              onInput={(e) => {
                set_query((e.currentTarget as HTMLInputElement).value);
                set_selection(0);
              }}
              onKeyDown={on_key}
            />
          </label>
          <span class="tab-search-count" aria-live="polite">
            {count_text(ranked.length)}
          </span>
        </div>
        <div id={LIST_ID} class="tab-search-list" role="listbox" aria-label={T.list_label}>
          {rows.map((row, i) => (
            <div
              key={row.key}
              id={row_id(i)}
              role="option"
              aria-selected={i === selected ? 'true' : 'false'}
              class={`tab-search-row${i === selected ? ' is-selected' : ''}`}
              onMouseDown={(e) => e.preventDefault()}
              onMouseEnter={() => set_selection(i)}
              onClick={() => pick(row)}
            >
              <RowIcon row={row} />
              <span class="tab-search-title">
                <Highlighted text={row.title} ranges={row.title_matches} />
              </span>
              <span class="tab-search-address">
                <Highlighted text={row.address} ranges={row.address_matches} />
              </span>
              <span class="tab-search-window">{row.window_tag}</span>
            </div>
          ))}
        </div>
        {overflow !== null && (
          <div class="tab-search-overflow" aria-hidden="true">
            {overflow}
          </div>
        )}
        {rows.length === 0 && (
          <div class="tab-search-empty" aria-hidden="true">
            {empty_text(query)}
          </div>
        )}
      </div>
    </div>
  );
}
