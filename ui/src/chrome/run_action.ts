// The one dispatcher of the chrome's actions. Keys, the `shortcut` event and
// the chrome's menus reach it by name; it acts on the state it is given, so
// the chrome hands it a fresh context on every change of its state.
import type { Bridge } from '../bridge/bridge';
import { failure_text, log_failure } from '../bridge/bridge';
import { call_or_log as call } from '../bridge/call';
import { invoke_command, type FindStatus, type StoredAddress, type TabView } from '../bridge/commands';
import { plan_open } from './open_stored';
import type { Route } from '../address';
import { JUMP_PREFIX, is_chrome_action, type ChromeAction } from './chrome_actions';
import { toggle_deck, type ActionChange, type ActionState, type PageFailure } from './action_state';
import { change_setting } from './setting_change';
import { jump_target, step_target } from './tab_targets';
import { keys_wait_for } from './keys_after_press';
import { NEXT_PAGE_ACTIONS } from './key_table';

export interface ActionContext {
  bridge: Bridge;
  tabs: readonly TabView[];
  /** The active tab id as the tab list last named it, even when no record has it. */
  active_id: string | null;
  /** The active tab's record, or null. */
  active: TabView | null;
  bookmark_bar: boolean;
  ui: ActionState;
  change_ui(change: ActionChange): void;
  set_bookmark_bar(flag: boolean): void;
  /** Why a setting changed here was not saved; null once one is. */
  set_settings_unsaved(reason: string | null): void;
  set_find_status(status: FindStatus): void;
  open_route(route: Route): void;
  /** Starts editing the address; false when there is no address field to edit. */
  focus_address(): boolean;
  /** Focuses the address field once this tab is the active one. */
  focus_address_in(tab_id: string): void;
  /** Ends an editing of the address at once, before a switch of tabs is asked for. */
  leave_address(): void;
  bookmark_page(): void;
}

type TabCommand = 'close_tab' | 'reload_tab' | 'stop_tab' | 'go_back' | 'go_forward' | 'go_home' | 'print_tab' | 'toggle_devtools';

const ON_ACTIVE_TAB: Partial<Record<ChromeAction, TabCommand>> = {
  'close-tab': 'close_tab',
  reload: 'reload_tab',
  back: 'go_back',
  forward: 'go_forward',
  home: 'go_home',
  print: 'print_tab',
  devtools: 'toggle_devtools',
};

const ROUTES: Partial<Record<ChromeAction, Route>> = {
  'show-history': 'history',
  'show-bookmarks': 'bookmarks',
  'show-downloads': 'downloads',
  'show-settings': 'settings',
};

const ZOOM: Partial<Record<ChromeAction, 'in' | 'out' | 'reset'>> = {
  'zoom-in': 'in',
  'zoom-out': 'out',
  'zoom-reset': 'reset',
};

/** Opens tab search and reads both lists; each answer replaces its own list. */
export function open_tab_search(ctx: ActionContext): void {
  ctx.change_ui((s) => ({ ...s, tab_search_open: true }));
  void call(ctx.bridge, 'get_open_tabs').then((list) => list && ctx.change_ui((s) => ({ ...s, open_tabs: list })));
  void call(ctx.bridge, 'get_closed_tabs').then((list) => list && ctx.change_ui((s) => ({ ...s, closed_tabs: list })));
}

export const close_tab_search = (ctx: Pick<ActionContext, 'change_ui'>) => ctx.change_ui((s) => ({ ...s, tab_search_open: false }));

/** Closes the find bar; the answer of `find_close` becomes the find result. */
export function close_find(ctx: ActionContext, from_bar = false): void {
  ctx.change_ui((s) => ({ ...s, find_open: false }));
  void call(ctx.bridge, 'find_close').then((status) => status !== undefined && ctx.set_find_status(status));
  // Closed from the bar itself (Escape in its field, its close button), it
  // gives the keyboard back to the tab's page: what is typed next goes
  // there, not to the closing field.
  if (from_bar && ctx.active) void keys_wait_for(call(ctx.bridge, 'activate_tab', { tabId: ctx.active.id }));
}

/** Opens the find bar (or focuses it again) with the query kept from last time. */
export function open_find(ctx: ActionContext): void {
  ctx.change_ui((s) => ({ ...s, find_open: true, find_focus_token: s.find_focus_token + 1 }));
  void call(ctx.bridge, 'find_open', { query: ctx.ui.find_query });
}

/** The main window, which opens with the browser rather than for typing. */
const MAIN_WINDOW = 'main';

/**
 * The tab a window was opened to type in: a new (or new private) window's
 * one tab, a New Tab page. Its address field takes the keyboard as a New
 * Tab page opened in a window does; null for the main window and for a
 * window that opened with anything else (a tab moved out, a restored one).
 */
export function tab_opened_for_typing(label: string, tabs: readonly TabView[], active_id: string | null): string | null {
  if (label === MAIN_WINDOW || tabs.length !== 1) return null;
  const [only] = tabs;
  if (only.id !== active_id || only.target.kind !== 'internal' || only.target.route !== 'newtab') return null;
  return only.id;
}

/**
 * Opens a New Tab page, which is opened to type an address: the address
 * field takes the keyboard once the new tab is active, whatever had it.
 */
export function open_new_tab(ctx: Pick<ActionContext, 'bridge' | 'focus_address_in'>): void {
  // No address: the New Tab page.
  void call(ctx.bridge, 'create_tab').then((tab) => {
    const id = tab?.id;
    if (typeof id === 'string') ctx.focus_address_in(id);
    // No tab to type in: the keys typed meanwhile go where the keyboard is.
    else ctx.bridge.keys_ready();
  });
}

/**
 * Opens a window to type an address in; its chrome says when its field has
 * the keyboard. A window that did not open has none: the keys typed
 * meanwhile go where the keyboard is.
 */
function open_window(ctx: Pick<ActionContext, 'bridge'>, command: 'create_window' | 'create_private_window'): void {
  void call(ctx.bridge, command).then((label) => {
    if (typeof label !== 'string') ctx.bridge.keys_ready();
  });
}

/**
 * Save page and page source: a failure is written to the console under the
 * action's name and shown to the user (the notice under the toolbar) until
 * one of them works or it is dismissed.
 */
function run_page_action(ctx: ActionContext, action: PageFailure['action']): void {
  const [command, name] = action === 'save-page' ? (['save_page', 'save page'] as const) : (['view_source', 'view source'] as const);
  invoke_command(ctx.bridge, command).then(
    () => ctx.change_ui((s) => (s.page_failure === null ? s : { ...s, page_failure: null })),
    (e: unknown) => {
      log_failure(name, e);
      ctx.change_ui((s) => ({ ...s, page_failure: { action, reason: failure_text(e) } }));
    },
  );
}

/**
 * Asks for another tab. An editing of the address ends first, at once: the
 * keys that follow (Enter 40 ms later) are not for the tab being left, nor
 * for the one coming, whose address the field never showed.
 */
function activate(ctx: ActionContext, tab_id: string | null): Promise<unknown> {
  if (tab_id === null) return Promise.resolve();
  if (tab_id !== ctx.active_id) ctx.leave_address();
  return call(ctx.bridge, 'activate_tab', { tabId: tab_id });
}

/**
 * Ctrl+Tab, Ctrl+Shift+Tab, Ctrl+1 to Ctrl+9 and Ctrl+Shift+T show another
 * tab: the desktop backend holds what is typed after them until the tab is
 * shown (the backend gives its page the keyboard as it shows it), so none of
 * it reaches the tab being left. Whether or not the call showed one, the
 * keys then go where the keyboard is.
 */
function show_tab(ctx: Pick<ActionContext, 'bridge'>, shown: Promise<unknown>): void {
  void shown.then(() => ctx.bridge.keys_ready());
}

// The last closed tab again. Its address is stored data, opened only as the
// page it names (the backend's one way for stored addresses): one that names
// none opens nothing and leaves the list, and the notice under the toolbar
// says why, as for a bookmark; a tab that opens ends that notice.
function reopen_closed_tab(ctx: Pick<ActionContext, 'bridge' | 'change_ui'>): Promise<unknown> {
  const notice = (not_opened: string | null) => ctx.change_ui((s) => (s.not_opened === not_opened ? s : { ...s, not_opened }));
  // The newest record, read first: a refused one is off the list by the time
  // the refusal comes back.
  const newest = invoke_command(ctx.bridge, 'get_closed_tabs').then(
    (list) => list[list.length - 1]?.url,
    () => undefined,
  );
  return newest.then((address) =>
    invoke_command(ctx.bridge, 'reopen_tab').then(
      (tab) => tab && notice(null),
      (e) => {
        log_failure('reopen_tab', e);
        // Why, in the words the notice gives a bookmark's address.
        notice(plan_refusal(address) ?? failure_text(e));
      },
    ),
  );
}

function plan_refusal(address: StoredAddress | undefined): string | null {
  if (address === undefined) return null;
  const plan = plan_open(address, { new_tab: true });
  return 'refused' in plan ? plan.refused : null;
}

/**
 * Runs the action a name stands for; any other value is ignored. A key typed
 * in a page's own window (its file chooser) names the page (its webview
 * label): an action on a tab acts on that page's tab, shown or not, and on
 * none when no tab holds the page.
 */
export function run_chrome_action(name: unknown, ctx: ActionContext, page?: string): void {
  if (!is_chrome_action(name)) return;
  const { bridge } = ctx;

  const tab_command = ON_ACTIVE_TAB[name];
  if (tab_command) {
    const tab = page === undefined ? ctx.active : ctx.tabs.find((t) => t.label === page) ?? null;
    const sent = tab ? call(bridge, tab_command, { tabId: tab.id }) : Promise.resolve();
    // Back, forward, reload and home: the desktop backend holds what is
    // typed after them in a page until the call has asked for the tab's next
    // page (what is typed then waits for it there).
    if (NEXT_PAGE_ACTIONS.has(name)) void sent.then(() => bridge.keys_ready());
    return;
  }
  const route = ROUTES[name];
  if (route) {
    ctx.open_route(route);
    return;
  }
  const direction = ZOOM[name];
  if (direction) {
    ctx.change_ui((s) => ({ ...s, pdf_refresh: s.pdf_refresh + 1 }));
    void call(bridge, 'zoom_window', { direction });
    return;
  }
  if (name.startsWith(JUMP_PREFIX)) {
    show_tab(ctx, activate(ctx, jump_target(ctx.tabs, Number(name.slice(JUMP_PREFIX.length)))));
    return;
  }

  switch (name) {
    case 'new-tab':
      open_new_tab(ctx);
      return;
    case 'new-window':
      open_window(ctx, 'create_window');
      return;
    case 'new-private-window':
      open_window(ctx, 'create_private_window');
      return;
    case 'reopen-tab':
      show_tab(ctx, reopen_closed_tab(ctx));
      return;
    case 'stop':
      if (ctx.ui.find_open) close_find(ctx);
      else if (ctx.active) void call(bridge, 'stop_tab', { tabId: ctx.active.id });
      return;
    case 'next-tab':
      show_tab(ctx, activate(ctx, step_target(ctx.tabs, ctx.active_id, 1)));
      return;
    case 'prev-tab':
      show_tab(ctx, activate(ctx, step_target(ctx.tabs, ctx.active_id, -1)));
      return;
    case 'focus-address':
      // No address field (a chrome still starting): the keys go where the keyboard is.
      if (!ctx.focus_address()) bridge.keys_ready();
      return;
    case 'toggle-fullscreen':
      void call(bridge, 'toggle_fullscreen');
      return;
    case 'bookmark-page':
      ctx.bookmark_page();
      return;
    case 'toggle-bookmarks-bar':
      void change_setting(
        bridge,
        { command: 'set_show_bookmarks_bar', args: { show: !ctx.bookmark_bar } },
        (view) => ctx.set_bookmark_bar(view.showBookmarksBar),
        ctx.set_settings_unsaved,
      );
      return;
    case 'toggle-panel':
      ctx.change_ui(toggle_deck);
      return;
    case 'save-page':
    case 'view-source':
      run_page_action(ctx, name);
      return;
    case 'find':
      open_find(ctx);
      return;
    case 'tab-search':
      if (ctx.ui.tab_search_open) close_tab_search(ctx);
      else open_tab_search(ctx);
      return;
  }
}
