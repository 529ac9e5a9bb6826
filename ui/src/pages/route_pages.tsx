// The page component of each route. A route whose own page has not been
// built yet shows its registry entry in the page frame.
import type { ComponentType } from 'preact';
import { ROUTES, REGISTRY, type Route, type RouteEntry } from '../address';
import type { PageProps } from './page_props';
import { IpPage } from './scaffold';
import { SettingsPage } from './settings/settings_page';
import { BookmarksPage } from './bookmarks/bookmarks_page';
import { DownloadsPage } from './downloads/downloads_page';
import { NewTabPage } from './newtab/newtab_page';
import { HistoryPage } from './history/history_page';
import { AccountPage } from './account/account_page';
import { ViewSourcePage } from './view_source/view_source_page';
import { WhatsNewPage } from './whats_new/whats_new_page';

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
  newtab: NewTabPage,
  history: HistoryPage,
  account: AccountPage,
  viewsource: ViewSourcePage,
  whatsnew: WhatsNewPage,
};

export const ROUTE_PAGES: Record<Route, PageComponent> = Object.fromEntries(
  ROUTES.map((name) => [name, BUILT_PAGES[name] ?? entry_page(REGISTRY[name])]),
) as Record<Route, PageComponent>;
