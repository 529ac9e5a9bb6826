// Tabs on the real browser: close and reopen, a move into another window,
// and split view of two local pages (their sizes and a screenshot). Usage:
// node --experimental-websocket --test tabs.test.mjs with PARVELLO_EXE and
// PARVELLO_ARTIFACTS_DIR.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { start_display, start_browser, find_chrome_page, attach, screenshot, sleep, CALL_SCRIPT, wait_until } from './harness.mjs';

const exe = process.env.PARVELLO_EXE;
const artifacts = process.env.PARVELLO_ARTIFACTS_DIR ?? '.';

// Pages "/one" … with a title and a background of their own colour.
async function start_site() {
  const colours = { one: '#d8e8ff', two: '#ffe3c8', three: '#d9f5d9' };
  const server = createServer((req, res) => {
    const name = req.url.replace(/^\//, '').replace(/[^a-z]/g, '');
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
    res.end(`<!doctype html><title>Page ${name}</title><body style="background:${colours[name] ?? '#fff'};` +
      `font:40px sans-serif"><h1>${name}</h1></body>`);
  });
  await new Promise((r) => server.listen(0, '127.0.0.2', r));
  const port = server.address().port;
  return { base: `http://127.0.0.2:${port}`, close: () => new Promise((r) => server.close(r)) };
}

let display, site, browser, chrome;

const chrome_page = (label) => wait_until(`${label} chrome page`, () => find_chrome_page(browser.port, label), 60000);

async function call(page, command, args) {
  const [ok, payload] = await page.eval(`${CALL_SCRIPT}(${JSON.stringify(command)}, ${JSON.stringify(args ?? {})})`);
  const value = JSON.parse(payload);
  assert.equal(ok, true, `${command}: ${JSON.stringify(value)}`);
  return value;
}

const urls = async (page) => (await call(page, 'get_tabs')).map((t) => t.url);

// The size of the content view showing `url`, seen from its page.
async function page_size(url) {
  const target = await wait_until(`content view of ${url}`, async () =>
    (await browser.targets()).find((t) => t.url === url) ?? null);
  const page = await attach(target);
  try {
    return await page.eval(`({ width: window.innerWidth, height: window.innerHeight, state: document.visibilityState })`);
  } finally {
    page.close();
  }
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
  await wait_until('first tab', async () => ((await call(chrome, 'get_tabs')).length ? true : null));
});

after(async () => {
  chrome?.close();
  await browser?.stop();
  await site?.close();
  display?.stop();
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
  await wait_until('page two loads again', async () =>
    (await browser.targets()).find((t) => t.url === `${site.base}/two`) ?? null);
});

test('a tab moved into another window opens there and leaves this one', async () => {
  const label = await call(chrome, 'create_window');
  const other = await chrome_page(label);
  try {
    await wait_until('the new window has its first tab', async () => ((await call(other, 'get_tabs')).length ? true : null));
    const one = (await call(chrome, 'get_tabs')).find((t) => t.url === `${site.base}/one`);
    await call(chrome, 'move_tab_to_window', { tabId: one.id, window: label, index: 0 });
    const there = await call(other, 'get_tabs');
    assert.equal(there[0].url, `${site.base}/one`);
    assert.equal(there[0].active, true);
    assert.ok(!(await urls(chrome)).includes(`${site.base}/one`));
    await wait_until('page one in the other window', async () =>
      (await browser.targets()).find((t) => t.url === `${site.base}/one`) ?? null);
  } finally {
    other.close();
  }
});

test('split view shows two pages side by side and gives the whole area back', async (t) => {
  const two = (await call(chrome, 'get_tabs')).find((x) => x.url === `${site.base}/two`);
  await call(chrome, 'create_tab', { url: `${site.base}/three` });
  await wait_until('page three loaded', async () =>
    ((await call(chrome, 'get_tabs')).find((x) => x.url === `${site.base}/three`)?.loading === false ? true : null), 30000);
  const single = await page_size(`${site.base}/three`);
  assert.equal(await call(chrome, 'toggle_split_view', { tabId: '' }), true);
  assert.equal(await call(chrome, 'toggle_split_view', { tabId: two.id }), true);
  await sleep(1500);
  const left = await page_size(`${site.base}/three`);
  const right = await page_size(`${site.base}/two`);
  t.diagnostic(`single ${JSON.stringify(single)} left ${JSON.stringify(left)} right ${JSON.stringify(right)}`);
  t.diagnostic(`screenshot: ${screenshot(display.display, join(artifacts, 'e2e-split-view'))}`);
  assert.equal(left.state, 'visible');
  assert.equal(right.state, 'visible');
  assert.equal(left.height, single.height);
  assert.equal(right.height, single.height);
  assert.ok(left.width < single.width * 0.55 && left.width > single.width * 0.4, 'the left pane is about half');
  assert.ok(Math.abs(left.width - right.width) <= 2, 'the panes are equal');

  assert.equal(await call(chrome, 'toggle_split_view', {}), false);
  await sleep(1000);
  const after_split = await page_size(`${site.base}/three`);
  assert.equal(after_split.width, single.width);
  assert.equal((await page_size(`${site.base}/two`)).state, 'hidden');
  t.diagnostic(`screenshot: ${screenshot(display.display, join(artifacts, 'e2e-split-view-left'))}`);
});
