// The chrome of a browser window: its regions, its interface state, the start
// sequence, chrome-height reporting and the title-bar behaviour.
import { createContext } from 'preact';
import { useContext, useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { EyeOff, Minus, Square, X } from 'lucide-preact';
import type { Bridge, Json, Unlisten } from '../bridge/bridge';
import { log_failure, clean_args } from '../bridge/bridge';
import type { ThemeStore } from '../theme';
import { use_theme } from '../theme';
import { TEXTS } from '../texts';
import { replace_tab_list, active_tab, as_tab_list, type TabListState, type TabRecord } from '../runtime/tab_list';
import { StartStep } from '../runtime/start_step';
import { plan_navigate } from './navigate';
import { TabStrip } from './tab_strip';
import { is_drag_area } from './drag_area';
import { should_collapse, parse_behaviour, type ChromeBehaviour } from './autohide';
import { ContentArea } from '../pages/content_area';

export interface WindowInfo {
  kind?: string;
  isPrivate: boolean;
  platform?: string;
  chrome: 'full' | 'minimal' | string;
}

export interface ChromeActions {
  navigate(text: string, tab_id?: string, new_tab?: boolean): void;
  open_route(route: string): void;
}

export const ChromeContext = createContext<ChromeActions | null>(null);

/** The window's interface state, as the chrome's components read it. */
export interface ChromeState {
  info: WindowInfo | null;
  tabs: TabRecord[];
  active_tab: TabRecord | null;
  engine_label: string;
  ad_blocking: boolean;
  bookmark_bar: boolean;
  bookmarks: Json;
  folders: Json;
  downloads: Json[];
  find_status: Json;
  permission_revision: number;
  save_offer: Json;
  previous_run: Json;
}

export const ChromeStateContext = createContext<ChromeState | null>(null);

export function use_chrome(): ChromeActions {
  const actions = useContext(ChromeContext);
  if (!actions) throw new Error('outside the chrome');
  return actions;
}

interface BrowserSettings {
  searchEngine?: string;
  searchEngines?: { value: string; label: string }[];
  chromeBehaviour?: string;
  showBookmarksBar?: boolean;
  velmoray?: boolean;
  energySaver?: boolean;
}

export function engine_label(settings: BrowserSettings): string {
  return settings.searchEngines?.find((e) => e.value === settings.searchEngine)?.label ?? '';
}

// The three window buttons; a failure of theirs is ignored.
const WINDOW_BUTTONS = [
  { label: TEXTS.window.minimize, extra: '', Icon: Minus, size: 14, act: (b: Bridge) => b.minimize() },
  { label: TEXTS.window.maximize, extra: '', Icon: Square, size: 11, act: (b: Bridge) => b.toggle_maximize() },
  { label: TEXTS.window.close, extra: ' window-close', Icon: X, size: 14, act: (b: Bridge) => b.close() },
];

function call(bridge: Bridge, command: string, args?: Record<string, Json | undefined>): Promise<Json | undefined> {
  return bridge.invoke(command, args).catch((e) => {
    log_failure(command, e);
    return undefined;
  });
}

export function Chrome({ bridge, themes }: { bridge: Bridge; themes: ThemeStore }) {
  use_theme();
  const region = useRef<HTMLDivElement>(null);
  const alive = useRef(true);

  const [info, set_info] = useState<WindowInfo | null>(null);
  const [tab_list, set_tab_list] = useState<TabListState>({ tabs: [], active_id: null });
  const [behaviour, set_behaviour] = useState<ChromeBehaviour>('always');
  const [pointer_over, set_pointer_over] = useState(false);
  const [bookmark_bar, set_bookmark_bar] = useState(false);
  const [engine, set_engine] = useState('');
  const [ad_blocking, set_ad_blocking] = useState(true);
  const [bookmarks, set_bookmarks] = useState<Json>([]);
  const [folders, set_folders] = useState<Json>([]);
  const [downloads, set_downloads] = useState<{ state?: string }[]>([]);
  const [omnibox_editing, set_omnibox_editing] = useState(false);
  const [find_status, set_find_status] = useState<Json>(null);
  const [permission_revision, set_permission_revision] = useState(0);
  const [save_offer, set_save_offer] = useState<Json>(null);
  const [previous_run, set_previous_run] = useState<Json>(null);

  const replace_tabs = (payload: Json | undefined) => {
    const tabs = as_tab_list(payload);
    if (tabs && alive.current) set_tab_list((previous) => replace_tab_list(previous, tabs));
  };

  const read_settings = () =>
    void call(bridge, 'get_browser_settings').then((answer) => {
      if (!answer || typeof answer !== 'object' || !alive.current) return;
      const s = answer as BrowserSettings;
      set_engine(engine_label(s));
      set_behaviour(parse_behaviour(s.chromeBehaviour));
      set_bookmark_bar(s.showBookmarksBar === true);
      set_ad_blocking(s.velmoray !== false);
      document.documentElement.setAttribute('data-energy-saver', s.energySaver === true ? 'true' : 'false');
    });

  // The start sequence: every call is issued in order without waiting for
  // the one before, except where a step names what it waits for.
  useLayoutEffect(() => {
    alive.current = true;
    const unlisteners: Promise<Unlisten | null>[] = [];
    const listen = (event: string, handler: (payload: Json) => void) => {
      const registration = bridge
        .listen(event, (payload) => {
          if (alive.current) handler(payload);
        })
        .catch((e) => {
          log_failure(`listen ${event}`, e);
          return null;
        });
      unlisteners.push(registration);
      return registration;
    };
    const start = new StartStep(bridge, replace_tabs, () => alive.current);

    void call(bridge, 'account_status');
    listen('corvanta-id-auth-result', () => void call(bridge, 'account_status'));
    void call(bridge, 'whats_new_state');
    void call(bridge, 'window_info').then((answer) => {
      if (!answer || typeof answer !== 'object' || !alive.current) return;
      const window_info = answer as unknown as WindowInfo;
      set_info(window_info);
      if (window_info.isPrivate) themes.force('dark');
    });
    void call(bridge, 'get_tabs').then(replace_tabs);

    listen('tabs-changed', replace_tabs);
    listen('popup-requested', (payload) => {
      const popup = (payload ?? {}) as { url?: string; predecessorVisitId?: number | null };
      void call(bridge, 'create_tab', clean_args({ url: popup.url, predecessorVisitId: popup.predecessorVisitId ?? undefined }));
    });
    listen('shortcut', () => {
      // Chrome actions arrive with the keyboard-shortcut table.
    });
    listen('find-changed', (payload) => set_find_status(payload));
    listen('permission-requested', () => set_permission_revision((n) => n + 1));
    listen('permission-changed', () => set_permission_revision((n) => n + 1));
    listen('password-save-offer', (payload) => set_save_offer(payload));

    const bui = listen('bui-completed', () => {
      themes.reload_preference();
      start.run();
    });

    const height = region.current?.getBoundingClientRect().height ?? 0;
    void call(bridge, 'set_chrome_height', { height });
    void bui.then((registered) => {
      if (!registered) return;
      bridge.invoke('bui_complete').then(
        (complete) => {
          if (complete === true && alive.current) start.run();
        },
        (e) => log_failure('bui_complete', e),
      );
    });

    const read_bookmarks = () => {
      void call(bridge, 'get_bookmarks').then((b) => b !== undefined && alive.current && set_bookmarks(b));
      void call(bridge, 'get_bookmark_folders').then((f) => f !== undefined && alive.current && set_folders(f));
    };
    read_bookmarks();
    listen('bookmarks-changed', read_bookmarks);

    const read_downloads = () =>
      void call(bridge, 'get_downloads').then((d) => Array.isArray(d) && alive.current && set_downloads(d as { state?: string }[]));
    read_downloads();
    listen('downloads-changed', read_downloads);

    read_settings();
    listen('settings-changed', read_settings);

    void call(bridge, 'previous_run').then((r) => r !== undefined && alive.current && set_previous_run(r));
    void call(bridge, 'permission_prompts');

    return () => {
      alive.current = false;
      for (const registration of unlisteners) {
        void registration.then((unlisten) => unlisten?.().catch((e) => log_failure('unlisten', e)));
      }
    };
  }, [bridge]);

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

  const tab = active_tab(tab_list);
  const collapsed = should_collapse({
    behaviour,
    pointer_over_chrome: pointer_over,
    omnibox_editing,
    suggestions_shown: false,
    find_open: false,
    active_tab_pdf: tab?.pdf === true,
    save_offer_showing: false,
    permission_waiting: false,
    download_running: downloads.some((d) => d.state === 'running' || d.state === 'paused'),
    tab_search_open: false,
  });

  const end_omnibox_editing = () => {
    set_omnibox_editing(false);
    const focused = document.activeElement;
    if (focused instanceof HTMLElement && focused.closest('.toolbar')) focused.blur();
  };

  const actions: ChromeActions = {
    navigate(text, tab_id, new_tab) {
      const plan = plan_navigate(text, tab_id, new_tab, tab?.id ?? null);
      for (const { command, args } of plan.calls) void call(bridge, command, args);
      if (plan.end_editing) end_omnibox_editing();
    },
    open_route(route) {
      void call(bridge, 'create_tab', { url: `parvello//${route}` });
    },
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

  const is_private = info?.isPrivate === true;
  const minimal = info?.chrome === 'minimal';

  const state: ChromeState = {
    info,
    tabs: tab_list.tabs,
    active_tab: tab,
    engine_label: engine,
    ad_blocking,
    bookmark_bar,
    bookmarks,
    folders,
    downloads: downloads as Json[],
    find_status,
    permission_revision,
    save_offer,
    previous_run,
  };

  return (
    <ChromeStateContext.Provider value={state}>
      <ChromeContext.Provider value={actions}>
        <main class={`browser-shell${is_private ? ' is-private' : ''}`}>
          <div
            ref={region}
            class={`chrome-region${behaviour === 'autoHide' ? ' is-autohide' : ''}`}
            onMouseDown={on_mouse_down}
            onPointerEnter={() => set_pointer_over(true)}
            onPointerLeave={() => set_pointer_over(false)}
          >
            {behaviour === 'autoHide' && <div class="chrome-reveal" aria-hidden="true" />}
            <div class={`chrome-track${collapsed ? ' is-collapsed' : ''}`}>
              <div class="chrome">
                <div class="tabbar">
                  <div class="tabbar-brand">
                    <img class="tabbar-brand-mark" src={themes.wordmark} alt="" width={20} height={20} draggable={false} />
                  </div>
                  {is_private && (
                    <span class="tabbar-private" title={TEXTS.private_badge.title}>
                      <EyeOff size={13} />
                      {TEXTS.private_badge.text}
                    </span>
                  )}
                  {!minimal && (
                    <TabStrip bridge={bridge} tabs={tab_list.tabs} active_id={tab_list.active_id} split_right_id={null} />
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
                <div class="toolbar" />
                <div class={`bookmark-bar${bookmark_bar ? ' is-open' : ''}`} data-no-drag aria-hidden={bookmark_bar ? undefined : 'true'}>
                  <div class="bookmark-bar-inner" />
                </div>
              </div>
            </div>
          </div>
          <div class="stage">
            <section class="content" aria-label={TEXTS.shell.content_label}>
              <div class="content-frame">
                {tab && tab.target.kind !== 'web' && <ContentArea target={tab.target} openRoute={actions.open_route} />}
              </div>
              <div class="content-ring" aria-hidden="true" />
            </section>
          </div>
        </main>
      </ChromeContext.Provider>
    </ChromeStateContext.Provider>
  );
}
