// Zoom with the wheel and the keys on the real browser under a window
// manager (openbox), as a user does it: the wheel with Ctrl held goes first
// to the document under the pointer, a frame's too, and one that cancels it
// gets every notch while the browser's zoom stays; a notch no document takes
// is one step of the window's one zoom level (1.1 each), as the zoom keys
// are, shared by the window's tabs. A page that listens only to the older
// `mousewheel` event gets every turn. The page's own pixel ratio shows the
// level the engine draws at, and the screen is read from the virtual
// display's framebuffer. Usage: node --experimental-websocket --test
// wheel_zoom.test.mjs with PARVELLO_EXE and PARVELLO_ARTIFACTS_DIR.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { desktop_suite, frame_drawn, start_html_site } from './harness.mjs';

const suite = desktop_suite({ window_manager: true });
const { until, shot } = suite;
const { xdotool, named, geometry } = suite.windows;

let browser, server, base, other, other_site, chrome;

// A document that zooms itself with the wheel and Ctrl, as a map does: it
// cancels the wheel and counts the notches it gets, until told to leave
// them. (Turns that come while the page still holds one come as one event,
// of their notches together.)
const ZOOMS_ITSELF = 'window.turns = 0; window.zooms_itself = true;' +
  'addEventListener("wheel", (e) => { if (!e.ctrlKey) return; window.turns += Math.round(Math.abs(e.wheelDeltaY) / 120);' +
  ' if (window.zooms_itself) e.preventDefault(); }, { passive: false });';
const MAP = '<!doctype html><title>Map</title><body style="margin:0;background:rgb(60,140,90)">' +
  `<p style="font:40px sans-serif;color:white;margin:40px">A map that zooms itself</p><script>${ZOOMS_ITSELF}</script></body>`;
// The map in a frame that covers its page: it tells the page each turn it
// got, a press of the mouse and when it leaves them, and leaves them when
// the page asks.
const FRAMED_MAP = '<!doctype html><body style="margin:0;background:rgb(60,140,90)">' +
  `<p style="font:40px sans-serif;color:white;margin:40px">A framed map</p><script>${ZOOMS_ITSELF}` +
  'addEventListener("wheel", (e) => { if (e.ctrlKey) parent.postMessage({ turns: window.turns }, "*"); });' +
  'addEventListener("mousedown", () => parent.postMessage({ pressed: true }, "*"));' +
  'addEventListener("message", (e) => { if (e.data !== "leave") return; window.zooms_itself = false; parent.postMessage({ leaves: true }, "*"); });' +
  '</script></body>';
const frame_page = (src) => '<!doctype html><title>Framed</title><body style="margin:0"><script>' +
  'window.frame = {}; addEventListener("message", (e) => Object.assign(window.frame, e.data));</script>' +
  `<iframe src="${src}" style="position:fixed;left:0;top:0;width:100%;height:100%;border:0"></iframe></body>`;
// A page that listens only to the older wheel event, on its window.
const OLD_WHEEL = '<!doctype html><title>Wheel</title><body style="margin:0;background:rgb(40,110,200)">' +
  '<p style="font:40px sans-serif;color:white;margin:40px">Zoom me with the wheel</p><script>' +
  'window.old_wheel = { plain: 0, ctrl: 0 };' +
  'addEventListener("mousewheel", (e) => { window.old_wheel[e.ctrlKey ? "ctrl" : "plain"] += Math.round(Math.abs(e.wheelDelta) / 120); });' +
  '</script></body>';

suite.before(async () => {
  ({ browser, chrome } = suite);
  const pages = { '/map': MAP, '/framed-map': FRAMED_MAP, '/wheel': OLD_WHEEL };
  server = await start_html_site((path) => path.startsWith('/framed?') ?
    frame_page(decodeURIComponent(path.slice('/framed?'.length))) : pages[path] ?? 'not here');
  ({ base } = server);
  // The frame's other site: another loopback host.
  other_site = createServer((req, res) => {
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
    res.end(FRAMED_MAP);
  });
  await new Promise((r) => other_site.listen(0, '127.0.0.4', r));
  other = `http://127.0.0.4:${other_site.address().port}`;
});

suite.after(async () => {
  await server?.close();
  await new Promise((r) => (other_site ? other_site.close(r) : r()));
});

const ok = (command, args) => suite.ok(chrome, command, args);

// The level the browser keeps and the one `page` is drawn at (the engine
// keeps the page's pixel ratio as a 32-bit float).
const drawn_at = (page, factor) => until(`the zoom at ${factor}`, async () => {
  const [kept, drawn] = [await ok('get_zoom'), await page.eval('devicePixelRatio')];
  return kept === factor && drawn === Math.fround(factor) ? true : new Error(`kept ${kept}, drawn at ${drawn}`);
});

// Over the page: where it shows and has the keyboard, at the browser's
// first zoom level. Answers the page.
async function show(path) {
  const tab = await until('an active tab', async () => (await ok('get_tabs')).find((t) => t.active) ?? null);
  const url = `${base}${path}`;
  await ok('navigate_tab', { tabId: tab.id, url });
  const page = await suite.loaded_page(url);
  await frame_drawn(page, browser);
  await ok('zoom_window', { direction: 'reset' });
  await drawn_at(page, 1);
  const main = await until('the main window', async () => named('Parvello'));
  xdotool('windowactivate', '--sync', main);
  const g = geometry(main);
  xdotool('mousemove', g.X + Math.round(g.WIDTH / 2), g.Y + Math.round(g.HEIGHT / 2), 'click', 1);
  return page;
}

// `notches` turns of the real wheel with Ctrl held: away from the user (in)
// when positive.
function turn(notches) {
  xdotool('keydown', 'ctrl');
  try {
    for (let notch = 0; notch < Math.abs(notches); notch++) xdotool('click', notches > 0 ? '4' : '5');
  } finally {
    xdotool('keyup', 'ctrl');
  }
}

// The page has the wheel first, as it has keys first.
test('a page that zooms itself with Ctrl+wheel gets every notch and the browser stays; one it leaves steps the zoom', async () => {
  const page = await show('/map');
  turn(3);
  await until('the map got three turns', async () => {
    const turns = await page.eval('window.turns');
    return turns === 3 ? true : turns > 3 ? new Error(`${turns} turns`) : null;
  });
  // The next notch, which the page leaves, is the first the browser steps.
  await page.eval('window.zooms_itself = false');
  turn(1);
  await drawn_at(page, 1.1);
  assert.equal(await page.eval('window.turns'), 4);
  shot('wheel-zoom-map');
  await ok('zoom_window', { direction: 'reset' });
  await drawn_at(page, 1);
  page.close();
});

// A frame has the wheel first too, whichever site it comes from: the page
// around it gets none of it.
for (const [kind, src] of [['same-origin', () => `${base}/framed-map`], ['cross-origin', () => `${other}/`]]) {
  test(`a ${kind} frame that zooms itself with Ctrl+wheel gets every notch and the browser stays; each one it leaves steps the zoom`, async () => {
    const page = await show(`/framed?${encodeURIComponent(src())}`);
    // The engine gives a frame input once it is on the screen.
    await until('the frame pressed', async () => {
      xdotool('click', 1);
      return page.eval('window.frame.pressed || null');
    });
    const frame_turns = (n) => until(`the frame got ${n} turns`, async () => {
      const turns = await page.eval('window.frame.turns ?? 0');
      return turns === n ? true : turns > n ? new Error(`${turns} turns`) : null;
    });
    turn(3);
    await frame_turns(3);
    // The next notches, which the frame leaves, are the first the browser
    // steps: one level each (1.1, then 1.21).
    await page.eval('frames[0].postMessage("leave", "*")');
    await until('the frame leaves the wheel', () => page.eval('window.frame.leaves || null'));
    turn(1);
    await drawn_at(page, 1.1);
    turn(1);
    await drawn_at(page, 1.21);
    await frame_turns(5);
    shot(`wheel-zoom-${kind}-frame`);
    page.close();
  });
}

// A page that listens only to the older event gets every turn of the wheel
// (with Ctrl held too) and leaves the Ctrl ones to the browser's zoom, which
// the window's other tab shares.
test('a page with only a mousewheel listener gets every turn; three notches of Ctrl+wheel, then Ctrl+=, step one zoom level: 1.33, then 1.46', async () => {
  const page = await show('/wheel');
  const old_wheel_is = (plain, ctrl) => until(`${plain} plain and ${ctrl} Ctrl turns`, async () => {
    const seen = await page.eval('JSON.stringify(window.old_wheel)');
    return seen === JSON.stringify({ plain, ctrl }) || new Error(`seen ${seen}`);
  });
  xdotool('click', '5');
  xdotool('click', '5');
  await old_wheel_is(2, 0);

  // The level the browser keeps, and the one the page is drawn at (the
  // engine keeps the page's pixel ratio as a 32-bit float).
  const first_seen = await page.eval(`JSON.stringify([performance.timeOrigin, innerWidth])`);
  const level_is = (factor) => until(`the zoom at ${factor}`, async () => {
    const [kept, drawn] = [await ok('get_zoom'), await page.eval('devicePixelRatio')];
    if (kept === factor && drawn === Math.fround(factor)) return true;
    // Which document is drawn, and since when: a page loaded again shows here.
    const document_seen = await page.eval(`JSON.stringify([location.href, performance.timeOrigin,
      performance.getEntriesByType('navigation')[0]?.type, innerWidth])`);
    return new Error(`kept ${kept}, drawn at ${drawn}; the page ${document_seen}, first seen ${first_seen}`);
  });

  turn(3);
  await level_is(1.33);
  await old_wheel_is(2, 3);
  shot('wheel-zoom-three-notches');

  xdotool('key', 'ctrl+equal');
  await level_is(1.46);
  shot('wheel-zoom-then-keys');

  turn(-1);
  await level_is(1.33);
  await old_wheel_is(2, 4);

  // The window's other tab is drawn at its level.
  const url = `${base}/map`;
  const second = await ok('create_tab', { url });
  const other_tab = await suite.loaded_page(url);
  await drawn_at(other_tab, 1.33);
  await ok('close_tab', { tabId: second.id });
  other_tab.close();
  page.close();
});
