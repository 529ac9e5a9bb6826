// The frameless browser window as the window system sees it: its icon, a
// second window that opens beside the first rather than over it, and its
// resize edges dragged with the real mouse (with no window manager on the
// virtual display, the browser moves the edge itself). Usage: node
// --experimental-websocket --test window_frame.test.mjs with PARVELLO_EXE and
// PARVELLO_ARTIFACTS_DIR.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { desktop_suite, CALL_SCRIPT } from './harness.mjs';

// Room on every side of the window for its edges to be dragged outwards.
const suite = desktop_suite({ display_size: '1600x1000' });
const { call, until, chrome_page } = suite;
const { xdotool, geometry, visible: windows } = suite.windows;
let display, chrome;

suite.before(() => ({ display, chrome } = suite));

// The 32 x 32 mark every window carries: a light disc with a blue star.
const ICON_PIXELS = [
  // [x, y, ARGB]
  [16, 16, 0xff2563eb],
  [16, 4, 0xfff7f8fa],
  [0, 0, 0x00000000],
];

test('the browser window carries the application icon', async () => {
  const main = await until('the main window', async () => windows()[0] ?? null);
  const text = execFileSync('xprop', ['-id', main, '-notype', '-f', '_NET_WM_ICON', '32c', '_NET_WM_ICON'], { env: { ...process.env, DISPLAY: display.display } })
    .toString();
  assert.match(text, /^_NET_WM_ICON = /, text.slice(0, 200));
  const values = text.slice(text.indexOf('=') + 1).split(',').map((v) => Number(v.trim()));
  assert.deepEqual(values.slice(0, 2), [32, 32], 'one 32 x 32 image first');
  for (const [x, y, argb] of ICON_PIXELS) {
    assert.equal(values[2 + y * 32 + x] >>> 0, argb >>> 0, `pixel ${x},${y}`);
  }
});

test('a second window opens beside the first, not over it', async () => {
  const before_ids = windows();
  const main = geometry(before_ids[0]);
  const label = (await call(chrome, 'create_private_window', {})).value;
  const added = await until('the private window shown', async () =>
    windows().find((w) => !before_ids.includes(w)) ?? null);
  const other = geometry(added);
  assert.notDeepEqual([other.X, other.Y], [main.X, main.Y], 'not at the same spot');
  const priv = await chrome_page(label);
  // The window's page goes with the window, so the close has no answer to
  // wait for: the call is started once this evaluation has answered.
  await priv.eval(`setTimeout(() => ${CALL_SCRIPT}('plugin:window|close', {}), 200), true`);
  priv.close();
  await until('the private window closed', async () => (windows().includes(added) ? null : true));
});

// Presses at `from`, moves the mouse in steps to `to`, releases.
function drag(from, to) {
  xdotool('mousemove', from.x, from.y);
  xdotool('mousedown', 1);
  for (let i = 1; i <= 5; i++) {
    xdotool('mousemove', Math.round(from.x + ((to.x - from.x) * i) / 5), Math.round(from.y + ((to.y - from.y) * i) / 5));
  }
  xdotool('mouseup', 1);
}

test('dragging the right edge, then the bottom-left corner, resizes the window', async () => {
  const main = windows()[0];
  const start = geometry(main);
  drag({ x: start.X + start.WIDTH - 2, y: start.Y + start.HEIGHT / 2 }, { x: start.X + start.WIDTH + 98, y: start.Y + start.HEIGHT / 2 });
  const wider = await until('the window 100 px wider', async () => {
    const g = geometry(main);
    return Math.abs(g.WIDTH - (start.WIDTH + 100)) <= 2 ? g : null;
  });
  assert.deepEqual([wider.X, wider.Y, wider.HEIGHT], [start.X, start.Y, start.HEIGHT], 'the other edges stay');
  // The interface follows the window's new size.
  await until('the interface as wide', async () =>
    (Math.abs((await chrome.eval('innerWidth')) - wider.WIDTH) <= 2 ? true : null));

  drag({ x: wider.X + 3, y: wider.Y + wider.HEIGHT - 3 }, { x: wider.X - 57, y: wider.Y + wider.HEIGHT + 37 });
  const corner = await until('the window grown at its bottom-left corner', async () => {
    const g = geometry(main);
    return Math.abs(g.WIDTH - (wider.WIDTH + 60)) <= 2 && Math.abs(g.HEIGHT - (wider.HEIGHT + 40)) <= 2 ? g : null;
  });
  assert.ok(Math.abs(corner.X - (wider.X - 60)) <= 2, `left edge moved: ${corner.X}`);
  assert.equal(corner.Y, wider.Y, 'the top edge stays');
  assert.ok(Math.abs(corner.X + corner.WIDTH - (wider.X + wider.WIDTH)) <= 2, 'the right edge stays');
});
