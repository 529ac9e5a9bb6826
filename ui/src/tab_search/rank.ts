// The rows of tab search: every open tab of every window and every recently
// closed tab, scored against the query and ranked. Recomputed on every
// keystroke; what each tab shows is worked out once per record.
import type { ClosedTab, OpenTab, StoredAddress } from '../bridge/commands';
import { address_text } from '../address';
import { find_matches, type Range } from '../omnibox/suggest';
import { TAB_SEARCH_TEXTS as T } from './texts';

export const SHOWN_ROWS = 8;

export type RowIcon = 'closed' | 'muted' | 'audio' | 'window';

export interface ResultRow {
  kind: 'open' | 'closed';
  key: string;
  title: string;
  address: string;
  score: number;
  /** The open tab's id; absent for a closed tab. */
  tab_id?: string;
  url: StoredAddress;
  icon: RowIcon;
  window_tag: string;
  title_matches: Range[];
  address_matches: Range[];
}

/**
 * The match score of a title and a url for a query: 1 for an empty query,
 * null when the query is in neither, else (100 - t) + (40 - u) for the
 * places t and u where it is found.
 */
export function match_score(title: string, url: string, query: string): number | null {
  return lower_score(title.toLowerCase(), url.toLowerCase(), query.trim().toLowerCase());
}

function lower_score(title: string, url: string, q: string): number | null {
  if (!q) return 1;
  const t = title.indexOf(q);
  const u = url.indexOf(q);
  if (t < 0 && u < 0) return null;
  return (t >= 0 ? 100 - t : 0) + (u >= 0 ? 40 - u : 0);
}

interface Prepared {
  title: string;
  address: string;
  lower_title: string;
  lower_url: string;
}
const prepared = new WeakMap<object, Prepared>();
function prepare(item: { title: string; url: string }): Prepared {
  let p = prepared.get(item);
  if (!p) {
    const title = item.title || item.url;
    p = { title, address: address_text(item.url), lower_title: item.title.toLowerCase(), lower_url: item.url.toLowerCase() };
    prepared.set(item, p);
  }
  return p;
}

function window_tag(tab: OpenTab, this_window: string): string {
  if (tab.window === this_window) return T.this_window;
  if (tab.windowIsPrivate) return T.private_window;
  return `${T.window_prefix}${tab.windowIndex + 1}`;
}

function open_icon(tab: OpenTab): RowIcon {
  if (tab.audio) return tab.muted ? 'muted' : 'audio';
  return 'window';
}

// Made on first use: a collator loads the locale's collation tables, which the
// interface's start does not need.
let collator: Intl.Collator | null = null;

/**
 * All matching rows for the query, best first, then by title in locale
 * order. An empty query lists the open tabs only, this window's first.
 */
export function rank_tabs(
  query: string,
  open_tabs: readonly OpenTab[],
  closed_tabs: readonly ClosedTab[],
  this_window: string,
): ResultRow[] {
  const q = query.trim().toLowerCase();
  const rows: ResultRow[] = [];
  for (const tab of open_tabs) {
    const p = prepare(tab);
    const score = lower_score(p.lower_title, p.lower_url, q);
    if (score === null) continue;
    rows.push({
      kind: 'open',
      key: `open:${tab.id}`,
      title: p.title,
      address: p.address,
      score: score + (tab.window === this_window ? 4 : 0),
      tab_id: tab.id,
      url: tab.url,
      icon: open_icon(tab),
      window_tag: window_tag(tab, this_window),
      title_matches: [],
      address_matches: [],
    });
  }
  if (q) {
    closed_tabs.forEach((entry, index) => {
      const p = prepare(entry);
      const score = lower_score(p.lower_title, p.lower_url, q);
      if (score === null) return;
      rows.push({
        kind: 'closed',
        key: `closed:${entry.url}:${entry.closed_at}:${index}`,
        title: p.title,
        address: p.address,
        score: score - 3,
        url: entry.url,
        icon: 'closed',
        window_tag: T.closed,
        title_matches: [],
        address_matches: [],
      });
    });
  }
  rows.sort((a, b) => b.score - a.score || (collator ??= new Intl.Collator()).compare(a.title, b.title));
  return rows;
}

/** The rows drawn: the first eight, with the query's occurrences marked. */
export function shown_rows(rows: readonly ResultRow[], query: string): ResultRow[] {
  return rows.slice(0, SHOWN_ROWS).map((row) => ({
    ...row,
    title_matches: find_matches(row.title, query),
    address_matches: find_matches(row.address, query),
  }));
}

/** "No matches", "1 tab" or "n tabs", counting every match. */
export function count_text(count: number): string {
  if (count === 0) return T.no_matches;
  return `${count}${count === 1 ? T.tab_one : T.tab_many}`;
}

/** The line under the rows for the matches not shown, or null. */
export function overflow_text(count: number): string | null {
  const hidden = count - SHOWN_ROWS;
  if (hidden <= 0) return null;
  return `${hidden}${T.more}${hidden === 1 ? T.match_one : T.match_many}${T.not_shown}`;
}

export function empty_text(query: string): string {
  return `${T.empty_before}${query}${T.empty_after}`;
}
