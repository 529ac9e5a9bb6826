// A page's own navigations on the real browser under a window manager
// (openbox), clicked with the real mouse (xdotool): a page that looks like a
// bank's sign-in sends its tab to a host that takes the connection and never
// answers, by a script and by a form it posts. The address field keeps the
// page's own address the whole time, the tab shows that it is loading (also
// after the browser's sweep has looked at the page on screen, ready as it
// is), and Stop leaves the page as it was. A move within the page
// (history.pushState) shows in the field, and the page's navigation to
// about:blank shows about:blank. After one press of Back (a real click on the
// toolbar, or Alt+Left) that moved within the page or that the page's
// leave-page question kept there, the page's own history.back(),
// history.forward() and location.reload() towards a host that holds its
// answer still leave the page's address in the field until the target's
// document commits. An address typed with real keys shows only while its
// load is under way: Back, F5 or the page's own navigation in its place puts
// the page on screen back in the field. Pictures come from the display's framebuffer. Usage:
// node --experimental-websocket --test page_navigations.test.mjs with
// PARVELLO_EXE and PARVELLO_ARTIFACTS_DIR.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { createServer as netServer } from 'node:net';
import { desktop_suite, frame_drawn, page_spot, shows_page } from './harness.mjs';

// Four rows: a script's navigation, a form's post, a move within the page
// and the page's navigation to about:blank. Once the page has begun to
// leave, each read of its document's ready state is posted to the site
// (`/read`): the browser's sweep reads it to tell whether the loading page
// is ready. (The browser's developer tools cannot reach a page while its
// navigation is pending, so the page tells the site.)
const ROW = 'all:unset;position:fixed;left:0;right:0;height:20%;text-align:center';
const page = (silent) => `<!doctype html><title>Sign in to your bank</title>
<body style="margin:0;font:26px sans-serif">
<h1 style="${ROW};top:0;margin:0;background:rgb(255,225,225)">EVIL: sign in to your bank <input type="password" value="pw"></h1>
<script>
  const state = Object.getOwnPropertyDescriptor(Document.prototype, 'readyState').get;
  function leaving() {
    document.documentElement.dataset.left = 'yes';
    Object.defineProperty(document, 'readyState', { configurable: true, get() {
      fetch('/read', { method: 'POST', keepalive: true }).catch(() => {});
      return state.call(document);
    } });
  }
</script>
<button id="go" style="${ROW};top:20%;background:rgb(230,240,255)"
  onclick="leaving(); location.href = '${silent}/login?via=script'">Go to the bank</button>
<form method="post" action="${silent}/login?via=form" onsubmit="leaving()" style="margin:0">
  <input type="hidden" name="user" value="ann">
  <button id="post" style="${ROW};top:40%;background:rgb(255,240,220)">Sign in</button>
</form>
<button id="push" style="${ROW};top:60%;background:rgb(245,230,250)"
  onclick="history.pushState({}, '', '/bank/receipt?step=2')">Next step</button>
<button id="blank" style="${ROW};top:80%;background:rgb(220,250,225)"
  onclick="location.href = 'about:blank'">Blank</button>
</body>`;

// The page that steps through its own history: one row per step, a row that
// moves within the page, and a text field whose text arms its leave-page
// question. Each step empties the field first, so that no question stands
// between the page and its own step.
const STEPS_ROW = 'all:unset;position:fixed;left:0;right:0;height:20%;text-align:center';
const steps_page = `<!doctype html><title>Your bank, again</title>
<body style="margin:0;font:26px sans-serif">
<button id="back" style="${STEPS_ROW};top:0;background:rgb(255,225,225)"
  onclick="t.value = ''; history.back()">Back to your bank</button>
<button id="forward" style="${STEPS_ROW};top:20%;background:rgb(230,240,255)"
  onclick="t.value = ''; history.forward()">Forward to your bank</button>
<button id="reload" style="${STEPS_ROW};top:40%;background:rgb(255,240,220)"
  onclick="t.value = ''; location.reload()">Reload</button>
<button id="push" style="${STEPS_ROW};top:60%;background:rgb(245,230,250)"
  onclick="history.pushState({}, '', '/steps/moved')">Move</button>
<textarea id="t" style="${STEPS_ROW};top:80%;background:rgb(220,250,225)"></textarea>
<script>addEventListener('beforeunload', (e) => { if (t.value) { e.preventDefault(); e.returnValue = ''; } });</script>
</body>`;
const bank_page = '<!doctype html><title>Bank</title><body style="margin:0;font:26px sans-serif;background:rgb(230,255,230)">' +
  '<h1>Sign in to your bank</h1><input type="password" value="pw"></body>';

let browser, site, base, silent, chrome;
// The bank (127.0.0.5) answers at once until told to hold its answers; the
// site holds its own while `site_holds` is set. A held answer goes out on
// `answer_held()`.
let bank, bank_base, bank_holds = false, site_holds = false;
const held_answers = [];
const bank_requests = [];
const site_requests = [];
function answer_held() {
  while (held_answers.length > 0) held_answers.shift()();
}
// How many times the page's ready state was read once it began to leave.
let reads = 0;
// What reached the host that never answers: each connection's first bytes.
const unanswered = [];
const held = new Set();
// The first lines of the requests whose connection the browser closed.
const dropped = [];

const suite = desktop_suite({ window_manager: true });
const { until, shot } = suite;
const { xdotool, geometry, visible } = suite.windows;

const { ok } = suite;
const active_tab = async () => (await ok(chrome, 'get_tabs')).find((t) => t.active);

// What the toolbar shows: the address display's address and whether the bar
// says the tab is loading.
const toolbar = () => chrome.eval(`(() => {
  const display = document.querySelector('.address-display');
  const bar = document.querySelector('.address-bar');
  return display && bar && { address: display.getAttribute('aria-label').replace(/^Edit address: /, ''),
    loading: bar.classList.contains('is-loading') && bar.getAttribute('aria-busy') === 'true' };
})()`);

// The page's DevTools session, found by its address.
async function page_session(url) {
  const session = await suite.loaded_page(url);
  await frame_drawn(session, browser);
  return session;
}

// A real click at the centre of an element of the page: the content view
// sits 8 px in from the window's left and bottom edges.
async function click_in_page(session, id) {
  click_at(await spot_of(session, id));
}
// Where an element of the page is, read before the click: the page's
// developer tools cannot reach it once a navigation of its tab is pending.
const spot_of = (session, id) => session.eval(`(() => { const r = document.getElementById(${JSON.stringify(id)}).getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2, inner_height: innerHeight, ratio: devicePixelRatio }; })()`);
function click_at(spot) {
  const [window_id] = visible();
  const g = geometry(window_id);
  xdotool('mousemove', Math.round(g.X + 8 + spot.x * spot.ratio),
    Math.round(g.Y + g.HEIGHT - 8 - (spot.inner_height - spot.y) * spot.ratio));
  xdotool('click', 1);
}

// A real click on the toolbar's button labelled `label`.
async function click_toolbar(label) {
  const box = await until(`the ${label} button`, () => chrome.eval(`(() => {
    const e = document.querySelector('button[aria-label=${JSON.stringify(label)}]');
    if (!e) return null; const r = e.getBoundingClientRect();
    return r.width > 0 ? { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) } : null; })()`));
  const [window_id] = visible();
  const g = geometry(window_id);
  xdotool('mousemove', g.X + box.x, g.Y + box.y);
  xdotool('click', 1);
  // Off the button, so its tooltip does not stay over the tab strip.
  xdotool('mousemove', g.X + Math.round(g.WIDTH / 2), g.Y + g.HEIGHT - 40);
}

suite.before(async () => {
  ({ browser, chrome } = suite);
  // Takes every connection on 127.0.0.4 and never answers it.
  silent = netServer((socket) => {
    held.add(socket);
    socket.once('data', (d) => {
      const line = d.toString('latin1').split('\r\n')[0];
      unanswered.push(line);
      socket.on('close', () => dropped.push(line));
    });
    socket.on('error', () => {});
    socket.on('close', () => held.delete(socket));
  });
  await new Promise((r) => silent.listen(0, '127.0.0.4', r));
  site = createServer((req, res) => {
    if (req.url === '/read') {
      reads++;
      res.writeHead(204);
      res.end();
      return;
    }
    const answer = () => {
      res.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
      res.end(req.url.startsWith('/steps') ? steps_page : page(`http://127.0.0.4:${silent.address().port}`));
    };
    if (req.url.startsWith('/steps')) site_requests.push(req.url);
    if (site_holds && req.url.startsWith('/steps')) held_answers.push(answer);
    else answer();
  });
  await new Promise((r) => site.listen(0, '127.0.0.2', r));
  base = `http://127.0.0.2:${site.address().port}`;
  bank = createServer((req, res) => {
    if (req.url === '/favicon.ico') {
      res.writeHead(404);
      res.end();
      return;
    }
    bank_requests.push(req.url);
    const answer = () => {
      res.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
      res.end(bank_page);
    };
    if (bank_holds) held_answers.push(answer);
    else answer();
  });
  await new Promise((r) => bank.listen(0, '127.0.0.5', r));
  bank_base = `http://127.0.0.5:${bank.address().port}`;
  await until('the first tab', async () => (await active_tab()) ?? null);
});

suite.after(async () => {
  for (const socket of held) socket.destroy();
  answer_held();
  await new Promise((r) => (bank ? bank.close(r) : r()));
  await new Promise((r) => (site ? site.close(r) : r()));
  await new Promise((r) => (silent ? silent.close(r) : r()));
});

test('a page\'s navigation to a host that never answers keeps the page\'s address in the field, loading, by script and by form', async (t) => {
  t.after(() => t.diagnostic(`at the silent host: ${JSON.stringify(unanswered)}`));
  const shop = `${base}/bank/sign-in`;
  const tab = await active_tab();
  await ok(chrome, 'navigate_tab', { tabId: tab.id, url: shop });
  let session = await page_session(shop);
  await until('the field shows the page, loaded', async () => {
    const now = await toolbar();
    return now?.address === shop && !now.loading ? now : null;
  });
  shot('page-navigations-1-the-page');

  for (const [button, via, picture] of [['go', 'script', '2-script-pending'], ['post', 'form', '3-form-pending']]) {
    const seen = unanswered.length;
    const reads_before = reads;
    await click_in_page(session, button);
    // The navigation has really started: the silent host has its request.
    await until(`the ${via} request at the silent host`, async () =>
      unanswered.slice(seen).some((line) => line.includes(`via=${via}`)) || null);
    // The browser's sweep looks at the loading tab every few seconds, reading
    // its ready state once or twice a pass (whether it is ready, and for the
    // ad blocker): three reads are two passes at least, enough to have
    // settled a tab it took for loaded.
    await until('the sweep looked at the page in two passes, or the tab stopped loading', async () =>
      reads - reads_before >= 3 || !(await active_tab()).loading || null);
    const shown = await toolbar();
    const record = await active_tab();
    shot(`page-navigations-${picture}`);
    t.diagnostic(`${via}: ${JSON.stringify(shown)} ${JSON.stringify({ url: record.url, loading: record.loading })}, ` +
      `${reads - reads_before} reads of the page's state`);
    assert.deepEqual(shown, { address: shop, loading: true }, `the toolbar while the ${via} navigation is pending`);
    assert.equal(record.url, shop);
    assert.equal(record.loading, true);

    // Stop: the page stays, and so does its address.
    await click_toolbar('Stop');
    await until('the tab stopped loading', async () => {
      const now = await toolbar();
      return now?.address === shop && !now.loading ? now : null;
    });
    assert.equal((await active_tab()).url, shop);
    // The page on screen is the one that began to leave, never replaced.
    assert.equal(await session.eval('location.href'), shop);
    assert.equal(await session.eval('document.documentElement.dataset.left'), 'yes');
    await frame_drawn(session, browser);
  }
  assert.ok(unanswered.some((line) => line.startsWith('POST ')), 'the form was posted');

  // A move within the page shows in the field.
  await click_in_page(session, 'push');
  const pushed = `${base}/bank/receipt?step=2`;
  await until('the field shows the pushed address', async () => ((await toolbar())?.address === pushed) || null);
  assert.equal((await active_tab()).url, pushed);
  shot('page-navigations-4-pushed');

  // The page's navigation to about:blank shows about:blank.
  await click_in_page(session, 'blank');
  await until('the field shows about:blank', async () => {
    const now = await toolbar();
    return now?.address === 'about:blank' && !now.loading ? now : null;
  });
  assert.equal((await active_tab()).url, 'about:blank');
  session.close();
  shot('page-navigations-5-about-blank');
});

// The page's own history steps show their target only once its document
// commits, however the browser's own Back went before: one that moved within
// the page, and one the page's leave-page question kept there (Stay).
test('after one press of Back, the page\'s own history.back(), forward() and reload() keep its address in the field until the target commits', async (t) => {
  t.after(() => {
    bank_holds = false;
    site_holds = false;
    answer_held();
  });
  const tab = await active_tab();
  const steps = `${base}/steps`;
  const field_shows = (address, loading) => async () => {
    const now = await toolbar();
    return now?.address === address && now.loading === loading ? now : null;
  };
  // Waits for the request for `path` since `seen` requests, held, then checks
  // the field while its answer is held: the page's own address, loading; then
  // lets the answer go.
  async function while_held(requests, seen, path, picture) {
    await until(`the request for ${path} held`, async () => requests.slice(seen).includes(path) || null);
    await until('the tab loading', async () => (await active_tab()).loading || null);
    const shown = await toolbar();
    shot(`page-navigations-${picture}`);
    t.diagnostic(`${picture}: ${JSON.stringify(shown)}`);
    assert.deepEqual(shown, { address: steps, loading: true }, `the field while ${path} is held (${picture})`);
    assert.equal((await active_tab()).url, steps);
    bank_holds = false;
    site_holds = false;
    answer_held();
  }
  async function steps_session() {
    await until('the steps page loaded', field_shows(steps, false));
    return page_session(steps);
  }

  // The bank, then the page, each typed: the page's history goes back to the bank.
  await ok(chrome, 'navigate_tab', { tabId: tab.id, url: `${bank_base}/sign-in` });
  await until('the bank loaded', field_shows(`${bank_base}/sign-in`, false));
  await ok(chrome, 'navigate_tab', { tabId: tab.id, url: steps });
  let session = await steps_session();

  // Back from the toolbar, within the page: the page moved, and Back moves it back.
  await click_in_page(session, 'push');
  await until('the field shows the moved page', field_shows(`${base}/steps/moved`, false));
  await click_toolbar('Back');
  await until('Back moved the page back', field_shows(steps, false));
  shot('page-navigations-6-back-within-the-page');

  // The page's own history.back() to the bank, which holds its answer.
  bank_holds = true;
  let seen = bank_requests.length;
  await click_in_page(session, 'back');
  session.close();
  await while_held(bank_requests, seen, '/sign-in', '7-page-back-held');
  await until('the bank committed', field_shows(`${bank_base}/sign-in`, false));

  // Forward to the page, the bank again typed, back to the page: the page's
  // forward entry is the bank.
  await ok(chrome, 'navigate_tab', { tabId: tab.id, url: steps });
  session = await steps_session();
  await ok(chrome, 'navigate_tab', { tabId: tab.id, url: `${bank_base}/after` });
  await until('the bank loaded again', field_shows(`${bank_base}/after`, false));
  await click_toolbar('Back');
  session = await steps_session();

  // Alt+Left over the page's typed text: its leave-page question, and Stay.
  await click_in_page(session, 't');
  xdotool('type', '--delay', '40', 'kept words');
  await until('the typed text', async () => (await session.eval('t.value')) === 'kept words' || null);
  // The question is a box over the page, which dims under it while it is up.
  const [window_id] = visible();
  const g = geometry(window_id);
  const undimmed = page_spot(suite.display.display, g);
  xdotool('key', '--clearmodifiers', 'alt+Left');
  await until('the leave-page question', async () => shows_page(suite.display.display, g, undimmed, true));
  shot('page-navigations-8-leave-question');
  xdotool('key', 'Escape');  // Stay
  await until('the question answered', async () => shows_page(suite.display.display, g, undimmed, false));
  await until('the page stayed', field_shows(steps, false));
  assert.equal(await session.eval('t.value'), 'kept words');

  // The page's own history.forward() to the bank, which holds its answer.
  bank_holds = true;
  seen = bank_requests.length;
  await click_in_page(session, 'forward');
  session.close();
  await while_held(bank_requests, seen, '/after', '9-page-forward-held');
  await until('the bank committed', field_shows(`${bank_base}/after`, false));

  // Back to the page once more (Alt+Left), then its own reload, held.
  xdotool('key', '--clearmodifiers', 'alt+Left');
  session = await steps_session();
  site_holds = true;
  seen = site_requests.length;
  await click_in_page(session, 'reload');
  session.close();
  await while_held(site_requests, seen, '/steps', '10-page-reload-held');
  await until('the page reloaded', field_shows(steps, false));
});

// An address typed into the field (real keys) shows while its load is the
// one under way, and goes the moment another navigation takes its place: the
// toolbar's Back (Alt+Left), a reload (F5) or the page's own navigation (a
// real click). The field then shows the page on screen again, also while the
// navigation that took the place holds its answer.
test('a typed address whose load another navigation replaces leaves the field to the page on screen', async (t) => {
  t.after(() => {
    bank_holds = false;
    site_holds = false;
    answer_held();
  });
  const tab = await active_tab();
  const steps = `${base}/steps`;
  const shop = `${base}/bank/sign-in`;
  const slow = `http://127.0.0.4:${silent.address().port}`;
  const field_shows = (address) => async () => ((await toolbar())?.address === address) || null;
  // Ctrl+L, the address typed, Enter: waits until the field shows it, its
  // request reached its host.
  async function type_address(address, requests, path) {
    const seen = requests.length;
    xdotool('key', '--clearmodifiers', 'ctrl+l');
    await until('the address field has the keyboard', () => chrome.eval(
      `document.activeElement?.closest?.('.address-bar') && document.activeElement.tagName === 'INPUT' || null`));
    xdotool('type', '--delay', '20', address);
    await until('the typed address in the field', () => chrome.eval(
      `document.activeElement?.value === ${JSON.stringify(address)} || null`));
    xdotool('key', 'Return');
    await until(`the request for ${path}`, async () => requests.slice(seen).some((line) => line.includes(path)) || null);
    await until('the field shows the typed address', field_shows(address));
  }

  // Back and reload, each with its answer held, over a typed address whose
  // host never answers.
  await ok(chrome, 'navigate_tab', { tabId: tab.id, url: `${bank_base}/sign-in` });
  await until('the bank loaded', field_shows(`${bank_base}/sign-in`));
  await ok(chrome, 'navigate_tab', { tabId: tab.id, url: steps });
  await page_session(steps).then((s) => s.close());
  for (const [keys, holds, requests, path, picture] of [
    ['alt+Left', () => { bank_holds = true; }, bank_requests, '/sign-in', '11-typed-then-back'],
    ['F5', () => { site_holds = true; }, site_requests, '/steps', '12-typed-then-reload'],
  ]) {
    if (picture.endsWith('reload')) {
      await ok(chrome, 'navigate_tab', { tabId: tab.id, url: steps });
      await page_session(steps).then((s) => s.close());
    }
    await type_address(`${slow}/typed-${keys}`, unanswered, `/typed-${keys}`);
    holds();
    const seen = requests.length;
    xdotool('key', '--clearmodifiers', keys);
    await until(`the request for ${path} held`, async () => requests.slice(seen).includes(path) || null);
    await until(`the field shows the page on screen while ${keys}'s answer is held`, field_shows(steps));
    // The typed load is over once the browser dropped its connection: the
    // field still shows the page on screen.
    await until('the typed request dropped', async () => dropped.some((line) => line.includes(`/typed-${keys}`)) || null);
    await frame_drawn(chrome, browser);
    shot(`page-navigations-${picture}`);
    assert.equal((await toolbar()).address, steps);
    assert.equal((await active_tab()).url, steps);
    bank_holds = false;
    site_holds = false;
    answer_held();
  }
  await until('the page reloaded', field_shows(steps));

  // The page's own navigation, to a host that never answers, over a bank's
  // address typed while the bank holds its answer.
  await ok(chrome, 'navigate_tab', { tabId: tab.id, url: shop });
  const session = await page_session(shop);
  const go = await spot_of(session, 'go');
  session.close();
  bank_holds = true;
  await type_address(`${bank_base}/typed-bank`, bank_requests, '/typed-bank');
  const seen = unanswered.length;
  click_at(go);
  await until('the page\'s own request at the silent host', async () =>
    unanswered.slice(seen).some((line) => line.includes('/login?via=')) || null);
  await until('the field shows the page on screen, not the bank', field_shows(shop));
  shot('page-navigations-13-typed-then-page-navigation');
  assert.equal((await active_tab()).url, shop);
  await click_toolbar('Stop');
  await until('the tab stopped loading', async () => !(await active_tab()).loading || null);
  assert.equal((await toolbar()).address, shop);
});
