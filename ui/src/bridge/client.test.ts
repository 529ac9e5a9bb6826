import { describe, expect, it } from 'vitest';
import type { Bridge, EventHandler, Json } from './bridge';
import { COMMAND_NAMES, EVENT_TYPES, invoke_call, invoke_command, is_command, listen_event, type TabView } from './commands';

// Records what reaches the transport.
function recording_bridge() {
  const sent: { command: string; args: unknown }[] = [];
  const listeners: { event: string; handler: EventHandler }[] = [];
  const bridge = {
    label: 'main',
    invoke: (command: string, args?: unknown) => {
      sent.push({ command, args });
      return Promise.resolve<Json>(null);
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
    const { bridge, sent } = recording_bridge();
    await invoke_command(bridge, 'move_tab', { tabId: 'tab-2', index: 0 });
    await invoke_command(bridge, 'get_tabs');
    await invoke_call(bridge, { command: 'navigate_tab', args: { tabId: 'tab-1', url: 'https://a.test/' } });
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
    ];
    expect(calls).toHaveLength(6);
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
    expect(Object.keys(EVENT_TYPES)).toContain('corvanta-id-auth-result');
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
