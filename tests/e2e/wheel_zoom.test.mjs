// Zoom with the wheel and the keys on the real browser under a window
// manager (openbox), as a user does it: a page that zooms itself with the
// wheel gets every notch and the browser's zoom stays; three notches of the
// wheel with Ctrl held over a page, then Ctrl+=, then a notch back. Both go through the
// window's one zoom level and its steps (1.1 each), so the keys after the
// wheel give the next step up; the page's own pixel ratio shows the level
// the engine draws at, and the screen is read from the virtual display's
// framebuffer. Usage: node --experimental-websocket --test
// wheel_zoom.test.mjs with PARVELLO_EXE and PARVELLO_ARTIFACTS_DIR.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { desktop_suite, attach, frame_drawn, start_html_site } from './harness.mjs';

const suite = desktop_suite({ window_manager: true });
const { until, shot } = suite;
const { xdotool, named, geometry } = suite.windows;

let browser, server, base, chrome;

// A page that zooms itself with the wheel and Ctrl, as a map does: it
// cancels the wheel and counts each turn it gets, until told to leave them.
const MAP = '<!doctype html><title>Map</title><body style="margin:0;background:rgb(60,140,90)">' +
  '<p style="font:40px sans-serif;color:white;margin:40px">A map that zooms itself</p><script>' +
  'window.turns = 0; window.zooms_itself = true;' +
  'addEventListener("wheel", (e) => { if (!e.ctrlKey) return; window.turns++; if (window.zooms_itself) e.preventDefault(); },' +
  ' { passive: false });</script></body>';

suite.before(async () => {
  ({ browser, chrome } = suite);
  server = await start_html_site((path) => path === '/map' ? MAP :
    '<!doctype html><title>Wheel</title><body style="margin:0;background:rgb(40,110,200)">' +
    '<p style="font:40px sans-serif;color:white;margin:40px">Zoom me with the wheel</p></body>');
  ({ base } = server);
});

suite.after(() => server?.close());

const ok = async (command, args) => {
  const answer = await suite.call(chrome, command, args);
  assert.equal(answer.ok, true, `${command}: ${JSON.stringify(answer.value)}`);
  return answer.value;
};

// Over the page: where it shows and has the keyboard. Answers the page.
async function show(path) {
  const tab = await until('an active tab', async () => (await ok('get_tabs')).find((t) => t.active) ?? null);
  const url = `${base}${path}`;
  await ok('navigate_tab', { tabId: tab.id, url });
  const target = await until('the page listed', async () =>
    (await browser.targets()).find((t) => t.type === 'page' && t.url === url) ?? null);
  const page = await attach(target);
  await until('the page loaded', () => page.eval(`document.readyState === 'complete' || null`));
  await frame_drawn(page, browser);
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

// The level the browser keeps and the one `page` is drawn at (the engine
// keeps the page's pixel ratio as a 32-bit float).
const drawn_at = (page, factor) => until(`the zoom at ${factor}`, async () => {
  const [kept, drawn] = [await ok('get_zoom'), await page.eval('devicePixelRatio')];
  return kept === factor && drawn === Math.fround(factor) ? true : new Error(`kept ${kept}, drawn at ${drawn}`);
});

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

test('three notches of Ctrl+wheel, then Ctrl+=, step one zoom level: 1.33, then 1.46', async () => {
  const tab = await until('an active tab', async () => (await ok('get_tabs')).find((t) => t.active) ?? null);
  const url = `${base}/wheel`;
  await ok('navigate_tab', { tabId: tab.id, url });
  const target = await until('the page listed', async () =>
    (await browser.targets()).find((t) => t.type === 'page' && t.url === url) ?? null);
  const page = await attach(target);
  await until('the page loaded', () => page.eval(`document.readyState === 'complete' || null`));
  await frame_drawn(page, browser);

  // The main window by its title.
  const main = await until('the main window', async () => named('Parvello'));
  xdotool('windowactivate', '--sync', main);
  const g = geometry(main);
  // Over the page, which then has the keyboard too.
  xdotool('mousemove', g.X + Math.round(g.WIDTH / 2), g.Y + Math.round(g.HEIGHT / 2), 'click', 1);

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

  xdotool('keydown', 'ctrl');
  try {
    for (let notch = 0; notch < 3; notch++) xdotool('click', '4');
  } finally {
    xdotool('keyup', 'ctrl');
  }
  await level_is(1.33);
  shot('wheel-zoom-three-notches');

  xdotool('key', 'ctrl+equal');
  await level_is(1.46);
  shot('wheel-zoom-then-keys');

  xdotool('keydown', 'ctrl');
  try {
    xdotool('click', '5');
  } finally {
    xdotool('keyup', 'ctrl');
  }
  await level_is(1.33);
  page.close();
});
