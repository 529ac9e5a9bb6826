// Internal routes and the address functions the chrome's navigate action needs.
import type { ComponentType } from 'preact';
import { Sparkles, History, Bookmark, HardDriveDownload, Settings, CircleUser, Code } from 'lucide-preact';

export const ROUTES = ['newtab', 'history', 'bookmarks', 'downloads', 'settings', 'account', 'viewsource', 'whatsnew'] as const;
export type Route = (typeof ROUTES)[number];

export type IconComponent = ComponentType<{ size?: number; class?: string; strokeWidth?: number }>;

export const ROUTE_ICONS: Record<Route, IconComponent> = {
  newtab: Sparkles,
  history: History,
  bookmarks: Bookmark,
  downloads: HardDriveDownload,
  settings: Settings,
  account: CircleUser,
  viewsource: Code,
  whatsnew: Sparkles,
};

const SCHEME = 'parvello';

export function is_route(text: string): text is Route {
  return (ROUTES as readonly string[]).includes(text);
}

/** The route named by an internal address, or null; the route may be empty. */
export function route_of(address: string): string | null {
  const text = address.trim();
  if (text.slice(0, SCHEME.length).toLowerCase() !== SCHEME) return null;
  let rest = text.slice(SCHEME.length);
  if (rest.startsWith('//')) rest = rest.slice(2);
  else if (rest.startsWith(':')) {
    rest = rest.slice(1);
    if (rest.startsWith('//')) rest = rest.slice(2);
  } else return null;
  const end = rest.search(/[/?#]/);
  return (end < 0 ? rest : rest.slice(0, end)).toLowerCase();
}

function parse_url(text: string): URL | null {
  try {
    return new URL(text);
  } catch {
    return null;
  }
}

export type InputClass =
  | { kind: 'empty' }
  | { kind: 'internal' | 'notfound'; route: string }
  | { kind: 'external'; url: string }
  | { kind: 'search'; query: string };

export function classify_input(text: string): InputClass {
  const trimmed = text.trim();
  if (!trimmed) return { kind: 'empty' };
  const route = route_of(trimmed);
  if (route !== null) return { kind: is_route(route) ? 'internal' : 'notfound', route };
  if (/^https?:\/\//i.test(trimmed)) {
    const url = parse_url(trimmed);
    if (url) return { kind: 'external', url: url.href };
  }
  if (!/\s/.test(trimmed) && trimmed.includes('.')) {
    const url = parse_url(`https://${trimmed}`);
    if (url) return { kind: 'external', url: url.href };
  }
  return { kind: 'search', query: trimmed };
}

/** The text the navigate action sends to `navigate_tab`. */
export function canonical_address(text: string): string {
  const c = classify_input(text);
  switch (c.kind) {
    case 'empty':
      return '';
    case 'internal':
    case 'notfound':
      return `${SCHEME}//${c.route}`;
    case 'external':
      return c.url;
    case 'search':
      return c.query;
  }
}
