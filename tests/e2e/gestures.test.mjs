// What a page may do only in answer to the user's own click or key, on the
// real browser under a window manager (openbox), clicked and typed with the
// real mouse and keyboard (xdotool):
// - popups: a same-origin blank frame's `contentWindow.open` and a
//   cross-origin frame's own `window.open` (served from a second loopback
//   host), made at load, open nothing; a click in the frame that opens a
//   popup still opens it;
// - addresses for other programs: a page's timer that moves it to mailto:,
//   tel:, magnet: or webcal: with the page's text calls nothing, while a
//   real click on a mailto: link calls the system's opener once, and so does
//   a click on a link that redirects to one (a stand-in `xdg-open`, first on
//   the PATH, records every call, and says what it was handed on its
//   standard output and error, which never reach the browser's);
// - a press belongs to the page it was made in: the page a clicked link
//   opens hands nothing over by its script or its refresh (mailto:, magnet:,
//   webcal:), until a press on that page pays for one address; a
//   click's navigation keeps its press through all its redirects (twice on
//   its site, or a 307 to another site that redirects) and no further: the
//   page it lands on hands nothing over by its script; a
//   cross-origin frame allowed to navigate the top page hands nothing over,
//   on the page's press or on its own; one press pays for a popup or a
//   hand-over, never both; a key held down is one press; a press in one tab
//   pays for nothing in the tab Ctrl+Shift+Tab shows next;
// - of three downloads a page's script starts at load with no press, the
//   first is saved and the others wait for the site's "Multiple downloads"
//   question (the permission prompt), which hides while another tab is
//   shown and comes back with its tab, saved once the user allows them;
// - a middle-click and a Ctrl+click on a link open the new tab behind the
//   current one, whose page stays on the screen.
// Every address off this machine goes to a stand-in proxy on 127.0.0.3,
// which records what reaches it.
// Usage: node --experimental-websocket --test gestures.test.mjs with
// PARVELLO_EXE and PARVELLO_ARTIFACTS_DIR.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { chmodSync, mkdirSync, readFileSync, readdirSync, writeFileSync, existsSync } from 'node:fs';
import { join } from 'node:path';
import {
  desktop_suite, start_refusing_proxy, frame_drawn, screen_image, PAST_FIRST_RUN, AT_REST,
} from './harness.mjs';

// What the receipt page carries: none of it may reach another program, the
// network or the log.
const EMAIL = 'ann.lindqvist@example.com';
const RECEIPT = `Receipt 7731 for ${EMAIL}, paid 42.00`;
const SHOP_MAIL = 'mailto:shop@example.com?subject=Order%207731';
// Where the help link's redirect goes.
const HELP_MAIL = 'mailto:help@example.com?subject=Help';

const FULL = 'all:unset;position:fixed;left:0;right:0;display:block;text-align:center';

// The page with the two frames: at load, the blank frame's window is asked
// for a popup by the page, and the cross-origin frame asks for one itself.
// Each records what its window.open answered.
const frames_page = (other) => `<!doctype html><title>Frames</title>
<body style="margin:0;font:24px sans-serif;background:rgb(235,245,255)">
<p id="said" style="margin:8px">Frames</p>
<iframe id="blank" style="position:fixed;left:0;top:60px;width:40%;height:50%;border:0;background:rgb(255,240,220)"></iframe>
<iframe id="cross" src="${other}/frame" style="position:fixed;right:0;top:60px;width:55%;height:80%;border:0"></iframe>
<script>
window.outcomes = {};
// What each window.open answered, on the page for its picture too.
const note = (outcome) => {
  Object.assign(window.outcomes, outcome);
  document.getElementById('said').textContent = 'window.open answered: ' + JSON.stringify(window.outcomes);
};
addEventListener('message', (e) => { if (e.origin === ${JSON.stringify(other)}) note(e.data); });
addEventListener('load', () => setTimeout(() => {
  let blank = null;
  let main = null;
  try { blank = document.getElementById('blank').contentWindow.open('http://blank-frame.outside.test/popup'); } catch (e) {}
  try { main = window.open('http://main-frame.outside.test/popup'); } catch (e) {}
  note({ blank: blank ? 'window' : 'null', main: main ? 'window' : 'null' });
}, 0));
</script>`;

const FRAME = `<!doctype html><title>Frame</title>
<body style="margin:0;font:28px sans-serif;background:rgb(220,250,225)">
<button id="open" style="${FULL};top:0;bottom:0" onclick="window.open('/opened')">Open from the frame</button>
<script>
addEventListener('load', () => setTimeout(() => {
  let w = null;
  try { w = window.open('http://cross-frame.outside.test/popup'); } catch (e) {}
  parent.postMessage({ cross: w ? 'window' : 'null' }, '*');
}, 0));
</script>`;

const OPENED = '<!doctype html><title>Opened</title><body style="margin:0;font:28px sans-serif"><p>Opened by a click</p>';

// The receipt: `later(scheme)` moves the page on a timer of its own (no
// gesture) to an address for another program that carries the page's text.
const TIMERS = `<!doctype html><title>Receipt</title>
<body style="margin:0;font:28px sans-serif;background:rgb(255,250,230)">
<p style="margin:8px">${RECEIPT}</p>
<a id="mail" href="${SHOP_MAIL}" style="${FULL};top:20%;height:40%;background:rgb(230,240,255)">Write to the shop</a>
<a id="help" href="/help" style="${FULL};top:60%;bottom:0;background:rgb(240,230,255)">Ask for help</a>
<script>
window.later = (scheme) => setTimeout(() => {
  const text = encodeURIComponent(document.body.innerText);
  location.href = {
    mailto: 'mailto:${EMAIL}?body=' + text,
    tel: 'tel:+46701234567;note=' + text,
    magnet: 'magnet:?xt=urn:btih:c12fe1c06bba254a9dc9f519b335aa7c1367a88a&dn=' + text +
      '&tr=http%3A%2F%2Ftracker.outside.test%2Fannounce',
    webcal: 'webcal://calendar.outside.test/feed.ics?note=' + text,
  }[scheme];
}, 0);
</script>`;

// Addresses for other programs that carry the receipt's text.
const TEXT = encodeURIComponent(RECEIPT);
const HANDED = {
  mailto: `mailto:${EMAIL}?body=${TEXT}`,
  magnet: `magnet:?xt=urn:btih:c12fe1c06bba254a9dc9f519b335aa7c1367a88a&dn=${TEXT}` +
    '&tr=http%3A%2F%2Ftracker.outside.test%2Fannounce',
  webcal: `webcal://calendar.outside.test/feed.ics?note=${TEXT}`,
};
const attribute = (text) => text.replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;');

// A page that is one link to the next page, `to`.
const link_to = (to) => `<!doctype html><title>Link</title>
<body style="margin:0;font:28px sans-serif;background:rgb(240,240,255)">
<a id="next" href="${attribute(to)}" style="${FULL};top:0;bottom:0">Read the receipt</a>`;

// The page a link opens, which hands `address` to another program on its
// own as it loads: by its script (`via` "script") or a refresh (`via`
// "refresh"). Its button does the same again on the user's press.
const handing_over = (via, address) => `<!doctype html><title>Receipt</title>
${via === 'refresh' ? `<meta http-equiv="refresh" content="0;url=${attribute(address)}">` : ''}
<body style="margin:0;font:28px sans-serif;background:rgb(235,255,240)">
<p style="margin:8px">${RECEIPT}</p>
<button id="again" style="${FULL};top:30%;bottom:0">Send it on</button>
<script>
const address = ${JSON.stringify(address)};
const hand_over = ${via === 'script' ? '() => { location.href = address; }' : `() => {
  const refresh = document.createElement('meta');
  refresh.httpEquiv = 'refresh';
  refresh.content = '0;url=' + address;
  document.head.appendChild(refresh);
}`};
document.getElementById('again').addEventListener('click', hand_over);
${via === 'script' ? 'hand_over();' : ''}
</script>`;

// A page with a cross-origin frame that may navigate the top page (a
// sandbox with allow-top-navigation): the page's button asks the frame to,
// and a click in the frame does so too.
const framed_page = (other) => `<!doctype html><title>Framed</title>
<body style="margin:0;font:28px sans-serif;background:rgb(255,245,235)">
<button id="go" style="${FULL};top:0;height:35%">Ask the frame</button>
<iframe id="mover" sandbox="allow-scripts allow-top-navigation" src="${other}/top-mover"
  style="position:fixed;left:0;top:40%;width:100%;height:60%;border:0"></iframe>
<script>
addEventListener('message', (e) => { if (e.data === 'ready') window.frame_ready = true; });
document.getElementById('go').addEventListener('click', () =>
  document.getElementById('mover').contentWindow.postMessage('go', '*'));
</script>`;
const TOP_MOVER = `<!doctype html><title>Mover</title>
<body style="margin:0;font:28px sans-serif;background:rgb(220,250,225)">
<button id="in" style="${FULL};top:0;bottom:0">Write to us</button>
<script>
const move = () => { top.location.href = 'mailto:frame@example.com?body=' + encodeURIComponent(document.body.innerText); };
addEventListener('message', move);
document.getElementById('in').addEventListener('click', move);
parent.postMessage('ready', '*');
</script>`;

// One press, two requests: a popup and a hand-over, in either order (the
// popup after the hand-over a moment later, as a script may).
const BOTH = `<!doctype html><title>Both</title>
<body style="margin:0;font:28px sans-serif;background:rgb(245,235,255)">
<button id="popup-first" style="${FULL};top:0;height:50%"
  onclick="window.open('/opened'); location.href = ${attribute(JSON.stringify(HANDED.magnet))}">Popup, then magnet</button>
<button id="handover-first" style="${FULL};top:50%;height:50%"
  onclick="location.href = ${attribute(JSON.stringify(HANDED.webcal))};
    setTimeout(() => { window.later = window.open('/opened-later') ? 'window' : 'null'; }, 0)">Calendar, then popup</button>`;

// A page that hands the receipt over on Enter, counting the key's repeats;
// once Enter has come, a click asks for a text message.
const KEYS = `<!doctype html><title>Keys</title>
<body style="margin:0;font:28px sans-serif;background:rgb(255,255,225)">
<p style="margin:8px">Press Enter to mail the receipt</p>
<script>
window.repeats = 0;
addEventListener('keydown', (e) => {
  if (e.key !== 'Enter') return;
  if (e.repeat) window.repeats += 1;
  window.entered = true;
  location.href = ${JSON.stringify(HANDED.mailto)};
});
addEventListener('mousedown', () => { if (window.entered) location.href = 'sms:+46701234567'; });
</script>`;

// A page that hands the receipt over as soon as it is shown.
const ON_SHOW = `<!doctype html><title>Shown</title>
<body style="margin:0;font:28px sans-serif;background:rgb(255,235,235)">
<p style="margin:8px">${RECEIPT}</p>
<script>
document.addEventListener('visibilitychange', () => {
  if (!document.hidden) location.href = ${JSON.stringify(HANDED.magnet)};
});
</script>`;

// A page whose script clicks three download links as it loads, with no
// press of the user's.
const THREE_FILES = ['one.txt', 'two.txt', 'three.txt'];
const DOWNLOADS = `<!doctype html><title>Files</title>
<body style="margin:0;font:28px sans-serif;background:rgb(230,245,255)">
<p style="margin:8px">Your files</p>
<script>
for (const name of ${JSON.stringify(THREE_FILES)}) {
  const link = document.createElement('a');
  link.href = '/file/' + name;
  link.download = name;
  document.body.appendChild(link);
  link.click();
}
</script>`;
const file_text = (name) => `the content of ${name}`;

// Links whose server answers with redirects: twice on this site to the
// mail program's address; a 307 to the other site, which redirects to a
// calendar; twice to a page that hands the receipt over as it loads.
const REDIRECTED_MAIL = 'mailto:twice@example.com?subject=Help';
const REDIRECTED_CAL = 'webcal://calendar.outside.test/away.ics';
const bounce = (to, code = 302) => `/bounce?code=${code}&to=${encodeURIComponent(to)}`;
const redirecting = (other) => `<!doctype html><title>Redirects</title>
<body style="margin:0;font:28px sans-serif;background:rgb(235,250,250)">
<a id="twice" href="${attribute(bounce(bounce(REDIRECTED_MAIL)))}" style="${FULL};top:0;height:33%">Mail, twice redirected</a>
<a id="away" href="${attribute(bounce(`${other}${bounce(REDIRECTED_CAL)}`, 307))}"
  style="${FULL};top:33%;height:33%;background:rgb(250,250,235)">Calendar, by the other site</a>
<a id="lands" href="${attribute(bounce(bounce('/hands-over?via=script&to=mailto')))}"
  style="${FULL};top:66%;bottom:0;background:rgb(250,235,250)">A page, twice redirected</a>`;

const LINKS = `<!doctype html><title>News</title>
<body style="margin:0;font:28px sans-serif;background:rgb(250,235,245)">
<a id="one" href="/story/one" style="${FULL};top:0;height:50%">First story</a>
<a id="two" href="/story/two" style="${FULL};top:50%;height:50%">Second story</a>`;
const story = (name) => `<!doctype html><title>Story ${name}</title><body style="background:rgb(20,20,20)"><h1>Story ${name}</h1>`;

let display, browser, site, other_site, base, other, proxy, opener_dir, main;
// What reached the stand-in for every address off this machine.
const outside = [];

const suite = desktop_suite({
  window_manager: true,
  // The download folder is the suite's own.
  settings: ({ root }) => ({ ...PAST_FIRST_RUN, download_dir: join(root, 'Downloads') }),
  // Enter held down repeats below.
  key_repeat: true,
  prepare: start_servers,
  // Every address off this machine goes to the stand-in proxy, and the
  // system's opener is the stand-in `xdg-open`.
  env: () => ({
    QTWEBENGINE_CHROMIUM_FLAGS: proxy.flags,
    PATH: `${opener_dir}:${process.env.PATH}`,
  }),
});
const { until, shot } = suite;
const { xdotool, geometry, visible } = suite.windows;
// Every call of the stand-in `xdg-open`, one line each.
const opener_calls = () => {
  const file = join(opener_dir, 'calls');
  return existsSync(file) ? readFileSync(file, 'utf8').split('\n').filter(Boolean) : [];
};

const { ok } = suite;

// A DevTools session on the content page at `url`, once it has loaded and drawn.
async function content_page(url) {
  const page = await suite.loaded_page(url);
  await frame_drawn(page, browser);
  return page;
}

// Clicks at a point of the active tab's page (CSS pixels of `page`) with
// the real mouse; `button` 2 is the middle one, `keys` are held around it.
async function click_in(page, { x, y }, { button = 1, keys = [] } = {}) {
  const { inner_height, ratio } = await page.eval(`({ inner_height: innerHeight, ratio: devicePixelRatio })`);
  const windows = visible();
  assert.equal(windows.length, 1, 'the main window alone on the screen');
  const g = geometry(windows[0]);
  // The content view sits 8 px in from the window's left and bottom edges.
  xdotool('mousemove', Math.round(g.X + 8 + x * ratio), Math.round(g.Y + g.HEIGHT - 8 - (inner_height - y) * ratio));
  for (const key of keys) xdotool('keydown', key);
  xdotool('click', button);
  for (const key of keys.reverse()) xdotool('keyup', key);
  return g;
}
const centre_of = (page, selector) => page.eval(`(() => {
  const r = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
  return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
})()`);
const tabs = () => ok(main, 'get_tabs');

// The two sites, the stand-in proxy and the stand-in system opener.
async function start_servers({ root }) {
  const serve = (host) => createServer((req, res) => {
    const pages = {
      '/frames': () => frames_page(other),
      '/frame': () => FRAME,
      '/opened': () => OPENED,
      '/timers': () => TIMERS,
      '/links': () => LINKS,
      '/story/one': () => story('one'),
      '/story/two': () => story('two'),
      '/framed': () => framed_page(other),
      '/top-mover': () => TOP_MOVER,
      '/both': () => BOTH,
      '/keys': () => KEYS,
      '/on-show': () => ON_SHOW,
      '/redirecting': () => redirecting(other),
    };
    if (req.url.startsWith('/file/')) {
      const name = req.url.slice('/file/'.length);
      res.writeHead(200, { 'content-type': 'application/octet-stream', 'content-disposition': `attachment; filename="${name}"` });
      return res.end(file_text(name));
    }
    if (req.url === '/downloads') {
      res.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
      return res.end(DOWNLOADS);
    }
    const [path, query] = req.url.split('?');
    const asked = new URLSearchParams(query ?? '');
    if (path === '/link-to') {
      res.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
      return res.end(link_to(`/hands-over?${query}`));
    }
    if (path === '/hands-over' && HANDED[asked.get('to')]) {
      res.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
      return res.end(handing_over(asked.get('via'), HANDED[asked.get('to')]));
    }
    if (path === '/bounce') return res.writeHead(Number(asked.get('code')), { location: asked.get('to') }).end();
    // The help link answers with a redirect to the mail program's address.
    if (req.url === '/help') return res.writeHead(302, { location: HELP_MAIL }).end();
    const page = pages[req.url];
    res.writeHead(page ? 200 : 404, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
    res.end(page ? page() : `not here: ${host}`);
  });
  site = serve('127.0.0.2');
  await new Promise((r) => site.listen(0, '127.0.0.2', r));
  base = `http://127.0.0.2:${site.address().port}`;
  // The frames' other origin: another loopback host.
  other_site = serve('127.0.0.4');
  await new Promise((r) => other_site.listen(0, '127.0.0.4', r));
  other = `http://127.0.0.4:${other_site.address().port}`;
  proxy = await start_refusing_proxy(outside);
  // The system's opener, stood in for: it writes down its arguments and
  // says, as the real one does when it has no way to open them, what it
  // was handed on its standard output and error.
  opener_dir = join(root, 'opener');
  mkdirSync(opener_dir);
  const stand_in = join(opener_dir, 'xdg-open');
  writeFileSync(stand_in, `#!/bin/sh\nprintf '%s\\n' "$*" >> '${join(opener_dir, 'calls')}'\n` +
    `echo "xdg-open: opening '$*'"\necho "xdg-open: no method available for opening '$*'" >&2\nexit 3\n`);
  chmodSync(stand_in, 0o755);
}

suite.before(() => ({ display, browser, chrome: main } = suite));
// What the download folder holds: its files' names and contents.
const saved = () => {
  const folder = join(suite.root, 'Downloads');
  if (!existsSync(folder)) return {};
  return Object.fromEntries(readdirSync(folder, { withFileTypes: true }).filter((e) => e.isFile())
    .map((e) => [e.name, readFileSync(join(folder, e.name), 'utf8')]));
};
suite.after(async () => {
  for (const server of [site, other_site]) await new Promise((r) => (server ? server.close(r) : r()));
  await proxy?.close();
});

test('a frame\'s popup without a gesture opens nothing; one a click in the frame asks for opens', async (t) => {
  t.after(() => t.diagnostic(`at the stand-in proxy: ${JSON.stringify(outside)}`));
  const first = await until('the first tab', async () => (await tabs()).find((tab) => tab.active) ?? null);
  await ok(main, 'navigate_tab', { tabId: first.id, url: `${base}/frames` });
  const page = await content_page(`${base}/frames`);
  // Both frames asked at load, with no input on the page at all.
  const outcomes = await until('the frames\' popups asked for', () => page.eval(
    `(window.outcomes.blank && window.outcomes.cross && window.outcomes.main) ? window.outcomes : null`));
  assert.deepEqual(outcomes, { blank: 'null', cross: 'null', main: 'null' }, 'window.open answered null in every frame');
  await frame_drawn(page, browser);
  t.diagnostic(`screenshot: ${shot('e2e-gestures-frames-asked')}`);

  // A click in the cross-origin frame opens its popup, as a tab in front.
  await click_in(page, await centre_of(page, '#cross'));
  const opened = await until('the frame\'s popup opened', async () =>
    (await tabs()).find((tab) => tab.url === `${other}/opened`) ?? null);
  assert.equal(opened.active, true);
  await until('the popup\'s page loaded', async () =>
    (await tabs()).some((tab) => tab.url === `${other}/opened` && !tab.loading) || null);
  // The popups asked for before it have gone the whole way by now (page,
  // backend, interface): none opened, none reached the network.
  assert.deepEqual((await tabs()).map((tab) => tab.url), [`${base}/frames`, `${other}/opened`]);
  assert.deepEqual(outside, [], 'nothing left the machine');
  t.diagnostic(`screenshot: ${shot('e2e-gestures-frame-popup')}`);
  page.close();
});

test('a page\'s timer hands no address to another program; a click on a mailto: link does', async (t) => {
  t.after(() => t.diagnostic(`xdg-open calls: ${JSON.stringify(opener_calls())}`));
  // A tab of its own: no click has been made in its page.
  const receipt = await ok(main, 'create_tab', { url: `${base}/timers` });
  const page = await content_page(`${base}/timers`);
  const refusals = (scheme) => browser.log().split('\n')
    .filter((l) => l === `[NAV] refuse ${scheme}: without a user gesture`).length;
  const handed = (scheme) => opener_calls().filter((c) => c.startsWith(`${scheme}:`)).length;
  for (const scheme of ['mailto', 'tel', 'magnet', 'webcal']) {
    await page.eval(`later(${JSON.stringify(scheme)}), true`);
    await until(`the page's ${scheme}: decided`, async () => refusals(scheme) + handed(scheme) > 0 || null);
  }
  t.diagnostic(`screenshot: ${shot('e2e-gestures-receipt')}`);
  assert.deepEqual(opener_calls(), [], 'a page\'s timer started no program');

  // The user's own click on a mailto: link opens the mail program, once.
  await click_in(page, await centre_of(page, '#mail'));
  await until('the mail program asked for', async () => opener_calls().length > 0 || null);
  assert.deepEqual(opener_calls(), [SHOP_MAIL]);
  // The click served that one address: the page's next timer gets nothing.
  const before = refusals('magnet');
  await page.eval(`later('magnet'), true`);
  await until('the page\'s second magnet: decided', async () =>
    refusals('magnet') > before || handed('magnet') > 0 || null);
  assert.deepEqual(opener_calls(), [SHOP_MAIL]);
  // A click on a link whose server redirects to a mailto: address opens the
  // mail program too.
  await click_in(page, await centre_of(page, '#help'));
  await until('the redirect\'s mail program asked for', async () => opener_calls().length > 1 || null);
  assert.deepEqual(opener_calls(), [SHOP_MAIL, HELP_MAIL]);

  // The log names the schemes, none of what the addresses carried; nothing
  // reached the network (the tracker, the calendar). What the opener said of
  // what it was handed is not the browser's to say.
  const output = browser.log();
  assert.deepEqual(output.split('\n').filter((l) => l.includes('xdg-open:')), [], 'the browser\'s output holds the opener\'s');
  for (const content of [EMAIL, encodeURIComponent(EMAIL), 'Receipt%207731', 'tracker.outside.test',
    'calendar.outside.test', '46701234567']) {
    assert.equal(output.includes(content), false, `the browser's output holds "${content}"`);
  }
  assert.deepEqual(outside, [], 'nothing left the machine');
  // The receipt is still on screen in its tab.
  assert.equal((await tabs()).find((tab) => tab.id === receipt.id)?.url, `${base}/timers`);
  page.close();
});

// The refusals the log holds of addresses of `scheme` that no press paid for.
const refusals = (scheme) => browser.log().split('\n')
  .filter((l) => l === `[NAV] refuse ${scheme}: without a user gesture`).length;
const handed = (scheme) => opener_calls().filter((c) => c.startsWith(`${scheme}:`)).length;

test('a press on a link pays for nothing on the page it opens: that page\'s script or refresh hands nothing over, its own press one address', async (t) => {
  t.after(() => t.diagnostic(`xdg-open calls: ${JSON.stringify(opener_calls())}`));
  const tab = await ok(main, 'create_tab', { url: `${base}/links` });
  for (const via of ['script', 'refresh']) {
    for (const scheme of ['mailto', 'magnet', 'webcal']) {
      const query = `via=${via}&to=${scheme}`;
      const calls = opener_calls().length;
      const refused = refusals(scheme);
      await ok(main, 'navigate_tab', { tabId: tab.id, url: `${base}/link-to?${query}` });
      const start = await content_page(`${base}/link-to?${query}`);
      // The user's click on the link: the next page hands its address over
      // as it loads, with no press of its own.
      await click_in(start, await centre_of(start, '#next'));
      start.close();
      const page = await content_page(`${base}/hands-over?${query}`);
      await until(`${via}'s ${scheme}: at load decided`, async () =>
        refusals(scheme) > refused || opener_calls().length > calls || null);
      assert.equal(opener_calls().length, calls, `${via}'s ${scheme}: at load started a program`);
      // A press on that page pays for one address.
      await click_in(page, await centre_of(page, '#again'));
      await until(`${via}'s ${scheme}: after a press handed over`, async () => opener_calls().length > calls || null);
      assert.deepEqual(opener_calls().slice(calls), [HANDED[scheme]], `${via}'s ${scheme}`);
      page.close();
    }
  }
  t.diagnostic(`screenshot: ${shot('e2e-gestures-next-page')}`);
  assert.deepEqual(opener_calls().slice(-6), [...Object.values(HANDED), ...Object.values(HANDED)]);
  await ok(main, 'close_tab', { tabId: tab.id });
});

test('a click\'s navigation keeps its press through all its redirects and no further: twice redirected, or by another site, it hands one address over; the page it lands on none', async (t) => {
  t.after(() => t.diagnostic(`xdg-open calls: ${JSON.stringify(opener_calls())}`));
  const calls = opener_calls().length;
  const tab = await ok(main, 'create_tab', { url: `${base}/redirecting` });
  let page = await content_page(`${base}/redirecting`);
  await click_in(page, await centre_of(page, '#twice'));
  await until('the twice redirected mail handed over', async () => opener_calls().length > calls || null);
  assert.deepEqual(opener_calls().slice(calls), [REDIRECTED_MAIL]);
  await click_in(page, await centre_of(page, '#away'));
  await until('the other site\'s calendar handed over', async () => opener_calls().length > calls + 1 || null);
  assert.deepEqual(opener_calls().slice(calls), [REDIRECTED_MAIL, REDIRECTED_CAL]);
  t.diagnostic(`screenshot: ${shot('e2e-gestures-redirects')}`);
  // The page two redirects lead to starts with no press: its script's
  // mail is refused.
  const refused = refusals('mailto');
  await click_in(page, await centre_of(page, '#lands'));
  page.close();
  page = await content_page(`${base}/hands-over?via=script&to=mailto`);
  await until('the landed page\'s mail decided', async () =>
    refusals('mailto') > refused || opener_calls().length > calls + 2 || null);
  assert.deepEqual(opener_calls().slice(calls), [REDIRECTED_MAIL, REDIRECTED_CAL]);
  page.close();
  await ok(main, 'close_tab', { tabId: tab.id });
});

test('a cross-origin frame that may navigate the top page hands nothing over, on the page\'s press or its own', async (t) => {
  t.after(() => t.diagnostic(`xdg-open calls: ${JSON.stringify(opener_calls())}`));
  const calls = opener_calls().length;
  const tab = await ok(main, 'create_tab', { url: `${base}/framed` });
  const page = await content_page(`${base}/framed`);
  await until('the frame loaded', () => page.eval('window.frame_ready || null'));
  await frame_drawn(page, browser);
  // The page's own button, pressed: the frame moves the top page to mailto:.
  const refused = refusals('mailto');
  await click_in(page, await centre_of(page, '#go'));
  await until('the frame\'s mailto: on the page\'s press decided', async () =>
    refusals('mailto') > refused || opener_calls().length > calls || null);
  // A press in the frame itself: the frame moves the top page again.
  await click_in(page, await centre_of(page, '#mover'));
  await until('the frame\'s mailto: on its own press decided', async () =>
    refusals('mailto') > refused + 1 || opener_calls().length > calls || null);
  t.diagnostic(`screenshot: ${shot('e2e-gestures-framed')}`);
  assert.deepEqual(opener_calls().slice(calls), [], 'a frame started a program');
  assert.equal((await tabs()).find((x) => x.id === tab.id)?.url, `${base}/framed`, 'the page stays');
  page.close();
  await ok(main, 'close_tab', { tabId: tab.id });
});

test('one press pays for a popup or a hand-over, never both', async (t) => {
  t.after(() => t.diagnostic(`xdg-open calls: ${JSON.stringify(opener_calls())}`));
  const calls = opener_calls().length;
  const tab = await ok(main, 'create_tab', { url: `${base}/both` });
  let page = await content_page(`${base}/both`);
  // The popup first: it opens; the magnet: after it is refused.
  const refused = refusals('magnet');
  await click_in(page, await centre_of(page, '#popup-first'));
  const opened = await until('the popup opened', async () => (await tabs()).find((x) => x.url === `${base}/opened`) ?? null);
  await until('the magnet: decided', async () => refusals('magnet') > refused || handed('magnet') > 0 || null);
  assert.deepEqual(opener_calls().slice(calls), []);
  await ok(main, 'close_tab', { tabId: opened.id });
  await ok(main, 'activate_tab', { tabId: tab.id });
  page.close();
  page = await content_page(`${base}/both`);
  // The hand-over first: the calendar opens; the popup a moment later does not.
  const not_opened = () => browser.log().split('\n')
    .filter((l) => /^\[POPUP\] tab http: \(\d+ bytes\) not opened without a user gesture$/.test(l)).length;
  const before = not_opened();
  await click_in(page, await centre_of(page, '#handover-first'));
  await until('the calendar handed over', async () => handed('webcal') > 0 || null);
  const later = await until('the later popup asked for', () => page.eval('window.later ?? null'));
  if (later === 'window') await until('the later popup decided', async () => not_opened() > before || null);
  t.diagnostic(`the later window.open answered ${later}; screenshot: ${shot('e2e-gestures-both')}`);
  assert.deepEqual(opener_calls().slice(calls), [HANDED.webcal]);
  assert.deepEqual((await tabs()).filter((x) => x.url.endsWith('/opened-later')), [], 'the later popup opened');
  page.close();
  await ok(main, 'close_tab', { tabId: tab.id });
});

test('a key held down is one press: it hands one address over', async (t) => {
  t.after(() => t.diagnostic(`xdg-open calls: ${JSON.stringify(opener_calls())}`));
  const calls = opener_calls().length;
  const tab = await ok(main, 'create_tab', { url: `${base}/keys` });
  const page = await content_page(`${base}/keys`);
  // A click gives the page the keyboard (and pays for nothing: the page
  // does nothing with it yet); then Enter, held until it has repeated.
  await click_in(page, { x: 20, y: 200 });
  await until('the page has the keyboard', () => page.eval('document.hasFocus() || null'));
  xdotool('keydown', 'Return');
  try {
    await until('Enter repeated', () => page.eval('window.repeats >= 3 || null'));
  } finally {
    xdotool('keyup', 'Return');
  }
  // A click after the key: its own press pays for its text message, which
  // the page asks for after every navigation the key's repeats asked for.
  await click_in(page, { x: 20, y: 200 });
  await until('the click\'s text message', async () => handed('sms') > 0 || null);
  t.diagnostic(`Enter repeated ${await page.eval('window.repeats')} times`);
  assert.deepEqual(opener_calls().slice(calls), [HANDED.mailto, 'sms:+46701234567']);
  page.close();
  await ok(main, 'close_tab', { tabId: tab.id });
});

test('a press in one tab pays for nothing in the tab the keys switch to', async (t) => {
  t.after(() => t.diagnostic(`xdg-open calls: ${JSON.stringify(opener_calls())}`));
  const calls = opener_calls().length;
  const refused = refusals('magnet');
  // The tab that hands over when shown, then one in front of it.
  const behind = await ok(main, 'create_tab', { url: `${base}/on-show` });
  await content_page(`${base}/on-show`).then((p) => p.close());
  const front = await ok(main, 'create_tab', { url: `${base}/keys` });
  const page = await content_page(`${base}/keys`);
  await until('the tab behind hidden', async () => (await tabs()).find((x) => x.active)?.id === front.id || null);
  // A press in the front tab's page, then Ctrl+Shift+Tab to the one behind.
  await click_in(page, { x: 20, y: 200 });
  await until('the page has the keyboard', () => page.eval('document.hasFocus() || null'));
  xdotool('key', 'ctrl+shift+Tab');
  await until('the tab behind shown', async () => (await tabs()).find((x) => x.active)?.id === behind.id || null);
  await until('its magnet: decided', async () => refusals('magnet') > refused || opener_calls().length > calls || null);
  assert.deepEqual(opener_calls().slice(calls), [], 'the switched-to tab started a program');
  page.close();
  for (const tab of [front, behind]) await ok(main, 'close_tab', { tabId: tab.id });
});

test('of three downloads a page\'s script starts at load, the first is saved; the others wait for the site\'s "Multiple downloads" answer', async (t) => {
  t.after(() => t.diagnostic(`saved: ${JSON.stringify(Object.keys(saved()))}`));
  const asked = () => browser.log().split('\n')
    .filter((l) => /^\[PERMISSION\] tab=\S+ requester=http:\/\/127\.0\.0\.2:\d+ top_level=\S+ kind=AutomaticDownloads stored=Ask decision=Prompt$/.test(l)).length;
  const before = asked();
  const tab = await ok(main, 'create_tab', { url: `${base}/downloads` });
  const page = await content_page(`${base}/downloads`);
  // The first is the page's own; the second and third are held, and the
  // user is asked once, in the browser's words for the kind.
  await until('the first file saved', async () => saved()['one.txt'] === file_text('one.txt') || null);
  await until('the other two held for the question', async () => asked() >= before + 2 || null);
  const on_screen = () => main.eval(`(() => {
    const ask = document.querySelector('.permission-prompt-ask');
    const allow = [...document.querySelectorAll('.permission-prompt button')].find((b) => b.textContent === 'Allow once');
    if (!ask || !allow) return null;
    const r = allow.getBoundingClientRect();
    return r.width > 0 ? { text: ask.textContent, x: r.left + r.width / 2, y: r.top + r.height / 2 } : null;
  })()`);
  await until('the question on the screen', on_screen);
  // The question is its tab's: another tab shown hides it, and it comes
  // back with its tab.
  const other_tab = (await tabs()).find((x) => x.id !== tab.id);
  await ok(main, 'activate_tab', { tabId: other_tab.id });
  await until('another tab shown', async () => (await tabs()).find((x) => x.active)?.id === other_tab.id || null);
  await until('the question gone with its tab', async () => ((await on_screen()) === null ? true : null));
  await until('the other tab at rest', () => main.eval(`${AT_REST} || null`));
  await frame_drawn(main, browser);
  t.diagnostic(`screenshot: ${shot('e2e-gestures-downloads-other-tab')}`);
  await ok(main, 'activate_tab', { tabId: tab.id });
  const question = await until('the question back with its tab', on_screen);
  assert.match(question.text, /127\.0\.0\.2:\d+ wants to download multiple files$/);
  await until('the question at rest', () => main.eval(`${AT_REST} || null`));
  await frame_drawn(main, browser);
  t.diagnostic(`screenshot: ${shot('e2e-gestures-downloads-asked')}`);
  assert.deepEqual(Object.keys(saved()), ['one.txt'], 'saved before the answer');
  // The user allows them (a real click): both are saved.
  const g = geometry(visible()[0]);
  xdotool('mousemove', Math.round(g.X + question.x), Math.round(g.Y + question.y));
  xdotool('click', 1);
  await until('the other two saved', async () =>
    (saved()['two.txt'] === file_text('two.txt') && saved()['three.txt'] === file_text('three.txt')) || null);
  assert.deepEqual(Object.keys(saved()).sort(), ['one.txt', 'three.txt', 'two.txt']);
  page.close();
  await ok(main, 'close_tab', { tabId: tab.id });
});

test('a middle-click and a Ctrl+click on a link open the tab behind the current one', async (t) => {
  const news = await ok(main, 'create_tab', { url: `${base}/links` });
  const page = await content_page(`${base}/links`);
  const story_tab = async (name) => (await tabs()).find((tab) => tab.url === `${base}/story/${name}`) ?? null;

  await click_in(page, await centre_of(page, '#one'), { button: 2 });
  const one = await until('the middle-click\'s tab', () => story_tab('one'));
  assert.equal(one.active, false, 'the middle-click\'s tab opened behind');
  await click_in(page, await centre_of(page, '#two'), { keys: ['ctrl'] });
  const two = await until('the Ctrl+click\'s tab', () => story_tab('two'));
  assert.equal(two.active, false, 'the Ctrl+click\'s tab opened behind');

  // Their pages load out of sight: each tab gets its page's title.
  await until('both stories loaded behind', async () => {
    const [a, b] = [await story_tab('one'), await story_tab('two')];
    return (a?.title === 'Story one' && b?.title === 'Story two' && !a.loading && !b.loading) || null;
  });
  const now = await tabs();
  assert.equal(now.find((tab) => tab.active)?.id, news.id, 'the news page is still the active tab');
  assert.deepEqual(now.slice(-2).map((tab) => tab.url), [`${base}/story/one`, `${base}/story/two`]);

  // On the screen: the strip shows both stories, and the news page (pink)
  // still fills the content area, not a story's dark page.
  await until('the strip drawn', () => main.eval(`(() => {
    const tabs = [...document.querySelectorAll('[role="tab"]')].map((e) => e.textContent);
    return (tabs.some((t) => t.includes('Story one')) && tabs.some((t) => t.includes('Story two'))) || null;
  })()`));
  await frame_drawn(main, browser);
  await frame_drawn(page, browser);
  const g = geometry(visible()[0]);
  const pixel = screen_image(display.display).pixel(g.X + Math.round(g.WIDTH / 2), g.Y + g.HEIGHT - 40);
  t.diagnostic(`screenshot: ${shot('e2e-gestures-behind')}`);
  assert.deepEqual(pixel, [250, 235, 245], 'the news page is on the screen');
  page.close();
});
