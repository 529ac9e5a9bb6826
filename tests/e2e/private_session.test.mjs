// The private session on the real browser under openbox, with real keys and
// clicks: a private window signs in to a site that asks for a name and
// password (a local server), lets the site keep a cookie, local storage,
// IndexedDB, Cache Storage and a page in the HTTP cache, allows it to show
// notifications, and is zoomed. A second private window (Ctrl+Shift+N in the
// first) shares all of it, also once the window manager has closed the first
// (Alt+F4). When the last private window closes, leaving the normal window,
// the session ends: the next private window starts with all of it empty, the
// server sees no credentials on its first request, the site asks again, the
// zoom is back at 1, and no file on disk, in the browser's folders or in
// /tmp, holds anything of the session, while it lives or after. Every
// address off this machine goes to a stand-in proxy that refuses it. Usage:
// node --experimental-websocket --test private_session.test.mjs with
// PARVELLO_EXE and PARVELLO_ARTIFACTS_DIR.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { randomBytes } from 'node:crypto';
import { openSync, readSync, closeSync, readdirSync, lstatSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { desktop_suite, start_refusing_proxy, frame_drawn, new_chrome_page } from './harness.mjs';
import { shows_page } from './harness/page_boxes.mjs';

// In every value the session keeps, so that a file holding any of them is found.
const MARK = `pm${randomBytes(12).toString('hex')}`;
const NAME = 'ann';
const PASSWORD = `pw-${MARK}`;
const GOOD = `Basic ${Buffer.from(`${NAME}:${PASSWORD}`).toString('base64')}`;

// What the site keeps in the page's storage, and how the page reads it back:
// `window.__seen` holds what it found once the title reads "Read".
const KEEP = `<!doctype html><title>Keeping</title><p>keeping
<script>
(async () => {
  document.cookie = 'kept=${MARK}; max-age=86400; path=/';
  localStorage.setItem('kept', '${MARK}');
  await new Promise((done, fail) => {
    const open = indexedDB.open('kept', 1);
    open.onupgradeneeded = () => open.result.createObjectStore('kv');
    open.onerror = () => fail(open.error);
    open.onsuccess = () => {
      const tx = open.result.transaction('kv', 'readwrite');
      tx.objectStore('kv').put('${MARK}', 'kept');
      tx.oncomplete = () => done();
      tx.onerror = () => fail(tx.error);
    };
  });
  await (await caches.open('kept')).put('/kept', new Response('${MARK}'));
  await (await fetch('/cacheable')).text();
  window.__permission = await Notification.requestPermission();
  document.title = 'Kept';
})().catch((e) => (document.title = 'Failed: ' + e));
</script>`;
const READ = `<!doctype html><title>Reading</title><p>reading
<script>
window.__seen = null;
(async () => {
  const idb = await new Promise((done) => {
    const open = indexedDB.open('kept', 1);
    open.onupgradeneeded = () => open.result.createObjectStore('kv');
    open.onerror = () => done('error');
    open.onsuccess = () => {
      const get = open.result.transaction('kv').objectStore('kv').get('kept');
      get.onsuccess = () => done(get.result ?? null);
      get.onerror = () => done('error');
    };
  });
  const cached = await caches.match('/kept');
  window.__seen = {
    cookie: document.cookie,
    local: localStorage.getItem('kept'),
    idb,
    cache: cached ? await cached.text() : null,
  };
  document.title = 'Read';
})();
</script>`;

let site, proxy, base, host;
// The colour of the server's own refusal page, under which the sign-in box is read from the screen.
const REFUSED = [40, 120, 200];
// { path, authorization } of every request to the protected page.
const secret_requests = [];
let cacheable_hits = 0;
// What reached the stand-in for every address off this machine.
const outside = [];

async function start_site() {
  const server = createServer((req, res) => {
    const path = new URL(req.url, 'http://x').pathname;
    const html = (body, headers = {}) => {
      res.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store', ...headers });
      res.end(body);
    };
    if (path === '/secret') {
      secret_requests.push({ path, authorization: req.headers.authorization ?? null });
      if (req.headers.authorization === GOOD) return html(`<!doctype html><title>Staff page</title><p>${MARK}`);
      res.writeHead(401, { 'content-type': 'text/html', 'cache-control': 'no-store', 'www-authenticate': 'Basic realm="Staff"' });
      return res.end(`<!doctype html><title>Refused</title><body style="margin:0;background:rgb(${REFUSED})"><p>refused`);
    }
    if (path === '/cacheable') {
      cacheable_hits += 1;
      res.writeHead(200, { 'content-type': 'text/plain', 'cache-control': 'max-age=3600' });
      return res.end(MARK);
    }
    if (path === '/keep') return html(KEEP);
    if (path === '/read') return html(READ);
    if (path === '/favicon.ico') return res.writeHead(404).end();
    return html('<!doctype html><title>Elsewhere</title><p>elsewhere');
  });
  await new Promise((r) => server.listen(0, '127.0.0.2', r));
  host = `127.0.0.2:${server.address().port}`;
  base = `http://${host}`;
  return { close: () => new Promise((r) => server.close(r)) };
}

const started_at = Date.now();
const suite = desktop_suite({
  window_manager: true,
  prepare: async () => {
    site = await start_site();
    proxy = await start_refusing_proxy(outside);
  },
  env: () => ({ QTWEBENGINE_CHROMIUM_FLAGS: proxy.flags }),
});
const { until, shot } = suite;
const { xdotool, visible, active, geometry } = suite.windows;
let browser, main;
const sessions = [];

suite.before(async () => {
  ({ browser } = suite);
  main = { page: suite.chrome, label: 'main', xid: await until('the main window', async () => suite.windows.main()) };
});
suite.after(async () => {
  for (const page of sessions) page.close();
  await site?.close();
  await proxy?.close();
});

const ok = (window, command, args) => suite.ok(window.page, command, args);
const active_tab = async (window) => (await ok(window, 'get_tabs')).find((t) => t.active) ?? null;

// Gives the window the keyboard, as a click on it would.
async function focus(window) {
  xdotool('windowactivate', '--sync', window.xid);
  await until(`${window.label} has the keyboard`, async () => (active() === window.xid ? true : null));
}

// Ctrl+Shift+N in `from`: the new private window, its interface drawn.
const labels = ['main'];
async function open_private_window(from) {
  const shown = visible();
  await focus(from);
  xdotool('key', 'ctrl+shift+n');
  const { page, label } = await until('the new window drawn', () => new_chrome_page(browser.port, labels));
  sessions.push(page);
  labels.push(label);
  const xid = await until('the new window shown', async () => visible().find((id) => !shown.includes(id) && geometry(id).WIDTH > 600) ?? null);
  const window = { page, label, xid };
  assert.equal((await ok(window, 'window_info')).isPrivate, true);
  return window;
}

// Ctrl+L, the address, Enter.
async function go_to(window, address) {
  await focus(window);
  xdotool('key', 'ctrl+l');
  await until('the address field has the keyboard', () =>
    window.page.eval(`(document.hasFocus() && document.activeElement?.classList.contains('address-input')) || null`));
  xdotool('type', '--delay', 20, address);
  xdotool('key', 'Return');
}

// The DevTools session of the window's active page at `address`, once loaded.
async function page_at(window, address, title) {
  await until(`${address} in ${window.label}`, async () => {
    const tab = await active_tab(window);
    return tab?.url === address && tab.title === title ? true : new Error(JSON.stringify(tab));
  });
  const page = await suite.loaded_page(address, { title });
  sessions.push(page);
  return page;
}

// The sign-in box the site asks for, drawn over its tab's page: the
// server's refusal page shows dimmed under it (up) or plain (answered).
async function sign_in_box(window, up = true) {
  await until(up ? 'the sign-in box over the page' : 'the sign-in box gone', async () =>
    shows_page(suite.display.display, geometry(window.xid), REFUSED, up));
}

// A click on the window's own close button, as a person closes it.
async function close_window(window) {
  await focus(window);
  const at = await window.page.eval(`(() => {
    const r = document.querySelector('.window-button.window-close').getBoundingClientRect();
    return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };
  })()`);
  const g = geometry(window.xid);
  xdotool('mousemove', g.X + at.x, g.Y + at.y);
  xdotool('click', 1);
  await until(`${window.label} closed`, async () => (visible().includes(window.xid) ? null : true));
}

// Alt+F4: the window manager closes the window, as from its menu.
async function close_by_window_manager(window) {
  await focus(window);
  xdotool('key', 'alt+F4');
  await until(`${window.label} closed`, async () => (visible().includes(window.xid) ? null : true));
}

// What the private session keeps, read by a new document of /read (an
// address of its own each time, so that the one before cannot answer), and
// the page.
let reads = 0;
async function seen_in(window) {
  const address = `${base}/read?${++reads}`;
  await go_to(window, address);
  const page = await page_at(window, address, 'Read');
  return { seen: await page.eval('window.__seen'), page };
}

// Where a browser could leave files: its data folder, its home, /tmp.
const places = () => [suite.data, browser.home, tmpdir()];

// Every file below `dir` (symbolic links not followed) written since the
// suite began, whose bytes hold `needle`.
function files_holding(dir, needle, found = []) {
  let names;
  try {
    names = readdirSync(dir);
  } catch {
    return found;
  }
  for (const name of names) {
    const path = join(dir, name);
    let info;
    try {
      info = lstatSync(path);
    } catch {
      continue;
    }
    if (info.isDirectory()) files_holding(path, needle, found);
    else if (info.isFile() && info.mtimeMs >= started_at - 1000 && holds(path, needle)) found.push(path);
  }
  return found;
}
function holds(path, needle) {
  let fd;
  try {
    fd = openSync(path, 'r');
  } catch {
    return false;
  }
  try {
    const chunk = Buffer.alloc(1 << 20);
    let carry = Buffer.alloc(0);
    for (;;) {
      const n = readSync(fd, chunk, 0, chunk.length, null);
      if (n <= 0) return false;
      const text = Buffer.concat([carry, chunk.subarray(0, n)]);
      if (text.includes(needle) || text.includes(Buffer.from(needle, 'utf16le'))) return true;
      carry = text.subarray(Math.max(0, text.length - needle.length * 2));
    }
  } catch {
    return false;
  } finally {
    closeSync(fd);
  }
}

test('a private session lasts while any of its windows is open, and nothing of it outlives the last', async (t) => {
  t.after(() => t.diagnostic(`at the stand-in proxy: ${JSON.stringify(outside)}`));

  // The first private window signs in to the site with the box.
  const first = await open_private_window(main);
  await go_to(first, `${base}/secret`);
  await sign_in_box(first);
  shot('private-session-sign-in');
  // The server's refusal may be asked for more than once before the answer.
  const auths = () => secret_requests.map((r) => r.authorization);
  assert.ok(auths().length > 0 && auths().every((a) => a === null), JSON.stringify(auths()));
  xdotool('type', '--delay', 20, NAME);
  xdotool('key', 'Tab');
  xdotool('type', '--delay', 20, PASSWORD);
  xdotool('key', 'Return');
  await page_at(first, `${base}/secret`, 'Staff page');
  assert.equal(auths().at(-1), GOOD);
  assert.ok(auths().slice(0, -1).every((a) => a === null), JSON.stringify(auths()));

  // The site keeps its storage and asks to show notifications: allowed with
  // a click on the prompt's Allow.
  await go_to(first, `${base}/keep`);
  await until('the prompt', () => first.page.eval(`document.querySelector('.permission-prompt-ask')?.textContent ?? null`));
  const allow = await first.page.eval(`(() => {
    const b = [...document.querySelectorAll('.permission-prompt button')].find((x) => x.textContent === 'Allow');
    const r = b.getBoundingClientRect();
    return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };
  })()`);
  await focus(first);
  const g = geometry(first.xid);
  xdotool('mousemove', g.X + allow.x, g.Y + allow.y);
  xdotool('click', 1);
  const keeping = await page_at(first, `${base}/keep`, 'Kept');
  assert.equal(await keeping.eval('window.__permission'), 'granted');
  assert.equal(cacheable_hits, 1);
  // Zoomed in with the keys.
  await frame_drawn(keeping, browser);
  xdotool('key', 'ctrl+equal');
  await until('the window zoomed', async () => ((await ok(first, 'get_zoom')) === 1.1 ? true : null));
  shot('private-session-first-window');
  // The session lives in memory only: no profile folder, no file of it.
  assert.deepEqual(places().flatMap((dir) => files_holding(dir, MARK)), [], 'no file holds the live private session');

  // A second private window (Ctrl+Shift+N in the first) shares it all: no
  // box, the credentials sent at once, the HTTP cache answering.
  const second = await open_private_window(first);
  const kept = { cookie: `kept=${MARK}`, local: MARK, idb: MARK, cache: MARK };
  const { seen, page: reading } = await seen_in(second);
  assert.deepEqual(seen, kept);
  // The site's allowed notifications are the session's decision.
  assert.deepEqual(await ok(second, 'permission_sites'), [base]);
  assert.equal(await reading.eval(`fetch('/cacheable').then((r) => r.text())`), MARK);
  assert.equal(cacheable_hits, 1, 'the page came from the HTTP cache');
  const asked_before_second = secret_requests.length;
  await go_to(second, `${base}/secret`);
  await page_at(second, `${base}/secret`, 'Staff page');
  // Signed in at once: every request the second window made carries the answer.
  const second_asked = auths().slice(asked_before_second);
  assert.ok(second_asked.length > 0 && second_asked.every((a) => a === GOOD), JSON.stringify(auths()));

  // The window manager closes the first window: the second keeps the session.
  await close_by_window_manager(first);
  assert.deepEqual((await seen_in(second)).seen, kept);
  assert.deepEqual(await ok(second, 'permission_sites'), [base]);

  // The last private window closes, leaving the normal window.
  await close_window(second);
  assert.deepEqual(visible(), [main.xid]);

  // The next private window starts with nothing: the server sees no
  // credentials and the box asks again; nothing kept, the cache empty, the
  // site asks again, the zoom at 1.
  const third = await open_private_window(main);
  const asked_before_third = secret_requests.length;
  await go_to(third, `${base}/secret`);
  // The server has the new session's first request: the box, or a page
  // signed in without one.
  await until('the request of the new session', async () => (secret_requests.length > asked_before_third ? true : null));
  assert.equal(secret_requests[asked_before_third].authorization, null,
    'the first request of the new session carries no credentials');
  await sign_in_box(third);
  xdotool('key', 'Escape');
  await sign_in_box(third, false);
  const { seen: left, page: fresh } = await seen_in(third);
  assert.deepEqual(left, { cookie: '', local: null, idb: null, cache: null });
  assert.equal(await fresh.eval(`fetch('/cacheable').then((r) => r.text())`), MARK);
  assert.equal(cacheable_hits, 2, 'the new session fetched the page again');
  assert.deepEqual(await ok(third, 'permission_sites'), []);
  assert.equal(await ok(third, 'get_zoom'), 1);
  assert.equal(await fresh.eval('devicePixelRatio'), 1);
  await fresh.eval('Notification.requestPermission(); true');
  await until('the site asks again', () => third.page.eval(`document.querySelector('.permission-prompt-ask')?.textContent ?? null`));
  shot('private-session-next-window');
  await close_window(third);

  // Nothing of the session lies on disk, nor in the log.
  const holding = places().flatMap((dir) => files_holding(dir, MARK));
  assert.deepEqual(holding, [], 'no file holds anything of the private session');
  assert.ok(!browser.log().includes(MARK), 'the log holds nothing of the session');
  assert.ok(!browser.log().includes(host), `no log line names the private pages' site: ${browser.log()}`);
});
