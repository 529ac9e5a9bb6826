// The address bar on the real browser: type an address, press Enter, the page
// loads; back, forward and reload; the star; a refused connection; and the
// cookies the chrome's favicon requests carry. Usage: node
// --experimental-websocket --test address_bar.test.mjs with PARVELLO_EXE and
// PARVELLO_ARTIFACTS_DIR.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { desktop_suite, screenshot, sleep, free_port, encode_png } from './harness.mjs';

// A 16 x 16 PNG, all one colour.
const ICON = encode_png(16, 16, Buffer.concat(Array.from({ length: 16 }, () => Buffer.from([0, ...Array(16).fill([32, 61, 255]).flat()]))));

// Pages "/one" … "/three" with a favicon; the favicon's answer sets a cookie.
// Every request is kept with the headers that matter here.
async function start_site() {
  const seen = [];
  const server = createServer((req, res) => {
    seen.push({ path: req.url, cookie: req.headers.cookie ?? null, referer: req.headers.referer ?? null, at: Date.now() });
    if (req.url.startsWith('/fav.ico')) {
      res.writeHead(200, { 'content-type': 'image/png', 'set-cookie': 'fav=seen; Path=/; Max-Age=3600; SameSite=None; Secure', 'cache-control': 'no-store' });
      res.end(ICON);
      return;
    }
    const name = req.url.replace(/^\//, '').replace(/[^a-z]/g, '') || 'index';
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
    res.end(`<!doctype html><title>Page ${name}</title><link rel="icon" href="/fav.ico?${name}"><h1>${name}</h1>`);
  });
  await new Promise((r) => server.listen(0, '127.0.0.2', r));
  const port = server.address().port;
  return { port, base: `http://127.0.0.2:${port}`, seen, close: () => new Promise((r) => server.close(r)) };
}

const suite = desktop_suite();
const { artifacts, call, until, chrome_page } = suite;
let display, site, browser, chrome;

// A real click at the centre of the first element matching `selector`.
async function click(page, selector) {
  const box = await until(`${selector} on screen`, () =>
    page.eval(`(() => { const e = document.querySelector(${JSON.stringify(selector)});
      if (!e || e.disabled) return null; const r = e.getBoundingClientRect();
      return r.width > 0 ? { x: r.left + r.width / 2, y: r.top + r.height / 2 } : null; })()`),
  );
  for (const type of ['mousePressed', 'mouseReleased']) {
    await page.send('Input.dispatchMouseEvent', { type, x: box.x, y: box.y, button: 'left', clickCount: 1 });
  }
}

async function type_address(page, text) {
  await click(page, '.address-display');
  await until('address field focused', () => page.eval(`document.activeElement?.classList.contains('address-input') || null`));
  await page.send('Input.insertText', { text });
}

async function press_enter(page) {
  const key = { key: 'Enter', code: 'Enter', windowsVirtualKeyCode: 13, nativeVirtualKeyCode: 13 };
  await page.send('Input.dispatchKeyEvent', { type: 'keyDown', text: '\r', ...key });
  await page.send('Input.dispatchKeyEvent', { type: 'keyUp', ...key });
}

const text_of = (page, selector) =>
  page.eval(`document.querySelector(${JSON.stringify(selector)})?.textContent ?? null`);
const attr_of = (page, selector, name) =>
  page.eval(`document.querySelector(${JSON.stringify(selector)})?.getAttribute(${JSON.stringify(name)}) ?? null`);

async function active_tab(page) {
  const tabs = await call(page, 'get_tabs');
  assert.equal(tabs.ok, true, JSON.stringify(tabs.value));
  return tabs.value.find((t) => t.active);
}

suite.before(async () => {
  ({ display, browser, chrome } = suite);
  site = await start_site();
  await until('first tab', async () => (await active_tab(chrome)) ?? null);
  await until('address bar', () => chrome.eval(`!!document.querySelector('.address-display') || null`));
});

suite.after(() => site?.close());

test('typing an address and Enter loads the page; the display shows host, path and Not secure', async (t) => {
  await type_address(chrome, `${site.base}/one`);
  await until('the typed row', async () => ((await text_of(chrome, '.omnibar-row .omnibar-title')) === `${site.base}/one` ? true : null));
  await sleep(1000);
  t.diagnostic(`screenshot: ${screenshot(display.display, join(artifacts, 'e2e-address-typed'))}`);
  await press_enter(chrome);
  (await suite.loaded_page(`${site.base}/one`, { title: 'Page one' })).close();
  await until('display follows the tab', async () => ((await text_of(chrome, '.address-rest')) === '/one' ? true : null));
  assert.equal(await text_of(chrome, '.address-host'), `127.0.0.2:${site.port}`);
  assert.equal(await attr_of(chrome, '.address-icon', 'aria-label'), 'Not secure');
  assert.equal(await attr_of(chrome, '.address-display', 'aria-label'), `Edit address: ${site.base}/one`);
  await sleep(500);
  t.diagnostic(`screenshot: ${screenshot(display.display, join(artifacts, 'e2e-address-loaded'))}`);
});

test('back, forward and reload move the tab through its pages', async () => {
  await type_address(chrome, `${site.base}/two`);
  await press_enter(chrome);
  await until('page two', async () => ((await active_tab(chrome)).url === `${site.base}/two` ? true : null));
  await click(chrome, '[aria-label="Back"]');
  await until('back to one', async () => ((await active_tab(chrome)).url === `${site.base}/one` ? true : null));
  await click(chrome, '[aria-label="Forward"]');
  await until('forward to two', async () => ((await active_tab(chrome)).url === `${site.base}/two` ? true : null));
  await until('two loaded', async () => (!(await active_tab(chrome)).loading ? true : null));
  const before_reload = site.seen.filter((r) => r.path === '/two').length;
  await click(chrome, '[aria-label="Reload"]');
  await until('page two asked again', async () => (site.seen.filter((r) => r.path === '/two').length > before_reload ? true : null));
});

test('the star writes bookmarks.json', async () => {
  await until('star enabled', () => chrome.eval(`document.querySelector('.bookmark-star')?.disabled === false || null`));
  await click(chrome, '.bookmark-star');
  const file = join(suite.data, 'bookmarks.json');
  const saved = await until('bookmarks.json', async () => {
    if (!existsSync(file)) return null;
    const text = readFileSync(file, 'utf8');
    return text.includes(`${site.base}/two`) ? text : null;
  });
  assert.match(saved, /Page two/);
  await until('star filled', () => chrome.eval(`document.querySelector('.bookmark-star.is-bookmarked') ? true : null`));
});

test('a closed port shows Could not connect', async (t) => {
  const closed = await free_port();
  await type_address(chrome, `http://127.0.0.2:${closed}/`);
  await press_enter(chrome);
  await until('failure page', async () => ((await text_of(chrome, '.ip-title')) === 'Could not connect' ? true : null));
  assert.equal(await attr_of(chrome, '.address-icon', 'aria-label'), 'This page failed to load');
  await sleep(500);
  t.diagnostic(`screenshot: ${screenshot(display.display, join(artifacts, 'e2e-could-not-connect'))}`);
});

test("a private window's favicon requests carry no cookie of the normal window", async (t) => {
  // The normal window showed pages whose favicon answer sets a cookie.
  await until('favicon fetched in the normal window', async () => (site.seen.some((r) => r.path.startsWith('/fav.ico')) ? true : null));
  const win = await call(chrome, 'create_private_window', {});
  assert.equal(win.ok, true, JSON.stringify(win.value));
  const priv = await chrome_page(win.value);
  try {
    const tab = await until('private tab', async () => (await active_tab(priv)) ?? null);
    const since = Date.now();
    const sent = await call(priv, 'navigate_tab', { tabId: tab.id, url: `${site.base}/three` });
    assert.equal(sent.ok, true, JSON.stringify(sent.value));
    const fetched = (by) => site.seen.some((r) => r.at >= since && r.path === '/fav.ico?three' && by(r));
    // The engine fetches the page's favicon, the page being its referrer.
    await until('the private page fetched its favicon', async () =>
      (fetched((r) => r.referer === `${site.base}/three`) ? true : null));
    await until('private favicon in the tab list', async () => ((await active_tab(priv)).favicon ? true : null));
    // The chrome draws it: from an address, it fetches it once more, without
    // a referrer; wait for that request too (a data: image fetches nothing).
    const drawn = await until('the favicon drawn by the private chrome', () =>
      priv.eval(`document.querySelector('.tab-favicon-wrap.is-loaded img')?.src ?? null`));
    t.diagnostic(`favicon drawn by the private chrome: ${drawn}`);
    if (/^https?:/.test(drawn)) {
      await until("the private chrome's favicon request", async () => (fetched((r) => r.referer === null) ? true : null));
    }
    const favicons = site.seen.filter((r) => r.path.startsWith('/fav.ico'));
    const report = favicons.map((r) => `${r.at >= since ? 'private' : 'normal '} ${r.path} cookie=${r.cookie} referer=${r.referer}`);
    writeFileSync(join(artifacts, 'e2e-favicon-requests.txt'), `${report.join('\n')}\n`);
    for (const line of report) t.diagnostic(line);
    const after_private = favicons.filter((r) => r.at >= since);
    assert.ok(after_private.length > 0, 'the private window fetched its favicon');
    for (const r of after_private) assert.equal(r.cookie, null, `${r.path} carried ${r.cookie}`);
    for (const r of favicons) assert.ok(!r.referer?.startsWith('parvello-app:'), `${r.path} carried the referrer ${r.referer}`);
  } finally {
    priv.close();
  }
});
