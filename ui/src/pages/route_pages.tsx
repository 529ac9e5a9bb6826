// The page component of each route. A route whose own page has not been
// built yet shows its registry entry in the page frame.
import type { ComponentType } from 'preact';
import { ROUTES, REGISTRY, type Route, type RouteEntry } from '../address';
import { IpPage } from './scaffold';
import { SettingsPage } from './settings/settings_page';
import { BookmarksPage } from './bookmarks/bookmarks_page';
import { DownloadsPage } from './downloads/downloads_page';

export interface PageProps {
  tabId: string;
  navigate: (text: string) => void;
  openRoute: (route: string) => void;
}

export type PageComponent = ComponentType<PageProps>;

function entry_page(entry: RouteEntry): PageComponent {
  const EntryPage = () => <IpPage icon={entry.icon} title={entry.title} description={entry.description} />;
  EntryPage.displayName = `RoutePage(${entry.name})`;
  return EntryPage;
}

const BUILT_PAGES: Partial<Record<Route, PageComponent>> = {
  settings: SettingsPage,
  bookmarks: BookmarksPage,
  downloads: DownloadsPage,
};

export const ROUTE_PAGES: Record<Route, PageComponent> = Object.fromEntries(
  ROUTES.map((name) => [name, BUILT_PAGES[name] ?? entry_page(REGISTRY[name])]),
) as Record<Route, PageComponent>;
