// The session's windows on the real browser under a window manager
// (openbox), reached with the real mouse and keys: a link opened from the
// page menu in a new window whose answer never comes is still the user's
// window; killed then, the next start brings the window back at a blank
// page, without asking for the link again, and a tab made with Ctrl+T after
// the restore is the one in front. Usage: node --experimental-websocket
// --test session_windows.test.mjs with PARVELLO_EXE and PARVELLO_ARTIFACTS_DIR.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { desktop_suite, AT_REST, frame_drawn } from './harness.mjs';

// The site: a page that is one big link, and the link's address, whose
// answer the site holds for as long as the suite runs.
let site, base;
const requests = [];
const held = [];
async function start_site() {
  const http = createServer((req, res) => {
    requests.push(req.url);
    if (req.url === '/held') {
      held.push(res);
      return;
    }
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
    res.end('<!doctype html><title>Links</title><style>html,body,a{margin:0;height:100%}' +
      'a{display:block;font:30px sans-serif;background:rgb(225,235,255)}</style><a id="link" href="/held">A slow page</a>');
  });
  await new Promise((r) => http.listen(0, '127.0.0.2', r));
  base = `http://127.0.0.2:${http.address().port}`;
  return { close: () => { http.closeAllConnections(); return new Promise((r) => http.close(r)); } };
}

const suite = desktop_suite({ window_manager: true });
const { until, shot } = suite;
const { xdotool, geometry, visible, shown } = suite.windows;

suite.before(async () => {
  site = await start_site();
});
suite.after(async () => {
  for (const res of held.splice(0)) res.destroy();
  await site?.close();
});

async function ok(page, command, args) {
  const answer = await suite.call(page, command, args);
  assert.equal(answer.ok, true, `${command}: ${JSON.stringify(answer.value)}`);
  return answer.value;
}
const session_file = () => {
  const path = join(suite.data, 'session.json');
  return existsSync(path) ? readFileSync(path, 'utf8') : '';
};
// The saved windows' tab addresses, or null while the file does not parse.
const saved_windows = () => {
  try {
    return JSON.parse(session_file()).windows.map((w) => w.tabs.map((t) => t.url));
  } catch {
    return null;
  }
};
// The browser windows on the screen (any window wider than a menu).
const browser_windows = () => visible().filter((id) => geometry(id).WIDTH > 600);

test('a window whose only tab waits on a page\'s link is kept: killed, the next start brings it back', async () => {
  const main = suite.chrome;
  const links = `${base}/links`;
  const tab = (await ok(main, 'get_tabs')).find((t) => t.active);
  await ok(main, 'navigate_tab', { tabId: tab.id, url: links });
  const page = await suite.loaded_page(links);
  await frame_drawn(page, suite.browser);
  const spot = await page.eval(`(() => { const r = document.getElementById('link').getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2, inner_height: innerHeight, ratio: devicePixelRatio }; })()`);
  page.close();

  // The page menu on the link: its second item opens the link in a new window.
  const [main_window] = await until('the main window', async () => {
    const now = browser_windows();
    return now.length === 1 ? now : null;
  });
  const g = geometry(main_window);
  const before = shown();
  xdotool('mousemove', Math.round(g.X + 8 + spot.x * spot.ratio),
    Math.round(g.Y + g.HEIGHT - 8 - (spot.inner_height - spot.y) * spot.ratio));
  xdotool('click', 3);
  await until('the page menu shown', async () => shown().some((w) => !before.includes(w)) || null);
  xdotool('key', 'Down', 'Down', 'Return');
  await until('the link asked for', async () => held.length > 0 || null);
  await until('the new window on the screen', async () => browser_windows().length === 2 || null);
  const saved = await until('the session with the new window', async () => {
    const windows = saved_windows();
    return windows?.length === 2 ? windows : null;
  });
  assert.deepEqual(saved, [[links], ['about:blank']]);
  assert.ok(!session_file().includes('/held'), `the session holds the link's address: ${session_file()}`);
  shot('session-windows-1-link-waiting');

  await suite.kill();
  const asked = requests.filter((r) => r === '/held').length;
  await suite.start();
  await until('both windows back on the screen', async () => browser_windows().length === 2 || null);
  const second = await suite.chrome_page('window-3');
  const restored = await until('the second window\'s tab', async () => {
    const tabs = (await suite.call(second, 'get_tabs')).value;
    return Array.isArray(tabs) && tabs.length > 0 ? tabs : null;
  });
  assert.deepEqual(restored.map((t) => t.url), ['about:blank']);
  const first = await ok(suite.chrome, 'get_tabs');
  assert.deepEqual(first.map((t) => t.url), [links]);
  assert.equal(requests.filter((r) => r === '/held').length, asked, 'the start asked for the link again');
  shot('session-windows-2-restored');

  // Ctrl+T in the main window: the new tab is the one in front.
  const main_id = await until('the main window found', async () =>
    browser_windows().find((id) => {
      const at = geometry(id);
      return at.X === g.X && at.Y === g.Y;
    }) ?? null);
  xdotool('windowactivate', '--sync', main_id);
  await until('the main window has the keyboard', async () => suite.windows.active() === main_id || null);
  xdotool('key', '--clearmodifiers', 'ctrl+t');
  const now = await until('the new tab in front', async () => {
    const tabs = await ok(suite.chrome, 'get_tabs');
    return tabs.length === 2 && tabs.find((t) => t.active)?.url === 'parvello//newtab' ? tabs : null;
  });
  assert.equal(now.filter((t) => t.active).length, 1);
  await until('the strip shows the new tab in front', () => suite.chrome.eval(`(() => {
    const title = document.querySelector('[role="tablist"] .tab-active .tab-title');
    return title?.textContent === ${JSON.stringify(now.find((t) => t.active).title)} || null; })()`));
  await until('the new tab at rest', () => suite.chrome.eval(`${AT_REST} || null`));
  await frame_drawn(suite.chrome, suite.browser);
  shot('session-windows-3-new-tab');
});
