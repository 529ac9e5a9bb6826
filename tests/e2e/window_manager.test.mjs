// The browser's windows under a real window manager (openbox), as a user
// sees them: a new window lies wholly on the screen it opens on. Usage: node
// --experimental-websocket --test window_manager.test.mjs with PARVELLO_EXE
// and PARVELLO_ARTIFACTS_DIR.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import {
  start_display, start_window_manager, start_browser, find_chrome_page, call_command, wait_until, screenshot,
} from './harness.mjs';

const exe = process.env.PARVELLO_EXE;
const artifacts = process.env.PARVELLO_ARTIFACTS_DIR;
// Just taller and wider than a window of the default size (1100 x 720), so
// a window stepped down and right from the middle would run off the screen.
const SCREEN = { width: 1200, height: 760 };

let display, wm, browser, chrome, env;

const xdotool = (...args) => execFileSync('xdotool', args.map(String), { env }).toString().trim();
const windows = () => xdotool('search', '--onlyvisible', '--name', '.').split('\n').filter(Boolean);
// X, Y, WIDTH and HEIGHT of a window on the screen.
const geometry = (id) => Object.fromEntries(xdotool('getwindowgeometry', '--shell', id).split('\n')
  .filter((l) => l.includes('=')).map((l) => l.split('=')).map(([k, v]) => [k, Number(v)]));

before(async () => {
  assert.ok(exe, 'PARVELLO_EXE names the browser binary');
  display = await start_display({ size: `${SCREEN.width}x${SCREEN.height}` });
  env = { ...process.env, DISPLAY: display.display };
  wm = await start_window_manager(display.display);
  // A returning user: set-up done.
  const home = mkdtempSync(join(tmpdir(), 'parvello-e2e-wm-'));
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
  wm?.stop();
  display?.stop();
});

const within_screen = (g) =>
  g.X >= 0 && g.Y >= 0 && g.X + g.WIDTH <= SCREEN.width && g.Y + g.HEIGHT <= SCREEN.height;

test('new windows lie wholly on the screen, each at a spot of its own', async () => {
  const main = await wait_until('the main window', async () => windows()[0] ?? null, 20000, browser);
  assert.ok(within_screen(geometry(main)), `main: ${JSON.stringify(geometry(main))}`);
  const seen = [main];
  for (const command of ['create_private_window', 'create_window']) {
    const answer = await call_command(chrome, command, {}, browser);
    assert.ok(answer.ok, `${command}: ${JSON.stringify(answer.value)}`);
    const added = await wait_until(`the window of ${command} shown`, async () =>
      windows().find((w) => !seen.includes(w)) ?? null, 20000, browser);
    const g = geometry(added);
    assert.ok(within_screen(g), `${command}: ${JSON.stringify(g)} on a ${SCREEN.width} x ${SCREEN.height} screen`);
    for (const other of seen) {
      const o = geometry(other);
      assert.notDeepEqual([g.X, g.Y], [o.X, o.Y], `${command} not at the same spot as ${other}`);
    }
    seen.push(added);
  }
  if (artifacts) {
    mkdirSync(artifacts, { recursive: true });
    screenshot(display.display, join(artifacts, 'window-manager-new-windows'));
  }
});
