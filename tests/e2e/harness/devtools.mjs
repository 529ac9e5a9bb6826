// The browser's pages over the DevTools protocol: its interface pages and
// the commands they call, and the web pages a suite attaches to.
import { HANG_LIMIT_MS, check_running, wait_until } from './limits.mjs';

// The targets the browser's DevTools endpoint lists.
export async function list_targets(port) {
  const res = await fetch(`http://127.0.0.1:${port}/json/list`);
  return res.json();
}

// The first drawn interface page whose window label `wanted` accepts, its
// web channel hooked for CALL_SCRIPT, as { page, label }; null while there
// is none yet.
async function chrome_page_where(port, wanted) {
  const chromes = (await list_targets(port)).filter((t) => t.type === 'page' && t.url.startsWith('parvello-app://'));
  for (const target of chromes) {
    const page = await attach(target);
    try {
      const ready = await page.eval(
        `!!(window.qt && qt.webChannelTransport && document.getElementById('root')?.children.length)`);
      if (ready) await page.eval(`${CALL_SCRIPT}('plugin:event|listen', {event: 'e2e'})`);
      const label = ready ? await page.eval('window.__e2e.label') : null;
      if (typeof label === 'string' && wanted(label)) return { page, label };
    } catch {
      // not drawn or not connected yet
    }
    page.close();
  }
  return null;
}

// The interface page of the window labelled `label`, once it has drawn and
// its web channel is hooked for CALL_SCRIPT; null while there is none yet.
export async function find_chrome_page(port, label) {
  return (await chrome_page_where(port, (l) => l === label))?.page ?? null;
}

// The interface page of a window whose label is not among `known`, as
// { page, label }; null while there is none yet.
export const new_chrome_page = (port, known) => chrome_page_where(port, (l) => !known.includes(l));

// One DevTools-protocol session on a page target.
export async function attach(target) {
  const ws = new WebSocket(target.webSocketDebuggerUrl);
  await new Promise((resolve, reject) => {
    ws.onopen = resolve;
    // An Error, not the event: wait_until takes anything else for an answer.
    ws.onerror = (e) => reject(new Error(`no DevTools connection to ${target.url}: ${e.message ?? e.type}`));
  });
  let next = 1;
  const waiting = new Map();
  // Events of the domains a suite enabled, in order.
  const events = [];
  ws.onmessage = (m) => {
    const msg = JSON.parse(m.data);
    if (msg.method) events.push(msg);
    const w = waiting.get(msg.id);
    if (!w) return;
    waiting.delete(msg.id);
    if (msg.error) w.reject(new Error(msg.error.message));
    else w.resolve(msg.result);
  };
  // Every call is bounded, so a page that never answers fails the step
  // instead of hanging the whole run. The bound is above the page's own
  // (CALL_SCRIPT's), so a command that never answers says so.
  const send = (method, params = {}, limit_ms = HANG_LIMIT_MS + 30000) =>
    new Promise((resolve, reject) => {
      const id = next++;
      const timer = setTimeout(() => {
        waiting.delete(id);
        reject(new Error(`${method}: no answer within ${limit_ms} ms`));
      }, limit_ms);
      waiting.set(id, {
        resolve: (v) => (clearTimeout(timer), resolve(v)),
        reject: (e) => (clearTimeout(timer), reject(e)),
      });
      ws.send(JSON.stringify({ id, method, params }));
    });
  return {
    target_id: target.id,
    send,
    events: () => events,
    async eval(expression) {
      const r = await send('Runtime.evaluate', { expression, awaitPromise: true, returnByValue: true });
      if (r.exceptionDetails) throw new Error(r.exceptionDetails.exception?.description ?? 'script failed');
      return r.result.value;
    },
    // Calls still waiting fail at once: a page that never answers (a script
    // that does not return) keeps no timer, and so no suite, running on.
    close: () => {
      for (const [id, w] of waiting) {
        waiting.delete(id);
        w.reject(new Error('the page was let go before it answered'));
      }
      ws.close();
    },
  };
}

// A DevTools session on the page at `url` (with `type` 'iframe', on the
// frame at `url`), answered once the document there is the one at `url`
// and has loaded. A target names the address it is going to before its
// document is there: until then a script runs in the document it showed
// before (for a new tab, the initial about:blank, already complete), so a
// target listed at `url` is not yet the page at `url`. `title` is the
// document's title as well, when given; `also`, a script true only in the
// document wanted (one that came after an earlier document at the same
// address). Waits with `until` (a suite's), or wait_until on `browser`.
export async function loaded_page(browser, url, { type = 'page', title, also, until } = {}) {
  const wait = until ?? ((what, fn) => wait_until(what, fn, browser));
  const own = [
    `location.href === ${JSON.stringify(url)}`,
    `document.readyState === 'complete'`,
    ...(title === undefined ? [] : [`document.title === ${JSON.stringify(title)}`]),
    ...(also === undefined ? [] : [`(${also})`]),
  ].join(' && ');
  // One session per target listed at the address, kept across the polls.
  const sessions = new Map();
  let found = null;
  try {
    found = await wait(`the ${type === 'iframe' ? 'frame' : 'page'} ${url} loaded`, async () => {
      for (const target of (await list_targets(browser.port)).filter((t) => t.type === type && t.url === url)) {
        if (!sessions.has(target.id)) sessions.set(target.id, await attach(target));
        const session = sessions.get(target.id);
        try {
          if (await session.eval(`(${own}) || null`)) return session;
        } catch {
          // The target went or changed process: attached again next time.
          session.close();
          sessions.delete(target.id);
        }
      }
      return null;
    });
  } finally {
    for (const session of sessions.values()) if (session !== found) session.close();
  }
  return found;
}

// Calls a command through the chrome page's web channel, as the interface
// does, and answers [ok, payload]. Install it only once the interface has
// drawn: the interface sets the transport's handler when it connects, and
// this wraps that handler.
export const CALL_SCRIPT = `(async (command, args) => {
  const t = qt.webChannelTransport;
  if (!window.__e2e) {
    window.__e2e = { n: 900000, answers: new Map(), info: null };
    const prev = t.onmessage;
    t.onmessage = (m) => {
      const d = JSON.parse(m.data);
      if (d.type === 1 && d.object === 'parvello' && window.__e2e.info &&
          d.signal === window.__e2e.info.answered) window.__e2e.answers.set(d.args[0], [d.args[1], d.args[2]]);
      if (d.type === 10 && d.id === window.__e2e.init_id) window.__e2e.label =
        d.data.parvello.properties.find((x) => x[1] === 'windowLabel')[3];
      if (d.type === 10 && d.id === window.__e2e.init_id) window.__e2e.info = {
        invoke: d.data.parvello.methods.find((x) => x[0] === 'invoke')[1],
        answered: d.data.parvello.signals.find((x) => x[0] === 'answered')[1] };
      if (prev && !(d.type === 10 && d.id >= 900000)) prev(m);
    };
    window.__e2e.init_id = window.__e2e.n++;
    t.send(JSON.stringify({ type: 3, id: window.__e2e.init_id }));
    for (const end = Date.now() + ${HANG_LIMIT_MS}; Date.now() < end && !window.__e2e.info; )
      await new Promise((r) => setTimeout(r, 20));
    if (!window.__e2e.info) { delete window.__e2e; throw new Error('the web channel did not describe its objects'); }
    t.send(JSON.stringify({ type: 7, object: 'parvello', signal: window.__e2e.info.answered }));
  }
  const id = window.__e2e.n++;
  t.send(JSON.stringify({ type: 6, object: 'parvello', id, method: window.__e2e.info.invoke,
                          args: [id, command, JSON.stringify(args || {})] }));
  for (const end = Date.now() + ${HANG_LIMIT_MS}; Date.now() < end && !window.__e2e.answers.has(id); )
    await new Promise((r) => setTimeout(r, 20));
  return window.__e2e.answers.get(id) ?? [false, '"no answer"'];
})`;

// A command through `page`'s bridge; answers { ok, value } with the value parsed.
export async function call_command(page, command, args, browser) {
  check_running(browser);
  const [ok, payload] = await page.eval(`${CALL_SCRIPT}(${JSON.stringify(command)}, ${JSON.stringify(args ?? {})})`);
  return { ok, value: JSON.parse(payload) };
}

// Waits until the engine has drawn frames of `page`'s current document. The
// engine drops the input meant for a new document until it has shown a frame
// of it, so a test clicks or types into a page that has loaded only after
// this, as a person does once they see it.
export function frame_drawn(page, browser = null) {
  return wait_until('a frame of the page drawn', () => page.eval(`new Promise((done) => {
    requestAnimationFrame(() => requestAnimationFrame(() => done(true)));
    setTimeout(() => done(null), 1000);
  })`), browser);
}

// A script true when the page is at rest: no animation that ends still runs
// (an endless one, such as a loading tab's bar, runs as long as its cause).
export const AT_REST = `document.getAnimations().every((a) => a.playState !== 'running' || a.effect?.getComputedTiming().endTime === Infinity)`;
