// The real browser with its data folder on a small tmpfs that fills up: a
// tab opened with a real Ctrl+T still opens, the window says once that the
// open tabs cannot be saved and why, and once the disk has room again the
// retry saves them and the notice goes. Mounting the tmpfs needs root, as
// the suites run here and in CI. Usage: node --experimental-websocket --test
// session_notice.test.mjs with PARVELLO_EXE and PARVELLO_ARTIFACTS_DIR.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import {
  start_display, start_browser, find_chrome_page, screenshot, check_running, call_command, frame_drawn,
  wait_until as harness_wait_until, small_data_disk,
} from './harness.mjs';

const exe = process.env.PARVELLO_EXE;
const artifacts = process.env.PARVELLO_ARTIFACTS_DIR ?? '.';
const root = mkdtempSync(join(tmpdir(), 'parvello-e2e-session-'));
const config = join(root, 'config');
const data = join(config, 'com.tabrinhold.parvello');
const LEAD = "Open tabs can't be saved: ";

let display, browser, chrome, disk;

const wait_until = (what, fn, limit_ms = 20000) => harness_wait_until(what, fn, limit_ms, browser);
const call = async (command, args) => {
  const { ok, value } = await call_command(chrome, command, args, browser);
  assert.equal(ok, true, `${command}: ${JSON.stringify(value)}`);
  return value;
};
function xdotool(...args) {
  check_running(browser);
  return execFileSync('xdotool', args, { env: { ...process.env, DISPLAY: display.display } }).toString();
}
const notice_text = () => chrome.eval(`document.querySelector('.session-notice')?.textContent ?? null`);

before(async () => {
  assert.ok(exe, 'PARVELLO_EXE names the browser binary');
  mkdirSync(artifacts, { recursive: true });
  disk = small_data_disk(data);
  writeFileSync(join(data, 'settings.json'), '{"bui_complete":true}');
  display = await start_display();
  browser = (await start_browser(exe, display.display, { XDG_CONFIG_HOME: config })).browser;
  chrome = await wait_until('main chrome page', () => find_chrome_page(browser.port, 'main'), 60000);
  await wait_until('the first tab', async () => ((await call('get_tabs')).length > 0 ? true : null));
  await call('create_tab', { url: 'parvello//history' });
  await wait_until('the session holds the history tab', async () =>
    readFileSync(join(data, 'session.json'), 'utf8').includes('parvello//history') || null);
});

after(async () => {
  const ended = browser?.ended();
  chrome?.close();
  await browser?.stop();
  display?.stop();
  disk?.unmount();
  rmSync(root, { recursive: true, force: true });
  if (ended) throw new Error(`the browser ended before the suite stopped it: ${ended}`);
});

test('a full disk opens the tab, says once why the tabs cannot be saved, and the notice goes once they are', async (t) => {
  const saved = readFileSync(join(data, 'session.json'), 'utf8');
  disk.fill();
  const before_tabs = (await call('get_tabs')).length;
  // A click on the page gives the window the keyboard, as a user's would.
  const g = Object.fromEntries(xdotool('search', '--onlyvisible', '--name', '.', 'getwindowgeometry', '--shell', '%@')
    .trim().split('\n').filter((l) => l.includes('=')).map((l) => l.split('=')).map(([k, v]) => [k, Number(v)]));
  xdotool('mousemove', String(g.X + 600), String(g.Y + g.HEIGHT - 100), 'click', '1');
  xdotool('key', '--clearmodifiers', 'ctrl+t');
  await wait_until('the new tab', async () => ((await call('get_tabs')).length === before_tabs + 1 ? true : null));
  const text = await wait_until('the notice', notice_text);
  assert.ok(text.startsWith(`${LEAD}could not save ${join(data, 'session.json')}: `), text);
  assert.ok(text.endsWith('No space left on device'), text);
  assert.equal(readFileSync(join(data, 'session.json'), 'utf8'), saved);
  // The picture waits for the notice's entrance to end and a frame after it.
  await wait_until('the notice at rest', () =>
    chrome.eval(`document.getAnimations().every((a) => a.playState !== 'running') || null`));
  await frame_drawn(chrome, browser);
  t.diagnostic(`screenshot: ${screenshot(display.display, join(artifacts, 'e2e-session-notice-full-disk'))}`);

  rmSync(join(data, 'fill'));
  await wait_until('the notice goes', async () => ((await notice_text()) === null ? true : null), 30000);
  const session = readFileSync(join(data, 'session.json'), 'utf8');
  assert.equal(JSON.parse(session).windows[0].tabs.length, before_tabs + 1, session);
});
