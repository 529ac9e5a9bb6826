// A browser window comes back on the screen it starts on, with every
// control within reach, on the real browser under a window manager
// (openbox): a run at scale 2 (QT_SCALE_FACTOR=2) on a large screen, then a
// start at scale 1 on a 1280 x 800 screen in the same home; and a first
// start on a 1024 x 768 screen, smaller than the window's minimum size.
// What the screen shows is read from the virtual display's framebuffer.
// Usage: node --experimental-websocket --test window_fit.test.mjs with
// PARVELLO_EXE and PARVELLO_ARTIFACTS_DIR.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import {
  start_display, start_window_manager, start_browser, find_chrome_page, wait_until, CALL_SCRIPT, window_tools,
  shot_taker, call_command, frame_drawn, drawn_in,
} from './harness.mjs';

const exe = process.env.PARVELLO_EXE;
const artifacts = process.env.PARVELLO_ARTIFACTS_DIR;

// What each test started, ended in `after` whatever happened.
const started = [];
const homes = [];
after(async () => {
  for (const stop of started.reverse()) await stop();
  for (const home of homes) rmSync(home, { recursive: true, force: true });
});

// A display of `size` with openbox on it, and the tools that reach it.
async function screen(size) {
  const display = await start_display({ size });
  started.push(async () => display.stop());
  const wm = await start_window_manager(display.display);
  started.push(async () => wm.stop());
  const env = { ...process.env, DISPLAY: display.display };
  return { display, env, shot: shot_taker(artifacts, () => display) };
}

// The browser on `display`, past its first-run window in a fresh home (a
// home used before has passed it), with the main window's interface page.
async function browser_on(display, extra_env = {}, options = {}) {
  const { browser } = await start_browser(exe, display.display, extra_env, options);
  started.push(() => browser.stop());
  if (!options.home) {
    // The main window's page may be listed before the first-run one: the
    // first-run window is waited for by its own label.
    const setup = await wait_until('the setup page', () => find_chrome_page(browser.port, 'setup'), browser);
    await setup.eval(`setTimeout(() => ${CALL_SCRIPT}('complete_bui', {}), 200), true`);
    setup.close();
  }
  const chrome = await wait_until('the main page', () => find_chrome_page(browser.port, 'main'), browser);
  return { browser, chrome };
}

// The main window as the window system has it, once it is shown.
async function main_window(env, browser) {
  const { xdotool, geometry } = window_tools(() => env, () => browser);
  const id = await wait_until('the main window', async () => {
    try {
      const ids = xdotool('search', '--onlyvisible', '--name', '.').split('\n').filter(Boolean);
      return ids.find((w) => xdotool('getwindowname', w) === 'Parvello')
        ?? new Error(`windows ${ids.map((w) => xdotool('getwindowname', w)).join(', ')}`);
    } catch (e) {
      return e;
    }
  }, browser);
  return { id, geometry: () => geometry(id) };
}

// The window buttons and the tools at the toolbar's right end, where they
// are on the screen (the window's place plus their place in the page); a
// tool the toolbar has folded into its tray counts as the "More tools"
// button that opens it.
const RIGHT_HAND = ['Minimize', 'Maximize', 'Close', 'Sign in with Corvanta ID', 'Murzen', 'Open Deck'];
async function controls_on_screen(chrome, place) {
  const boxes = await chrome.eval(`(() => {
    const shown = (e) => e && e.getBoundingClientRect().width > 0 && getComputedStyle(e).visibility !== 'hidden';
    const find = (label) => [...document.querySelectorAll('[aria-label]')]
      .find((e) => e.getAttribute('aria-label') === label && shown(e));
    const more = [...document.querySelectorAll('.toolbar-overflow-button')].find(shown);
    return ${JSON.stringify(RIGHT_HAND)}.map((label) => {
      const e = find(label) ?? more;
      if (!e) return { label, missing: true };
      const r = e.getBoundingClientRect();
      return { label, left: r.left, top: r.top, right: r.right, bottom: r.bottom, inner: [innerWidth, innerHeight] };
    });
  })()`);
  return boxes.map((b) => b.missing ? b : {
    label: b.label, left: place.X + b.left, top: place.Y + b.top, right: place.X + b.right, bottom: place.Y + b.bottom,
  });
}

// Waits until the window shows its interface with a tab (many colours on
// the screen inside it), so that a picture shows what a user sees.
async function drawn(display, browser, chrome, place) {
  await wait_until('a tab in the strip', async () =>
    ((await call_command(chrome, 'get_tabs', {}, browser)).value.some((t) => t.active) ? true : null), browser);
  await frame_drawn(chrome, browser);
  await wait_until('the window drawn', async () => {
    const seen = drawn_in(display.display, place);
    return seen.colours > 20 ? true : new Error(`${seen.colours} colours`);
  }, browser);
}

function assert_within(what, boxes, width, height) {
  const off = boxes.filter((b) => b.missing || b.left < 0 || b.top < 0 || b.right > width || b.bottom > height);
  assert.deepEqual(off, [], `${what}: controls off a ${width} x ${height} screen`);
}

test('after a run at scale 2, a start at scale 1 on a 1280 x 800 screen shows the whole window', async () => {
  const large = await screen('2560x1600');
  const first = await browser_on(large.display, { QT_SCALE_FACTOR: '2' });
  const home = first.browser.home;
  homes.push(home);
  const large_window = await main_window(large.env, first.browser);
  await drawn(large.display, first.browser, first.chrome, large_window.geometry());
  large.shot('window-fit-scale-2');
  // An orderly end, as closing the window is: the window state is written.
  first.chrome.close();
  const ended = new Promise((r) => first.browser.child.once('exit', r));
  first.browser.child.kill('SIGTERM');
  await ended;
  const kept = JSON.parse(readFileSync(join(home, 'config', 'com.tabrinhold.parvello', '.window-state.json'), 'utf8'));
  assert.deepEqual([kept.main.width, kept.main.height], [1100, 720], 'kept in logical pixels');

  const small = await screen('1280x800');
  const again = await browser_on(small.display, {}, { home });
  const win = await main_window(small.env, again.browser);
  const g = await wait_until('the window drawn at its place', async () => {
    const place = win.geometry();
    return place.WIDTH > 0 ? place : null;
  }, again.browser);
  assert.ok(g.X >= 0 && g.Y >= 0 && g.X + g.WIDTH <= 1280 && g.Y + g.HEIGHT <= 800,
    `the window at ${g.X},${g.Y} ${g.WIDTH} x ${g.HEIGHT} lies on the screen`);
  assert_within('scale 1 after scale 2', await controls_on_screen(again.chrome, g), 1280, 800);
  await drawn(small.display, again.browser, again.chrome, g);
  small.shot('window-fit-1280x800-after-scale-2');
  again.chrome.close();
});

test('on a 1024 x 768 screen the window fits and every right-hand control is on it', async () => {
  const small = await screen('1024x768');
  const { browser, chrome } = await browser_on(small.display);
  const win = await main_window(small.env, browser);
  const g = await wait_until('the window within the screen', async () => {
    const place = win.geometry();
    return place.X >= 0 && place.Y >= 0 && place.X + place.WIDTH <= 1024 && place.Y + place.HEIGHT <= 768
      ? place : new Error(`the window at ${place.X},${place.Y} ${place.WIDTH} x ${place.HEIGHT}`);
  }, browser);
  // The interface has laid itself out at the window's width.
  await wait_until('the interface as wide as the window', async () =>
    ((await chrome.eval('innerWidth')) === g.WIDTH ? true : null), browser);
  assert_within('1024 x 768', await controls_on_screen(chrome, g), 1024, 768);
  await drawn(small.display, browser, chrome, g);
  small.shot('window-fit-1024x768');
  chrome.close();
});
