// The suggestion list under the toolbar. Titles and details are drawn as
// text nodes with `mark` elements for the matches, never as markup.
import type { ComponentChildren } from 'preact';
import { AppWindow, Clock, Globe, Search, Settings, Star } from 'lucide-preact';
import { ROUTE_ICONS } from '../address';
import { TOOLBAR_TEXTS as T } from '../toolbar/toolbar_texts';
import type { Omnibox } from './omnibox';
import type { Range, Suggestion } from './suggest';
import '../styles/omnibox.css';

export const LIST_ID = 'omnibar-list';
// The open panel's height follows its rows, so the animation ends where the list does.
const ROW_HEIGHT = 34;
const HINTS_HEIGHT = 40;

/** The text cut into plain and matched pieces, in order. */
export function highlight_pieces(text: string, ranges: readonly Range[]): { text: string; mark: boolean }[] {
  const pieces: { text: string; mark: boolean }[] = [];
  let at = 0;
  for (const [start, end] of ranges) {
    const s = Math.max(start, at);
    const e = Math.min(end, text.length);
    if (e <= s) continue;
    if (s > at) pieces.push({ text: text.slice(at, s), mark: false });
    pieces.push({ text: text.slice(s, e), mark: true });
    at = e;
  }
  if (at < text.length) pieces.push({ text: text.slice(at), mark: false });
  return pieces;
}

/** A text with its matched pieces in `mark` elements, drawn as text nodes. */
export function Highlighted({ text, ranges }: { text: string; ranges: readonly Range[] }) {
  return (
    <>
      {highlight_pieces(text, ranges).map((p, i) => (p.mark ? <mark key={i}>{p.text}</mark> : p.text))}
    </>
  );
}

function RowIcon({ row }: { row: Suggestion }) {
  const size = 14;
  switch (row.kind) {
    case 'search':
      return <Search class="omnibar-icon" size={size} />;
    case 'url':
      return <Globe class="omnibar-icon" size={size} />;
    case 'tab':
      return <AppWindow class="omnibar-icon" size={size} />;
    case 'bookmark':
      return <Star class="omnibar-icon" size={size} />;
    case 'history':
      return <Clock class="omnibar-icon" size={size} />;
    case 'page': {
      const Icon = row.route ? ROUTE_ICONS[row.route] : Settings;
      return <Icon class="omnibar-icon" size={size} />;
    }
  }
}

const Kbd = ({ children }: { children: ComponentChildren }) => <kbd>{children}</kbd>;

export function OmnibarPanel({ omnibox }: { omnibox: Omnibox }) {
  const { rows, open, selected } = omnibox;
  // Closed by a choice, the list goes at once: its rows are gone with the
  // editing, and an empty panel of key hints must not hold the page down.
  const classes = ['omnibar-panel'];
  if (open) classes.push('is-open');
  else if (omnibox.chosen) classes.push('is-chosen');
  return (
    <div
      class={classes.join(' ')}
      style={open ? { height: `${rows.length * ROW_HEIGHT + HINTS_HEIGHT}px` } : undefined}
      data-no-drag
      aria-hidden={open ? undefined : 'true'}
    >
      <div class="omnibar-panel-inner">
        <div id={LIST_ID} class="omnibar-list" role="listbox" aria-label={T.suggestions}>
          {rows.map((row, i) => (
              <div
                key={row.key}
                id={`${LIST_ID}-row-${i}`}
                role="option"
                aria-selected={i === selected ? 'true' : 'false'}
                class={`omnibar-row${i === selected ? ' is-selected' : ''} omnibar-row-${row.kind}`}
                onMouseDown={(e) => e.preventDefault()}
                onMouseEnter={() => omnibox.select(i)}
                onClick={(e) => omnibox.choose(row, e.altKey)}
              >
                <RowIcon row={row} />
                <span class="omnibar-title">
                  <Highlighted text={row.title} ranges={row.title_matches} />
                </span>
                <span class="omnibar-detail">
                  <Highlighted text={row.detail} ranges={row.detail_matches} />
                </span>
              </div>
            ))}
        </div>
        <div class="omnibar-hints" aria-hidden="true">
          <span>
            <Kbd>↑</Kbd>
            <Kbd>↓</Kbd>
            {T.hint_move}
          </span>
          <span>
            <Kbd>↵</Kbd>
            {T.hint_open}
          </span>
          <span>
            <Kbd>Alt</Kbd>
            <Kbd>↵</Kbd>
            {T.hint_new_tab}
          </span>
          <span>
            <Kbd>esc</Kbd>
            {T.hint_dismiss}
          </span>
        </div>
      </div>
    </div>
  );
}
