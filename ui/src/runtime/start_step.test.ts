import { describe, expect, it, vi } from 'vitest';
import { StartStep } from './start_step';
import type { Bridge, Json } from '../bridge/bridge';
import { is_command } from '../bridge/commands';
import { tab_view } from './tab_fixture';

// A bridge whose calls wait until the test answers them; a name outside the
// command table is refused as the program refuses it.
function held_bridge() {
  const calls: { command: string; resolve: (v: Json) => void; reject: (e: unknown) => void }[] = [];
  const bridge = {
    label: 'main',
    invoke: (command: string) =>
      is_command(command)
        ? new Promise<Json>((resolve, reject) => calls.push({ command, resolve, reject }))
        : Promise.reject(`Command ${command} not allowed by ACL`),
  } as unknown as Bridge;
  return { bridge, calls };
}

const settle = () => new Promise((r) => setTimeout(r, 0));

describe('StartStep', () => {
  it('calls browser_ui_ready once, and get_tabs only after its answer', async () => {
    const { bridge, calls } = held_bridge();
    const tabs = vi.fn();
    const step = new StartStep(bridge, tabs);
    step.run();
    step.run();
    await settle();
    expect(calls.map((c) => c.command)).toEqual(['browser_ui_ready']);
    calls[0].resolve('fresh');
    await settle();
    expect(calls.map((c) => c.command)).toEqual(['browser_ui_ready', 'get_tabs']);
    calls[1].resolve([tab_view('tab-1')] as unknown as Json);
    await settle();
    expect(tabs).toHaveBeenCalledWith([tab_view('tab-1')]);
    step.run();
    expect(calls).toHaveLength(2);
  });

  it('does not read the tabs when browser_ui_ready fails, and never runs again', async () => {
    const { bridge, calls } = held_bridge();
    const tabs = vi.fn();
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const step = new StartStep(bridge, tabs);
    step.run();
    calls[0].reject('window unavailable');
    await settle();
    expect(calls).toHaveLength(1);
    expect(error).toHaveBeenCalledWith('browser_ui_ready:', 'window unavailable');
    step.run();
    expect(calls).toHaveLength(1);
    expect(step.has_started).toBe(true);
    error.mockRestore();
  });

  it('drops a get_tabs answer that arrives after the chrome has gone', async () => {
    const { bridge, calls } = held_bridge();
    const tabs = vi.fn();
    let alive = true;
    new StartStep(bridge, tabs, () => alive).run();
    calls[0].resolve('fresh');
    await settle();
    alive = false;
    calls[1].resolve([]);
    await settle();
    expect(tabs).not.toHaveBeenCalled();
  });

  it('hands on the answer of browser_ui_ready while the chrome lives', async () => {
    const { bridge, calls } = held_bridge();
    const ready = vi.fn();
    new StartStep(bridge, () => undefined, () => true, ready).run();
    calls[0].resolve('restored');
    await settle();
    expect(ready).toHaveBeenCalledWith('restored');

    const later = held_bridge();
    const late = vi.fn();
    let alive = true;
    new StartStep(later.bridge, () => undefined, () => alive, late).run();
    alive = false;
    later.calls[0].resolve('restored');
    await settle();
    expect(late).not.toHaveBeenCalled();
  });
});
