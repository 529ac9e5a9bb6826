import { describe, expect, it } from 'vitest';
import { connect_qt_bridge } from './qt_adapter';
import type { QtTransport } from './bridge';

// The native end of the web channel, as far as the adapter uses it.
function native_end(label: string) {
  const sent: Record<string, unknown>[] = [];
  const transport: QtTransport = {
    onmessage: null,
    send(text) {
      const message = JSON.parse(text);
      sent.push(message);
      if (message.type === 3) {
        reply({
          type: 10,
          id: message.id,
          data: {
            parvello: {
              methods: [['invoke', 5]],
              properties: [[0, 'windowLabel', [1, 2], label]],
              signals: [
                ['answered', 7],
                ['event', 8],
              ],
            },
          },
        });
      }
    },
  };
  const reply = (message: unknown) => queueMicrotask(() => transport.onmessage?.({ data: JSON.stringify(message) }));
  const signal = (index: number, args: unknown[]) => reply({ type: 1, object: 'parvello', signal: index, args });
  const invocations = () => sent.filter((m) => m.type === 6).map((m) => m.args as [number, string, string]);
  return { transport, sent, signal, invocations };
}

const settle = () => new Promise((r) => setTimeout(r, 0));

describe('connect_qt_bridge', () => {
  it('reads the label, invokes commands and settles each call once', async () => {
    const end = native_end('window-2');
    const bridge = await connect_qt_bridge(end.transport);
    expect(bridge.label).toBe('window-2');
    expect(end.sent.filter((m) => m.type === 7).map((m) => m.signal)).toEqual([7, 8]);

    const ok = bridge.invoke('create_tab', { url: 'parvello//newtab', predecessorVisitId: undefined });
    const bad = bridge.invoke('close_tab', { tabId: 'tab-9' });
    const [[id1, cmd1, args1], [id2]] = end.invocations();
    expect(cmd1).toBe('create_tab');
    expect(JSON.parse(args1)).toEqual({ url: 'parvello//newtab' });
    end.signal(7, [id2, false, JSON.stringify('unknown tab id: tab-9')]);
    end.signal(7, [id1, true, JSON.stringify({ id: 'tab-3' })]);
    end.signal(7, [id1, true, JSON.stringify('late duplicate')]);
    await expect(ok).resolves.toEqual({ id: 'tab-3' });
    await expect(bad).rejects.toBe('unknown tab id: tab-9');
  });

  it('delivers events to their listener until it is removed', async () => {
    const end = native_end('main');
    const bridge = await connect_qt_bridge(end.transport);
    const seen: unknown[] = [];
    const registering = bridge.listen('tabs-changed', (p) => seen.push(p));
    const [[id, command, args]] = end.invocations();
    expect(command).toBe('plugin:event|listen');
    expect(JSON.parse(args)).toEqual({ event: 'tabs-changed' });
    end.signal(7, [id, true, '11']);
    const unlisten = await registering;
    end.signal(8, ['tabs-changed', '[1]']);
    end.signal(8, ['other', '[2]']);
    await settle();
    expect(seen).toEqual([[1]]);
    const removing = unlisten();
    const [, [uid, ucmd, uargs]] = end.invocations();
    expect(ucmd).toBe('plugin:event|unlisten');
    expect(JSON.parse(uargs)).toEqual({ event: 'tabs-changed', eventId: 11 });
    end.signal(7, [uid, true, 'null']);
    await removing;
    end.signal(8, ['tabs-changed', '[3]']);
    await settle();
    expect(seen).toEqual([[1]]);
  });

  it('hands one delivery to every listener of that event in the page', async () => {
    const end = native_end('main');
    const bridge = await connect_qt_bridge(end.transport);
    const seen: string[] = [];
    const first = bridge.listen('settings-changed', () => seen.push('first'));
    const second = bridge.listen('settings-changed', () => seen.push('second'));
    const [[a], [b]] = end.invocations();
    end.signal(7, [a, true, '1']);
    end.signal(7, [b, true, '2']);
    await Promise.all([first, second]);
    end.signal(8, ['settings-changed', 'null']);
    await settle();
    expect(seen).toEqual(['first', 'second']);
  });

  it('fails when the backend publishes no bridge object', async () => {
    const transport: QtTransport = {
      onmessage: null,
      send(text) {
        const m = JSON.parse(text);
        queueMicrotask(() => transport.onmessage?.({ data: JSON.stringify({ type: 10, id: m.id, data: {} }) }));
      },
    };
    await expect(connect_qt_bridge(transport)).rejects.toThrow('no bridge object');
  });
});
