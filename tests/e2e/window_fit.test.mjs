// A browser window comes back on the screen it starts on, with every
// control within reach, on the real browser under a window manager
// (openbox): a run at scale 2 (QT_SCALE_FACTOR=2) on a large screen, then a
// start at scale 1 on a 1280 x 800 screen in the same data folder; and a first
// start on a 1024 x 768 screen, smaller than the window's minimum size.
// What the screen shows is read from the virtual display's framebuffer.
// Usage: node --experimental-websocket --test window_fit.test.mjs with
// PARVELLO_EXE and PARVELLO_ARTIFACTS_DIR.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { desktop_suite, frame_drawn, drawn_in } from './harness.mjs';

// One suite per screen, each a display of its size with openbox on it, the
// browser started by the tests. The run at scale 2 keeps its data in the
// 1280 x 800 screen's data folder, where the start after it finds it.
const large = desktop_suite({
  window_manager: true, display_size: '2560x1600', start: false,
  env: () => ({ QT_SCALE_FACTOR: '2', XDG_CONFIG_HOME: small.config }),
});
const small = desktop_suite({ window_manager: true, display_size: '1280x800', start: false });
const tiny = desktop_suite({ window_manager: true, display_size: '1024x768', start: false });

// The main window of `suite`'s browser as the window system has it, once it
// is shown.
async function main_window(suite) {
  const { xdotool, named, visible, geometry } = suite.windows;
  const id = await suite.until('the main window', async () =>
    named('Parvello') ?? new Error(`windows ${visible().map((w) => xdotool('getwindowname', w)).join(', ')}`));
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

// Waits until `suite`'s window shows its interface with a tab (many colours
// on the screen inside it), so that a picture shows what a user sees.
async function drawn(suite, place) {
  const { chrome, browser, display } = suite;
  await suite.until('a tab in the strip', async () =>
    ((await suite.call(chrome, 'get_tabs', {})).value.some((t) => t.active) ? true : null));
  await frame_drawn(chrome, browser);
  await suite.until('the window drawn', async () => {
    const seen = drawn_in(display.display, place);
    return seen.colours > 20 ? true : new Error(`${seen.colours} colours`);
  });
}

function assert_within(what, boxes, width, height) {
  const off = boxes.filter((b) => b.missing || b.left < 0 || b.top < 0 || b.right > width || b.bottom > height);
  assert.deepEqual(off, [], `${what}: controls off a ${width} x ${height} screen`);
}

test('after a run at scale 2, a start at scale 1 on a 1280 x 800 screen shows the whole window', async () => {
  await large.start();
  const large_window = await main_window(large);
  await drawn(large, large_window.geometry());
  large.shot('window-fit-scale-2');
  // An orderly end, as closing the window is: the window state is written.
  const first = large.browser;
  large.chrome.close();
  const ended = new Promise((r) => first.child.once('exit', r));
  first.child.kill('SIGTERM');
  await ended;
  await large.stop();
  const kept = JSON.parse(readFileSync(join(small.data, '.window-state.json'), 'utf8'));
  assert.deepEqual([kept.main.width, kept.main.height], [1100, 720], 'kept in logical pixels');

  await small.start();
  const win = await main_window(small);
  const g = await small.until('the window drawn at its place', async () => {
    const place = win.geometry();
    return place.WIDTH > 0 ? place : null;
  });
  assert.ok(g.X >= 0 && g.Y >= 0 && g.X + g.WIDTH <= 1280 && g.Y + g.HEIGHT <= 800,
    `the window at ${g.X},${g.Y} ${g.WIDTH} x ${g.HEIGHT} lies on the screen`);
  assert_within('scale 1 after scale 2', await controls_on_screen(small.chrome, g), 1280, 800);
  await drawn(small, g);
  small.shot('window-fit-1280x800-after-scale-2');
});

test('on a 1024 x 768 screen the window fits and every right-hand control is on it', async () => {
  await tiny.start();
  const { chrome } = tiny;
  const win = await main_window(tiny);
  const g = await tiny.until('the window within the screen', async () => {
    const place = win.geometry();
    return place.X >= 0 && place.Y >= 0 && place.X + place.WIDTH <= 1024 && place.Y + place.HEIGHT <= 768
      ? place : new Error(`the window at ${place.X},${place.Y} ${place.WIDTH} x ${place.HEIGHT}`);
  });
  // The interface has laid itself out at the window's width.
  await tiny.until('the interface as wide as the window', async () =>
    ((await chrome.eval('innerWidth')) === g.WIDTH ? true : null));
  assert_within('1024 x 768', await controls_on_screen(chrome, g), 1024, 768);
  await drawn(tiny, g);
  tiny.shot('window-fit-1024x768');
});
