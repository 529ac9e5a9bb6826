// The Downloads page on the real browser under a real window manager
// (openbox), with real clicks: a download the last run left running comes
// back failed, "the transfer was interrupted", and removing it takes its
// partial file; "Show in folder" on a desktop without a file manager says
// why no folder opened. The session bus is a private one with nothing on it,
// as scripts/run starts when the desktop has none. Usage: node
// --experimental-websocket --test downloads_desktop.test.mjs with
// PARVELLO_EXE and PARVELLO_ARTIFACTS_DIR.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import {
  start_display, start_window_manager, start_browser, find_chrome_page, call_command, wait_until, screenshot, sleep,
  frame_drawn, screen_image, window_tools,
} from './harness.mjs';

const exe = process.env.PARVELLO_EXE;
const artifacts = process.env.PARVELLO_ARTIFACTS_DIR ?? '.';
const NO_FILE_MANAGER = 'no file manager is available to show the file';

let root, bus, display, wm, browser, env, saved_file, partial_file, data, main;

const { xdotool, geometry } = window_tools(() => env);
// X, Y, WIDTH and HEIGHT of a window on the screen.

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
  data = join(config, 'com.tabrinhold.parvello');
  mkdirSync(data, { recursive: true });
  mkdirSync(join(root, 'Downloads'));
  saved_file = join(root, 'Downloads', 'report.pdf');
  writeFileSync(saved_file, '%PDF-1.4\n');
  // What a run that ended during a download leaves: the record still
  // running, its partial file, and that file's identity as the run noted it.
  partial_file = join(root, 'Downloads', 'big.iso');
  writeFileSync(partial_file, Buffer.alloc(1 << 20));
  const { dev, ino } = statSync(partial_file, { bigint: true });
  writeFileSync(join(data, 'settings.json'), JSON.stringify({ bui_complete: true, update: { auto_check: false } }));
  const now = Date.now();
  const items = JSON.stringify([
    { id: 1, url: 'http://127.0.0.2/report.pdf', fileName: 'report.pdf', path: saved_file,
      startedAt: now - 60000, finishedAt: now - 50000, state: 'done', received: 9, total: 9, speed: null, failure: null },
    { id: 2, url: 'http://127.0.0.2/big.iso', fileName: 'big.iso', path: partial_file, startedAt: now - 40000,
      finishedAt: null, state: 'running', received: 1 << 20, total: 1 << 22, speed: 2621440, failure: null },
  ]);
  writeFileSync(join(data, 'downloads.json'),
    `{"next_id":2,"items":${items},"partials":[{"id":2,"device":${dev},"inode":${ino}}]}`);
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

const until = (what, fn) => wait_until(what, fn, 20000, browser);

// The main window's place on the screen.
const main_window = () => until('the main window on the screen', async () => {
  const ids = xdotool('search', '--onlyvisible', '--class', 'parvello').split('\n').filter(Boolean);
  return ids.find((id) => geometry(id).WIDTH > 600) ?? null;
});

// Where the middle of the element `selector` names is on the screen.
async function on_screen(selector) {
  const at = await until(selector, () => main.eval(`(() => {
    const e = document.querySelector(${JSON.stringify(selector)});
    if (!e) return null;
    const r = e.getBoundingClientRect();
    return r.width > 0 ? { x: r.left + r.width / 2, y: r.top + r.height / 2 } : null;
  })()`));
  const g = geometry(await main_window());
  return { x: Math.round(g.X + at.x), y: Math.round(g.Y + at.y) };
}

// A real click in the middle of the element `selector` names.
async function click(selector) {
  const { x, y } = await on_screen(selector);
  xdotool('mousemove', x, y);
  xdotool('click', 1);
}

// Waits until the display shows the element `selector` names: its middle
// is no longer the page's plain background.
async function shown(selector) {
  await frame_drawn(main, browser);
  const { x, y } = await on_screen(selector);
  await until(`${selector} on the display`, async () =>
    (screen_image(display.display).pixel(x, y).some((v) => v < 235) ? true : null));
}

test('a download the last run left running comes back interrupted; removing it takes its partial file', async (t) => {
  main = await wait_until('the chrome page of main', () => find_chrome_page(browser.port, 'main'), 60000, browser);
  const tabs = await until('a tab', async () => {
    const list = (await call_command(main, 'get_tabs', {}, browser)).value;
    return list?.length ? list : null;
  });
  const active = tabs.find((tab) => tab.active) ?? tabs[0];
  await call_command(main, 'navigate_tab', { tabId: active.id, url: 'parvello//downloads' }, browser);
  const row = await until('the big.iso row', () => main.eval(`(() => {
    const row = [...document.querySelectorAll('.dl-row')].find((r) => r.textContent.includes('big.iso'));
    return row ? { state: row.dataset.state, failure: row.querySelector('.dl-failure')?.textContent ?? null,
      badge: row.querySelector('.mf-badge')?.textContent ?? null, progress: !!row.querySelector('.dl-progress'),
      pause: !!row.querySelector('.dl-pause') } : null;
  })()`));
  assert.deepEqual(row, { state: 'failed', failure: 'the transfer was interrupted', badge: 'Failed', progress: false, pause: false });
  const record = JSON.parse(readFileSync(join(data, 'downloads.json'), 'utf8')).items.find((d) => d.id === 2);
  assert.equal(record.state, 'failed');
  assert.equal(typeof record.finishedAt, 'number');
  await shown('.dl-row[data-state=failed] .mf-badge');
  t.diagnostic(`screen: ${screenshot(display.display, join(artifacts, 'e2e-downloads-interrupted'))}`);

  await click('[aria-label="Remove big.iso from this list"]');
  await until('the partial file gone', async () => (existsSync(partial_file) ? null : true));
  await until('the row gone', () => main.eval(`![...document.querySelectorAll('.dl-row')].some((r) => r.textContent.includes('big.iso')) || null`));
  assert.ok(existsSync(saved_file), 'the other download\'s file stays');
});

test('"Show in folder" without a file manager says so on the Downloads page', async (t) => {
  await until('the "Show in folder" button', () => main.eval(`!!document.querySelector('[aria-label="Show report.pdf in folder"]') || null`));
  assert.equal(await main.eval(`document.querySelector('.dl-message')?.textContent ?? null`), null);
  await click('[aria-label="Show report.pdf in folder"]');
  const message = await until('the reason on the page', () =>
    main.eval(`document.querySelector('.dl-message')?.textContent || null`));
  assert.equal(message, NO_FILE_MANAGER);
  // The file stays where it was; only the reason is new.
  assert.ok(existsSync(saved_file));
  await sleep(300);
  t.diagnostic(`screen: ${screenshot(display.display, join(artifacts, 'e2e-downloads-reveal-no-file-manager'))}`);
});
