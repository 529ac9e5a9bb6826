import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Bridge, EventHandler, Json } from '../bridge/bridge';
import type { ThemeStore } from '../theme';
import { INITIAL_WINDOW_STATE, with_settings, with_tabs, type WindowState } from './chrome_state';
import { start_chrome } from './start';
import { tab_view } from '../runtime/tab_fixture';
import { stored } from '../runtime/address_fixture';

const settle = () => new Promise((r) => setTimeout(r, 0));

afterEach(() => vi.unstubAllGlobals());

// A bridge that answers from a table and hands events to its listeners.
function answering_bridge(answers: Record<string, Json>) {
  const calls: string[] = [];
  const listeners = new Map<string, EventHandler>();
  const unlistened: string[] = [];
  const bridge = {
    label: 'main',
    invoke: (command: string) => {
      calls.push(command);
      return Promise.resolve(answers[command] ?? null);
    },
    listen: (event: string, handler: EventHandler) => {
      listeners.set(event, handler);
      return Promise.resolve(async () => void unlistened.push(event));
    },
  } as unknown as Bridge;
  return { bridge, calls, listeners, unlistened };
}

const themes = { force: () => undefined, reload_preference: () => undefined } as unknown as ThemeStore;
const record = (id: string, active = false) => tab_view(id, { url: stored(`https://${id}.test/`), active });

describe('the window state', () => {
  it('takes a tab list', () => {
    const next = with_tabs([record('tab-1', true)])(INITIAL_WINDOW_STATE);
    expect(next.tab_list.tabs.map((t) => t.id)).toEqual(['tab-1']);
  });

  it('takes what the chrome shows from the settings view', () => {
    const next = with_settings({
      searchEngine: 'bing',
      searchEngines: [{ value: 'bing', label: 'Bing' }],
      chromeBehaviour: 'autoHide',
      showBookmarksBar: true,
      velmoray: false,
    })(INITIAL_WINDOW_STATE);
    expect([next.engine, next.behaviour, next.bookmark_bar, next.ad_blocking]).toEqual(['Bing', 'autoHide', true, false]);
  });
});

describe('start_chrome', () => {
  // The first run starts the page's one account status store.
  it('fills the state from answers and events while running, and from nothing once stopped', async () => {
    vi.stubGlobal('window', new EventTarget());
    const info = { kind: 'main', chrome: 'full', isPrivate: false, platform: 'linux' };
    const { bridge, calls, listeners, unlistened } = answering_bridge({
      window_info: info,
      get_tabs: [record('tab-1', true)],
      bui_complete: false,
    });
    let state: WindowState = INITIAL_WINDOW_STATE;
    const shortcuts: Json[] = [];
    const stop = start_chrome(bridge, {
      change: (c) => (state = c(state)),
      themes,
      chrome_height: () => 80,
      shortcut: (p) => shortcuts.push(p),
    });
    await settle();
    expect(calls.slice(0, 4)).toEqual(['account_status', 'whats_new_state', 'window_info', 'get_tabs']);
    expect(state.info).toEqual(info);
    expect(state.tab_list.tabs.map((t) => t.id)).toEqual(['tab-1']);

    listeners.get('permission-changed')!(null);
    const found = { support: 'supported', query: 'a', case_sensitive: false, match_count: 2, current_match: 1, open: true };
    listeners.get('find-changed')!(found);
    // A payload of another shape is refused at the bridge and leaves the last good state.
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    listeners.get('find-changed')!({ query: 'b' });
    listeners.get('password-save-offer')!({ tabId: 7, password: 'x' });
    expect([state.permission_revision, state.find_status, state.save_offer]).toEqual([1, found, null]);
    // The open tabs cannot be saved, then can again.
    listeners.get('session-unsaved')!('could not save /d/session.json: No space left on device');
    expect(state.session_unsaved).toBe('could not save /d/session.json: No space left on device');
    listeners.get('session-unsaved')!(7);
    expect(state.session_unsaved).toBe('could not save /d/session.json: No space left on device');
    listeners.get('session-saved')!(null);
    expect(state.session_unsaved).toBeNull();
    // Each file of the data folder that cannot be saved reaches its notice, and leaves it once saved.
    const unsaved = (file: string) => `could not save /d/${file}: Is a directory`;
    const shown = () => [state.settings_unsaved, state.bookmarks_unsaved, state.store_unsaved];
    for (const file of ['settings.json', 'bookmarks.json', 'history.json', 'closed.json', 'downloads.json']) {
      listeners.get('store-unsaved')!({ file, reason: unsaved(file) });
    }
    expect(shown()).toEqual([
      unsaved('settings.json'),
      unsaved('bookmarks.json'),
      { 'history.json': unsaved('history.json'), 'closed.json': unsaved('closed.json'), 'downloads.json': unsaved('downloads.json') },
    ]);
    for (const file of ['settings.json', 'bookmarks.json', 'history.json', 'downloads.json']) listeners.get('store-saved')!(file);
    expect(shown()).toEqual([null, null, { 'closed.json': unsaved('closed.json') }]);
    // The name reaches the dispatcher as it came; a payload that is no text never does.
    listeners.get('shortcut')!('new-tab');
    listeners.get('shortcut')!({ name: 'new-tab' });
    expect(shortcuts).toEqual(['new-tab']);
    expect(error.mock.calls.map((c) => c[0])).toEqual([
      'refused the payload of find-changed: payload.support is missing',
      'refused the payload of password-save-offer: payload.tabId is not string',
      'refused the payload of session-unsaved: payload is not string',
      'refused the payload of shortcut: payload is not string',
    ]);
    error.mockRestore();

    stop();
    await settle();
    listeners.get('tabs-changed')!([record('tab-2', true)] as unknown as Json);
    listeners.get('permission-changed')!(null);
    listeners.get('shortcut')!('reload');
    expect(shortcuts).toHaveLength(1);
    expect(state.tab_list.tabs.map((t) => t.id)).toEqual(['tab-1']);
    expect(state.permission_revision).toBe(1);
    expect(unlistened).toContain('tabs-changed');
    // The account status store listens for the page's whole life.
    expect(unlistened).not.toContain('corvanta-id-auth-result');
    expect(unlistened.length).toBe(listeners.size - 1);
  });

  it('opens a page\'s popup in a new tab only at an http or https address, as the address it is', async () => {
    vi.stubGlobal('window', new EventTarget());
    const { bridge, listeners } = answering_bridge({});
    const tabs: unknown[] = [];
    const invoke = bridge.invoke;
    bridge.invoke = (command, args) => {
      if (command === 'open_stored_address') tabs.push(args);
      if (command === 'create_tab' || command === 'navigate_tab') throw new Error(`${command} reads typed text`);
      return invoke(command, args);
    };
    const stop = start_chrome(bridge, { change: () => undefined, themes, chrome_height: () => 80, shortcut: () => undefined });
    await settle();
    const popup = (url: Json, predecessorVisitId: Json = null, background: Json = false) =>
      listeners.get('popup-requested')!({ background, predecessorVisitId, url });
    popup('https://a.test/x', 42);
    popup('http://b.test/');
    // A middle-click's tab opens behind the current one. The address is the
    // page's: the tab shows it only once its document commits.
    popup('https://c.test/', 7, true);
    expect(tabs).toEqual([
      { url: 'https://a.test/x', predecessorVisitId: 42, fromPage: true },
      { url: 'http://b.test/', fromPage: true },
      { url: 'https://c.test/', predecessorVisitId: 7, background: true, fromPage: true },
    ]);
    // Any other address would be read as typed text, a search of the page's
    // content: nothing opens.
    for (const url of [
      'data:text/html,<p>Receipt for ann@example.com</p>',
      'blob:http://127.0.0.2:8000/2b1f4c3e-5d6a-4b7c-8d9e-0f1a2b3c4d5e',
      'about:blank',
      'javascript:alert(1)',
      'parvello-shortcut://0123/open-link?url=data%3A,x',
      'two words',
      'example.com',
      '',
    ]) {
      popup(url);
    }
    listeners.get('popup-requested')!({ url: 7 });
    listeners.get('popup-requested')!('https://a.test/');
    await settle();
    expect(tabs).toHaveLength(3);
    stop();
  });

  it('takes a downloads list only when it differs from the last one', async () => {
    vi.stubGlobal('window', new EventTarget());
    const download = {
      id: 1,
      url: stored('https://a.test/f.bin'),
      fileName: 'f.bin',
      path: '/d/f.bin',
      startedAt: 1,
      finishedAt: null,
      state: 'running',
      received: 10,
      total: null,
      speed: null,
      failure: null,
    };
    const answers: Record<string, Json> = { get_downloads: [download] };
    const { bridge, calls, listeners } = answering_bridge(answers);
    let state: WindowState = INITIAL_WINDOW_STATE;
    const lists: unknown[] = [];
    const stop = start_chrome(bridge, {
      change: (c) => {
        const next = c(state);
        if (next.downloads !== state.downloads) lists.push(next.downloads);
        state = next;
      },
      themes,
      chrome_height: () => 80,
      shortcut: () => undefined,
    });
    await settle();
    expect(lists).toHaveLength(1);
    // The event comes four times a second whether or not anything moved.
    for (let i = 0; i < 3; i++) listeners.get('downloads-changed')!(null);
    await settle();
    expect(calls.filter((c) => c === 'get_downloads')).toHaveLength(4);
    expect(lists).toHaveLength(1);
    answers.get_downloads = [{ ...download, received: 20 }];
    listeners.get('downloads-changed')!(null);
    await settle();
    expect(lists).toHaveLength(2);
    expect(state.downloads.map((d) => d.received)).toEqual([20]);
    stop();
  });

  it('reads the What\'s New state through its reader, again on each seen event while running', async () => {
    const page = new EventTarget();
    vi.stubGlobal('window', page);
    const { bridge, calls } = answering_bridge({
      whats_new_state: { currentVersion: '1.0.0', notesVersion: '1.0.0', seenVersion: null, updated: false, unseen: true },
    });
    let state: WindowState = INITIAL_WINDOW_STATE;
    const stop = start_chrome(bridge, { change: (c) => (state = c(state)), themes, chrome_height: () => 80, shortcut: () => undefined });
    await settle();
    expect(state.whats_new_unseen).toBe(true);
    page.dispatchEvent(new Event('parvello:whats-new-seen'));
    expect(calls.filter((c) => c === 'whats_new_state')).toHaveLength(2);
    stop();
    page.dispatchEvent(new Event('parvello:whats-new-seen'));
    expect(calls.filter((c) => c === 'whats_new_state')).toHaveLength(2);
  });
});
