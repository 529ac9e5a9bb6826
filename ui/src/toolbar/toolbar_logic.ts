// Pure rules of the toolbar and the address bar: the connection icon, the
// ad-blocking indicator's texts, the bookmark star and the split control.
import { address_display, classify_input, is_route, type Route } from '../address';
import { opens_web_page } from '../stored_address';
import type { Bookmark, PageView, TabView, VelmorayActivity } from '../bridge/commands';
import { TOOLBAR_TEXTS as T } from './toolbar_texts';
import { NO_FILTER_LIST } from '../texts';

export type ConnectionIcon =
  | { icon: 'warning' | 'lock' | 'shield' | 'search'; insecure: boolean; label: string | null }
  | { icon: 'route'; route: Route | null; insecure: false; label: null };

/** While not editing: from the active tab and its permission summary. */
export function connection_icon(tab: TabView | null, summary: string): ConnectionIcon {
  if (tab?.target?.kind === 'failed') return { icon: 'warning', insecure: true, label: T.failed };
  const d = address_display(tab?.url ?? '');
  if (d.mode === 'internal') {
    const target = tab?.target;
    const route = target && 'route' in target ? target.route : d.host;
    return { icon: 'route', route: is_route(route) ? route : null, insecure: false, label: null };
  }
  if (d.mode === 'url' && d.secure) {
    return { icon: 'lock', insecure: false, label: summary ? `${T.secure}. ${summary}` : T.secure };
  }
  if (d.mode === 'url') {
    return { icon: 'shield', insecure: true, label: summary ? `${T.not_secure}. ${summary}` : T.not_secure };
  }
  return { icon: 'search', insecure: false, label: null };
}

/** While editing: from what the trimmed text stands for. */
export function editing_icon(text: string): ConnectionIcon {
  const c = classify_input(text.trim());
  switch (c.kind) {
    case 'internal':
      return { icon: 'route', route: c.route as Route, insecure: false, label: null };
    case 'notfound':
      return { icon: 'warning', insecure: true, label: T.no_such_page };
    case 'external':
      return c.url.startsWith('https:')
        ? { icon: 'lock', insecure: false, label: T.secure_address }
        : { icon: 'shield', insecure: true, label: T.not_secure };
    case 'search':
      return { icon: 'search', insecure: false, label: `${T.search_for}${c.query}` };
    case 'empty':
      return { icon: 'search', insecure: false, label: T.placeholder };
  }
}

/** True only when the backend says that no filter list is loaded. */
export const no_list_loaded = (activity: VelmorayActivity | null): boolean => activity?.listsLoaded === false;

/** "next try at 09:41", "trying now" while a try is due, or null when unknown. */
export function next_try_text(activity: VelmorayActivity | null, now_ms: number, locale?: string): string | null {
  const at = activity?.nextListTry;
  if (typeof at !== 'number') return null;
  if (at <= now_ms) return NO_FILTER_LIST.trying_now;
  return NO_FILTER_LIST.next_try(new Date(at).toLocaleTimeString(locale, { hour: '2-digit', minute: '2-digit' }));
}

/** "No filter list loaded yet · next try at 09:41" while no list is loaded, else null. */
export function no_list_text(activity: VelmorayActivity | null, now_ms: number, locale?: string): string | null {
  if (!no_list_loaded(activity)) return null;
  const next = next_try_text(activity, now_ms, locale);
  return next ? `${NO_FILTER_LIST.long} · ${next}` : NO_FILTER_LIST.long;
}

/** The Deck's note while no list is loaded: "No list yet · next try at 09:41". */
export function no_list_note(activity: VelmorayActivity | null, now_ms: number, locale?: string): string | null {
  if (!no_list_loaded(activity)) return null;
  const next = next_try_text(activity, now_ms, locale);
  return next ? `${NO_FILTER_LIST.short} · ${next}` : NO_FILTER_LIST.short;
}

const LISTS_EACH_DAY = 'Lists update automatically each day.';

/** The Settings section's hint, whose promise of daily lists gives way to the no-list text. */
export function lists_hint(hint: string, activity: VelmorayActivity | null, now_ms: number, locale?: string): string {
  const text = no_list_text(activity, now_ms, locale);
  if (!text) return hint;
  const lead = hint.endsWith(LISTS_EACH_DAY) ? hint.slice(0, -LISTS_EACH_DAY.length).trimEnd() : hint;
  return `${lead} ${text}.`;
}

export function velmoray_label(on: boolean): string {
  return `Velmoray ${on ? 'on' : 'off'}. Click to ${on ? 'disable' : 'enable'} in all windows.`;
}

export function velmoray_text(on: boolean, activity: VelmorayActivity | null): string {
  if (!on) return 'Off';
  // Before the first answer it is not known whether a list is loaded.
  if (!activity) return '';
  if (no_list_loaded(activity)) return NO_FILTER_LIST.short;
  return activity.networkCountsAvailable ? String(activity.blocked) : 'On';
}

export function velmoray_tooltip(on: boolean, activity: VelmorayActivity | null, now_ms = Date.now()): string {
  const counts = activity?.networkCountsAvailable ?? true;
  const no_list = on ? no_list_text(activity, now_ms) : null;
  return [
    `Parvello Velmoray ${on ? 'on' : 'off'}`,
    no_list ??
      (counts
        ? `${activity?.blocked ?? 0} requests blocked on this page`
        : 'Native filtering active; request counts unavailable on this platform'),
    `${activity?.cosmeticRules ?? 0} cosmetic rules applied`,
    activity && activity.domains.length > 0 ? activity.domains.join('\n') : 'No blocked domains reported',
    `Click to ${on ? 'disable' : 'enable'} in all windows; reload to restore blocked content.`,
  ].join('\n');
}

export type BookmarkLike = Pick<Bookmark, 'id' | 'url'>;

/**
 * What a bookmark of the tab's page names, and what the star shows: the
 * document on screen, with its own title. None while the tab awaits a
 * document: the address the field shows then (typed, still loading) is no
 * page yet, and the title is still the one of the page it would replace. A
 * blank page (about:blank) opens nothing when stored: not a bookmark either.
 */
export function page_to_bookmark(tab: TabView | null): PageView | null {
  const page = tab?.target?.kind === 'web' ? tab.page : null;
  return page && opens_web_page(page.url) ? page : null;
}

/** The first bookmark whose address equals the page's exactly. */
export function bookmark_of(bookmarks: readonly BookmarkLike[], url: string): BookmarkLike | undefined {
  return bookmarks.find((b) => b.url === url);
}

/** The split control needs a web page in front and at least two web tabs. */
export function split_enabled(tab: TabView | null, tabs: readonly TabView[]): boolean {
  return tab?.target?.kind === 'web' && tabs.filter((t) => t.target?.kind === 'web').length >= 2;
}
