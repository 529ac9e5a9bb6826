// Tabs on the real browser: close and reopen, a move into another window,
// split view of two local pages (their sizes and a screenshot), a page's
// 800 x 600 popup, opened by a real click, at exactly that size, and
// duplicated tabs side by side that all come back after a restart, and with
// 25 tabs the active one in the strip after a restart and a real Ctrl+9. Usage:
// node --experimental-websocket --test tabs.test.mjs with PARVELLO_EXE and
// PARVELLO_ARTIFACTS_DIR.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { desktop_suite, wait_until, screenshot, attach, CALL_SCRIPT, frame_drawn } from './harness.mjs';

// Pages "/one" … with a title and a background of their own colour.
async function start_site() {
  const colours = { one: '#d8e8ff', two: '#ffe3c8', three: '#d9f5d9' };
  const server = createServer((req, res) => {
    const name = req.url.replace(/^\//, '').replace(/[^a-z]/g, '');
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
    // A click anywhere on the opener asks for an 800 x 600 window.
    const open = name === 'opener' ? ` onclick="window.open('/popped', '', 'width=800,height=600')"` : '';
    res.end(`<!doctype html><title>Page ${name}</title><body${open} style="background:${colours[name] ?? '#fff'};` +
      `font:40px sans-serif;margin:0;height:100vh"><h1>${name}</h1></body>`);
  });
  await new Promise((r) => server.listen(0, '127.0.0.2', r));
  const port = server.address().port;
  return { base: `http://127.0.0.2:${port}`, close: () => new Promise((r) => server.close(r)) };
}

const suite = desktop_suite();
const { artifacts, until, chrome_page, windows } = suite;
let display, site, browser, chrome;

async function call(page, command, args) {
  const [ok, payload] = await page.eval(`${CALL_SCRIPT}(${JSON.stringify(command)}, ${JSON.stringify(args ?? {})})`);
  const value = JSON.parse(payload);
  assert.equal(ok, true, `${command}: ${JSON.stringify(value)}`);
  return value;
}

const urls = async (page) => (await call(page, 'get_tabs')).map((t) => t.url);

// The size of the content view showing `url`, seen from its page.
async function page_size(url) {
  const page = await suite.loaded_page(url);
  try {
    return await page.eval(`({ width: window.innerWidth, height: window.innerHeight, state: document.visibilityState })`);
  } finally {
    page.close();
  }
}

suite.before(async () => {
  ({ display, browser, chrome } = suite);
  site = await start_site();
  await until('first tab', async () => ((await call(chrome, 'get_tabs')).length ? true : null));
});

suite.after(async () => {
  await site?.close();
});

test('a closed tab comes back with reopen_tab', async () => {
  await call(chrome, 'create_tab', { url: `${site.base}/one` });
  const two = await call(chrome, 'create_tab', { url: `${site.base}/two` });
  await call(chrome, 'close_tab', { tabId: two.id });
  assert.ok(!(await urls(chrome)).includes(`${site.base}/two`));
  assert.equal((await call(chrome, 'get_closed_tabs')).at(-1).url, `${site.base}/two`);
  const back = await call(chrome, 'reopen_tab');
  assert.equal(back.url, `${site.base}/two`);
  assert.notEqual(back.id, two.id);
  (await suite.loaded_page(`${site.base}/two`)).close();
});

test('a tab moved into another window opens there and leaves this one', async () => {
  const label = await call(chrome, 'create_window');
  const other = await chrome_page(label);
  try {
    await until('the new window has its first tab', async () => ((await call(other, 'get_tabs')).length ? true : null));
    const one = (await call(chrome, 'get_tabs')).find((t) => t.url === `${site.base}/one`);
    await call(chrome, 'move_tab_to_window', { tabId: one.id, window: label, index: 0 });
    const there = await call(other, 'get_tabs');
    assert.equal(there[0].url, `${site.base}/one`);
    assert.equal(there[0].active, true);
    assert.ok(!(await urls(chrome)).includes(`${site.base}/one`));
    (await suite.loaded_page(`${site.base}/one`)).close();
  } finally {
    // Closed again, so that the main window is the one window shown. The
    // window's page goes with it: the call starts once this evaluation answered.
    await other.eval(`setTimeout(() => ${CALL_SCRIPT}('plugin:window|close', {}), 200), true`);
    other.close();
    await until('the other window closed', async () =>
      (await browser.targets()).filter((x) => x.url.startsWith('parvello-app://')).length === 1 ? true : null);
  }
});

test('split view shows two pages side by side and gives the whole area back', async (t) => {
  const two = (await call(chrome, 'get_tabs')).find((x) => x.url === `${site.base}/two`);
  await call(chrome, 'create_tab', { url: `${site.base}/three` });
  await until('page three loaded', async () =>
    ((await call(chrome, 'get_tabs')).find((x) => x.url === `${site.base}/three`)?.loading === false ? true : null));
  const single = await page_size(`${site.base}/three`);
  assert.equal(await call(chrome, 'toggle_split_view', { tabId: '' }), true);
  assert.equal(await call(chrome, 'toggle_split_view', { tabId: two.id }), true);
  // Both panes laid out: the right page shown and the left one narrowed.
  const [left, right] = await until('both panes shown', async () => {
    const panes = [await page_size(`${site.base}/three`), await page_size(`${site.base}/two`)];
    return panes.every((p) => p.state === 'visible') && panes[0].width < single.width * 0.55 ? panes : null;
  });
  t.diagnostic(`single ${JSON.stringify(single)} left ${JSON.stringify(left)} right ${JSON.stringify(right)}`);
  t.diagnostic(`screenshot: ${screenshot(display.display, join(artifacts, 'e2e-split-view'))}`);
  assert.equal(left.state, 'visible');
  assert.equal(right.state, 'visible');
  assert.equal(left.height, single.height);
  assert.equal(right.height, single.height);
  assert.ok(left.width < single.width * 0.55 && left.width > single.width * 0.4, 'the left pane is about half');
  assert.ok(Math.abs(left.width - right.width) <= 2, 'the panes are equal');

  assert.equal(await call(chrome, 'toggle_split_view', {}), false);
  await until('the right pane hidden', async () => ((await page_size(`${site.base}/two`)).state === 'hidden' ? true : null));
  await until('the left page as wide as before', async () => {
    const size = await page_size(`${site.base}/three`);
    return size.width === single.width ? true : null;
  });
  t.diagnostic(`screenshot: ${screenshot(display.display, join(artifacts, 'e2e-split-view-left'))}`);
});

// The visible top-level windows: id -> { X, Y, WIDTH, HEIGHT }.
const shown_windows = () => new Map(windows.visible().map((id) => [id, windows.geometry(id)]));

test('a page asking for an 800 x 600 window gets exactly 800 x 600', async (t) => {
  const before = shown_windows();
  assert.equal(before.size, 1, `one window shown: ${JSON.stringify([...before])}`);
  const [main_geometry] = before.values();
  await call(chrome, 'create_tab', { url: `${site.base}/opener` });
  const opener = await suite.loaded_page(`${site.base}/opener`);
  try {
    await frame_drawn(opener, browser);
    // A real click in the page (its body fills the content area).
    windows.xdotool('mousemove', main_geometry.X + Math.round(main_geometry.WIDTH / 2), main_geometry.Y + main_geometry.HEIGHT - 120, 'click', '1');
    let last = null;
    const popup = await until('the popup window at 800 x 600', async () => {
      const added = [...shown_windows()].find(([id]) => !before.has(id));
      last = added?.[1] ?? null;
      return last && last.WIDTH === 800 && last.HEIGHT === 600 ? added : new Error(`seen ${JSON.stringify(last)}`);
    });
    t.diagnostic(`popup window ${popup[0]}: ${JSON.stringify(popup[1])}; main window ${JSON.stringify(main_geometry)}`);
    // Its interface (a popup's) covers it whole; then it is closed.
    const popup_chrome = await until('the popup interface', async () => {
      for (const x of (await browser.targets()).filter((x) => x.type === 'page' && x.url.startsWith('parvello-app://'))) {
        const page = await attach(x);
        const seen = await page.eval(`(async () => {
          if (!(window.qt && qt.webChannelTransport && document.getElementById('root')?.children.length)) return null;
          const [ok, info] = await ${CALL_SCRIPT}('window_info', {});
          return ok ? { kind: JSON.parse(info).kind, size: [innerWidth, innerHeight] } : null;
        })()`).catch(() => null);
        if (seen?.kind === 'popup') return { page, size: seen.size };
        page.close();
      }
      return null;
    });
    assert.deepEqual(popup_chrome.size, [800, 600]);
    await popup_chrome.page.eval(`setTimeout(() => ${CALL_SCRIPT}('plugin:window|close', {}), 200), true`);
    popup_chrome.page.close();
    await until('the popup closed', async () => (shown_windows().size === 1 ? true : null));
  } finally {
    opener.close();
  }
});

test('duplicated tabs side by side all come back after a restart', async () => {
  for (const name of ['one', 'two']) {
    const tab = await call(chrome, 'create_tab', { url: `${site.base}/${name}` });
    await call(chrome, 'duplicate_tab', { tabId: tab.id });
  }
  const saved = await urls(chrome);
  assert.deepEqual(saved.slice(-4), [`${site.base}/one`, `${site.base}/one`, `${site.base}/two`, `${site.base}/two`]);
  // Quit as a user does, by closing the last window (the page goes with it).
  await chrome.eval(`setTimeout(() => ${CALL_SCRIPT}('plugin:window|close', {}), 200), true`);
  chrome.close();
  chrome = null;
  await restart_after_quit();
  const restored = await until('the tabs restored', async () => {
    const now = await urls(chrome);
    return now.length > 1 ? now : null;
  });
  assert.deepEqual(restored, saved);
});

// The browser quit as a user quits it, by closing its last window (an end
// of its own, not a failure): started again in the same data folder.
async function restart_after_quit() {
  // The suite's own wait fails once the browser has ended: not this one.
  await wait_until('the browser quit', async () => (browser.ended() ? true : null));
  await suite.stop();
  await suite.start();
  ({ browser, chrome } = suite);
}

// Whether the strip shows its active tab whole, or null.
const active_tab_in_strip = () => chrome.eval(`(() => {
  const strip = document.querySelector('.tabs');
  const tab = strip?.querySelector('.tab[aria-selected="true"]');
  if (!tab || strip.scrollWidth <= strip.clientWidth) return null;
  const view = strip.getBoundingClientRect();
  const box = tab.getBoundingClientRect();
  return box.left >= view.left - 0.5 && box.right <= view.right + 0.5 || null; })()`);

test('with 25 tabs the active one is in the strip after a restart and after a real Ctrl+9', async (t) => {
  for (let n = (await urls(chrome)).length; n < 25; n++) await call(chrome, 'create_tab', { url: `${site.base}/one?${n}` });
  assert.equal((await call(chrome, 'get_tabs')).length, 25);
  await chrome.eval(`setTimeout(() => ${CALL_SCRIPT}('plugin:window|close', {}), 200), true`);
  chrome.close();
  chrome = null;
  await restart_after_quit();
  // A restored window activates its last tab.
  await until('the 25 tabs restored, the last one active', async () => {
    const now = await call(chrome, 'get_tabs');
    return now.length === 25 && now[24].active ? true : null;
  });
  await until('the restored active tab in the strip', active_tab_in_strip);

  // Back to a web page near the start of the strip, which takes the keyboard
  // from a real click; then the real key.
  const first_web = (await call(chrome, 'get_tabs')).find((x) => x.url.startsWith(site.base));
  await call(chrome, 'activate_tab', { tabId: first_web.id });
  const content = await suite.loaded_page(first_web.url);
  try {
    await frame_drawn(content, browser);
    const [main_geometry] = shown_windows().values();
    windows.xdotool('mousemove', main_geometry.X + Math.round(main_geometry.WIDTH / 2), main_geometry.Y + main_geometry.HEIGHT - 120, 'click', '1');
    await until('the page has the keyboard', () => content.eval('document.hasFocus() || null'));
    windows.xdotool('key', 'ctrl+9');
  } finally {
    content.close();
  }
  await until('the last tab active', async () => ((await call(chrome, 'get_tabs')).at(-1).active ? true : null));
  await until('the last tab in the strip', active_tab_in_strip);
  t.diagnostic(`screenshot: ${screenshot(display.display, join(artifacts, 'e2e-25-tabs-ctrl-9'))}`);
});
