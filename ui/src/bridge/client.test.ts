import { afterEach, describe, expect, it, vi } from 'vitest';
import { log_failure, RefusedAnswer, type Bridge, type EventHandler, type Json } from './bridge';
import { call_or_log } from './call';
import { COMMAND_NAMES, EVENT_CHECKS, invoke_call, invoke_command, is_command, listen_event, type FindStatus, type TabView } from './commands';
import { stored, typed } from '../runtime/address_fixture';

// Records what reaches the transport; a command answers what `answers` holds
// for it, or null.
function recording_bridge(answers: Record<string, Json> = {}) {
  const sent: { command: string; args: unknown }[] = [];
  const listeners: { event: string; handler: EventHandler }[] = [];
  const bridge = {
    label: 'main',
    invoke: (command: string, args?: unknown) => {
      sent.push({ command, args });
      return Promise.resolve<Json>(Object.hasOwn(answers, command) ? answers[command] : null);
    },
    listen: (event: string, handler: EventHandler) => {
      listeners.push({ event, handler });
      return Promise.resolve(() => Promise.resolve());
    },
  } as unknown as Bridge;
  return { bridge, sent, listeners };
}

// The interface's own sources, as text (tests and the bridge itself aside).
const SOURCES = import.meta.glob(['../**/*.ts', '../**/*.tsx', '!../**/*.test.ts', '!./**'], {
  query: '?raw',
  import: 'default',
  eager: true,
}) as Record<string, string>;

describe('the typed client', () => {
  it('passes the name and the arguments through unchanged', async () => {
    const { bridge, sent } = recording_bridge({ get_tabs: [] });
    await invoke_command(bridge, 'move_tab', { tabId: 'tab-2', index: 0 });
    await invoke_command(bridge, 'get_tabs');
    await invoke_call(bridge, { command: 'navigate_tab', args: { tabId: 'tab-1', url: typed('https://a.test/') } });
    expect(sent).toEqual([
      { command: 'move_tab', args: { tabId: 'tab-2', index: 0 } },
      { command: 'get_tabs', args: undefined },
      { command: 'navigate_tab', args: { tabId: 'tab-1', url: 'https://a.test/' } },
    ]);
  });

  it('refuses names and argument keys outside the table when the interface compiles', () => {
    const { bridge } = recording_bridge();
    const calls = [
      // @ts-expect-error: not a command of the table
      () => invoke_command(bridge, 'close_tabs', { tabId: 'tab-1' }),
      // @ts-expect-error: `tab` is not an argument key of close_tab
      () => invoke_command(bridge, 'close_tab', { tab: 'tab-1' }),
      // @ts-expect-error: `tabId` is a text
      () => invoke_command(bridge, 'close_tab', { tabId: 1 }),
      // @ts-expect-error: close_tab needs its argument
      () => invoke_command(bridge, 'close_tab'),
      // @ts-expect-error: zoom_window takes one of three directions
      () => invoke_command(bridge, 'zoom_window', { direction: 'sideways' }),
      // @ts-expect-error: get_tabs takes no arguments
      () => invoke_command(bridge, 'get_tabs', { window: 'main' }),
      // @ts-expect-error: navigate_tab takes typed text, which only a field makes (../typed_text.ts)
      () => invoke_command(bridge, 'navigate_tab', { tabId: 'tab-1', url: 'https://a.test/' }),
      // @ts-expect-error: an address the browser stored is never typed text
      () => invoke_command(bridge, 'navigate_tab', { tabId: 'tab-1', url: stored('https://a.test/') }),
      // @ts-expect-error: nor for a new tab
      () => invoke_command(bridge, 'create_tab', { url: stored('https://a.test/') }),
      // @ts-expect-error: a stored address comes from a record or its makers (../stored_address.ts)
      () => invoke_command(bridge, 'open_stored_address', { url: 'https://a.test/' }),
    ];
    expect(calls).toHaveLength(10);
  });

  it('knows every command of the table and nothing else', () => {
    expect(is_command('get_tabs')).toBe(true);
    expect(is_command('close_tab')).toBe(true);
    for (const near of ['Get_tabs', 'get-tabs', 'get_tabs ', 'toString', '__proto__', 'plugin:window|close']) {
      expect(is_command(near)).toBe(false);
    }
    expect(COMMAND_NAMES).toHaveLength(new Set(COMMAND_NAMES).size);
    expect(COMMAND_NAMES.every(is_command)).toBe(true);
  });
});

describe('the typed listen', () => {
  it('passes the event name through and hands the payload on unchanged', async () => {
    const { bridge, listeners } = recording_bridge();
    const got: TabView[][] = [];
    await listen_event(bridge, 'tabs-changed', (tabs) => got.push(tabs));
    expect(listeners.map((l) => l.event)).toEqual(['tabs-changed']);
    listeners[0].handler([]);
    expect(got).toEqual([[]]);
  });

  it('refuses names outside the table and handlers of another payload when the interface compiles', () => {
    const { bridge } = recording_bridge();
    const calls = [
      // @ts-expect-error: not an event of the table
      () => listen_event(bridge, 'tab-changed', () => undefined),
      // @ts-expect-error: tabs-changed carries a list of tabs, not a text
      () => listen_event(bridge, 'tabs-changed', (payload: string) => payload),
      // @ts-expect-error: a popup request has no `href`
      () => listen_event(bridge, 'popup-requested', (popup) => popup.href),
    ];
    expect(calls).toHaveLength(3);
    expect(Object.keys(EVENT_CHECKS)).toContain('corvanta-id-auth-result');
  });
});

const FIND: FindStatus = { support: 'supported', query: 'a', case_sensitive: false, match_count: 2, current_match: 1, open: true };

describe('the check at the border', () => {
  afterEach(() => {
    vi.restoreAllMocks();
  });
  const logged = () => vi.spyOn(console, 'error').mockImplementation(() => undefined);

  it('gives an answer that fits its type and logs nothing', async () => {
    const log = logged();
    const { bridge } = recording_bridge({ find_status: FIND, zoom_window: 1.5 });
    await expect(invoke_command(bridge, 'find_status')).resolves.toEqual(FIND);
    await expect(invoke_call(bridge, { command: 'zoom_window', args: { direction: 'in' } })).resolves.toBe(1.5);
    await expect(invoke_command(bridge, 'close_tab', { tabId: 'tab-1' })).resolves.toBeNull();
    expect(log).not.toHaveBeenCalled();
  });

  it.each([
    ['a member of another type', 'find_status', { ...FIND, match_count: '2' }, 'refused the answer of find_status: answer.match_count is not number'],
    ['a member left out', 'find_status', { ...FIND, open: undefined }, 'refused the answer of find_status: answer.open is missing'],
    ['nothing for a record', 'find_status', null, 'refused the answer of find_status: answer is not FindStatus'],
    ['a bad entry of a list', 'get_tabs', [{ id: 'tab-1' }], 'refused the answer of get_tabs: answer[0].label is missing'],
    ['a text for a number', 'zoom_window', '1.5', 'refused the answer of zoom_window: answer is not number'],
    [
      'a bookmark without its title',
      'get_bookmarks',
      [
        { id: 1, url: 'https://a.test/', title: 'A', added_at: 1, folder: null, position: 0 },
        { id: 2, url: 'https://b.test/', added_at: 1, folder: null, position: 1 },
      ],
      'refused the answer of get_bookmarks: answer[1].title is missing',
    ],
  ] as const)('refuses %s: one line names the command and the member, and the call fails', async (_what, command, answer, line) => {
    const log = logged();
    const { bridge } = recording_bridge({ [command]: JSON.parse(JSON.stringify(answer)) as Json });
    const args = { find_status: {}, get_tabs: {}, get_bookmarks: {}, zoom_window: { direction: 'in' } }[command];
    const failure = await invoke_call(bridge, { command, args } as Parameters<typeof invoke_call>[1]).then(
      () => null,
      (e: unknown) => e,
    );
    expect(failure).toBeInstanceOf(RefusedAnswer);
    expect((failure as Error).message).toBe(line);
    expect(log.mock.calls).toEqual([[line]]);
    // Logged once: the call sites' own logging of a failure leaves it be.
    log_failure(command, failure);
    expect(log).toHaveBeenCalledTimes(1);
  });

  it('logs a refused answer of a call with no visible failure once', async () => {
    const log = logged();
    const { bridge } = recording_bridge({ find_status: { ...FIND, query: 1 } });
    await expect(call_or_log(bridge, 'find_status')).resolves.toBeUndefined();
    expect(log.mock.calls).toEqual([['refused the answer of find_status: answer.query is not string']]);
  });

  it('never hands on a payload that does not fit: one line names the event and the member', async () => {
    const log = logged();
    const { bridge, listeners } = recording_bridge();
    const found: FindStatus[] = [];
    const shortcuts: string[] = [];
    await listen_event(bridge, 'find-changed', (status) => found.push(status));
    await listen_event(bridge, 'shortcut', (name) => shortcuts.push(name));
    const [find, shortcut] = listeners;
    find.handler({ ...FIND, support: 'maybe' });
    shortcut.handler({ name: 'reload' });
    find.handler({ ...FIND, open: false });
    shortcut.handler('reload');
    expect(found).toEqual([{ ...FIND, open: false }]);
    expect(shortcuts).toEqual(['reload']);
    expect(log.mock.calls).toEqual([
      ["refused the payload of find-changed: payload.support is not 'supported' | 'unsupported' | 'unavailable'"],
      ['refused the payload of shortcut: payload is not string'],
    ]);
  });
});

describe('the call sites', () => {
  it('reach the backend only through the typed client', () => {
    expect(Object.keys(SOURCES).length).toBeGreaterThan(5);
    const raw = Object.entries(SOURCES)
      .filter(([, text]) => /\.invoke\s*\(|\binvoke\s*\(\s*['"`]/.test(text))
      .map(([path]) => path);
    expect(raw).toEqual([]);
  });

  it('listen only through the typed listen', () => {
    const raw = Object.entries(SOURCES)
      .filter(([, text]) => /\.listen\s*\(/.test(text))
      .map(([path]) => path);
    expect(raw).toEqual([]);
  });
});
