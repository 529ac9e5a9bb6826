// Page content on the real browser: forced dark in a private window, find in
// page, window zoom, the page source view, and a real right-click on a link
// that shows the browser's own menu, whose first item opens the link in a new
// tab. Usage: node --experimental-websocket --test page_content.test.mjs with
// PARVELLO_EXE and PARVELLO_ARTIFACTS_DIR. Not yet in CTest: find and view
// source pass on the desktop; the private-window, zoom and right-click steps
// still need work (see the issue note).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { start_display, start_browser, find_chrome_page, attach, screenshot, sleep, CALL_SCRIPT, wait_until, call_command} from './harness.mjs';

const exe = process.env.PARVELLO_EXE;
const artifacts = process.env.PARVELLO_ARTIFACTS_DIR ?? '.';

const PAGES = {
  '/dark': '<!doctype html><title>Dark</title><p>scheme</p>',
  '/find': '<!doctype html><title>Find</title><p>a needle here</p><p>Needle there</p><div>and NEEDLE</div>' +
    '<textarea>needle</textarea>',
  '/link': '<!doctype html><title>Link</title><body style="margin:0">' +
    '<a id="l" href="/target" style="display:block;position:absolute;left:40px;top:40px;width:200px;height:60px;' +
    'font-size:30px;background:#eef">a link</a></body>',
  '/target': '<!doctype html><title>Target</title><p>target</p>',
  '/source': '<!doctype html><html><head><title>Source</title></head><body><p id="s">served &amp; kept</p></body></html>',
};

async function start_site() {
  const server = createServer((req, res) => {
    const body = PAGES[req.url];
    res.writeHead(body ? 200 : 404, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
    res.end(body ?? '');
  });
  await new Promise((r) => server.listen(0, '127.0.0.2', r));
  const port = server.address().port;
  return { base: `http://127.0.0.2:${port}`, close: () => new Promise((r) => server.close(r)) };
}

let display, site, browser, chrome;

const chrome_page = (label) => wait_until(`${label} chrome page`, () => find_chrome_page(browser.port, label), 60000);

const call = (page, command, args) => call_command(page, command, args);

async function ok(page, command, args) {
  const answer = await call(page, command, args);
  assert.equal(answer.ok, true, `${command}: ${JSON.stringify(answer.value)}`);
  return answer.value;
}

async function active_tab(page) {
  return (await ok(page, 'get_tabs')).find((t) => t.active);
}

// Navigates the window's active tab and attaches to its content page.
async function show(page, path) {
  const tab = await wait_until('an active tab', async () => (await active_tab(page)) ?? null);
  await ok(page, 'navigate_tab', { tabId: tab.id, url: `${site.base}${path}` });
  const target = await wait_until(`${path} loaded`, async () =>
    (await browser.targets()).find((x) => x.url === `${site.base}${path}` && x.type === 'page') ?? null, 30000);
  const content = await attach(target);
  await wait_until(`${path} complete`, () => content.eval(`document.readyState === 'complete' || null`));
  return { tab, content };
}

before(async () => {
  assert.ok(exe, 'PARVELLO_EXE names the browser binary');
  mkdirSync(artifacts, { recursive: true });
  display = await start_display();
  site = await start_site();
  const started = await start_browser(exe, display.display);
  browser = started.browser;
  assert.equal(started.unavailable, undefined, `the browser opened no window: ${started.unavailable}`);
  const setup = await chrome_page('setup');
  await setup.eval(`setTimeout(() => ${CALL_SCRIPT}('complete_bui', {}), 200), true`);
  setup.close();
  chrome = await chrome_page('main');
  await wait_until('first tab', async () => (await active_tab(chrome)) ?? null);
});

after(async () => {
  chrome?.close();
  await browser?.stop();
  await site?.close();
  display?.stop();
});

test('a private page prefers a dark scheme, a normal one does not', async () => {
  const normal = await show(chrome, '/dark');
  assert.equal(await normal.content.eval(`matchMedia('(prefers-color-scheme: dark)').matches`), false);
  normal.content.close();
  const label = await ok(chrome, 'create_private_window', {});
  const priv = await chrome_page(label);
  try {
    const dark = await show(priv, '/dark');
    assert.equal(await dark.content.eval(`matchMedia('(prefers-color-scheme: dark)').matches`), true);
    dark.content.close();
  } finally {
    await call(priv, 'plugin:window|close', {});
    priv.close();
  }
});

test('find_search counts the matches of a local page', async (t) => {
  const { content } = await show(chrome, '/find');
  const status = await ok(chrome, 'find_search', { query: 'needle', caseSensitive: false });
  assert.deepEqual(status, { support: 'supported', query: 'needle', case_sensitive: false, match_count: 3, current_match: 1, open: true });
  const exact = await ok(chrome, 'find_search', { query: 'Needle', caseSensitive: true });
  assert.equal(exact.match_count, 1);
  assert.equal((await ok(chrome, 'find_next')).current_match, 1);
  // Chromium 102 has no highlight registry: the current match is the selection.
  assert.equal(await content.eval(`getSelection().toString()`), 'Needle');
  await sleep(300);
  t.diagnostic(`screenshot: ${screenshot(display.display, join(artifacts, 'e2e-find'))}`);
  const closed = await ok(chrome, 'find_close');
  assert.equal(closed.open, false);
  content.close();
});

test('zoom_window in gives the page a device pixel ratio of 1.1', async () => {
  const { content } = await show(chrome, '/dark');
  assert.equal(await ok(chrome, 'zoom_window', { direction: 'in' }), 1.1);
  assert.equal(await ok(chrome, 'get_zoom'), 1.1);
  await wait_until('the page zoomed', async () =>
    (Math.abs((await content.eval('devicePixelRatio')) - 1.1) < 1e-9 ? true : null));
  assert.equal(await ok(chrome, 'zoom_window', { direction: 'reset' }), 1);
  await wait_until('the zoom reset', async () => ((await content.eval('devicePixelRatio')) === 1 ? true : null));
  content.close();
});

test('view_source holds the served markup', async () => {
  const { content } = await show(chrome, '/source');
  const tab = await ok(chrome, 'view_source');
  assert.equal(tab.url, 'parvello//viewsource');
  const entry = await ok(chrome, 'view_source_for', { tabId: tab.id });
  assert.equal(entry.from, `${site.base}/source`);
  assert.match(entry.source, /^<!DOCTYPE html>\n<!-- Saved by Parvello from the live page\. -->\n<!-- Title: Source -->\n<html>/);
  assert.ok(entry.source.includes('<p id="s">served &amp; kept</p>'), entry.source);
  content.close();
});

test('a real right-click on a link shows the browser menu; its first item opens the link in a new tab', async (t) => {
  const { content } = await show(chrome, '/link');
  const before_tabs = (await ok(chrome, 'get_tabs')).length;
  // Where the link is on the screen: the content view sits 8 px in from the
  // window's left and bottom edges.
  const geometry = Object.fromEntries(execFileSync('xdotool', ['search', '--onlyvisible', '--name', '.', 'getwindowgeometry', '--shell', '%@'],
    { env: { ...process.env, DISPLAY: display.display } }).toString().trim().split('\n').filter((l) => l.includes('='))
    .map((l) => l.split('=')).map(([k, v]) => [k, Number(v)]));
  const page = await content.eval(`(() => { const r = document.getElementById('l').getBoundingClientRect();
    return { x: r.left + 20, y: r.top + 20, h: innerHeight }; })()`);
  const x = geometry.X + 8 + page.x;
  const y = geometry.Y + geometry.HEIGHT - 8 - page.h + page.y;
  execFileSync('xdotool', ['mousemove', String(Math.round(x)), String(Math.round(y)), 'click', '3'],
    { env: { ...process.env, DISPLAY: display.display } });
  await sleep(1500);
  t.diagnostic(`screenshot: ${screenshot(display.display, join(artifacts, 'e2e-page-context-menu'))}`);
  execFileSync('xdotool', ['key', 'Down', 'Return'], { env: { ...process.env, DISPLAY: display.display } });
  const opened = await wait_until('a new tab with the link', async () => {
    const tabs = await ok(chrome, 'get_tabs');
    return tabs.length > before_tabs ? tabs.at(-1) : null;
  });
  assert.equal(opened.url, `${site.base}/target`);
  assert.equal(opened.active, true);
  content.close();
});
