// A page's boxes belong to its tab, on the real browser under a window
// manager (openbox), with real keys and clicks and pictures from the
// virtual display's framebuffer. Whether a box is up over a tab is read
// from the screen (harness/page_boxes.mjs): each page here is of one colour.
// - a page that asks again after every answer (a protected address fetched
//   again after each Cancel, an alert in a loop, a prompt asked again) never
//   keeps its tab or its window open: the tab's close button, Ctrl+W (also
//   right after an Escape) and the window's close (Alt+F4) each close it,
//   and the protected address is asked for once each time;
// - while one tab shows a box, the others are used (switched to, typed
//   into, loaded), its box hides with it and comes back with it, and
//   several tabs each show their own;
// - a file chooser (a window of its own) is its tab's as well: beside it the
//   other tabs are used, it hides with its tab and comes back with it, and
//   Ctrl+W or the window's close button each close its tab or window,
//   answering it, the program and its other tabs running on; while it has
//   the keyboard it keeps its own keys (a path typed and Enter choose a
//   file, Escape and Alt+F4 cancel it) but for Ctrl+W, which closes its
//   tab; the tab's close button closes its tab, and Alt+F4 on the browser
//   window its window; Ctrl+W typed into a page's colour picker closes its
//   tab as well; with two tabs side by side, Ctrl+W in the file chooser or
//   colour picker of the one beside the active tab closes that one;
// - a box answers Escape as a Cancel also when it is typed at once after
//   the key that shows the box's tab (Ctrl+Tab): a key held for the tab
//   goes to its box, not to the page under it;
// - closing a window asks every page before any goes: a Leave on one page
//   and a Stay on the other keep the window with both pages live, neither
//   told it was unloaded; Leave on both closes it and tells both;
// - the program ended (SIGTERM) while a tab's leave-page question is up
//   keeps the tab in session.json and out of closed.json, 8 times over.
// Usage: node --experimental-websocket --test page_boxes.test.mjs with
// PARVELLO_EXE and PARVELLO_ARTIFACTS_DIR.
import { test, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  desktop_suite, PAST_FIRST_RUN, list_targets, frame_drawn, shows_page, type_into_field,
} from './harness.mjs';

// Each page is of one colour; its box dims it.
const COLOURS = {
  '/sign-in-again': [192, 80, 48],
  '/alert-again': [48, 160, 96],
  '/prompt-again': [128, 64, 176],
  '/green': [64, 176, 64],
  '/blue': [48, 96, 208],
  '/leave-a': [224, 176, 48],
  '/leave-b': [48, 176, 192],
  '/choose': [176, 48, 128],
  '/sign-in-once': [200, 120, 40],
  '/alert-once': [40, 120, 200],
  '/colour': [96, 48, 176],
};
const css = (path) => `rgb(${COLOURS[path].join(',')})`;
// A page that fills itself with its colour; a field over the whole page,
// so a click anywhere in it finds the field.
const page = (path, title, script = '', field = false) =>
  `<!doctype html><title>${title}</title><body style="margin:0;background:${css(path)}">` +
  (field ? `<textarea id="t" style="position:absolute;inset:0;width:100%;height:100%;box-sizing:border-box;margin:0;border:0;resize:none;background:${css(path)};font-size:24px"></textarea>` : '') +
  `<script>${script}</script></body>`;
// Asks before it goes once something is typed, and says when it was told it is unloaded.
const LEAVE = 'window.told = []; addEventListener("pagehide", () => { window.told.push("pagehide"); ' +
  'navigator.sendBeacon("/told" + location.pathname); }); addEventListener("unload", () => window.told.push("unload")); ' +
  'addEventListener("beforeunload", (e) => { if (document.getElementById("t").value) { e.preventDefault(); e.returnValue = ""; } });';

// Starts once the page has loaded and drawn its colour.
const once_drawn = (start) =>
  `addEventListener("load", () => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(${start}, 0))));`;

const PAGES = {
  // Fetches the protected address again after every Cancel.
  '/sign-in-again': page('/sign-in-again', 'Sign-in again',
    'const ask = () => fetch("/secret?" + Math.random()).then((r) => r.status === 401 && ask());' + once_drawn('ask')),
  '/alert-again': page('/alert-again', 'Alert again', once_drawn('() => { for (;;) alert("again"); }')),
  // Asks once: for a name and password, or with an alert.
  '/sign-in-once': page('/sign-in-once', 'Sign-in once', once_drawn('() => fetch("/secret?" + Math.random())')),
  '/alert-once': page('/alert-once', 'Alert once', once_drawn('() => { alert("once"); window.answered = true; }')),
  '/prompt-again': page('/prompt-again', 'Prompt again',
    'const ask = () => { prompt("your name?", "ann"); setTimeout(ask, 0); };' + once_drawn('ask')),
  '/green': page('/green', 'Green', '', true),
  '/blue': page('/blue', 'Blue'),
  '/leave-a': page('/leave-a', 'Leave A', LEAVE, true),
  '/leave-b': page('/leave-b', 'Leave B', LEAVE, true),
  // A file input over the whole page, so a click anywhere in it opens the
  // chooser; the names it was given are kept.
  '/choose': page('/choose', 'Choose',
    'window.picked = []; document.querySelector("input").addEventListener("change", (e) => { ' +
    'window.picked.push([...e.target.files].map((f) => f.name)); });').replace('<script>',
    '<input type="file" style="position:absolute;inset:0;width:100%;height:100%;opacity:0"><script>'),
  // A colour input over the whole page: a click opens the engine's colour picker.
  '/colour': page('/colour', 'Colour', '').replace('<script>',
    '<input type="color" style="position:absolute;inset:0;width:100%;height:100%;opacity:0"><script>'),
};

let display, site, browser, chrome;
const protected_requests = [];
const told = [];

const suite = desktop_suite({ window_manager: true, prepare: async () => (site = await start_site()) });
const { shot } = suite;
const { xdotool, geometry, visible, active } = suite.windows;
const wait_until = (what, fn) => suite.until(what, fn);

async function start_site() {
  const server = createServer((req, res) => {
    const path = new URL(req.url, 'http://x').pathname;
    if (path === '/secret') {
      protected_requests.push(req.headers.authorization ?? null);
      res.writeHead(401, { 'content-type': 'text/plain', 'cache-control': 'no-store', 'www-authenticate': 'Basic realm="Staff"' });
      res.end('no');
      return;
    }
    if (path.startsWith('/told/')) {
      told.push(path.slice('/told'.length));
      res.writeHead(204);
      res.end();
      return;
    }
    const body = PAGES[path];
    res.writeHead(body ? 200 : 404, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
    res.end(body ?? '');
  });
  await new Promise((r) => server.listen(0, '127.0.0.2', r));
  const port = server.address().port;
  return { base: `http://127.0.0.2:${port}`, close: () => new Promise((r) => server.close(r)) };
}

suite.before(async () => {
  ({ display, browser, chrome } = suite);
});
suite.after(() => site?.close());

// The DevTools sessions a test opened go when it ends.
const sessions = [];
afterEach(() => {
  for (const s of sessions.splice(0)) s.close();
});

// A browser window: its X window and its interface page.
async function main_window() {
  const id = await wait_until('the main window', async () => suite.windows.main());
  return { id, chrome };
}
async function new_window() {
  const before = visible();
  const label = (await suite.call(chrome, 'create_window', {})).value;
  const page = await suite.chrome_page(label);
  const id = await wait_until(`the window ${label}`, async () =>
    visible().find((w) => !before.includes(w) && geometry(w).WIDTH > 600) ?? null);
  await wait_until(`the window ${label} drawn its first tab`, async () =>
    ((await suite.call(page, 'get_tabs', {})).value.length > 0 ? true : null));
  return { id, chrome: page, label };
}
const tabs = async (win) => (await suite.call(win.chrome, 'get_tabs', {})).value;
const active_tab = async (win) => (await tabs(win)).find((t) => t.active) ?? null;

// Types an address into the window's address field and goes there.
async function go_to(win, path) {
  xdotool('windowactivate', '--sync', win.id);
  xdotool('key', 'ctrl+l');
  await wait_until('the address field has the keyboard', () =>
    win.chrome.eval(`(document.activeElement?.tagName === 'INPUT' && document.hasFocus()) || null`));
  xdotool('type', '--delay', 20, `${site.base}${path}`);
  xdotool('key', 'Return');
}
// A new tab in the window, at `path`, once its page has loaded.
async function open_tab(win, path) {
  const opened = (await suite.call(win.chrome, 'create_tab', { url: `${site.base}${path}` })).value;
  await wait_until(`${path} in its tab`, async () =>
    ((await tabs(win)).find((t) => t.id === opened.id && t.active && !t.loading) ? true : null));
  return opened;
}

// The page at `path` through DevTools, once it has loaded.
async function content_page(path) {
  const p = await suite.loaded_page(`${site.base}${path}`);
  sessions.push(p);
  return p;
}
const page_listed = async (path) =>
  (await list_targets(browser.port)).some((t) => t.type === 'page' && t.url.startsWith(`${site.base}${path}`));

// Waits until the window shows the page at `path` with a box over it
// (`box` true) or without one.
async function shows(win, path, box, picture) {
  await wait_until(`${path} shown ${box ? 'under its box' : 'without a box'}`, async () =>
    shows_page(display.display, geometry(win.id), COLOURS[path], box));
  if (picture) shot(picture);
}
// Clicks the tab's own place in the strip, or its close button.
async function click_tab(win, id, part = '') {
  const at = await win.chrome.eval(`(() => { const e = document.querySelector('[data-tab-id="${id}"] ${part}');
    if (!e) return null; const r = e.getBoundingClientRect(); return [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)]; })()`);
  assert.ok(at, `the tab ${id}${part ? ` (${part})` : ''} in the strip`);
  const g = geometry(win.id);
  xdotool('windowactivate', '--sync', win.id);
  xdotool('mousemove', g.X + at[0], g.Y + at[1]);
  // The close button shows under the pointer.
  if (part) await frame_drawn(win.chrome, browser);
  xdotool('click', 1);
}
// Clicks the middle of the element `selector` of the window's chrome.
async function click_chrome(win, selector) {
  const at = await win.chrome.eval(`(() => { const e = document.querySelector(${JSON.stringify(selector)});
    if (!e) return null; const r = e.getBoundingClientRect(); return [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)]; })()`);
  assert.ok(at, `${selector} in the chrome`);
  const g = geometry(win.id);
  xdotool('windowactivate', '--sync', win.id);
  xdotool('mousemove', g.X + at[0], g.Y + at[1], 'click', 1);
}
// Clicks the page of the window's tab on show, which opens its file
// chooser (or colour picker): the window the click brought up. Clicked again while none came
// (a click the page took before its input was ready opens nothing). `across`
// is where across the window it clicks (the right pane of a split view at 3/4).
async function open_chooser(win, across = 1 / 2) {
  const before = visible();
  const g = geometry(win.id);
  let polls = 0;
  return wait_until('the file chooser', async () => {
    const added = visible().find((w) => !before.includes(w));
    if (added) return added;
    if (polls++ % 20 === 0) {
      xdotool('windowactivate', '--sync', win.id);
      xdotool('mousemove', g.X + Math.round(g.WIDTH * across), g.Y + g.HEIGHT - 120, 'click', 1);
    }
    return null;
  });
}

// Types `words` into the page's field with real keys, clicked first.
const type_into = (win, p, words) => type_into_field({ until: wait_until, xdotool }, p, '#t', words, async () => {
  const g = geometry(win.id);
  xdotool('windowactivate', '--sync', win.id);
  xdotool('mousemove', g.X + Math.round(g.WIDTH / 2), g.Y + g.HEIGHT - 120, 'click', 1);
});

const TRAPS = ['/sign-in-again', '/alert-again', '/prompt-again'];
const CLOSES = {
  "the tab's close button": async (win, tab) => click_tab(win, tab.id, '.tab-close'),
  'Escape, then Ctrl+W at once': async (win) => {
    xdotool('windowactivate', '--sync', win.id);
    xdotool('key', 'Escape', 'ctrl+w');
  },
  "the window's close (Alt+F4)": async (win) => {
    xdotool('windowactivate', '--sync', win.id);
    xdotool('key', 'alt+F4');
  },
};

test('a page that asks again after every answer never keeps its tab or its window open', async () => {
  for (const path of TRAPS) {
    for (const [close, how] of Object.entries(CLOSES)) {
      const win = await new_window();
      await open_tab(win, '/blue');
      await open_tab(win, path);
      await shows(win, path, true, `page-boxes-again${path.replace('/', '-')}`);
      const tab = await active_tab(win);
      await how(win, tab);
      if (close.includes('window')) {
        await wait_until(`${path}: the window closed by ${close}`, async () => (visible().includes(win.id) ? null : true));
      } else {
        await wait_until(`${path}: the tab closed by ${close}`, async () =>
          ((await tabs(win)).some((t) => t.id === tab.id) ? null : true));
        await shows(win, '/blue', false);
        xdotool('windowactivate', '--sync', win.id);
        xdotool('key', 'alt+F4');
        await wait_until('the window closed', async () => (visible().includes(win.id) ? null : true));
      }
      await wait_until(`${path}: its page gone`, async () => ((await page_listed(path)) ? null : true));
    }
  }
  // The page fetches the address again after each refusal: while its box
  // is up that is refused before it leaves the browser.
  assert.equal(protected_requests.length, Object.keys(CLOSES).length, 'the protected address asked for once each time');
  assert.ok(protected_requests.every((a) => a === null), 'never with an empty name and password');
});

test('a box belongs to its tab: the others are used beside it, and it hides and shows with it', async () => {
  const win = await main_window();
  await go_to(win, '/sign-in-again');
  await shows(win, '/sign-in-again', true);
  const asking = (await active_tab(win)).id;

  // Another tab beside it: opened, typed into, loaded.
  await open_tab(win, '/green');
  const green = await content_page('/green');
  await shows(win, '/green', false, 'page-boxes-other-tab');
  await type_into(win, green, 'typed beside a box');
  await go_to(win, '/blue');
  await wait_until('the other tab loaded', async () => ((await active_tab(win))?.title === 'Blue' ? true : null));
  await shows(win, '/blue', false);

  // Back to the asking tab: its box is there again, and takes the keyboard.
  await click_tab(win, asking);
  await shows(win, '/sign-in-again', true, 'page-boxes-back-to-its-tab');

  // A second tab with a box of its own: each shows its own.
  await open_tab(win, '/alert-again');
  await shows(win, '/alert-again', true);
  const alerting = (await active_tab(win)).id;
  await click_tab(win, asking);
  await shows(win, '/sign-in-again', true);
  await click_tab(win, alerting);
  await shows(win, '/alert-again', true, 'page-boxes-two-boxes');

  // Ctrl+W closes each.
  for (const [id, path] of [[alerting, '/alert-again'], [asking, '/sign-in-again']]) {
    await click_tab(win, id);
    await shows(win, path, true);
    xdotool('key', 'ctrl+w');
    await wait_until(`${path} closed`, async () => ((await tabs(win)).some((t) => t.id === id) ? null : true));
  }
  for (const t of (await tabs(win)).slice(1)) await suite.call(win.chrome, 'close_tab', { tabId: t.id });
});

test('a file chooser belongs to its tab: the others are used beside it, and closing its tab or window answers it', async () => {
  const win = await main_window();
  const blue = await open_tab(win, '/blue');
  const choosing = await open_tab(win, '/choose');
  await shows(win, '/choose', false);
  const chooser = await open_chooser(win);
  shot('page-boxes-chooser');

  // Another tab: shown, its chooser hidden with its tab; and back again.
  await click_tab(win, blue.id);
  await wait_until('the other tab shown', async () => ((await active_tab(win))?.id === blue.id ? true : null));
  await shows(win, '/blue', false);
  await wait_until('the chooser hidden with its tab', async () => (visible().includes(chooser) ? null : true));
  shot('page-boxes-chooser-other-tab');
  await click_tab(win, choosing.id);
  await wait_until('the chooser back with its tab', async () => (visible().includes(chooser) ? true : null));

  // Ctrl+W closes its tab, which answers it.
  xdotool('windowactivate', '--sync', win.id);
  xdotool('key', 'ctrl+w');
  await wait_until('the choosing tab closed', async () => ((await tabs(win)).some((t) => t.id === choosing.id) ? null : true));
  await wait_until('the chooser gone with its tab', async () => (visible().includes(chooser) ? null : true));
  await shows(win, '/blue', false);
  await wait_until('its page gone', async () => ((await page_listed('/choose')) ? null : true));

  // The window's close button closes a window with a chooser up.
  const other = await new_window();
  await go_to(other, '/choose');
  await wait_until('the page to choose from', async () => ((await active_tab(other))?.title === 'Choose' ? true : null));
  await shows(other, '/choose', false);
  const second = await open_chooser(other);
  await click_chrome(other, '.window-close');
  await wait_until('the window closed', async () => (visible().includes(other.id) ? null : true));
  await wait_until('the chooser gone with its window', async () => (visible().includes(second) ? null : true));
  await wait_until('its page gone', async () => ((await page_listed('/choose')) ? null : true));

  // The program runs on, its other tab still there and used.
  assert.ok((await tabs(win)).some((t) => t.id === blue.id), 'the other tab stays');
  await click_tab(win, blue.id);
  await shows(win, '/blue', false, 'page-boxes-chooser-closed');
  for (const t of (await tabs(win)).slice(1)) await suite.call(win.chrome, 'close_tab', { tabId: t.id });
});

// Opens the chooser of the window's tab on show and waits until it has the keyboard.
async function chooser_with_keyboard(win) {
  const chooser = await open_chooser(win);
  await wait_until('the chooser has the keyboard', async () => (active() === chooser ? true : null));
  return chooser;
}
const chooser_gone = (chooser) =>
  wait_until('the chooser gone', async () => (visible().includes(chooser) ? null : true));

test("a file chooser keeps its own keys but for Ctrl+W, and its tab's close button and its window's Alt+F4 close through it", async () => {
  const win = await main_window();
  const blue = await open_tab(win, '/blue');
  let choosing = await open_tab(win, '/choose');
  const p = await content_page('/choose');
  const file = join(browser.home, 'picked-file.txt');
  writeFileSync(file, 'picked');

  // Its own keys: a path typed and Enter choose the file.
  let chooser = await chooser_with_keyboard(win);
  shot('page-boxes-chooser-keys');
  xdotool('type', '--delay', 20, file);
  xdotool('key', 'Return');
  await chooser_gone(chooser);
  await wait_until('the file given to the page', async () =>
    ((await p.eval('JSON.stringify(window.picked)')) === JSON.stringify([['picked-file.txt']]) ? true : null));
  // Escape, and Alt+F4 on it, cancel it; its tab stays.
  for (const key of ['Escape', 'alt+F4']) {
    chooser = await chooser_with_keyboard(win);
    xdotool('key', key);
    await chooser_gone(chooser);
    assert.ok((await tabs(win)).some((t) => t.id === choosing.id), `its tab stays after ${key}`);
  }
  assert.ok(await p.eval('window.picked.slice(1).every((names) => names.length === 0)'), 'a cancelled chooser gives the page no file');

  // Ctrl+W typed into it closes its tab, which answers it.
  chooser = await chooser_with_keyboard(win);
  xdotool('key', 'ctrl+w');
  await wait_until('the choosing tab closed by Ctrl+W', async () =>
    ((await tabs(win)).some((t) => t.id === choosing.id) ? null : true));
  await chooser_gone(chooser);
  await shows(win, '/blue', false);
  await wait_until('its page gone', async () => ((await page_listed('/choose')) ? null : true));

  // The tab's close button closes a tab with a chooser up.
  choosing = await open_tab(win, '/choose');
  chooser = await open_chooser(win);
  await click_tab(win, choosing.id, '.tab-close');
  await wait_until("the choosing tab closed by its close button", async () =>
    ((await tabs(win)).some((t) => t.id === choosing.id) ? null : true));
  await chooser_gone(chooser);
  await wait_until('its page gone', async () => ((await page_listed('/choose')) ? null : true));

  // Alt+F4 on the browser window closes a window with a chooser up.
  const other = await new_window();
  await go_to(other, '/choose');
  await wait_until('the page to choose from', async () => ((await active_tab(other))?.title === 'Choose' ? true : null));
  await shows(other, '/choose', false);
  chooser = await open_chooser(other);
  xdotool('windowactivate', '--sync', other.id);
  xdotool('key', 'alt+F4');
  await wait_until('the window closed by Alt+F4', async () => (visible().includes(other.id) ? null : true));
  await chooser_gone(chooser);

  // The program runs on, its other tab used.
  await click_tab(win, blue.id);
  await shows(win, '/blue', false, 'page-boxes-chooser-keys-done');
  for (const t of (await tabs(win)).slice(1)) await suite.call(win.chrome, 'close_tab', { tabId: t.id });
});

test("Ctrl+W typed into a page's colour picker closes its tab", async () => {
  const win = await main_window();
  await open_tab(win, '/blue');
  const colour = await open_tab(win, '/colour');
  const picker = await chooser_with_keyboard(win);
  xdotool('key', 'ctrl+w');
  await wait_until('the tab closed by Ctrl+W', async () => ((await tabs(win)).some((t) => t.id === colour.id) ? null : true));
  await wait_until('the picker gone', async () => (visible().includes(picker) ? null : true));
  await shows(win, '/blue', false);
  for (const t of (await tabs(win)).slice(1)) await suite.call(win.chrome, 'close_tab', { tabId: t.id });
});

test("Ctrl+W typed into the page window of the tab beside the active one closes that tab, not the active one", async () => {
  const win = await main_window();
  for (const path of ['/choose', '/colour']) {
    const blue = await open_tab(win, '/blue');
    const owner = await open_tab(win, path);
    // Blue on the left, the active tab; the page beside it on the right.
    await click_tab(win, blue.id);
    await wait_until('blue active', async () => ((await active_tab(win))?.id === blue.id ? true : null));
    assert.equal((await suite.call(win.chrome, 'toggle_split_view', { tabId: '' })).value, true);
    assert.equal((await suite.call(win.chrome, 'toggle_split_view', { tabId: owner.id })).value, true);
    const p = await content_page(path);
    await wait_until(`${path} shown beside`, () => p.eval(`document.visibilityState === 'visible' || null`));
    const box = await open_chooser(win, 3 / 4);
    await wait_until(`the ${path} window has the keyboard`, async () => (active() === box ? true : null));
    shot(`page-boxes-split${path.replace('/', '-')}`);
    xdotool('key', 'ctrl+w');
    await wait_until(`the ${path} tab closed`, async () => ((await tabs(win)).some((t) => t.id === owner.id) ? null : true));
    await wait_until(`the ${path} window gone with its tab`, async () => (visible().includes(box) ? null : true));
    assert.ok((await tabs(win)).some((t) => t.id === blue.id), `the active tab stays beside ${path}`);
    await shows(win, '/blue', false);
    await suite.call(win.chrome, 'toggle_split_view', {});
    for (const t of (await tabs(win)).slice(1)) await suite.call(win.chrome, 'close_tab', { tabId: t.id });
  }
});

test('a box answers Escape typed at once after the key that shows its tab', async () => {
  const win = await main_window();
  for (const path of ['/sign-in-once', '/alert-once']) {
    const asked = protected_requests.length;
    const blue = await open_tab(win, '/blue');
    await suite.call(win.chrome, 'create_tab', { url: `${site.base}${path}` });
    await shows(win, path, true);
    const asking = (await active_tab(win)).id;
    await click_tab(win, blue.id);
    await shows(win, '/blue', false);
    // Ctrl+Tab shows the asking tab again; the Escape typed behind it is its box's.
    xdotool('key', 'ctrl+Tab', 'Escape');
    await wait_until(`${path} shown`, async () => ((await active_tab(win))?.id === asking ? true : null));
    await shows(win, path, false, `page-boxes-escape${path.replace('/', '-')}`);
    if (path === '/sign-in-once') {
      assert.deepEqual(protected_requests.slice(asked), [null], 'a Cancel: no name and password sent');
    } else {
      const p = await content_page(path);
      await wait_until('the page goes on past its alert', () => p.eval('window.answered === true || null'));
    }
    for (const t of (await tabs(win)).slice(1)) await suite.call(win.chrome, 'close_tab', { tabId: t.id });
  }
});

test('closing a window asks every page before any goes: Leave then Stay keeps both, untold', async () => {
  const win = await new_window();
  await go_to(win, '/leave-a');
  const a = await content_page('/leave-a');
  await type_into(win, a, 'words of A');
  await open_tab(win, '/leave-b');
  const b = await content_page('/leave-b');
  await type_into(win, b, 'words of B');
  const close = () => {
    xdotool('windowactivate', '--sync', win.id);
    xdotool('key', 'alt+F4');
  };

  close();
  await shows(win, '/leave-a', true, 'page-boxes-window-asks-a');
  xdotool('key', 'Return');  // Leave
  await shows(win, '/leave-b', true, 'page-boxes-window-asks-b');
  xdotool('key', 'Escape');  // Stay
  await shows(win, '/leave-b', false);
  assert.ok(visible().includes(win.id), 'the window stays');
  assert.equal((await tabs(win)).length, 2, 'with both tabs');
  for (const [p, words] of [[a, 'words of A'], [b, 'words of B']]) {
    assert.deepEqual(await p.eval('window.told'), [], 'neither page was told it is unloaded');
    assert.equal(await p.eval(`document.getElementById('t').value`), words, 'and each keeps its words');
  }
  assert.deepEqual(told, []);
  shot('page-boxes-window-stayed');

  // Leave on both: the window goes, and both pages are told.
  close();
  await shows(win, '/leave-a', true);
  xdotool('key', 'Return');
  await shows(win, '/leave-b', true);
  xdotool('key', 'Return');
  await wait_until('the window closed', async () => (visible().includes(win.id) ? null : true));
  await wait_until('both pages told they are unloaded', async () => (told.length === 2 ? true : null));
  assert.deepEqual([...told].sort(), ['/leave-a', '/leave-b']);
});

test('the program ended while a leave-page question is up keeps the tab in the session, 8 times over', async () => {
  const ROUNDS = 8;
  for (let round = 1; round <= ROUNDS; round++) {
    await suite.stop();
    rmSync(suite.data, { recursive: true, force: true });
    mkdirSync(suite.data, { recursive: true });
    writeFileSync(join(suite.data, 'settings.json'), JSON.stringify(PAST_FIRST_RUN));
    await suite.start();
    ({ browser, chrome } = suite);
    const win = await main_window();
    await go_to(win, '/leave-a');
    const p = await content_page('/leave-a');
    await type_into(win, p, `round ${round}`);
    xdotool('key', 'ctrl+w');
    await shows(win, '/leave-a', true, round === 1 ? 'page-boxes-sigterm-question' : null);
    const child = browser.child;
    const ended = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));
    for (const s of sessions.splice(0)) s.close();
    child.kill('SIGTERM');
    assert.deepEqual(await ended, { code: 0, signal: null }, `round ${round}: the program ends in order`);
    const url = `${site.base}/leave-a`;
    const session = JSON.parse(readFileSync(join(suite.data, 'session.json'), 'utf8'));
    const in_session = session.windows.some((w) => w.tabs.some((t) => t.url === url));
    const closed_file = join(suite.data, 'closed.json');
    const closed = existsSync(closed_file) ? JSON.parse(readFileSync(closed_file, 'utf8')) : [];
    const in_closed = JSON.stringify(closed).includes(url);
    assert.deepEqual({ round, in_session, in_closed }, { round, in_session: true, in_closed: false });
  }
  // The suite's teardown stops a running browser: one more start.
  await suite.stop();
  await suite.start();
});
