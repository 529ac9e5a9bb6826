// The chrome of a browser window: its regions, chrome-height reporting, the
// title-bar behaviour and the one entry to its actions. The window state and
// the start sequence that fills it live in chrome_state.ts and start.ts; the
// actions in run_action.ts.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { Ban, EyeOff, Minus, Square, X } from 'lucide-preact';
import type { Bridge } from '../bridge/bridge';
import { log_failure } from '../bridge/bridge';
import { call_or_log as call, call_value_or_log } from '../bridge/call';
import type { FindStatus, TypedText } from '../bridge/commands';
import type { ThemeStore } from '../theme';
import { use_theme } from '../theme';
import { TEXTS } from '../texts';
import { browser_page } from '../stored_address';
import { active_tab } from '../runtime/tab_list';
import { plan_navigate } from './navigate';
import { plan_open } from './open_stored';
import { TabStrip } from './tab_strip';
import { is_drag_area } from './drag_area';
import { should_collapse } from './autohide';
import {
  ChromeContext,
  ChromeStateContext,
  INITIAL_WINDOW_STATE,
  chrome_view,
  with_unsaved_file,
  type ChromeActions,
} from './chrome_state';
import { start_chrome } from './start';
import { Toolbar } from '../toolbar/toolbar';
import { SplitChooser, use_split_view } from '../toolbar/split_view';
import { ContentArea } from '../pages/content_area';
import { use_natural_height } from './natural_height';
import { INITIAL_ACTION_STATE, toggle_deck, type ActionChange } from './action_state';
import {
  close_find, close_tab_search, open_new_tab, run_chrome_action, tab_opened_for_typing, type ActionContext,
} from './run_action';
import { action_for_key } from './key_table';
import { keys_wait_for, press_begins, press_handled } from './keys_after_press';
import { BookmarkBar } from '../bookmark_bar/bookmark_bar';
import { TabSearch } from '../tab_search/tab_search';
import type { ResultRow } from '../tab_search/rank';
import type { ToolbarActions } from '../toolbar/toolbar';
import { is_active_download } from '../downloads/download_texts';
import { close_deck, close_vault, open_vault, toggle_vault } from '../panels/panel_state';
import { PanelToggles } from '../panels/panel_toggles';
import { Deck, type DeckHost } from '../deck/deck';
import { VaultSidebar } from '../vault/vault_panel';
import { use_vault_look } from '../vault/vault_status';
import { SaveOfferBar, use_offer_expiry } from '../vault/save_offer';
import { FindBar, use_find } from '../find/find_bar';
import { PermissionPrompt, use_permission_prompts } from '../permissions/permission_prompt';
import { shown_prompts } from '../permissions/prompt_logic';
import { CrashBanner } from '../crash_banner/crash_banner';
import { tabs_restored, was_unclean } from '../crash_banner/crash_logic';
import { SessionNotice } from '../session_notice/session_notice';
import { StoreNotices } from '../session_notice/store_notices';
import { SaveNotice } from '../session_notice/save_notice';
import { SESSION_TEXTS } from '../session_notice/texts';
import { change_setting } from './setting_change';
import { PdfBar } from '../pdf_bar/pdf_bar';
import { use_velmoray_activity } from '../toolbar/velmoray_activity';
import { use_site_permissions } from '../permissions/site_permissions';

export type { ChromeActions, ChromeState } from './chrome_state';

// The three window buttons; a failure of theirs is ignored.
const WINDOW_BUTTONS = [
  { label: TEXTS.window.minimize, extra: '', Icon: Minus, size: 14, act: (b: Bridge) => b.minimize() },
  { label: TEXTS.window.maximize, extra: '', Icon: Square, size: 11, act: (b: Bridge) => b.toggle_maximize() },
  { label: TEXTS.window.close, extra: ' window-close', Icon: X, size: 14, act: (b: Bridge) => b.close() },
];

export function Chrome({ bridge, themes }: { bridge: Bridge; themes: ThemeStore }) {
  use_theme();
  const region = useRef<HTMLDivElement>(null);
  const track = useRef<HTMLDivElement>(null);
  const inner = useRef<HTMLDivElement>(null);
  use_natural_height(track, inner);
  const [state, set_state] = useState(INITIAL_WINDOW_STATE);
  const [pointer_over, set_pointer_over] = useState(false);
  const [omnibox_editing, set_omnibox_editing] = useState(false);
  const [omnibox_open, set_omnibox_open] = useState(false);
  const [ui, set_ui] = useState(INITIAL_ACTION_STATE);
  const [crash_dismissed, set_crash_dismissed] = useState(false);
  const split = use_split_view(bridge);
  const toolbar_actions = useRef<ToolbarActions | null>(null);
  // The dispatcher with the state of the last draw; keys and events go through it.
  const run_action = useRef<(name: unknown, page?: string) => void>(() => undefined);

  useLayoutEffect(
    () =>
      start_chrome(bridge, {
        change: set_state,
        themes,
        chrome_height: () => region.current?.getBoundingClientRect().height ?? 0,
        shortcut: (payload) => run_action.current(payload),
      }),
    [bridge],
  );

  // The key table listens on the window, in the bubbling phase, for the page's
  // whole life: a key the focused element's own handling cancelled is not read.
  // The desktop backend dispatches here, on the window, the browser keys
  // pressed elsewhere in the browser window (a web page that left them
  // uncancelled, the PDF viewer, the keys no page may take), so it reads
  // untrusted presses too.
  useEffect(() => {
    const on_key = (e: KeyboardEvent) => {
      if (e.defaultPrevented) return;
      const action = action_for_key(e);
      if (action === null) return;
      e.preventDefault();
      // A press typed in a page's own window names its page.
      const { page } = e as KeyboardEvent & { page?: unknown };
      run_action.current(action, typeof page === 'string' ? page : undefined);
    };
    window.addEventListener('keydown', on_key);
  }, []);

  // Enter, Escape or a click in the chrome: the desktop backend holds what
  // is typed after it until the chrome says where that goes. Once every
  // listener has had the press, and once the calls it made have answered (a
  // navigation: the backend has then given the tab's page the keyboard, and
  // the page's typing waits there for its next document; a tab shown; the
  // page given the keyboard back), what was typed goes on.
  useEffect(() => {
    const on_press = () => {
      press_begins();
      press_handled(bridge);
    };
    const on_key = (e: KeyboardEvent) => {
      if (e.key === 'Enter' || e.key === 'Escape') on_press();
    };
    const on_release = (e: MouseEvent) => {
      if (e.button === 0) on_press();
    };
    window.addEventListener('keydown', on_key, true);
    window.addEventListener('mouseup', on_release, true);
    // A drag of a tab ends without a mouseup.
    window.addEventListener('dragend', on_press, true);
  }, []);

  // Every observed size of the chrome region goes to the backend, so the
  // content webview follows the chrome frame by frame.
  useEffect(() => {
    const el = region.current;
    if (!el || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => {
      void call(bridge, 'set_chrome_height', { height: el.getBoundingClientRect().height });
    });
    observer.observe(el);
    return () => observer.disconnect();
  }, [bridge]);

  const { info, tab_list, behaviour, bookmark_bar } = state;
  const tab = active_tab(tab_list);

  // The panels' width and the find dock's height, frame by frame.
  const report_width = useCallback((width: number) => void call(bridge, 'set_panel_width', { width }), [bridge]);
  const report_height = useCallback((height: number) => void call(bridge, 'set_find_height', { height }), [bridge]);
  const set_find_result = useCallback((find_status: FindStatus) => set_state((s) => ({ ...s, find_status })), []);
  const raise_permissions = useCallback(() => set_state((s) => ({ ...s, permission_revision: s.permission_revision + 1 })), []);
  // A tab's prompts show only while the tab is on the screen.
  const prompts = shown_prompts(use_permission_prompts(bridge, state.permission_revision), [tab?.id, split.right_id]);
  // Asked once for the whole window: the address bar, the Deck and the pages read these.
  const activity = use_velmoray_activity(bridge, tab?.id ?? null, state.ad_blocking);
  const site_permissions = use_site_permissions(bridge, tab, state.permission_revision);
  const offer = state.save_offer;
  const drop_offer = useCallback(() => set_state((s) => ({ ...s, save_offer: null })), []);
  use_offer_expiry(offer, drop_offer);
  const offer_shown = offer !== null && offer.tabId === tab?.id;
  const close_the_deck = useCallback(() => set_ui(close_deck), []);
  const close_the_vault = useCallback(() => set_ui(close_vault), []);
  const collapsed = should_collapse({
    behaviour,
    pointer_over_chrome: pointer_over,
    omnibox_editing,
    suggestions_shown: omnibox_open,
    find_open: ui.find_open,
    active_tab_pdf: tab?.pdf === true,
    save_offer_showing: offer_shown,
    permission_waiting: prompts.length > 0,
    download_running: state.downloads.some(is_active_download),
    tab_search_open: ui.tab_search_open,
  });

  const end_omnibox_editing = () => {
    set_omnibox_editing(false);
    const focused = document.activeElement;
    if (focused instanceof HTMLElement && focused.closest('.toolbar')) focused.blur();
  };

  const focus_address_in = (tab_id: string) => toolbar_actions.current?.focus_address_in(tab_id);

  // A window opened for typing (a new or new private window) gives its New
  // Tab page's address field the keyboard, as Ctrl+T does; asked once, on
  // the first tab list with a tab (or the start step's, when it has none).
  // The desktop backend holds what is typed into a new window until then:
  // the field says when it has the keyboard; any other window, at once.
  const typing_asked = useRef(false);
  useEffect(() => {
    if (typing_asked.current || (tab_list.tabs.length === 0 && !state.start_tabs)) return;
    typing_asked.current = true;
    const id = tab_opened_for_typing(bridge.label, tab_list.tabs, tab_list.active_id);
    if (id !== null) focus_address_in(id);
    else bridge.keys_ready();
  }, [tab_list, state.start_tabs]);

  // Whether a stored address chosen opened, or why it did not: the notice
  // under the toolbar says so until one opens or it is dismissed.
  const show_not_opened = (refused: string | null) =>
    set_ui((s) => (s.not_opened === refused ? s : { ...s, not_opened: refused }));
  const actions: ChromeActions = {
    navigate(choice, new_tab, typed_for) {
      const plan = plan_navigate(choice, new_tab, tab?.id ?? null, typed_for);
      const sent = plan.calls.map((c) => call_value_or_log(bridge, c));
      if (sent.length > 0) keys_wait_for(Promise.all(sent));
      if (plan.calls.length > 0 || plan.refused !== null) show_not_opened(plan.refused);
      if (plan.end_editing) end_omnibox_editing();
    },
    open(address, where) {
      const plan = plan_open(address, where ?? { in_tab: tab?.id ?? null });
      if ('call' in plan) keys_wait_for(call_value_or_log(bridge, plan.call));
      if (!('nothing' in plan)) show_not_opened('refused' in plan ? plan.refused : null);
    },
    open_route(route) {
      if (route === 'newtab') open_new_tab({ bridge, focus_address_in });
      else actions.open(browser_page(route), { new_tab: true });
    },
    run_action: (name) => run_action.current(name),
    set_bookmarks_unsaved: (reason) => set_state((s) => ({ ...s, bookmarks_unsaved: reason })),
  };

  const change_ui = (change: ActionChange) => set_ui(change);
  const set_settings_unsaved = (reason: string | null) => set_state((s) => ({ ...s, settings_unsaved: reason }));
  const set_velmoray = (enabled: boolean) =>
    change_setting(
      bridge,
      { command: 'set_velmoray', args: { enabled } },
      (view) => set_state((s) => ({ ...s, ad_blocking: view.velmoray })),
      set_settings_unsaved,
    );
  const context: ActionContext = {
    bridge,
    tabs: tab_list.tabs,
    active_id: tab_list.active_id,
    active: tab,
    bookmark_bar,
    ui,
    change_ui,
    set_bookmark_bar: (flag) => set_state((s) => ({ ...s, bookmark_bar: flag })),
    set_settings_unsaved,
    set_find_status: (status: FindStatus) => set_state((s) => ({ ...s, find_status: status })),
    open_route: actions.open_route,
    focus_address_in,
    leave_address: () => toolbar_actions.current?.leave_address(),
    focus_address: () => {
      const toolbar = toolbar_actions.current;
      toolbar?.focus_address();
      return toolbar !== null;
    },
    bookmark_page: () => toolbar_actions.current?.bookmark_page(),
  };
  run_action.current = (name, page) => run_chrome_action(name, context, page);
  const find = use_find(bridge, ui, change_ui, tab?.id ?? null, set_find_result, () => close_find(context, true));
  const deck_host: DeckHost = {
    open_route: actions.open_route,
    open_vault: () => set_ui(open_vault),
    run_action: (name) => run_action.current(name),
    set_velmoray: (enabled) => void set_velmoray(enabled),
  };

  const choose_tab = (row: ResultRow) => {
    close_tab_search(context);
    if (row.kind === 'open' && row.tab_id !== undefined) {
      void call(bridge, 'focus_tab', { tabId: row.tab_id });
      return;
    }
    actions.open(row.url, { new_tab: true });
  };

  const on_mouse_down = (e: MouseEvent) => {
    if (e.button !== 0) return;
    if (!is_drag_area(e.target as Element | null)) return;
    e.preventDefault();
    const focused = document.activeElement;
    if (focused instanceof HTMLElement) focused.blur();
    if (e.detail === 1) bridge.start_dragging().catch((err) => log_failure('start dragging', err));
    else if (e.detail >= 2) bridge.toggle_maximize().catch((err) => log_failure('toggle maximize', err));
  };

  const vault_look = use_vault_look(bridge);
  const is_private = info?.isPrivate === true;
  const minimal = info?.chrome === 'minimal';

  return (
    <ChromeStateContext.Provider value={chrome_view(state, tab, ui, { activity, site_permissions })}>
      <ChromeContext.Provider value={actions}>
        <main class={`browser-shell${is_private ? ' is-private' : ''}`}>
          {/* Mouse, not pointer, enter and leave: on the desktop the chrome's
              view hears only a mouse leave when the pointer moves on into
              the web page's own view. */}
          <div
            ref={region}
            class={`chrome-region${behaviour === 'autoHide' ? ' is-autohide' : ''}`}
            onMouseDown={on_mouse_down}
            onMouseEnter={() => set_pointer_over(true)}
            onMouseLeave={() => set_pointer_over(false)}
          >
            {behaviour === 'autoHide' && <div class="chrome-reveal" aria-hidden="true" />}
            <div ref={track} class={`chrome-track${collapsed ? ' is-collapsed' : ''}`}>
              <div ref={inner} class={`chrome${omnibox_open ? ' is-omnibar-open' : ''}`}>
                <div class="tabbar">
                  <div class="tabbar-brand">
                    <img class="tabbar-brand-mark" src={themes.wordmark} alt="" width={20} height={20} draggable={false} />
                  </div>
                  {is_private && (
                    <span class="tabbar-private" title={TEXTS.private_badge.title}>
                      <EyeOff size={13} />
                      <span class="tabbar-private-text">{TEXTS.private_badge.text}</span>
                    </span>
                  )}
                  {!minimal && (
                    <TabStrip bridge={bridge} tabs={tab_list.tabs} active_id={tab_list.active_id} split_right_id={split.right_id} />
                  )}
                  <div class="tabbar-drag" />
                  {info && (
                    <div class="window-controls">
                      {WINDOW_BUTTONS.map(({ label, extra, Icon, size, act }) => (
                        <button
                          type="button"
                          key={label}
                          class={`window-button${extra}`}
                          aria-label={label}
                          onClick={() => void act(bridge).catch(() => undefined)}
                        >
                          <Icon size={size} />
                        </button>
                      ))}
                    </div>
                  )}
                </div>
                <Toolbar
                  bridge={bridge}
                  themes={themes}
                  split={split}
                  on_bookmarks={(bookmarks) => set_state((s) => ({ ...s, bookmarks }))}
                  set_velmoray={set_velmoray}
                  on_omnibox={(editing, open) => {
                    set_omnibox_editing(editing);
                    set_omnibox_open(open);
                  }}
                  actions_ref={toolbar_actions}
                  end_controls={
                    <PanelToggles
                      deck_open={ui.deck_open}
                      vault_open={ui.vault_open}
                      vault_look={vault_look}
                      toggle_deck={() => set_ui(toggle_deck)}
                      toggle_vault={() => set_ui(toggle_vault)}
                    />
                  }
                >
                  <BookmarkBar
                    open={bookmark_bar}
                    bookmarks={state.bookmarks}
                    folders={state.folders}
                    open_address={(address) => actions.open(address)}
                    open_route={actions.open_route}
                  />
                  <CrashBanner
                    unclean={was_unclean(state.previous_run)}
                    restored={tabs_restored(state.startup)}
                    dismissed={crash_dismissed}
                    dismiss={() => set_crash_dismissed(true)}
                    open_history={() => actions.open_route('history')}
                  />
                  <SessionNotice
                    reason={state.session_unsaved}
                    dismiss={() => set_state((s) => ({ ...s, session_unsaved: null }))}
                  />
                  <SaveNotice
                    lead={ui.page_failure ? TEXTS.page_failure[ui.page_failure.action] : ''}
                    reason={ui.page_failure?.reason ?? null}
                    kind="page-notice"
                    dismiss={() => set_ui((s) => ({ ...s, page_failure: null }))}
                  />
                  <SaveNotice
                    lead={TEXTS.not_opened_lead}
                    reason={ui.not_opened}
                    kind="not-opened-notice"
                    Icon={Ban}
                    dismiss={() => show_not_opened(null)}
                  />
                  <SaveNotice
                    lead={SESSION_TEXTS.settings_lead}
                    reason={state.settings_unsaved}
                    kind="settings-notice"
                    dismiss={() => set_settings_unsaved(null)}
                  />
                  <StoreNotices
                    unsaved={state.store_unsaved}
                    dismiss={(file) => set_state(with_unsaved_file(file, null))}
                  />
                </Toolbar>
                <PermissionPrompt bridge={bridge} prompts={prompts} raise={raise_permissions} />
                {offer_shown && offer && (
                  <SaveOfferBar bridge={bridge} offer={offer} drop={drop_offer} open_vault={() => set_ui(open_vault)} />
                )}
                <TabSearch
                  open={ui.tab_search_open}
                  open_tabs={ui.open_tabs}
                  closed_tabs={ui.closed_tabs}
                  this_window={bridge.label}
                  close={() => close_tab_search(context)}
                  choose={choose_tab}
                  placed={() => bridge.keys_ready()}
                />
                {tab?.pdf === true && (
                  <PdfBar key={tab.id} bridge={bridge} tab_id={tab.id} title={tab.title ?? ''} refresh={ui.pdf_refresh} />
                )}
              </div>
            </div>
          </div>
          <div class="stage">
            <section class="content" aria-label={TEXTS.shell.content_label}>
              <div class="content-frame">
                <SplitChooser split={split} tabs={tab_list.tabs} active_id={tab_list.active_id} />
                {tab && tab.target?.kind !== 'web' && (
                  <ContentArea
                    target={tab.target}
                    tabId={tab.id}
                    navigate={(text: TypedText) => actions.navigate({ typed: text })}
                    open={(address) => actions.open(address, { in_tab: tab.id })}
                    openRoute={actions.open_route}
                  />
                )}
              </div>
              <div class="content-ring" aria-hidden="true" />
            </section>
            <VaultSidebar bridge={bridge} open={ui.vault_open} close={close_the_vault} report={report_width} />
            <Deck
              bridge={bridge}
              open={ui.deck_open}
              tab={tab}
              ad_blocking={state.ad_blocking}
              activity={activity}
              site_permissions={site_permissions}
              host={deck_host}
              close={close_the_deck}
              report={report_width}
            />
          </div>
          <FindBar
            open={ui.find_open}
            query={ui.find_query}
            focus_token={ui.find_focus_token}
            result={state.find_status}
            find={find}
            report={report_height}
            placed={() => bridge.keys_ready()}
          />
        </main>
      </ChromeContext.Provider>
    </ChromeStateContext.Provider>
  );
}
