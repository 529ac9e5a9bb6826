// Stand-in page bridge for the page tests. It logs every call, answers from
// a table the test can change at any time, holds calls until released, and
// sends events. A name outside the program's command table
// (`config.commands`, from the generated client) is refused with the
// program's own text and kept in `refused`. Injected before the interface's
// script; evaluates to a function of its configuration.
(function install(config) {
  const calls = [];
  const refused = [];
  const held = [];
  const listeners = new Map();
  let next_listener = 1;
  const own = (o, k) => Object.prototype.hasOwnProperty.call(o, k);

  const stand_in = {
    calls,
    held,
    refused,
    // command -> { value } | { hold: true } | { fail: text }; a missing command answers null.
    answers: config.answers || {},
    emit(event, payload) {
      for (const listener of [...listeners.values()]) if (listener.event === event) listener.handler(payload ?? null);
    },
    release(command, value) {
      const index = held.findIndex((h) => h.command === command);
      if (index < 0) throw new Error(`no held call of ${command}`);
      const [call] = held.splice(index, 1);
      call.resolve(value ?? null);
    },
    fail_held(command, text) {
      const index = held.findIndex((h) => h.command === command);
      if (index < 0) throw new Error(`no held call of ${command}`);
      const [call] = held.splice(index, 1);
      call.reject(text);
    },
    listening(event) {
      return [...listeners.values()].some((l) => l.event === event);
    },
  };
  window.__standIn = stand_in;

  const record = (command, args) => calls.push({ command, args: JSON.parse(JSON.stringify(args ?? {})) });

  const answer = (command) =>
    new Promise((resolve, reject) => {
      const a = own(stand_in.answers, command) ? stand_in.answers[command] : { value: null };
      if (a.hold) held.push({ command, resolve, reject });
      else if (own(a, 'fail')) reject(a.fail);
      else resolve(a.value ?? null);
    });

  window.__parvelloBridge = {
    label: config.label,
    invoke(command, args) {
      record(command, args);
      if (!config.commands.includes(command)) {
        refused.push(command);
        if (typeof window.__standInRefused === 'function') window.__standInRefused(command);
        return Promise.reject(`Command ${command} not allowed by ACL`);
      }
      return answer(command);
    },
    listen(event, handler) {
      record('listen', { event });
      const id = next_listener++;
      listeners.set(id, { event, handler });
      return Promise.resolve(async () => {
        record('unlisten', { event });
        listeners.delete(id);
      });
    },
    start_dragging: () => (record('window:start_dragging'), Promise.resolve()),
    minimize: () => (record('window:minimize'), Promise.resolve()),
    toggle_maximize: () => (record('window:toggle_maximize'), Promise.resolve()),
    close: () => (record('window:close'), Promise.resolve()),
    // A word to the desktop backend's key hold, not a command: the tests'
    // record of calls leaves it out.
    keys_ready: () => undefined,
  };
})
