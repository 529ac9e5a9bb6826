// The boxes a page opens, on the real browser under a window manager
// (openbox), with real keys and clicks and pictures from the virtual
// display's framebuffer (a box is drawn over its page, which it dims:
// harness/page_boxes.mjs reads that from the screen, each page here being
// of one colour):
// - a site that asks for a name and password (HTTP Basic, served from
//   127.0.0.2, which counts its requests and the names they carry) gets a
//   sign-in box named for it, over the server's own page, with the realm
//   (long, and UTF-8) quoted short as the server's words; each answer goes
//   out once and never an empty name and password; the server's own page
//   stays on Cancel, and the page shows once the answer is right; no file
//   of the browser's keeps the password, and its log never shows it;
// - a script dialog is headed with the site's host in full, however long
//   the page's address; an address typed while it is up answers it and
//   the tab goes there;
// - Ctrl+W on a page with typed text and a leave-page question asks: Stay
//   keeps the tab and its text, Leave closes it; an address typed over such
//   a page asks too: Stay keeps the page, Leave goes to the address; the
//   same when the question is a frame's from another site (127.0.0.4),
//   also for the window's ×; such a frame that never answers holds no
//   close;
// - Ctrl+S saves a large page (660 KB); a page that never answers is given
//   up on, which a notice under the toolbar says, and its tab still closes;
// - closing the last window asks the page too: Stay keeps the window, Leave
//   ends the program;
// - a proxy (on 127.0.0.3) that asks for a name and password gets the same
//   box, named for the proxy, each answer going out once.
// Usage: node --experimental-websocket --test page_dialogs.test.mjs with
// PARVELLO_EXE and PARVELLO_ARTIFACTS_DIR.
import { test, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { existsSync, mkdirSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  desktop_suite, PAST_FIRST_RUN, frame_drawn, drawn_in, screenshot, shows_page, type_into_field,
} from './harness.mjs';

const NAME = 'ann';
const PASSWORD = 'pw-7Kq2-never-kept';
const GOOD = `Basic ${Buffer.from(`${NAME}:${PASSWORD}`).toString('base64')}`;
const LARGE_BYTES = 660 * 1024;

// Each page is of one colour, which its box dims.
const WHITE = [255, 255, 255];
const PLAIN = [96, 144, 208];
const REFUSAL = [208, 96, 64];
const DIALOGS = [64, 160, 112];
// The realm: UTF-8 beyond Latin-1, and far longer than a box shows.
const REALM = `Staff <b>area</b> \u2013 Zone priv\u00e9e \u2603 ${'and more words '.repeat(20)}`;

const PAGES = {
  '/plain': `<!doctype html><title>Plain</title><body style="margin:0;background:rgb(${PLAIN})"></body>`,
  // Each page's control fills it, so a click anywhere in the page finds it.
  '/leave': '<!doctype html><title>Leave</title><body style="margin:0">' +
    '<textarea id="t" style="position:absolute;left:0;top:0;width:100%;height:100%;font-size:24px;box-sizing:border-box;' +
    'border:0;resize:none;background:#fff"></textarea><script>addEventListener("beforeunload", (e) => { ' +
    'if (document.getElementById("t").value) { e.preventDefault(); e.returnValue = ""; } });</script></body>',
  '/a/rather/long/path/to/the/page/that/raises/its/dialogs.html': '<!doctype html><title>Dialogs</title>' +
    `<body style="margin:0"><button id="b" style="position:absolute;left:0;top:0;width:100%;height:100%;border:0;` +
    `background:rgb(${DIALOGS})" onclick="alert('kept words')">alert</button></body>`,
  // The leave page, which tells its server what its field holds as it changes
  // (a frame from another site is out of reach of the page's DevTools session).
  '/told': '<!doctype html><title>Told</title><body style="margin:0">' +
    '<textarea id="t" oninput="fetch(\'/typed?n=\' + (window.told = (window.told || 0) + 1) + \'&v=\' + encodeURIComponent(this.value))" style="position:absolute;left:0;' +
    'top:0;width:100%;height:100%;font-size:24px;box-sizing:border-box;border:0;resize:none;background:#fff"></textarea>' +
    '<script>addEventListener("beforeunload", (e) => { if (document.getElementById("t").value) { e.preventDefault(); ' +
    'e.returnValue = ""; } });</script></body>',
  '/large': `<!doctype html><title>Large page</title><body><p>${'large words '.repeat(LARGE_BYTES / 12)}</p></body>`,
  // Says who it is, then never answers again.
  '/hung': '<!doctype html><title>Hung page</title><script>setTimeout(() => { for (;;) {} }, 0)</script>',
  // A frame that tells the page it is there, then never answers again.
  '/hung-frame': '<!doctype html><script>parent.postMessage("up", "*"); setTimeout(() => { for (;;) {} }, 0)</script>',
};

let display, site, browser, chrome, main;
// What the frame's field holds, as it last told its server.
let framed_text = null;
let framed_told = 0;
// Whether the page of the hung frame has heard from its frame.
let frame_up = false;
const requests = [];  // { path, authorization } of every request to the protected page
// The engine's proxy, once a test gives it one.
let proxy_env = {};

const suite = desktop_suite({ window_manager: true, prepare: async () => (site = await start_site()), env: () => proxy_env });
const { artifacts, shot } = suite;
const { xdotool, active, named, geometry } = suite.windows;

// The suite's wait, with a picture of the screen as it was when it failed.
let failed_waits = 0;
async function wait_until(what, fn) {
  try {
    return await suite.until(what, fn);
  } catch (e) {
    if (display && artifacts) {
      mkdirSync(artifacts, { recursive: true });
      screenshot(display.display, join(artifacts, `e2e-page-dialogs-failed-${++failed_waits}`));
    }
    throw e;
  }
}

async function start_site() {
  let frames_base = '';
  const serve = (req, res) => {
    const path = new URL(req.url, 'http://x').pathname;
    if (path === '/typed') {
      // The requests may come in any order: the latest change holds.
      const told = new URL(req.url, 'http://x').searchParams;
      if (Number(told.get('n')) > framed_told) [framed_told, framed_text] = [Number(told.get('n')), told.get('v')];
      res.end('');
      return;
    }
    if (path === '/frame-up') {
      frame_up = true;
      res.end('');
      return;
    }
    if (path === '/hung-framed') {
      // A page whose frame from another site never answers once it is there.
      res.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
      res.end('<!doctype html><title>Hung frame</title><body><iframe src="' + frames_base + '/hung-frame"></iframe>' +
        '<script>addEventListener("message", (e) => { if (e.data === "up") fetch("/frame-up"); });</script></body>');
      return;
    }
    if (path === '/framed') {
      // A page whose only content is a frame from another site holding the
      // leave-page question.
      res.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
      res.end('<!doctype html><title>Framed</title><body style="margin:0"><iframe src="' + frames_base + '/told" ' +
        'style="position:absolute;left:0;top:0;width:100%;height:100%;border:0"></iframe></body>');
      return;
    }
    if (path === '/secret') {
      requests.push({ path, authorization: req.headers.authorization ?? null });
      if (req.headers.authorization === GOOD) {
        res.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
        res.end('<!doctype html><title>Staff page</title><p>welcome in</p>');
      } else {
        res.writeHead(401, {
          'content-type': 'text/html; charset=utf-8',
          'cache-control': 'no-store',
          // The header's bytes as the server sends them: UTF-8.
          'www-authenticate': Buffer.from(`Basic realm="${REALM}"`, 'utf8').toString('latin1'),
        });
        res.end(`<!doctype html><title>Server's own refusal</title><body style="margin:0;background:rgb(${REFUSAL})">` +
          "<p>the server's own 401 page</p></body>");
      }
      return;
    }
    const body = PAGES[path];
    res.writeHead(body ? 200 : 404, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
    res.end(body ?? '');
  };
  const server = createServer(serve);
  const frames = createServer(serve);
  await new Promise((r) => server.listen(0, '127.0.0.2', r));
  await new Promise((r) => frames.listen(0, '127.0.0.4', r));
  frames_base = `http://127.0.0.4:${frames.address().port}`;
  const port = server.address().port;
  return {
    base: `http://127.0.0.2:${port}`, host: `127.0.0.2:${port}`, frames_base,
    close: () => Promise.all([server, frames].map((s) => new Promise((r) => s.close(r)))),
  };
}

const main_window = () => wait_until('the main window', async () => suite.windows.main());

suite.before(async () => {
  ({ display, browser, chrome } = suite);
  main = await main_window();
});
suite.after(() => site?.close());

const tabs = async () => (await suite.call(chrome, 'get_tabs', {})).value;
const active_tab = async () => (await tabs()).find((t) => t.active) ?? null;

// Types an address into the address field and goes there, once the field
// holds it. Letters the field lost (a page that took the keyboard as it
// came, such as the New Tab page a closed last tab leaves) are typed again.
async function go_to(address) {
  const typed = `(document.activeElement?.tagName === 'INPUT' && document.hasFocus() ? document.activeElement.value : null)`;
  let polls = 0;
  await wait_until(`"${address}" in the address field`, async () => {
    const now = await chrome.eval(typed);
    if (now === address) return true;
    // Letters still on their way: the field holds the first of them.
    if (polls++ % 20 !== 0 && now !== null && address.startsWith(now)) return null;
    xdotool('windowactivate', '--sync', main);
    xdotool('key', 'ctrl+l');
    await wait_until('the address field has the keyboard', () => chrome.eval(`${typed} !== null || null`));
    xdotool('type', '--delay', 20, address);
    polls = 1;
    return null;
  });
  xdotool('key', 'Return');
}

// The DevTools sessions a test opened. Each goes when its test ends, passed
// or failed: the engine lets a page with a debugger attached hang without
// ending its leave-page handling, so a session left on a tab would keep a
// later test's hung page from closing.
const sessions = [];
afterEach(() => {
  for (const page of sessions.splice(0)) page.close();
});

// The DevTools session of the content page at `path`, once it has loaded.
async function content_page(path) {
  const page = await suite.loaded_page(`${site.base}${path}`, { until: wait_until });
  sessions.push(page);
  return page;
}

// A click in the middle of the content page, once it has drawn (each
// page's control fills it).
async function click_in_page(page) {
  await frame_drawn(page, browser);
  const g = geometry(main);
  xdotool('windowactivate', '--sync', main);
  xdotool('mousemove', g.X + Math.round(g.WIDTH / 2), g.Y + g.HEIGHT - 200, 'click', 1);
}

// Types `words` into the page's field `selector` with real keys, clicked first.
const type_into = (page, selector, words) =>
  type_into_field({ until: wait_until, xdotool }, page, selector, words, () => click_in_page(page));

// A real click on the main window's close button (×).
async function close_button() {
  const at = await chrome.eval(`(() => { const b = document.querySelector('.window-button[aria-label="Close"]');
    const r = b.getBoundingClientRect(); return [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)]; })()`);
  const g = geometry(main);
  xdotool('mousemove', g.X + at[0], g.Y + at[1], 'click', 1);
}

// The box over the page of colour `rgb` in the main window; its picture is
// kept as `picture`.
async function box(rgb, picture) {
  await wait_until('the page\'s box', async () => shows_page(display.display, geometry(main), rgb, true));
  shot(picture);
}
// The box over that page gone.
const no_box = (rgb) => wait_until('the page\'s box gone', async () => shows_page(display.display, geometry(main), rgb, false));

// A window of its own (a file dialog) titled `title`, once it has the
// keyboard and is drawn; its picture is kept as `picture`.
async function dialog(title, picture) {
  const id = await wait_until(`the dialog "${title}"`, async () => named(title));
  await wait_until(`the dialog "${title}" has the keyboard`, async () => (active() === id ? true : null));
  await wait_until(`the dialog "${title}" drawn`, async () => {
    const seen = drawn_in(display.display, geometry(id));
    return seen.colours > 8 && seen.black < 0.1 ? true : new Error(JSON.stringify(seen));
  });
  shot(picture);
  return id;
}

const gone = (title) => wait_until(`the dialog "${title}" gone`, async () => (named(title) === null ? true : null));

test('a site that asks for a name and password gets a sign-in box; each answer goes out once', async () => {
  await go_to(`${site.base}/plain`);
  await wait_until('the plain page', async () => ((await active_tab())?.title === 'Plain' ? true : null));
  await go_to(`${site.base}/secret`);
  // Over the server's own page, which the box dims until it is answered.
  await box(REFUSAL, 'page-dialogs-sign-in');
  assert.deepEqual(requests, [{ path: '/secret', authorization: null }], 'one request, no retries with an empty name');

  // A wrong answer: the page is asked for again with it, once, and the box comes back.
  xdotool('type', '--delay', 20, NAME);
  xdotool('key', 'Tab');
  xdotool('type', '--delay', 20, 'wrong');
  xdotool('key', 'Return');
  const WRONG = `Basic ${Buffer.from(`${NAME}:wrong`).toString('base64')}`;
  await wait_until('the wrong answer sent', async () => (requests.some((r) => r.authorization === WRONG) ? true : null));
  await box(REFUSAL, 'page-dialogs-sign-in-again');

  // Cancel: the server's own page, and no further request.
  const asked = requests.length;
  xdotool('key', 'Escape');
  await no_box(REFUSAL);
  await wait_until("the server's own page", async () =>
    ((await active_tab())?.title === "Server's own refusal" ? true : null));
  shot('page-dialogs-sign-in-cancelled');
  assert.equal(requests.length, asked);

  // Again, and the right answer: the page.
  await go_to(`${site.base}/secret`);
  await wait_until('the page asked for again', async () => (requests.length > asked ? true : null));
  await box(REFUSAL, 'page-dialogs-sign-in-third');
  xdotool('type', '--delay', 20, NAME);
  xdotool('key', 'Tab');
  xdotool('type', '--delay', 20, PASSWORD);
  xdotool('key', 'Return');
  await wait_until('the page behind the sign-in', async () => ((await active_tab())?.title === 'Staff page' ? true : null));
  shot('page-dialogs-signed-in');
  const sent = requests.map((r) => r.authorization).filter((a) => a !== null);
  assert.deepEqual(sent, [WRONG, GOOD], 'each answer goes out once, and never an empty name and password');

  // Nothing of the answer reaches the log or any file of the browser's.
  assert.ok(!browser.log().includes(PASSWORD), 'the password is not in the log');
  const holding = [];
  const look = (dir) => {
    for (const name of readdirSync(dir)) {
      const path = join(dir, name);
      const info = statSync(path, { throwIfNoEntry: false });
      if (!info) continue;
      if (info.isDirectory()) look(path);
      else if (info.isFile() && info.size < 64 << 20 && readFileSync(path).includes(PASSWORD)) holding.push(path);
    }
  };
  look(browser.home);
  assert.deepEqual(holding, [], 'no file keeps the password');
});

test("a script dialog's box is headed with the site's host in full", async () => {
  const path = '/a/rather/long/path/to/the/page/that/raises/its/dialogs.html';
  await go_to(`${site.base}${path}`);
  const page = await content_page(path);
  await click_in_page(page);
  await box(DIALOGS, 'page-dialogs-alert-title');
  xdotool('key', 'Return');
  await no_box(DIALOGS);
  assert.equal(await page.eval('1 + 1'), 2, 'the page goes on once its alert is answered');

  // An address typed while the alert is up answers it: the tab goes there.
  await click_in_page(page);
  await box(DIALOGS, 'page-dialogs-alert-again');
  page.close();
  await go_to(`${site.base}/plain`);
  await wait_until('the typed address shown', async () => ((await active_tab())?.title === 'Plain' ? true : null));
  await no_box(PLAIN);
});

test('Ctrl+W or an address typed over a page with typed text asks: Stay keeps it, Leave closes or leaves it', async () => {
  await go_to(`${site.base}/leave`);
  const page = await content_page('/leave');
  await type_into(page, '#t', 'unsaved words');
  const leave_tab = (await active_tab()).id;

  xdotool('key', 'ctrl+w');
  await box(WHITE, 'page-dialogs-leave-question');
  xdotool('key', 'Escape');  // Stay
  await no_box(WHITE);
  assert.ok((await tabs()).some((t) => t.id === leave_tab), 'the tab stays');
  assert.equal(await page.eval('document.getElementById("t").value'), 'unsaved words', 'with its text');
  assert.equal((await suite.call(chrome, 'get_closed_tabs', {})).value.some((t) => t.url.endsWith('/leave')), false,
    'and is not a closed tab');
  shot('page-dialogs-stayed');

  // An address typed over the page asks too: Stay keeps the page, Leave goes there.
  await go_to(`${site.base}/plain`);
  await box(WHITE, 'page-dialogs-leave-for-an-address');
  xdotool('key', 'Escape');  // Stay
  await no_box(WHITE);
  assert.equal(await page.eval('document.getElementById("t").value'), 'unsaved words', 'the page stays with its text');
  // The tab is back at the page it stays on: its address, done loading.
  await wait_until('the tab back at the page it stays on', async () => {
    const now = await active_tab();
    return now && now.url === `${site.base}/leave` && !now.loading ? true : null;
  });

  xdotool('windowactivate', '--sync', main);
  xdotool('key', 'ctrl+w');
  await box(WHITE, 'page-dialogs-leave-question-again');
  xdotool('key', 'Return');  // Leave
  await wait_until('the tab closed', async () => ((await tabs()).some((t) => t.id === leave_tab) ? null : true));
  page.close();

  await go_to(`${site.base}/leave`);
  const again = await content_page('/leave');
  await type_into(again, '#t', 'more unsaved words');
  await go_to(`${site.base}/plain`);
  await box(WHITE, 'page-dialogs-leave-for-an-address-again');
  xdotool('key', 'Return');  // Leave
  await wait_until('the typed address shown', async () => ((await active_tab())?.title === 'Plain' ? true : null));
  again.close();
});

test("Ctrl+W or the window's × on a page whose frame from another site would ask asks: Stay keeps the tab and the frame's text", async () => {
  await go_to(`${site.base}/framed`);
  const page = await content_page('/framed');
  // A real click into the frame (it fills the page), and letters typed
  // after what it holds (`before`), again while it still holds that; the
  // frame tells its server what it holds.
  const type_in_frame = async (before, words) => {
    let polls = 0;
    let last = null;
    await wait_until(`"${words}" typed into the frame`, async () => {
      const now = framed_text ?? '';
      if (now === before + words) return true;
      if (!now.startsWith(before)) return new Error(`the frame holds "${now}"`);
      // Letters lost on the way (or none yet): what came of them goes, and
      // the words are typed again.
      polls = now === last ? polls + 1 : 0;
      last = now;
      if (polls % 20 === 0 && (polls > 0 || now === before)) {
        await click_in_page(page);
        xdotool('key', 'ctrl+End');
        for (let i = before.length; i < now.length; i++) xdotool('key', 'BackSpace');
        xdotool('type', '--delay', 20, words);
        polls = 1;
      }
      return null;
    });
  };
  framed_text = null;
  await type_in_frame('', 'framed words');
  const framed_tab = (await active_tab()).id;

  xdotool('key', 'ctrl+w');
  await box(WHITE, 'page-dialogs-frame-leave-question');
  xdotool('key', 'Escape');  // Stay
  await no_box(WHITE);
  assert.ok((await tabs()).some((t) => t.id === framed_tab), 'the tab stays');
  // The window's × asks too.
  await close_button();
  await box(WHITE, 'page-dialogs-frame-window-leave-question');
  xdotool('key', 'Escape');  // Stay
  await no_box(WHITE);
  assert.ok((await tabs()).some((t) => t.id === framed_tab), 'the window and the tab stay');
  assert.equal(browser.ended(), null);
  // The frame lives on with its text: a letter more joins it.
  await type_in_frame('framed words', '!');

  xdotool('windowactivate', '--sync', main);
  xdotool('key', 'ctrl+w');
  await box(WHITE, 'page-dialogs-frame-leave-question-again');
  xdotool('key', 'Return');  // Leave
  await wait_until('the tab closed', async () => ((await tabs()).some((t) => t.id === framed_tab) ? null : true));
});

test('a frame from another site that never answers holds no close', async () => {
  frame_up = false;
  await go_to(`${site.base}/hung-framed`);
  const hung = (await wait_until('the page of the hung frame', async () =>
    (await tabs()).find((t) => t.active && t.title === 'Hung frame') ?? null)).id;
  await wait_until('the frame there', async () => frame_up || null);
  xdotool('windowactivate', '--sync', main);
  xdotool('key', 'ctrl+w');
  await wait_until('the tab closed', async () => ((await tabs()).some((t) => t.id === hung) ? null : true));
});

test('Ctrl+S saves a large page, and a save that cannot work says why', async () => {
  mkdirSync(join(browser.home, 'Downloads'), { recursive: true });
  await go_to(`${site.base}/large`);
  const page = await content_page('/large');
  await click_in_page(page);
  xdotool('key', 'ctrl+s');
  await dialog('Save As', 'page-dialogs-save-large');
  xdotool('key', 'Return');
  await gone('Save As');
  const saved = join(browser.home, 'Downloads', 'Large page.html');
  await wait_until('the large page saved', async () => (existsSync(saved) && statSync(saved).size > LARGE_BYTES ? true : null));
  page.close();

  // A page that never answers: once the wait for it ends, the notice says so.
  await go_to(`${site.base}/hung`);
  const hung = (await wait_until('the hung page', async () =>
    (await tabs()).find((t) => t.active && t.title === 'Hung page') ?? null)).id;
  const field = await chrome.eval(`(() => { const r = document.querySelector('.address-display, .address-input').getBoundingClientRect();
    return [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)]; })()`);
  const g = geometry(main);
  xdotool('mousemove', g.X + field[0], g.Y + field[1], 'click', 1);
  await wait_until('the address field has the keyboard', () =>
    chrome.eval(`(document.activeElement?.tagName === 'INPUT' && document.hasFocus()) || null`));
  xdotool('key', 'ctrl+s');
  const notice = await wait_until('the notice of the failed save', () =>
    chrome.eval(`document.querySelector('.page-notice')?.textContent ?? null`));
  assert.equal(notice, "This page can't be saved: the page did not answer");
  await frame_drawn(chrome, browser);
  shot('page-dialogs-save-failed-notice');

  // The hung page still closes (the engine ends its leave-page handling).
  xdotool('key', 'ctrl+w');
  await wait_until('the hung tab closed', async () => ((await tabs()).some((t) => t.id === hung) ? null : true));
});

test('closing the last window asks the page: Stay keeps it, Leave ends the program', async () => {
  await go_to(`${site.base}/leave`);
  const page = await content_page('/leave');
  await type_into(page, '#t', 'more words');
  await close_button();
  await box(WHITE, 'page-dialogs-window-leave-question');
  xdotool('key', 'Escape');  // Stay
  await no_box(WHITE);
  assert.equal(await page.eval('document.getElementById("t").value'), 'more words', 'the window and its text stay');
  assert.equal(browser.ended(), null);
  shot('page-dialogs-window-stayed');

  await close_button();
  await box(WHITE, 'page-dialogs-window-leave-question-again');
  const child = browser.child;
  const ended = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));
  xdotool('key', 'Return');  // Leave
  page.close();
  chrome.close();
  chrome = null;
  assert.deepEqual(await ended, { code: 0, signal: null }, 'the program ends in order');
});

test('a proxy that asks for a name and password gets the same box; its answer goes out once', async () => {
  // The engine's proxy for every address off this machine.
  const seen = [];
  const PROXY_GOOD = `Basic ${Buffer.from(`${NAME}:${PASSWORD}`).toString('base64')}`;
  const proxy = createServer((req, res) => {
    // The page's own requests (the engine fetches its icon with the answer it keeps).
    if (req.url === 'http://proxied.test/page') seen.push(req.headers['proxy-authorization'] ?? null);
    if (req.headers['proxy-authorization'] === PROXY_GOOD) {
      res.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
      res.end('<!doctype html><title>Through the proxy</title><p>proxied</p>');
    } else {
      res.writeHead(407, { 'content-type': 'text/html; charset=utf-8', 'proxy-authenticate': 'Basic realm="Proxy zone"' });
      res.end(`<!doctype html><title>The proxy's own refusal</title><body style="margin:0;background:rgb(${REFUSAL})"><p>407</p></body>`);
    }
  });
  await new Promise((r) => proxy.listen(0, '127.0.0.3', r));
  const proxy_host = `127.0.0.3:${proxy.address().port}`;
  // A browser of its own, whose engine goes through the proxy (the first
  // one has ended with its last window, or goes now when this runs alone).
  // On a fresh data folder, so nothing of the first one comes back.
  await suite.stop();
  rmSync(suite.data, { recursive: true, force: true });
  mkdirSync(suite.data, { recursive: true });
  writeFileSync(join(suite.data, 'settings.json'), JSON.stringify(PAST_FIRST_RUN));
  proxy_env = { QTWEBENGINE_CHROMIUM_FLAGS: `--proxy-server=http://${proxy_host}` };
  await suite.start();
  ({ browser, chrome } = suite);
  try {
    main = await main_window();
    await go_to('http://proxied.test/page');
    await box(REFUSAL, 'page-dialogs-proxy-sign-in');
    assert.deepEqual(seen, [null], 'one request, no retries with an empty name');
    xdotool('type', '--delay', 20, NAME);
    xdotool('key', 'Tab');
    xdotool('type', '--delay', 20, PASSWORD);
    xdotool('key', 'Return');
    await wait_until('the page through the proxy', async () =>
      ((await active_tab())?.title === 'Through the proxy' ? true : null));
    assert.deepEqual(seen.filter((a) => a !== null), [PROXY_GOOD], 'the answer goes out once');
    assert.ok(!browser.log().includes(PASSWORD), 'the password is not in the log');
  } finally {
    await new Promise((r) => proxy.close(r));
  }
});
