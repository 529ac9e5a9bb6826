// The account page on the real browser with no session bus, so no system
// keyring: a real click on the toolbar's account button opens the page, and
// the page says what is missing instead of checking for ever. Usage: node
// --experimental-websocket --test account_keyring.test.mjs with PARVELLO_EXE
// and PARVELLO_ARTIFACTS_DIR.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import {
  start_display, start_browser, find_chrome_page, screenshot, CALL_SCRIPT, wait_until, call_command,
} from './harness.mjs';

const exe = process.env.PARVELLO_EXE;
const artifacts = process.env.PARVELLO_ARTIFACTS_DIR ?? '.';

let display, browser, chrome;

const call = (command, args) => call_command(chrome, command, args, browser);

before(async () => {
  assert.ok(exe, 'PARVELLO_EXE names the browser binary');
  mkdirSync(artifacts, { recursive: true });
  display = await start_display();
  // D-Bus disabled: no session bus, so no Secret Service.
  browser = (await start_browser(exe, display.display, { DBUS_SESSION_BUS_ADDRESS: 'disabled:' })).browser;
  const setup = await wait_until('setup chrome page', () => find_chrome_page(browser.port, 'setup'), 60000, browser);
  await setup.eval(`setTimeout(() => ${CALL_SCRIPT}('complete_bui', {}), 200), true`);
  setup.close();
  chrome = await wait_until('main chrome page', () => find_chrome_page(browser.port, 'main'), 60000, browser);
  await wait_until('first tab', async () => ((await call('get_tabs')).value?.length > 0 ? true : null), 20000, browser);
});

after(async () => {
  const ended = browser?.ended();
  chrome?.close();
  await browser?.stop();
  display?.stop();
  if (ended) throw new Error(`the browser ended before the suite stopped it: ${ended}`);
});

// Where the browser window is on the screen: X, Y, WIDTH, HEIGHT.
const window_geometry = () => Object.fromEntries(execFileSync('xdotool',
  ['search', '--onlyvisible', '--name', '.', 'getwindowgeometry', '--shell', '%@'],
  { env: { ...process.env, DISPLAY: display.display } }).toString().trim().split('\n').filter((l) => l.includes('='))
  .map((l) => l.split('=')).map(([k, v]) => [k, Number(v)]));

test('without a keyring the account page says so once it opens', async (t) => {
  const store_failure = await call('account_status');
  assert.equal(store_failure.ok, false);
  assert.match(String(store_failure.value), /^The system credential store is unavailable: /);

  // A real click in the middle of the toolbar's account button (the chrome
  // page covers the window from its top-left corner).
  const centre = await wait_until('the account button', () => chrome.eval(`(() => {
    const r = document.querySelector('.toolbar-account-button')?.getBoundingClientRect();
    return r && r.width > 0 ? [r.left + r.width / 2, r.top + r.height / 2, devicePixelRatio] : null; })()`), 20000, browser);
  const [x, y, ratio] = centre;
  const geometry = window_geometry();
  execFileSync('xdotool', ['mousemove', String(Math.round(geometry.X + x * ratio)), String(Math.round(geometry.Y + y * ratio)), 'click', '1'],
    { env: { ...process.env, DISPLAY: display.display } });
  await wait_until('the account page', () => chrome.eval(`!!document.querySelector('.account-page-section') || null`), 20000, browser);

  // The message, not "Checking…", once the status is read (how long that
  // took is a figure of this run, not a condition: a busy machine is slow).
  const opened = Date.now();
  await wait_until('the keyring message', () => chrome.eval(`document.querySelector('.account-keyring-missing h2')?.textContent || null`),
    undefined, browser);
  t.diagnostic(`message shown ${Date.now() - opened} ms after the page appeared`);
  const text = await chrome.eval(`document.querySelector('.account-keyring-missing').textContent`);
  assert.ok(text.includes('No system keyring'), text);
  assert.ok(text.includes('bookmarks, history and downloads work as usual'), text);
  assert.equal(await chrome.eval(`!!document.querySelector('.account-loading')`), false);
  // The picture once a click on the page's blank foot has taken the pointer
  // and the keyboard off the button (its tooltip gone), and the page's
  // entrance and the tab switch have finished.
  execFileSync('xdotool', ['mousemove', String(geometry.X + Math.round(geometry.WIDTH / 2)), String(geometry.Y + geometry.HEIGHT - 40), 'click', '1'],
    { env: { ...process.env, DISPLAY: display.display } });
  await wait_until('the page settled', () => chrome.eval(`(document.getAnimations().every((a) => a.playState !== 'running') &&
    !document.querySelector('.toolbar-account-button:hover, .toolbar-account-button:focus-within')) || null`), 20000, browser);
  t.diagnostic(`screenshot: ${screenshot(display.display, join(artifacts, 'account-no-keyring'))}`);
});
