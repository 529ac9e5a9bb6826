// Pure rules of the toolbar and the address bar: the connection icon, the
// ad-blocking indicator's texts, the bookmark star and the split control.
import { address_display, classify_input, is_route, type Route } from '../address';
import type { TabRecord } from '../runtime/tab_list';
import { TOOLBAR_TEXTS as T } from './toolbar_texts';

export type ConnectionIcon =
  | { icon: 'warning' | 'lock' | 'shield' | 'search'; insecure: boolean; label: string | null }
  | { icon: 'route'; route: Route | null; insecure: false; label: null };

/** While not editing: from the active tab and its permission summary. */
export function connection_icon(tab: TabRecord | null, summary: string): ConnectionIcon {
  if (tab?.target?.kind === 'failed') return { icon: 'warning', insecure: true, label: T.failed };
  const d = address_display(tab?.url ?? '');
  if (d.mode === 'internal') {
    const route = tab?.target?.route ?? d.host;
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

export interface VelmorayActivity {
  blocked: number;
  domains: string[];
  cosmeticRules: number;
  networkCountsAvailable: boolean;
}

export function as_activity(value: unknown): VelmorayActivity | null {
  const a = value as VelmorayActivity | null;
  if (!a || typeof a !== 'object') return null;
  if (typeof a.blocked !== 'number' || typeof a.cosmeticRules !== 'number') return null;
  if (!Array.isArray(a.domains) || !a.domains.every((d) => typeof d === 'string')) return null;
  if (typeof a.networkCountsAvailable !== 'boolean') return null;
  return a;
}

export function velmoray_label(on: boolean): string {
  return `Velmoray ${on ? 'on' : 'off'}. Click to ${on ? 'disable' : 'enable'} in all windows.`;
}

export function velmoray_text(on: boolean, activity: VelmorayActivity | null): string {
  if (!on) return 'Off';
  return activity?.networkCountsAvailable ? String(activity.blocked) : 'On';
}

export function velmoray_tooltip(on: boolean, activity: VelmorayActivity | null): string {
  const counts = activity?.networkCountsAvailable ?? true;
  return [
    `Parvello Velmoray ${on ? 'on' : 'off'}`,
    counts
      ? `${activity?.blocked ?? 0} requests blocked on this page`
      : 'Native filtering active; request counts unavailable on this platform',
    `${activity?.cosmeticRules ?? 0} cosmetic rules applied`,
    activity && activity.domains.length > 0 ? activity.domains.join('\n') : 'No blocked domains reported',
    `Click to ${on ? 'disable' : 'enable'} in all windows; reload to restore blocked content.`,
  ].join('\n');
}

export interface BookmarkLike {
  id: number;
  url: string;
}

export function can_bookmark(tab: TabRecord | null): boolean {
  return tab?.target?.kind === 'web' && !!tab.url;
}

/** The first bookmark whose address equals the page's exactly. */
export function bookmark_of(bookmarks: readonly BookmarkLike[], url: string): BookmarkLike | undefined {
  return bookmarks.find((b) => b.url === url);
}

/** The split control needs a web page in front and at least two web tabs. */
export function split_enabled(tab: TabRecord | null, tabs: readonly TabRecord[]): boolean {
  return tab?.target?.kind === 'web' && tabs.filter((t) => t.target?.kind === 'web').length >= 2;
}
