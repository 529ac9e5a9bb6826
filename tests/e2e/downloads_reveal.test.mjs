// "Show in folder" on a desktop without a file manager, on the real browser
// under a real window manager (openbox): a real click on the Downloads
// page's button, and the page says why no folder opened. The session bus is
// a private one with nothing on it, as scripts/run starts when the desktop
// has none. Usage: node --experimental-websocket --test
// downloads_reveal.test.mjs with PARVELLO_EXE and PARVELLO_ARTIFACTS_DIR.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import {
  start_display, start_window_manager, start_browser, find_chrome_page, call_command, wait_until, screenshot, sleep,
} from './harness.mjs';

const exe = process.env.PARVELLO_EXE;
const artifacts = process.env.PARVELLO_ARTIFACTS_DIR ?? '.';
const NO_FILE_MANAGER = 'no file manager is available to show the file';

let root, bus, display, wm, browser, env, saved_file;

const xdotool = (...args) => execFileSync('xdotool', args.map(String), { env }).toString().trim();
// X, Y, WIDTH and HEIGHT of a window on the screen.
const geometry = (id) => Object.fromEntries(xdotool('getwindowgeometry', '--shell', id).split('\n')
  .filter((l) => l.includes('=')).map((l) => l.split('=')).map(([k, v]) => [k, Number(v)]));

// A session bus that serves no file manager, nor anything else.
async function start_private_bus(dir) {
  const socket = join(dir, 'bus');
  writeFileSync(join(dir, 'bus.conf'), `<busconfig><type>session</type><listen>unix:path=${socket}</listen>` +
    '<auth>EXTERNAL</auth><policy context="default"><allow send_destination="*" eavesdrop="true"/>' +
    '<allow eavesdrop="true"/><allow own="*"/></policy></busconfig>');
  const child = spawn('dbus-daemon', ['--nofork', `--config-file=${join(dir, 'bus.conf')}`], { stdio: 'ignore' });
  let ended = null;
  child.on('exit', (code) => (ended = `dbus-daemon ended with code ${code}`));
  child.on('error', (e) => (ended = `dbus-daemon did not start: ${e.message}`));
  await wait_until('the private bus', async () => (ended ? new Error(ended) : existsSync(socket) || null));
  return { address: `unix:path=${socket}`, stop: () => child.kill('SIGTERM') };
}

before(async () => {
  assert.ok(exe, 'PARVELLO_EXE names the browser binary');
  mkdirSync(artifacts, { recursive: true });
  root = mkdtempSync(join(tmpdir(), 'parvello-e2e-reveal-'));
  const config = join(root, 'config');
  const data = join(config, 'com.tabrinhold.parvello');
  mkdirSync(data, { recursive: true });
  mkdirSync(join(root, 'Downloads'));
  saved_file = join(root, 'Downloads', 'report.pdf');
  writeFileSync(saved_file, '%PDF-1.4\n');
  writeFileSync(join(data, 'settings.json'), JSON.stringify({ bui_complete: true, update: { auto_check: false } }));
  const now = Date.now();
  writeFileSync(join(data, 'downloads.json'), JSON.stringify({
    next_id: 1,
    items: [{ id: 1, url: 'http://127.0.0.2/report.pdf', fileName: 'report.pdf', path: saved_file,
      startedAt: now - 60000, finishedAt: now - 50000, state: 'done', received: 9, total: 9, speed: null, failure: null }],
  }));
  bus = await start_private_bus(root);
  display = await start_display();
  env = { ...process.env, DISPLAY: display.display };
  wm = await start_window_manager(display.display);
  ({ browser } = await start_browser(exe, display.display, { XDG_CONFIG_HOME: config, DBUS_SESSION_BUS_ADDRESS: bus.address }));
});

after(async () => {
  const ended = browser?.ended();
  await browser?.stop();
  wm?.stop();
  display?.stop();
  bus?.stop();
  if (root) rmSync(root, { recursive: true, force: true });
  if (ended) throw new Error(`the browser ended before the suite stopped it: ${ended}`);
});

test('"Show in folder" without a file manager says so on the Downloads page', async (t) => {
  const main = await wait_until('the chrome page of main', () => find_chrome_page(browser.port, 'main'), 60000, browser);
  const tabs = await wait_until('a tab', async () => {
    const list = (await call_command(main, 'get_tabs', {}, browser)).value;
    return list?.length ? list : null;
  }, 20000, browser);
  const active = tabs.find((tab) => tab.active) ?? tabs[0];
  await call_command(main, 'navigate_tab', { tabId: active.id, url: 'parvello//downloads' }, browser);
  const button = await wait_until('the "Show in folder" button', () => main.eval(`(() => {
    const b = document.querySelector('[aria-label="Show report.pdf in folder"]');
    if (!b) return null;
    const r = b.getBoundingClientRect();
    return r.width > 0 ? { x: r.left + r.width / 2, y: r.top + r.height / 2 } : null;
  })()`), 20000, browser);
  assert.equal(await main.eval(`document.querySelector('.dl-message')?.textContent ?? null`), null);

  const window_id = await wait_until('the main window on the screen', async () => {
    const ids = xdotool('search', '--onlyvisible', '--class', 'parvello').split('\n').filter(Boolean);
    return ids.find((id) => geometry(id).WIDTH > 600) ?? null;
  }, 20000, browser);
  const g = geometry(window_id);
  xdotool('mousemove', Math.round(g.X + button.x), Math.round(g.Y + button.y));
  xdotool('click', 1);

  const message = await wait_until('the reason on the page', () =>
    main.eval(`document.querySelector('.dl-message')?.textContent || null`), 20000, browser);
  assert.equal(message, NO_FILE_MANAGER);
  // The file stays where it was; only the reason is new.
  assert.ok(existsSync(saved_file));
  await sleep(300);
  t.diagnostic(`screen: ${screenshot(display.display, join(artifacts, 'e2e-downloads-reveal-no-file-manager'))}`);
});
