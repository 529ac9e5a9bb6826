// Bridge adapter for the desktop backend, over Qt's web channel transport
// (`qt.webChannelTransport`). It speaks the channel's JSON message protocol
// itself, since the page may load nothing but its own files.
//
// The native side publishes one object, "parvello", with:
//   property windowLabel: string         the label of the page's window
//   method   invoke(callId: number, command: string, argsJson: string)
//   signal   answered(callId: number, ok: boolean, payloadJson: string)
//              ok: payloadJson is the JSON answer; else a JSON string, the failure text
//   signal   event(name: string, payloadJson: string)
//              once per event for the page, which hands it to each of its listeners
//   method   keysReady()
//              the window's keyboard is where the keys the backend holds belong
// Listening, unlistening and the window operations are commands of the
// framework's event and window plugins ("plugin:event|listen" answers the
// listener's id), so the access-control list covers them like any other.
import type { Bridge, EventHandler, Json, QtTransport, Args } from './bridge';
import { clean_args } from './bridge';

const enum Msg {
  Signal = 1,
  PropertyUpdate = 2,
  Init = 3,
  Idle = 4,
  InvokeMethod = 6,
  ConnectToSignal = 7,
  Response = 10,
}

interface ObjectInfo {
  methods: [string, number][];
  properties: [number, string, unknown, unknown][];
  signals: [string, number][];
}

const OBJECT = 'parvello';

export function connect_qt_bridge(transport: QtTransport): Promise<Bridge> {
  let exec_id = 0;
  const responses = new Map<number, (data: unknown) => void>();
  const signal_handlers = new Map<number, (args: unknown[]) => void>();

  const send = (message: Record<string, unknown>) => transport.send(JSON.stringify(message));
  const exec = (message: Record<string, unknown>) =>
    new Promise<unknown>((resolve) => {
      const id = exec_id++;
      responses.set(id, resolve);
      send({ ...message, id });
    });

  transport.onmessage = (message) => {
    let data: { type: number; id?: number; data?: unknown; object?: string; signal?: number; args?: unknown[] };
    try {
      data = JSON.parse(message.data);
    } catch {
      return;
    }
    if (data.type === Msg.Response && data.id !== undefined) {
      const resolve = responses.get(data.id);
      responses.delete(data.id);
      resolve?.(data.data);
    } else if (data.type === Msg.Signal && data.object === OBJECT && data.signal !== undefined) {
      signal_handlers.get(data.signal)?.(data.args ?? []);
    } else if (data.type === Msg.PropertyUpdate) {
      send({ type: Msg.Idle });
    }
  };

  return exec({ type: Msg.Init }).then((objects) => {
    const info = (objects as Record<string, ObjectInfo>)[OBJECT];
    if (!info) throw new Error('the backend published no bridge object');
    const method = (name: string) => info.methods.find(([n]) => n === name)?.[1];
    const signal = (name: string) => info.signals.find(([n]) => n === name)?.[1];
    const label_property = info.properties.find(([, name]) => name === 'windowLabel');
    const label = typeof label_property?.[3] === 'string' ? label_property[3] : '';
    const invoke_index = method('invoke');
    const answered = signal('answered');
    const event = signal('event');
    if (invoke_index === undefined || answered === undefined || event === undefined) {
      throw new Error('the backend bridge object is incomplete');
    }
    send({ type: Msg.Idle });

    let call_id = 0;
    const pending = new Map<number, { resolve: (v: Json) => void; reject: (e: unknown) => void }>();
    const listeners = new Map<number, { name: string; handler: EventHandler }>();

    signal_handlers.set(answered, ([id, ok, payload]) => {
      const call = pending.get(id as number);
      if (!call) return;
      pending.delete(id as number);
      let value: Json = null;
      try {
        value = JSON.parse(String(payload)) as Json;
      } catch {
        value = String(payload);
      }
      if (ok) call.resolve(value);
      else call.reject(typeof value === 'string' ? value : JSON.stringify(value));
    });
    signal_handlers.set(event, ([name, payload]) => {
      let value: Json = null;
      try {
        value = JSON.parse(String(payload)) as Json;
      } catch {
        value = null;
      }
      for (const listener of [...listeners.values()]) if (listener.name === name) listener.handler(value);
    });
    send({ type: Msg.ConnectToSignal, object: OBJECT, signal: answered });
    send({ type: Msg.ConnectToSignal, object: OBJECT, signal: event });

    const invoke = (command: string, args?: Args) =>
      new Promise<Json>((resolve, reject) => {
        const id = ++call_id;
        pending.set(id, { resolve, reject });
        // The channel refuses a method call without a message id; the answer
        // itself arrives through the `answered` signal, keyed by call id.
        send({
          type: Msg.InvokeMethod,
          id: exec_id++,
          object: OBJECT,
          method: invoke_index,
          args: [id, command, JSON.stringify(clean_args(args))],
        });
      });

    const bridge: Bridge = {
      label,
      invoke,
      async listen(name, handler) {
        const id = (await invoke('plugin:event|listen', { event: name })) as number;
        listeners.set(id, { name, handler });
        return async () => {
          listeners.delete(id);
          await invoke('plugin:event|unlisten', { event: name, eventId: id });
        };
      },
      start_dragging: () => invoke('plugin:window|start_dragging').then(() => undefined),
      minimize: () => invoke('plugin:window|minimize').then(() => undefined),
      toggle_maximize: () => invoke('plugin:window|toggle_maximize').then(() => undefined),
      close: () => invoke('plugin:window|close').then(() => undefined),
      keys_ready: () => {
        const index = method('keysReady');
        if (index !== undefined) send({ type: Msg.InvokeMethod, id: exec_id++, object: OBJECT, method: index, args: [] });
      },
    };
    return bridge;
  });
}
