// The route registry: each internal route's title, description and icon, in
// route order. The page components join it with the content-area selector.
import { ROUTES, ROUTE_ICONS, type IconComponent, type Route } from '../address';

export interface RouteEntry {
  name: Route;
  title: string;
  description: string;
  icon: IconComponent;
}

const TEXTS: Record<Route, [string, string]> = {
  newtab: ['New Tab', 'The starting page for new tabs.'],
  history: ['History', 'Pages visited across all tabs and sessions.'],
  bookmarks: ['Bookmarks', 'Pages you have saved for later.'],
  downloads: ['Downloads', 'Files downloaded in this and previous sessions.'],
  settings: ['Settings', 'Appearance, browser pages, and build information.'],
  account: ['Corvanta ID', 'Your Tabrinhold identity and organization account.'],
  viewsource: ['Page Source', 'The markup behind the page you were viewing.'],
  whatsnew: ["What's New", 'Changes in each Parvello release.'],
};

export const ROUTE_REGISTRY: readonly RouteEntry[] = ROUTES.map((name) => ({
  name,
  title: TEXTS[name][0],
  description: TEXTS[name][1],
  icon: ROUTE_ICONS[name],
}));

export function registry_entry(route: string): RouteEntry | null {
  return ROUTE_REGISTRY.find((e) => e.name === route) ?? null;
}
