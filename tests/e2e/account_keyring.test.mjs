// The account page on the real browser with no session bus, so no system
// keyring: a real click on the toolbar's account button opens the page, and
// the page says what is missing instead of checking for ever. Usage: node
// --experimental-websocket --test account_keyring.test.mjs with PARVELLO_EXE
// and PARVELLO_ARTIFACTS_DIR.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { desktop_suite, AT_REST, screenshot } from './harness.mjs';

// D-Bus disabled: no session bus, so no Secret Service.
const suite = desktop_suite({ env: { DBUS_SESSION_BUS_ADDRESS: 'disabled:' } });
const { artifacts, until, windows } = suite;
let display, chrome;
const call = (command, args) => suite.call(chrome, command, args);

suite.before(async () => {
  ({ display, chrome } = suite);
  await until('first tab', async () => ((await call('get_tabs')).value?.length > 0 ? true : null));
});

// Where the browser window is on the screen: X, Y, WIDTH, HEIGHT.
const window_geometry = () => windows.geometry(windows.visible().at(-1));

test('without a keyring the account page says so once it opens', async (t) => {
  const store_failure = await call('account_status');
  assert.equal(store_failure.ok, false);
  assert.match(String(store_failure.value), /^The system credential store is unavailable: /);

  // A real click in the middle of the toolbar's account button (the chrome
  // page covers the window from its top-left corner).
  const centre = await until('the account button', () => chrome.eval(`(() => {
    const r = document.querySelector('.toolbar-account-button')?.getBoundingClientRect();
    return r && r.width > 0 ? [r.left + r.width / 2, r.top + r.height / 2, devicePixelRatio] : null; })()`));
  const [x, y, ratio] = centre;
  const geometry = window_geometry();
  windows.xdotool('mousemove', Math.round(geometry.X + x * ratio), Math.round(geometry.Y + y * ratio), 'click', '1');
  await until('the account page', () => chrome.eval(`!!document.querySelector('.account-page-section') || null`));

  // The message, not "Checking…", once the status is read (how long that
  // took is a figure of this run, not a condition: a busy machine is slow).
  const opened = Date.now();
  await until('the keyring message', () => chrome.eval(`document.querySelector('.account-keyring-missing h2')?.textContent || null`));
  t.diagnostic(`message shown ${Date.now() - opened} ms after the page appeared`);
  const text = await chrome.eval(`document.querySelector('.account-keyring-missing').textContent`);
  assert.ok(text.includes('No system keyring'), text);
  assert.ok(text.includes('bookmarks, history and downloads work as usual'), text);
  assert.equal(await chrome.eval(`!!document.querySelector('.account-loading')`), false);
  // The picture once a click on the page's blank foot has taken the pointer
  // and the keyboard off the button (its tooltip gone), and the page's
  // entrance and the tab switch have finished.
  windows.xdotool('mousemove', geometry.X + Math.round(geometry.WIDTH / 2), geometry.Y + geometry.HEIGHT - 40, 'click', '1');
  await until('the page settled', () => chrome.eval(`(${AT_REST} &&
    !document.querySelector('.toolbar-account-button:hover, .toolbar-account-button:focus-within')) || null`));
  t.diagnostic(`screenshot: ${screenshot(display.display, join(artifacts, 'account-no-keyring'))}`);
});
