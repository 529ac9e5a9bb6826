// The frameless browser window as the window system sees it: its icon, a
// second window that opens beside the first rather than over it, and its
// resize edges dragged with the real mouse (with no window manager on the
// virtual display, the browser moves the edge itself). Usage: node
// --experimental-websocket --test window_frame.test.mjs with PARVELLO_EXE and
// PARVELLO_ARTIFACTS_DIR.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { start_display, start_browser, find_chrome_page, call_command, wait_until, CALL_SCRIPT } from './harness.mjs';

const exe = process.env.PARVELLO_EXE;

let display, browser, chrome, env;

const xdotool = (...args) => execFileSync('xdotool', args.map(String), { env }).toString().trim();
const windows = () => xdotool('search', '--onlyvisible', '--name', '.').split('\n').filter(Boolean);
// X, Y, WIDTH and HEIGHT of a window on the screen.
const geometry = (id) => Object.fromEntries(xdotool('getwindowgeometry', '--shell', id).split('\n')
  .filter((l) => l.includes('=')).map((l) => l.split('=')).map(([k, v]) => [k, Number(v)]));

before(async () => {
  assert.ok(exe, 'PARVELLO_EXE names the browser binary');
  // Room on every side of the window for its edges to be dragged outwards.
  display = await start_display({ size: '1600x1000' });
  env = { ...process.env, DISPLAY: display.display };
  // A returning user: set-up done.
  const home = mkdtempSync(join(tmpdir(), 'parvello-e2e-frame-'));
  const data = join(home, 'config', 'com.tabrinhold.parvello');
  mkdirSync(data, { recursive: true });
  writeFileSync(join(data, 'settings.json'), JSON.stringify({ bui_complete: true }));
  const started = await start_browser(exe, display.display, {}, { home });
  browser = started.browser;
  chrome = await wait_until('the main chrome page', () => find_chrome_page(browser.port, 'main'), 60000);
});

after(async () => {
  chrome?.close();
  await browser?.stop();
  display?.stop();
});

// The 32 x 32 mark every window carries: a light disc with a blue star.
const ICON_PIXELS = [
  // [x, y, ARGB]
  [16, 16, 0xff2563eb],
  [16, 4, 0xfff7f8fa],
  [0, 0, 0x00000000],
];

test('the browser window carries the application icon', async () => {
  const main = await wait_until('the main window', async () => windows()[0] ?? null);
  const text = execFileSync('xprop', ['-id', main, '-notype', '-f', '_NET_WM_ICON', '32c', '_NET_WM_ICON'], { env })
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
  const label = (await call_command(chrome, 'create_private_window', {}, browser)).value;
  const added = await wait_until('the private window shown', async () =>
    windows().find((w) => !before_ids.includes(w)) ?? null);
  const other = geometry(added);
  assert.notDeepEqual([other.X, other.Y], [main.X, main.Y], 'not at the same spot');
  const priv = await wait_until('the private chrome page', () => find_chrome_page(browser.port, label), 60000);
  // The window's page goes with the window, so the close has no answer to
  // wait for: the call is started once this evaluation has answered.
  await priv.eval(`setTimeout(() => ${CALL_SCRIPT}('plugin:window|close', {}), 200), true`);
  priv.close();
  await wait_until('the private window closed', async () => (windows().includes(added) ? null : true));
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
  const wider = await wait_until('the window 100 px wider', async () => {
    const g = geometry(main);
    return Math.abs(g.WIDTH - (start.WIDTH + 100)) <= 2 ? g : null;
  });
  assert.deepEqual([wider.X, wider.Y, wider.HEIGHT], [start.X, start.Y, start.HEIGHT], 'the other edges stay');
  // The interface follows the window's new size.
  await wait_until('the interface as wide', async () =>
    (Math.abs((await chrome.eval('innerWidth')) - wider.WIDTH) <= 2 ? true : null));

  drag({ x: wider.X + 3, y: wider.Y + wider.HEIGHT - 3 }, { x: wider.X - 57, y: wider.Y + wider.HEIGHT + 37 });
  const corner = await wait_until('the window grown at its bottom-left corner', async () => {
    const g = geometry(main);
    return Math.abs(g.WIDTH - (wider.WIDTH + 60)) <= 2 && Math.abs(g.HEIGHT - (wider.HEIGHT + 40)) <= 2 ? g : null;
  });
  assert.ok(Math.abs(corner.X - (wider.X - 60)) <= 2, `left edge moved: ${corner.X}`);
  assert.equal(corner.Y, wider.Y, 'the top edge stays');
  assert.ok(Math.abs(corner.X + corner.WIDTH - (wider.X + wider.WIDTH)) <= 2, 'the right edge stays');
});
