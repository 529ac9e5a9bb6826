// A tab closed with a real Ctrl+W while session.json cannot be written (a
// folder stands where its temporary file goes), then the browser killed: the
// tab is then in closed.json and still in session.json. The next start
// brings it back once, open and no longer among the closed tabs, so
// Ctrl+Shift+T reopens the tab closed before it, not a second copy. Driven
// on the real browser under openbox with real clicks and keys.
// Usage: node --experimental-websocket --test closed_tab_kill.test.mjs with
// PARVELLO_EXE and PARVELLO_ARTIFACTS_DIR.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { desktop_suite, start_html_site, frame_drawn } from './harness.mjs';

let site;
const suite = desktop_suite({
  window_manager: true,
  prepare: async () => {
    site = await start_html_site((path) =>
      `<!doctype html><title>Page ${path.slice(1)}</title><body style="font:28px sans-serif">${path.slice(1)}`);
  },
});
const { until, shot } = suite;
const { xdotool, geometry, main: main_window } = suite.windows;
suite.after(() => site?.close());

const url = (name) => `${site.base}/${name}`;
const read_json = (name) => JSON.parse(readFileSync(join(suite.data, name), 'utf8'));
const session_urls = () => read_json('session.json').windows.flatMap((w) => w.tabs.map((t) => t.url));
const closed_urls = () => read_json('closed.json').items.map((c) => c.url);

// Commands through the main window's interface page.
const ok = (command, args) => suite.ok(suite.chrome, command, args);
const tab_urls = async () => (await ok('get_tabs')).map((t) => t.url);

// Clicks the strip's tab at `address`, which gives the window the keyboard,
// and waits until that tab is the active one.
async function click_tab(address) {
  const g = geometry(await until('the main window on the screen', async () => main_window()));
  const place = (await ok('get_tabs')).findIndex((t) => t.url === address);
  assert.ok(place >= 0, `${address} in the strip`);
  const spot = await until(`the tab of ${address} drawn`, () => suite.chrome.eval(`(() => {
    const r = [...document.querySelectorAll('[role="tab"]')][${place}]?.getBoundingClientRect();
    return r && r.width > 0 ? { x: r.left + r.width / 2, y: r.top + r.height / 2, ratio: devicePixelRatio } : null;
  })()`));
  xdotool('mousemove', Math.round(g.X + spot.x * spot.ratio), Math.round(g.Y + spot.y * spot.ratio), 'click', '1');
  await until(`the tab of ${address} active`, async () =>
    (await ok('get_tabs')).find((t) => t.active)?.url === address || null);
}

test('a tab closed before a kill comes back once, and Ctrl+Shift+T reopens the tab closed before it', async (t) => {
  const blocker = join(suite.data, 'session.json.tmp');
  t.after(() => rmSync(blocker, { recursive: true, force: true }));
  const first = await until('the first tab', async () => (await ok('get_tabs')).find((x) => x.active) ?? null);
  await ok('navigate_tab', { tabId: first.id, url: url('kept') });
  const older = await ok('create_tab', { url: url('older') });
  await ok('close_tab', { tabId: older.id });
  await ok('create_tab', { url: url('closing') });
  await until('session.json holds the kept and the closing tab', async () => {
    const saved = session_urls();
    return saved.includes(url('kept')) && saved.includes(url('closing')) && !saved.includes(url('older')) || null;
  });
  assert.deepEqual(closed_urls(), [url('older')]);

  // From here no session save goes through. A save under way has its
  // temporary file at that name for a moment: wait until it has moved.
  await until('a folder made at the save\'s temporary name', async () => {
    try {
      mkdirSync(blocker);
      return true;
    } catch (e) {
      if (e.code === 'EEXIST') return null;
      throw e;
    }
  });
  await click_tab(url('closing'));
  xdotool('key', 'ctrl+w');
  await until('the tab closed and in closed.json', async () =>
    (!(await tab_urls()).includes(url('closing')) && closed_urls().includes(url('closing'))) || null);
  assert.ok(session_urls().includes(url('closing')), 'session.json still holds the closed tab');

  await suite.kill();
  rmSync(blocker, { recursive: true });
  await suite.start();
  await until('the session restored', async () => ((await tab_urls()).includes(url('kept')) ? true : null));
  assert.deepEqual((await tab_urls()).sort(), [url('closing'), url('kept')]);
  await frame_drawn(suite.chrome, suite.browser);
  t.diagnostic(`screenshot: ${shot('e2e-closed-tab-kill-restarted')}`);

  await click_tab(url('kept'));
  xdotool('key', 'ctrl+shift+t');
  const now = await until('a tab reopened', async () => {
    const urls = await tab_urls();
    return urls.length === 3 ? urls : null;
  });
  assert.deepEqual([...now].sort(), [url('closing'), url('kept'), url('older')], 'the reopened tab');
  assert.deepEqual((await ok('get_closed_tabs')).map((c) => c.url), []);
  await until('closed.json empty', async () => (closed_urls().length === 0 ? true : null));
  await frame_drawn(suite.chrome, suite.browser);
  t.diagnostic(`screenshot: ${shot('e2e-closed-tab-kill-reopened')}`);
});
