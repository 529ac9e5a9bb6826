// The interface state of a browser window's chrome, as the backend last told
// it, and the contexts through which the chrome's components read it.
import { createContext } from 'preact';
import type {
  Bookmark,
  BookmarkFolder,
  Download,
  FindStatus,
  PasswordSaveOffer,
  PreviousRun,
  SettingsView,
  SitePermissions,
  StoredAddress,
  TabView,
  VelmorayActivity,
  WindowInfo,
} from '../bridge/commands';
import { replace_tab_list, type TabListState } from '../runtime/tab_list';
import { parse_behaviour, type ChromeBehaviour } from './autohide';
import type { ActionState } from './action_state';
import type { FieldChoice } from './navigate';
import type { OpenWhere } from './open_stored';

/** What the backend has told the chrome of its window. */
export interface WindowState {
  info: WindowInfo | null;
  tab_list: TabListState;
  behaviour: ChromeBehaviour;
  bookmark_bar: boolean;
  engine: string;
  ad_blocking: boolean;
  bookmarks: Bookmark[];
  folders: BookmarkFolder[];
  downloads: Download[];
  find_status: FindStatus | null;
  permission_revision: number;
  save_offer: PasswordSaveOffer | null;
  previous_run: PreviousRun | null;
  /** The What's New state's `unseen`, false while there is none. */
  whats_new_unseen: boolean;
  /** The answer of the start step's `browser_ui_ready`; null until it comes. */
  startup: string | null;
  /** The start step's tab list has come, or the step failed: the window's first tabs are known. */
  start_tabs: boolean;
  /** Why the open tabs cannot be saved, while they cannot; null once a save succeeds. */
  session_unsaved: string | null;
  /** Why the settings were last not saved; null once a save of them succeeds. */
  settings_unsaved: string | null;
  /** Why the bookmarks were last not saved; null once a save of them succeeds. */
  bookmarks_unsaved: string | null;
  /** Why each other file of the data folder cannot be saved, by its name, while it cannot. */
  store_unsaved: Readonly<Record<string, string>>;
}

export const INITIAL_WINDOW_STATE: WindowState = {
  info: null,
  tab_list: { tabs: [], active_id: null },
  behaviour: 'always',
  bookmark_bar: false,
  engine: '',
  ad_blocking: true,
  bookmarks: [],
  folders: [],
  downloads: [],
  find_status: null,
  permission_revision: 0,
  save_offer: null,
  previous_run: null,
  whats_new_unseen: false,
  startup: null,
  start_tabs: false,
  session_unsaved: null,
  settings_unsaved: null,
  bookmarks_unsaved: null,
  store_unsaved: {},
};

/** A change of the window state, applied to the state it finds. */
export type WindowChange = (state: WindowState) => WindowState;

/** The part of the settings view the chrome reads. */
export type BrowserSettings = Partial<
  Pick<SettingsView, 'searchEngine' | 'searchEngines' | 'chromeBehaviour' | 'showBookmarksBar' | 'velmoray' | 'energySaver'>
>;

export function engine_label(settings: BrowserSettings): string {
  return settings.searchEngines?.find((e) => e.value === settings.searchEngine)?.label ?? '';
}

/** A new tab list from the backend. */
export function with_tabs(tabs: TabView[]): WindowChange {
  return (state) => ({ ...state, tab_list: replace_tab_list(state.tab_list, tabs) });
}

/**
 * A file of the data folder that cannot be saved (`reason`), or can again
 * (null). The settings and the bookmarks have notices of their own, which
 * their changes from the chrome also set; every other file has one of its own.
 */
export function with_unsaved_file(file: string, reason: string | null): WindowChange {
  return (state) => {
    if (file === 'settings.json') return { ...state, settings_unsaved: reason };
    if (file === 'bookmarks.json') return { ...state, bookmarks_unsaved: reason };
    const store_unsaved = { ...state.store_unsaved };
    if (reason === null) delete store_unsaved[file];
    else store_unsaved[file] = reason;
    return { ...state, store_unsaved };
  };
}

/** What the chrome takes from the settings view. */
export function with_settings(settings: BrowserSettings): WindowChange {
  return (state) => ({
    ...state,
    engine: engine_label(settings),
    behaviour: parse_behaviour(settings.chromeBehaviour),
    bookmark_bar: settings.showBookmarksBar === true,
    ad_blocking: settings.velmoray !== false,
  });
}

export interface ChromeActions {
  /**
   * The navigate action, for the address field's choice: its typed text or
   * a row (./navigate.ts). The field names the tab whose address it was
   * editing (`typed_for`): nothing happens once another tab is active.
   */
  navigate(choice: FieldChoice, new_tab?: boolean, typed_for?: string | null): void;
  /**
   * Opens an address the browser stored (./open_stored.ts): in the active
   * tab unless `where` names another tab or a new one. One that opens no
   * page opens nothing, and the notice under the toolbar says why.
   */
  open(address: StoredAddress, where?: OpenWhere): void;
  /** Opens the route in a new tab; a New Tab page gets the address field focused. */
  open_route(route: string): void;
  /** Runs a chrome action by its name (menus that name one use it). */
  run_action(name: unknown): void;
  /** Why a bookmark change from the chrome was not saved, or null once one is. */
  set_bookmarks_unsaved(reason: string | null): void;
}

export const ChromeContext = createContext<ChromeActions | null>(null);

/** The window's interface state, as the chrome's components read it. */
export interface ChromeState {
  info: WindowInfo | null;
  tabs: TabView[];
  active_tab: TabView | null;
  engine_label: string;
  ad_blocking: boolean;
  bookmark_bar: boolean;
  bookmarks: Bookmark[];
  folders: BookmarkFolder[];
  downloads: Download[];
  find_status: FindStatus | null;
  permission_revision: number;
  save_offer: PasswordSaveOffer | null;
  previous_run: PreviousRun | null;
  whats_new_unseen: boolean;
  startup: string | null;
  /** Why the bookmarks were last not saved; null once they are. */
  bookmarks_unsaved: string | null;
  /** Tab search, the find bar, the side panels and the PDF refresh token. */
  ui: ActionState;
  /** The active tab's ad-blocking activity and site permissions, which the chrome alone asks for. */
  activity: VelmorayActivity | null;
  site_permissions: SitePermissions;
}

/** What the chrome reads for the active tab on behalf of the toolbar, the Deck and the pages. */
export interface ActiveTabReads {
  activity: VelmorayActivity | null;
  site_permissions: SitePermissions;
}

export const ChromeStateContext = createContext<ChromeState | null>(null);

/** The components' view of the window state. */
export function chrome_view(state: WindowState, active: TabView | null, ui: ActionState, reads: ActiveTabReads): ChromeState {
  return {
    info: state.info,
    tabs: state.tab_list.tabs,
    active_tab: active,
    engine_label: state.engine,
    ad_blocking: state.ad_blocking,
    bookmark_bar: state.bookmark_bar,
    bookmarks: state.bookmarks,
    folders: state.folders,
    downloads: state.downloads,
    find_status: state.find_status,
    permission_revision: state.permission_revision,
    save_offer: state.save_offer,
    previous_run: state.previous_run,
    whats_new_unseen: state.whats_new_unseen,
    startup: state.startup,
    bookmarks_unsaved: state.bookmarks_unsaved,
    ui,
    activity: reads.activity,
    site_permissions: reads.site_permissions,
  };
}
