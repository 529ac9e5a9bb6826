// The omnibox's suggestion rows: computed on every keystroke from the typed
// text, the window's tabs, the bookmarks and the history last read. A plain
// case-blind substring search with no index; nothing here keeps state.
// A row of what was typed (an address, a search) is chosen as typed text; a
// row of an address the browser stored (a tab's, a bookmark's, a visit's,
// one of its pages, a visited site's origin) as that stored address. A
// row's label comes from the plan choosing it follows: one that opens
// nothing says why, never what its text might look like.
import type { Bookmark, HistoryEntry, StoredAddress, TabView } from '../bridge/commands';
import {
  REGISTRY,
  ROUTES,
  address_display,
  address_text,
  classify_input,
  display_title,
  route_of,
  type Route,
} from '../address';
import { browser_page, opens_page, stored_origin } from '../stored_address';
import { typed_in_field } from '../typed_text';
import { plan_open } from '../chrome/open_stored';
import type { FieldChoice } from '../chrome/navigate';

export const MAX_ROWS = 6;

export type SuggestionKind = 'url' | 'search' | 'page' | 'tab' | 'bookmark' | 'history';
export type Range = [number, number];

export interface Suggestion {
  key: string;
  kind: SuggestionKind;
  title: string;
  detail: string;
  /** What the row shows and Tab puts into the field. */
  url: string;
  /** What choosing the row opens: typed text, or a stored address (a tab row names its tab). */
  choice: FieldChoice;
  route?: Route;
  title_matches: Range[];
  detail_matches: Range[];
}

export type HistoryItem = Pick<HistoryEntry, 'url' | 'title' | 'visited_at'>;
export type BookmarkItem = Pick<Bookmark, 'id' | 'url' | 'title' | 'added_at'>;
export type TabItem = Pick<TabView, 'id' | 'url' | 'title'>;

export interface Sources {
  history: readonly HistoryItem[];
  bookmarks: readonly BookmarkItem[];
  tabs: readonly TabItem[];
  engine_label: string;
}

const KIND_WEIGHT: Record<'tab' | 'bookmark' | 'history', number> = { tab: 140, bookmark: 60, history: 0 };
const BOUNDARY = /[\s./\-_@:]/;

/** Every occurrence of q (trimmed, lower-cased) in the text, left to right, none overlapping. */
export function find_matches(text: string, q: string): Range[] {
  const needle = q.trim().toLowerCase();
  if (!needle) return [];
  const hay = text.toLowerCase();
  const out: Range[] = [];
  for (let at = hay.indexOf(needle); at >= 0; at = hay.indexOf(needle, at + needle.length)) {
    out.push([at, at + needle.length]);
  }
  return out;
}

/** How well a text matches q; null when q does not occur in it. */
export function field_score(text: string, q: string): number | null {
  return lower_field_score(text.toLowerCase(), q.toLowerCase());
}

// The same over texts lower-cased already.
function lower_field_score(hay: string, needle: string): number | null {
  if (!needle) return 0;
  const p = hay.indexOf(needle);
  if (p < 0) return null;
  if (hay === needle) return 1000;
  if (p === 0) return 800;
  const base = BOUNDARY.test(hay[p - 1] ?? '') ? 620 : 420;
  return base - Math.min(p, 60) - Math.min(hay.length / 40, 40);
}

/** The one route that at least three typed letters begin, or null. */
export function completed_route(q: string): Route | null {
  const prefix = (route_of(q) ?? q).trim().toLowerCase();
  if (prefix.length < 3) return null;
  const found = ROUTES.filter((r) => r.startsWith(prefix));
  return found.length === 1 ? found[0] : null;
}

interface Candidate {
  row: Suggestion;
  score: number;
  recency: number;
}

// What a source item shows and is matched on. Worked out once per item and
// kept while the item lives: the address display parses the url, and the
// rows are ranked again on every keystroke.
interface Prepared {
  title: string;
  detail: string;
  host: string;
  fields: [string, string, string];
  /** A visit is offered only when its stored address opens a page. */
  opens: boolean;
  /** Why opening the stored address opens nothing, as choosing its row says; null when it opens a page. */
  refused: string | null;
}
const prepared = new WeakMap<object, Prepared>();
function prepare(item: { url: StoredAddress; title: string }): Prepared {
  let p = prepared.get(item);
  if (!p) {
    const title = display_title(item.title, item.url);
    const detail = address_text(item.url);
    const host = address_display(item.url).host;
    const plan = plan_open(item.url, { new_tab: true });
    p = {
      title,
      detail,
      host,
      fields: [title.toLowerCase(), detail.toLowerCase(), item.url.toLowerCase()],
      opens: opens_page(item.url),
      refused: 'refused' in plan ? plan.refused : null,
    };
    prepared.set(item, p);
  }
  return p;
}

function candidate_row(
  kind: 'tab' | 'bookmark' | 'history',
  key: string,
  title: string,
  url: StoredAddress,
): Suggestion {
  return {
    key,
    kind,
    title: display_title(title, url),
    detail: address_text(url),
    url,
    choice: { stored: url },
    title_matches: [],
    detail_matches: [],
  };
}

// The history is read at most every 10 s but ranked on every keystroke:
// its newest-first order is kept per list read.
const by_recency = new WeakMap<readonly HistoryItem[], HistoryItem[]>();
function newest_first(history: readonly HistoryItem[]): HistoryItem[] {
  let sorted = by_recency.get(history);
  if (!sorted) {
    sorted = [...history].sort((a, b) => b.visited_at - a.visited_at);
    by_recency.set(history, sorted);
  }
  return sorted;
}

let default_collator: Intl.Collator | null = null;

/** The best matches among tabs, bookmarks and history for a non-empty q. */
export function matched_rows(q: string, sources: Sources, collator?: Intl.Collator): Suggestion[] {
  const order = collator ?? (default_collator ??= new Intl.Collator());
  const needle = q.toLowerCase();
  const candidates: Candidate[] = [];
  const consider = (
    item: { url: StoredAddress; title: string },
    kind: 'tab' | 'bookmark' | 'history',
    key: () => string,
    recency: number,
    tab_id?: string,
  ) => {
    const p = prepare(item);
    let best: number | null = null;
    for (const field of p.fields) {
      const s = lower_field_score(field, needle);
      if (s !== null && (best === null || s > best)) best = s;
    }
    if (best === null) return;
    const row: Suggestion = {
      key: key(),
      kind,
      title: p.title,
      // A tab row switches to its tab, whatever its address; any other row
      // opens its stored address, or says why it opens nothing.
      detail: tab_id === undefined ? (p.refused ?? p.detail) : p.detail,
      url: item.url,
      choice: tab_id === undefined ? { stored: item.url } : { stored: item.url, tab_id },
      title_matches: [],
      detail_matches: [],
    };
    candidates.push({ row, score: best + KIND_WEIGHT[kind], recency });
  };
  for (const t of sources.tabs) consider(t, 'tab', () => `tab:${t.id}`, 0, t.id);
  for (const b of sources.bookmarks) consider(b, 'bookmark', () => `bookmark:${b.id}`, b.added_at);
  for (const h of newest_first(sources.history)) {
    if (prepare(h).opens) consider(h, 'history', () => `history:${h.url}`, h.visited_at);
  }
  candidates.sort(
    (a, b) => b.score - a.score || b.recency - a.recency || order.compare(a.row.title, b.row.title),
  );
  const kept: Suggestion[] = [];
  const seen = new Set<string>();
  for (const { row } of candidates) {
    const url = row.url.toLowerCase();
    if (seen.has(url)) continue;
    seen.add(url);
    // Highlights only for the rows that are drawn.
    row.title_matches = find_matches(row.title, q);
    row.detail_matches = find_matches(row.detail, q);
    kept.push(row);
    if (kept.length === MAX_ROWS) break;
  }
  return kept;
}

/** For an empty field: the most recently visited distinct sites. */
export function recent_site_rows(history: readonly HistoryItem[]): Suggestion[] {
  const rows: Suggestion[] = [];
  const hosts = new Set<string>();
  for (const h of newest_first(history)) {
    const p = prepare(h);
    const host = p.host;
    if (!p.opens || !host || hosts.has(host)) continue;
    hosts.add(host);
    rows.push(candidate_row('history', `history:${h.url}`, h.title, h.url));
    if (rows.length === MAX_ROWS) break;
  }
  return rows;
}

export interface InlineCompletion {
  /** The host the typed text begins. */
  text: string;
  /** The origin of the row's address, with the path "/". */
  url: StoredAddress;
}

/** The first row whose host the typed text begins; needs two characters. */
export function inline_completion(rows: readonly Suggestion[], typed: string): InlineCompletion | null {
  const trimmed = typed.trim();
  if (trimmed.length < 2) return null;
  const lower = trimmed.toLowerCase();
  for (const row of rows) {
    // Only a stored address completes: typed text is what the field holds.
    if (!('stored' in row.choice)) continue;
    const d = address_display(row.url);
    if (d.mode !== 'url' || d.host.length <= trimmed.length || !d.host.toLowerCase().startsWith(lower)) continue;
    const url = stored_origin(row.choice.stored);
    if (url === null) continue;
    return { text: d.host, url };
  }
  return null;
}

// A row to an address: what was typed (`url` its canonical form), or the
// origin of a stored address the typed text completes to.
function url_row(q: string, url: string, choice: FieldChoice): Suggestion {
  const detail = address_text(url);
  return {
    key: `url:${url}`,
    kind: 'url',
    title: q,
    detail,
    url,
    choice,
    title_matches: find_matches(q, q),
    detail_matches: find_matches(detail, q),
  };
}

function search_row(q: string, engine_label: string): Suggestion {
  const title = `Search for “${q}”`;
  return {
    key: `search:${q}`,
    kind: 'search',
    title,
    detail: engine_label,
    url: q,
    choice: { typed: typed_in_field(q) },
    title_matches: find_matches(title, q),
    detail_matches: [],
  };
}

function page_row(route: Route, q: string): Suggestion {
  const title = REGISTRY[route].title;
  const url = browser_page(route);
  return {
    key: `page:${route}`,
    kind: 'page',
    title,
    detail: url,
    url,
    choice: { stored: url },
    route,
    title_matches: find_matches(title, q),
    detail_matches: find_matches(url, q),
  };
}

/** The rows of the list for the field's text, at most six. */
export function suggestion_rows(text: string, sources: Sources): Suggestion[] {
  const q = text.trim();
  const input = classify_input(q);
  const route = completed_route(q);
  const ranked = q ? matched_rows(q, sources) : recent_site_rows(sources.history);

  let head: Suggestion | null = null;
  const completion = route ? null : inline_completion(ranked, text);
  if (route) head = page_row(route, q);
  else if (completion) head = url_row(q, completion.url, { stored: completion.url });
  else if (input.kind === 'external') head = url_row(q, input.url, { typed: typed_in_field(q) });
  else if (input.kind === 'notfound') head = url_row(q, q, { typed: typed_in_field(q) });
  else if (input.kind === 'search') head = search_row(q, sources.engine_label);

  const tail = head && head.kind !== 'search' && q ? search_row(q, sources.engine_label) : null;
  const room = MAX_ROWS - (head ? 1 : 0) - (tail ? 1 : 0);
  return [...(head ? [head] : []), ...ranked.slice(0, room), ...(tail ? [tail] : [])];
}

/** The ghost's remaining characters after the field's text, or "". */
export function ghost_rest(rows: readonly Suggestion[], text: string): string {
  const completion = inline_completion(rows, text);
  if (!completion || completion.text.length <= text.length) return '';
  return completion.text.slice(text.length);
}
