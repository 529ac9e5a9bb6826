import { describe, expect, it, vi } from 'vitest';
import type { Bridge, Json } from '../bridge/bridge';
import type { TabView } from '../bridge/commands';
import { INITIAL_ACTION_STATE, type ActionState } from './action_state';
import { close_find, run_chrome_action, tab_opened_for_typing, type ActionContext } from './run_action';
import { press_begins, press_handled } from './keys_after_press';
import { tab_view } from '../runtime/tab_fixture';
import { settings_view } from '../runtime/settings_fixture';
import table_text from './key_table.json?raw';
import { stored } from '../runtime/address_fixture';

const record = (id: string, active = false): TabView => tab_view(id, { active });

// A bridge that answers from a table (a text under `fail:` fails), logging
// each call; answers settle after the caller has gone on.
function setup(answers: Record<string, Json | { fail: string }> = {}, overrides: Partial<ActionContext> = {}) {
  const sent: [string, unknown][] = [];
  const bridge = {
    label: 'main',
    keys_ready: vi.fn(),
    invoke(command: string, args?: unknown) {
      sent.push([command, args ?? {}]);
      const a = answers[command];
      if (a && typeof a === 'object' && 'fail' in a) return Promise.reject(a.fail);
      return Promise.resolve(a ?? null);
    },
  } as unknown as Bridge;
  let ui: ActionState = { ...INITIAL_ACTION_STATE };
  const seen: ActionState[] = [];
  const ctx: ActionContext = {
    bridge,
    tabs: [record('tab-1', true), record('tab-2')],
    active_id: 'tab-1',
    active: record('tab-1', true),
    bookmark_bar: false,
    get ui() {
      return ui;
    },
    change_ui: (c) => {
      ui = c(ui);
      seen.push(ui);
    },
    set_bookmark_bar: vi.fn(),
    set_settings_unsaved: vi.fn(),
    set_find_status: vi.fn(),
    open_route: vi.fn(),
    focus_address: vi.fn(),
    focus_address_in: vi.fn(),
    leave_address: vi.fn(),
    bookmark_page: vi.fn(),
    ...overrides,
  };
  return { ctx, sent, seen, state: () => ui };
}

const settle = () => new Promise((r) => setTimeout(r, 0));

describe('run_chrome_action', () => {
  it.each([
    ['close-tab', ['close_tab', { tabId: 'tab-1' }]],
    ['reload', ['reload_tab', { tabId: 'tab-1' }]],
    ['back', ['go_back', { tabId: 'tab-1' }]],
    ['forward', ['go_forward', { tabId: 'tab-1' }]],
    ['home', ['go_home', { tabId: 'tab-1' }]],
    ['print', ['print_tab', { tabId: 'tab-1' }]],
    ['devtools', ['toggle_devtools', { tabId: 'tab-1' }]],
    ['stop', ['stop_tab', { tabId: 'tab-1' }]],
    // No address: the New Tab page.
    ['new-tab', ['create_tab', {}]],
    ['new-window', ['create_window', {}]],
    ['new-private-window', ['create_private_window', {}]],
    ['toggle-fullscreen', ['toggle_fullscreen', {}]],
    ['save-page', ['save_page', {}]],
    ['view-source', ['view_source', {}]],
    ['next-tab', ['activate_tab', { tabId: 'tab-2' }]],
    ['jump-tab-1', ['activate_tab', { tabId: 'tab-1' }]],
  ] as const)('%s sends %j', (name, call) => {
    const { ctx, sent } = setup();
    run_chrome_action(name, ctx);
    expect(sent).toEqual([call]);
  });

  it('says why a closed tab whose address names no page did not open, and a reopened tab ends that', async () => {
    const refusal = { fail: 'only a web address (http, https) or one of the browser\'s pages opens' };
    const listed = (url: string) => ({ url, title: 'T', index: 0, closed_at: 1, favicon: null, pinned: false, key: null });
    const refused = setup({ reopen_tab: refusal, get_closed_tabs: [listed('https://a.example/'), listed('mailto:ann@example.test')] });
    run_chrome_action('reopen-tab', refused.ctx);
    await settle();
    await settle();
    // The newest record is read before the reopen takes it off the list.
    expect(refused.sent).toEqual([['get_closed_tabs', {}], ['reopen_tab', {}]]);
    expect(refused.state().not_opened).toBe('mailto: addresses open no page here; only web addresses (http, https) and browser pages open.');
    // Without the list, the backend's own words.
    const unlisted = setup({ reopen_tab: refusal, get_closed_tabs: { fail: 'no list' } });
    run_chrome_action('reopen-tab', unlisted.ctx);
    await settle();
    await settle();
    expect(unlisted.state().not_opened).toBe(refusal.fail);
    expect(refused.ctx.bridge.keys_ready).toHaveBeenCalledTimes(1);
    const opened = setup({ reopen_tab: record('tab-3', true) as unknown as Json });
    opened.ctx.change_ui((s) => ({ ...s, not_opened: 'an earlier refusal' }));
    run_chrome_action('reopen-tab', opened.ctx);
    await settle();
    expect(opened.state().not_opened).toBeNull();
  });

  it("acts on the tab of the page a key names, shown beside the active one or not, and on none for a page no tab holds", () => {
    const tabs = [tab_view('tab-1', { active: true, label: 'view-1' }), tab_view('tab-2', { label: 'view-2' })];
    for (const [page, call] of [
      ['view-2', [['close_tab', { tabId: 'tab-2' }]]],
      ['view-1', [['close_tab', { tabId: 'tab-1' }]]],
      ['view-gone', []],
      [undefined, [['close_tab', { tabId: 'tab-1' }]]],
    ] as const) {
      const { ctx, sent } = setup({}, { tabs, active: tabs[0] });
      run_chrome_action('close-tab', ctx, page);
      expect(sent, String(page)).toEqual(call);
    }
  });

  it('does nothing that names the active tab without one', () => {
    const { ctx, sent } = setup({}, { active: null, active_id: null, tabs: [] });
    for (const name of ['close-tab', 'reload', 'stop', 'back', 'forward', 'home', 'print', 'devtools', 'next-tab', 'jump-tab-9']) {
      run_chrome_action(name, ctx);
    }
    expect(sent).toEqual([]);
  });

  it('ignores names outside the table and payloads that are not text', () => {
    const { ctx, sent, seen } = setup();
    for (const name of ['nope', 'jump-tab-0', '', null, 5, ['reload'], { name: 'reload' }]) run_chrome_action(name, ctx);
    expect(sent).toEqual([]);
    expect(seen).toEqual([]);
  });

  it('raises the PDF refresh token before each zoom call', () => {
    const { ctx, sent, state } = setup();
    run_chrome_action('zoom-in', ctx);
    run_chrome_action('zoom-out', ctx);
    run_chrome_action('zoom-reset', ctx);
    expect(state().pdf_refresh).toBe(3);
    expect(sent.map((c) => c[1])).toEqual([{ direction: 'in' }, { direction: 'out' }, { direction: 'reset' }]);
  });

  it('opens routes, focuses the address and toggles the bookmark through the chrome', () => {
    const { ctx, sent } = setup();
    run_chrome_action('show-history', ctx);
    run_chrome_action('show-downloads', ctx);
    run_chrome_action('show-settings', ctx);
    run_chrome_action('show-bookmarks', ctx);
    run_chrome_action('focus-address', ctx);
    run_chrome_action('bookmark-page', ctx);
    expect(vi.mocked(ctx.open_route).mock.calls.map((c) => c[0])).toEqual(['history', 'downloads', 'settings', 'bookmarks']);
    expect(ctx.focus_address).toHaveBeenCalledTimes(1);
    expect(ctx.bookmark_page).toHaveBeenCalledTimes(1);
    expect(sent).toEqual([]);
  });

  it('new-tab asks for the address field in the tab it opened, and only when it opened one', async () => {
    const opened = setup({ create_tab: tab_view('tab-9', { url: stored('parvello//newtab') }) as unknown as Json });
    run_chrome_action('new-tab', opened.ctx);
    await settle();
    expect(opened.ctx.focus_address_in).toHaveBeenCalledWith('tab-9');
    expect(opened.ctx.focus_address).not.toHaveBeenCalled();

    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const failed = setup({ create_tab: { fail: 'window unavailable' } });
    run_chrome_action('new-tab', failed.ctx);
    await settle();
    expect(failed.ctx.focus_address_in).not.toHaveBeenCalled();
    // The keys held since the key go where the keyboard is.
    expect(failed.ctx.bridge.keys_ready).toHaveBeenCalledTimes(1);
    expect(opened.ctx.bridge.keys_ready).not.toHaveBeenCalled();
    error.mockRestore();
  });

  // Enter pressed in the address field right after Ctrl+4 must find the
  // editing over before the switch is even asked for.
  it('ends an editing of the address before it asks for another tab, and only then', () => {
    const order: string[] = [];
    const { ctx } = setup({}, { leave_address: vi.fn(() => void order.push('leave')) });
    const invoke = ctx.bridge.invoke.bind(ctx.bridge);
    ctx.bridge.invoke = (command, args) => (order.push(command), invoke(command, args));
    for (const name of ['next-tab', 'prev-tab', 'jump-tab-2', 'jump-tab-9']) run_chrome_action(name, ctx);
    expect(order).toEqual(['leave', 'activate_tab', 'leave', 'activate_tab', 'leave', 'activate_tab', 'leave', 'activate_tab']);
    // A jump to the tab that is active already switches nothing.
    order.length = 0;
    run_chrome_action('jump-tab-1', ctx);
    expect(order).toEqual(['activate_tab']);
  });

  it('takes the bookmark-bar flag from the answer only', async () => {
    const good = setup({ set_show_bookmarks_bar: settings_view({ showBookmarksBar: true }) as unknown as Json });
    run_chrome_action('toggle-bookmarks-bar', good.ctx);
    await settle();
    expect(good.sent).toEqual([['set_show_bookmarks_bar', { show: true }]]);
    expect(good.ctx.set_bookmark_bar).toHaveBeenCalledWith(true);

    expect(good.ctx.set_settings_unsaved).toHaveBeenCalledWith(null);

    // Not saved: the flag stays; the backend's reason is shown, a refused answer only logged.
    const full = 'could not save /d/settings.json: No space left on device';
    for (const [answer, shown] of [
      [{ fail: full }, full],
      [{ other: 1 }, null],
    ] as const) {
      const bad = setup({ set_show_bookmarks_bar: answer as unknown as Json }, { bookmark_bar: true });
      const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
      run_chrome_action('toggle-bookmarks-bar', bad.ctx);
      await settle();
      expect(bad.sent).toEqual([['set_show_bookmarks_bar', { show: false }]]);
      expect(bad.ctx.set_bookmark_bar).not.toHaveBeenCalled();
      expect(error).toHaveBeenCalled();
      if (shown === null) expect(bad.ctx.set_settings_unsaved).not.toHaveBeenCalled();
      else expect(bad.ctx.set_settings_unsaved).toHaveBeenCalledWith(shown);
      error.mockRestore();
    }
  });

  it('logs save and source failures under their own names and shows the last one', async () => {
    const { ctx, state } = setup({ save_page: { fail: 'the file dialog closed without an answer' }, view_source: { fail: 'the page did not answer' } });
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    run_chrome_action('save-page', ctx);
    await settle();
    expect(state().page_failure).toEqual({ action: 'save-page', reason: 'the file dialog closed without an answer' });
    run_chrome_action('view-source', ctx);
    await settle();
    expect(error.mock.calls).toEqual([
      ['save page:', 'the file dialog closed without an answer'],
      ['view source:', 'the page did not answer'],
    ]);
    expect(state().page_failure).toEqual({ action: 'view-source', reason: 'the page did not answer' });
    error.mockRestore();
  });

  it('takes the failure notice away once a save works', async () => {
    const { ctx, state } = setup({ save_page: '/home/u/Downloads/page.html' });
    ctx.change_ui((s) => ({ ...s, page_failure: { action: 'save-page', reason: 'the page did not answer' } }));
    run_chrome_action('save-page', ctx);
    await settle();
    expect(state().page_failure).toBeNull();
  });

  it('opens the find bar before its command answers, and stop closes it instead of stopping the page', async () => {
    const status = { support: 'supported', query: 'kept', case_sensitive: false, match_count: 0, current_match: 0, open: false };
    const { ctx, sent, state } = setup({ find_open: { fail: 'Command find_open not found' }, find_close: status });
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    ctx.change_ui((s) => ({ ...s, find_query: 'kept' }));
    run_chrome_action('find', ctx);
    run_chrome_action('find', ctx);
    await settle();
    expect(state()).toMatchObject({ find_open: true, find_focus_token: 2 });
    expect(sent).toEqual([
      ['find_open', { query: 'kept' }],
      ['find_open', { query: 'kept' }],
    ]);
    run_chrome_action('stop', ctx);
    expect(state().find_open).toBe(false);
    await settle();
    expect(ctx.set_find_status).toHaveBeenCalledWith(status);
    expect(sent.at(-1)).toEqual(['find_close', {}]);
    run_chrome_action('stop', ctx);
    expect(sent.at(-1)).toEqual(['stop_tab', { tabId: 'tab-1' }]);
    error.mockRestore();
  });

  // Closed from the bar itself, the keyboard goes back to the tab's page
  // (activating the active tab gives its page the keyboard), and the keys
  // typed after the Escape wait for that; stop from elsewhere leaves it be.
  it.each([
    { name: 'from the bar', from_bar: true, sent: [['find_close', {}], ['activate_tab', { tabId: 'tab-1' }]] },
    { name: 'by stop', from_bar: false, sent: [['find_close', {}]] },
  ])('the find bar closed $name', async ({ from_bar, sent: wanted }) => {
    const { ctx, sent } = setup();
    ctx.change_ui((s) => ({ ...s, find_open: true }));
    press_begins();
    close_find(ctx, from_bar);
    press_handled(ctx.bridge);
    expect(sent).toEqual(wanted);
    expect(ctx.bridge.keys_ready).not.toHaveBeenCalled();
    await settle();
    await settle();
    expect(ctx.bridge.keys_ready).toHaveBeenCalledTimes(1);
  });

  it('toggles tab search, reading both lists each opening and keeping a list whose read fails', async () => {
    const open_tabs = [
      { id: 'tab-9', window: 'window-2', windowIsPrivate: false, title: 'T', url: stored('u'), active: false, pinned: false, audio: false, muted: false, windowIndex: 1 },
    ];
    const { ctx, sent, state } = setup({ get_open_tabs: open_tabs, get_closed_tabs: { fail: 'no store' } });
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const kept = [{ url: stored('c'), title: 'C', index: 0, closed_at: 1, favicon: null, pinned: false, key: null }];
    ctx.change_ui((s) => ({ ...s, closed_tabs: kept }));
    run_chrome_action('tab-search', ctx);
    expect(state().tab_search_open).toBe(true);
    await settle();
    expect(state().open_tabs).toEqual(open_tabs);
    expect(state().closed_tabs).toEqual(kept);
    run_chrome_action('tab-search', ctx);
    expect(state().tab_search_open).toBe(false);
    expect(sent.map((c) => c[0])).toEqual(['get_open_tabs', 'get_closed_tabs']);
    error.mockRestore();
  });

  it('opens the Deck closing the vault panel, and closes it on the next toggle', () => {
    const { ctx, state } = setup();
    ctx.change_ui((s) => ({ ...s, vault_open: true }));
    run_chrome_action('toggle-panel', ctx);
    expect(state()).toMatchObject({ deck_open: true, vault_open: false });
    run_chrome_action('toggle-panel', ctx);
    expect(state()).toMatchObject({ deck_open: false, vault_open: false });
  });
});

describe('tab_opened_for_typing', () => {
  const new_tab = (id: string): TabView => ({ ...record(id, true), url: stored(''), target: { kind: 'internal', route: 'newtab' } });
  it.each([
    { name: 'a new window\'s one New Tab page', label: 'window-2', tabs: [new_tab('t1')], active: 't1', want: 't1' },
    { name: 'a new private window\'s one New Tab page', label: 'private-1', tabs: [new_tab('t1')], active: 't1', want: 't1' },
    { name: 'not the main window, which opens with the browser', label: 'main', tabs: [new_tab('t1')], active: 't1', want: null },
    { name: 'not a window opened with a web page (a tab moved out)', label: 'window-2', tabs: [record('t1', true)], active: 't1', want: null },
    { name: 'not another internal page', label: 'window-2', tabs: [{ ...new_tab('t1'), target: { kind: 'internal' as const, route: 'history' } }], active: 't1', want: null },
    { name: 'not a window restored with several tabs', label: 'window-2', tabs: [new_tab('t1'), new_tab('t2')], active: 't1', want: null },
    { name: 'not before the list names it active', label: 'window-2', tabs: [new_tab('t1')], active: null, want: null },
  ])('$name', ({ label, tabs, active, want }) => {
    expect(tab_opened_for_typing(label, tabs, active)).toBe(want);
  });
});

// The desktop backend holds what is typed after a key whose action the key
// table marks as giving a field the keyboard, until the chrome says the
// field has it. Every such action ends with a field asked for (which says
// so once it has the keyboard), or says so itself: here with every command
// failing, where no field comes.
describe('actions after which the backend holds the keys', () => {
  const marked = Object.keys((JSON.parse(table_text) as { keys_after: Record<string, string> }).keys_after);

  it('are marked in the key table', () => {
    expect(marked.sort()).toEqual([
      'back', 'find', 'focus-address', 'forward', 'home', ...[1, 2, 3, 4, 5, 6, 7, 8, 9].map((n) => `jump-tab-${n}`),
      'new-private-window', 'new-tab', 'new-window', 'next-tab', 'prev-tab', 'reload', 'reopen-tab', 'tab-search',
    ]);
  });

  it.each(marked)('%s asks for a field or lets the keys go', async (name) => {
    const fail = { fail: 'refused' };
    const { ctx, state } = setup(
      {
        create_tab: fail, create_window: fail, create_private_window: fail, find_open: fail, get_open_tabs: fail, get_closed_tabs: fail,
        activate_tab: fail, reopen_tab: fail, go_back: fail, go_forward: fail, go_home: fail, reload_tab: fail,
      },
      { focus_address: vi.fn(() => false) },
    );
    const before = state();
    run_chrome_action(name, ctx);
    await settle();
    await settle();
    const field_asked =
      vi.mocked(ctx.focus_address_in).mock.calls.length > 0 ||
      state().find_focus_token !== before.find_focus_token ||
      state().tab_search_open !== before.tab_search_open;
    expect(field_asked || vi.mocked(ctx.bridge.keys_ready).mock.calls.length > 0).toBe(true);
  });

  it('a window that opens says so itself: the one it was asked from does not', async () => {
    const { ctx } = setup({ create_window: 'window-2' });
    run_chrome_action('new-window', ctx);
    await settle();
    expect(ctx.bridge.keys_ready).not.toHaveBeenCalled();
  });
});

