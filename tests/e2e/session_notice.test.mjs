// The real browser with its data folder on a small tmpfs that fills up: a
// tab opened with a real Ctrl+T still opens, the window says once that the
// open tabs cannot be saved and why, and once the disk has room again the
// retry saves them and the notice goes. Mounting the tmpfs needs root, as
// the suites run here and in CI. Usage: node --experimental-websocket --test
// session_notice.test.mjs with PARVELLO_EXE and PARVELLO_ARTIFACTS_DIR.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { desktop_suite, AT_REST, screenshot, frame_drawn, small_data_disk } from './harness.mjs';

const LEAD = "Open tabs can't be saved: ";

let disk, data, display, browser, chrome;
const suite = desktop_suite({
  prepare: (s) => {
    disk = small_data_disk(s.data);
    s.after(() => disk.unmount());
  },
});
const { artifacts, until, windows } = suite;
const call = async (command, args) => {
  const { ok, value } = await suite.call(chrome, command, args);
  assert.equal(ok, true, `${command}: ${JSON.stringify(value)}`);
  return value;
};
const { xdotool } = windows;
const notice_text = () => chrome.eval(`document.querySelector('.session-notice')?.textContent ?? null`);

suite.before(async () => {
  ({ data, display, browser, chrome } = suite);
  await until('the first tab', async () => ((await call('get_tabs')).length > 0 ? true : null));
  await call('create_tab', { url: 'parvello//history' });
  await until('the session holds the history tab', async () =>
    readFileSync(join(data, 'session.json'), 'utf8').includes('parvello//history') || null);
});

test('a full disk opens the tab, says once why the tabs cannot be saved, and the notice goes once they are', async (t) => {
  const saved = readFileSync(join(data, 'session.json'), 'utf8');
  disk.fill();
  const before_tabs = (await call('get_tabs')).length;
  // A click on the page gives the window the keyboard, as a user's would.
  const g = windows.geometry(windows.visible().at(-1));
  xdotool('mousemove', String(g.X + 600), String(g.Y + g.HEIGHT - 100), 'click', '1');
  xdotool('key', '--clearmodifiers', 'ctrl+t');
  await until('the new tab', async () => ((await call('get_tabs')).length === before_tabs + 1 ? true : null));
  const text = await until('the notice', notice_text);
  assert.ok(text.startsWith(`${LEAD}could not save ${join(data, 'session.json')}: `), text);
  assert.ok(text.endsWith('No space left on device'), text);
  assert.equal(readFileSync(join(data, 'session.json'), 'utf8'), saved);
  // The picture waits for the notice's entrance to end and a frame after it.
  await until('the notice at rest', () =>
    chrome.eval(`${AT_REST} || null`));
  await frame_drawn(chrome, browser);
  t.diagnostic(`screenshot: ${screenshot(display.display, join(artifacts, 'e2e-session-notice-full-disk'))}`);

  rmSync(join(data, 'fill'));
  await until('the notice goes', async () => ((await notice_text()) === null ? true : null));
  const session = readFileSync(join(data, 'session.json'), 'utf8');
  assert.equal(JSON.parse(session).windows[0].tabs.length, before_tabs + 1, session);
});
