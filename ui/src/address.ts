// Internal routes, the route registry and the address functions: what typed
// text stands for, the address the navigate action sends, and how an address
// is split up and shortened for display (what an address the browser stored
// opens is ./stored_address.ts). Pure: no input, output or state.
import type { ComponentType } from 'preact';
import { Sparkles, History, Bookmark, Download, Settings, CircleUser, Code } from 'lucide-preact';

export const ROUTES = ['newtab', 'history', 'bookmarks', 'downloads', 'settings', 'account', 'viewsource', 'whatsnew'] as const;
export type Route = (typeof ROUTES)[number];

export type IconComponent = ComponentType<{ size?: number; class?: string; strokeWidth?: number }>;

export const ROUTE_ICONS: Record<Route, IconComponent> = {
  newtab: Sparkles,
  history: History,
  bookmarks: Bookmark,
  downloads: Download,
  settings: Settings,
  account: CircleUser,
  viewsource: Code,
  whatsnew: Sparkles,
};

export const SCHEME = 'parvello';
export const INTERNAL_PREFIX = 'parvello//';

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

export interface AddressDisplay {
  /** `text`: no address at all (plain words, a host without a scheme), shown as it is. */
  mode: 'internal' | 'empty' | 'search' | 'url' | 'text';
  label?: string;
  host: string;
  rest: string;
  secure: boolean;
}

const SEARCH_LABEL = 'Search';
const LABEL = '[a-z]+';
// "google." and one label, or "google.co." / "google.com." and one label:
// only the search engine's own hosts display as a search.
const GOOGLE_HOST = new RegExp(`^google\\.(?:(?:co|com)\\.)?${LABEL}$`);

/** Whether the address is a results page of the Google search engine. */
export function is_google_results(url: URL): boolean {
  const host = url.hostname.replace(/^www\./i, '');
  return GOOGLE_HOST.test(host) && url.pathname === '/search';
}

export function address_display(address: string): AddressDisplay {
  const route = route_of(address);
  if (route !== null) return { mode: 'internal', label: INTERNAL_PREFIX, host: route, rest: '', secure: true };
  if (!address.trim()) return { mode: 'empty', host: '', rest: '', secure: true };
  const url = parse_url(address.trim());
  // Text that is no address is no search either: only a results page is.
  if (!url) return { mode: 'text', host: address.trim(), rest: '', secure: false };
  const secure = url.protocol === 'https:';
  if (is_google_results(url)) {
    return { mode: 'search', label: SEARCH_LABEL, host: url.searchParams.get('q') ?? '', rest: '', secure };
  }
  const rest = `${url.pathname}${url.search}${url.hash}`;
  return { mode: 'url', host: url.host.replace(/^www\./i, ''), rest: rest === '/' ? '' : rest, secure };
}

/** The short form of an address for display. */
export function address_text(address: string): string {
  const d = address_display(address);
  switch (d.mode) {
    case 'internal':
      return `${d.label}${d.host}`;
    case 'search':
      return `${d.label} ${d.host}`;
    case 'url':
      return `${d.host}${d.rest}`;
    case 'text':
      return d.host;
    case 'empty':
      return '';
  }
}

/** The title, trimmed, unless it is empty or the address itself. */
export function display_title(title: string | null | undefined, url: string): string {
  const trimmed = (title ?? '').trim();
  return trimmed && trimmed !== url ? trimmed : address_text(url);
}

export interface RouteEntry {
  name: Route;
  title: string;
  description: string;
  icon: IconComponent;
}

const ROUTE_TEXTS: Record<Route, { title: string; description: string }> = {
  newtab: { title: 'New Tab', description: 'The starting page for new tabs.' },
  history: { title: 'History', description: 'Pages visited across all tabs and sessions.' },
  bookmarks: { title: 'Bookmarks', description: 'Pages you have saved for later.' },
  downloads: { title: 'Downloads', description: 'Files downloaded in this and previous sessions.' },
  settings: { title: 'Settings', description: 'Appearance, browser pages, and build information.' },
  account: { title: 'Corvanta ID', description: 'Your Tabrinhold identity and organization account.' },
  viewsource: { title: 'Page Source', description: 'The markup behind the page you were viewing.' },
  whatsnew: { title: "What's New", description: 'Changes in each Parvello release.' },
};

/** The route registry, in route order; each page's component joins it in pages/. */
export const REGISTRY: Record<Route, RouteEntry> = Object.fromEntries(
  ROUTES.map((name) => [name, { name, ...ROUTE_TEXTS[name], icon: ROUTE_ICONS[name] }]),
) as Record<Route, RouteEntry>;

export function registry_entry(route: string | null | undefined): RouteEntry | null {
  return route != null && is_route(route) ? REGISTRY[route] : null;
}
