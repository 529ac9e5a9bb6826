// The real browser killed mid-session and started again on the same data folder:
// the history it recorded is listed and cleared on the History page, the New
// Tab background it stored in the chrome's indexed database is still shown,
// a private tab's icon is the one its page loaded, shown as data:, and every
// page of a session has its title in history.json, also one its script sets
// a second after the load.
// Usage: node --experimental-websocket --test crash_history.test.mjs with
// PARVELLO_EXE and PARVELLO_ARTIFACTS_DIR.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { desktop_suite, screenshot, frame_drawn, encode_png } from './harness.mjs';

// Square PNGs, in bands of the given colours.
const square = (side, ...colours) =>
  encode_png(side, side, Buffer.concat(Array.from({ length: side }, (_, y) =>
    Buffer.from([0, ...Array(side).fill(colours[Math.floor((y * colours.length) / side)]).flat()]))));
const ICON = square(16, [32, 61, 255]);

// Pages "/one", "/two" and "/private" with a title; every request is kept.
async function start_site() {
  const seen = [];
  const server = createServer((req, res) => {
    seen.push(req.url);
    if (req.url.startsWith('/icon.png')) {
      res.writeHead(200, { 'content-type': 'image/png', 'cache-control': 'no-store' });
      res.end(ICON);
      return;
    }
    const session = req.url.match(/^\/session\/(\d+)$/);
    if (session) {
      // Odd pages have no title until their script sets one, a second after the load.
      const n = Number(session[1]);
      const title = `Session page ${n}`;
      res.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
      res.end(n % 2
        ? `<!doctype html><h1>${n}</h1><script>addEventListener('load', () => setTimeout(() => { document.title = '${title}'; }, 1000));</script>`
        : `<!doctype html><title>${title}</title><h1>${n}</h1>`);
      return;
    }
    const name = req.url.replace(/^\//, '').replace(/[^a-z]/g, '') || 'index';
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
    res.end(`<!doctype html><title>Crash page ${name}</title><link rel="icon" href="/icon.png?${name}"><h1>${name}</h1>`);
  });
  await new Promise((r) => server.listen(0, '127.0.0.2', r));
  const base = `http://127.0.0.2:${server.address().port}`;
  return { base, seen, close: () => new Promise((r) => server.close(r)) };
}

const suite = desktop_suite();
const { artifacts, call, until, chrome_page } = suite;
let display, site, browser, chrome;
const shot = (t, name) => t.diagnostic(`screenshot: ${screenshot(display.display, join(artifacts, name))}`);
const data_file = (name) => join(suite.data, name);
const on_page = (page, script) => page.eval(`(() => { ${script} })()`);

async function tabs_of(page) {
  const tabs = await call(page, 'get_tabs');
  assert.equal(tabs.ok, true, JSON.stringify(tabs.value));
  return tabs.value;
}
const active_tab = async (page) => (await tabs_of(page)).find((t) => t.active);

async function open_route(page, route) {
  const made = await call(page, 'create_tab', { url: `parvello//${route}` });
  assert.equal(made.ok, true, JSON.stringify(made.value));
  await until(`${route} active`, async () => ((await active_tab(page))?.target?.route === route ? true : null));
}

suite.before(async () => {
  ({ display, browser, chrome } = suite);
  site = await start_site();
  await until('first tab', async () => (await active_tab(chrome)) ?? null);
});

suite.after(() => site?.close());

test('two pages and a background survive a SIGKILL; History lists and clears them', async (t) => {
  // Two visits, recorded in history.json.
  const first = await active_tab(chrome);
  assert.equal((await call(chrome, 'navigate_tab', { tabId: first.id, url: `${site.base}/one` })).ok, true);
  assert.equal((await call(chrome, 'create_tab', { url: `${site.base}/two` })).ok, true);
  const visited = await until(
    'both visits in history.json',
    async () => {
      if (!existsSync(data_file('history.json'))) return null;
      const urls = JSON.parse(readFileSync(data_file('history.json'), 'utf8')).entries.map((e) => e.url);
      return urls.includes(`${site.base}/one`) && urls.includes(`${site.base}/two`) ? urls : null;
    },
  );
  t.diagnostic(`history.json before the kill: ${JSON.stringify(visited)}`);

  // A background chosen through the file chooser, as a user does.
  await open_route(chrome, 'newtab');
  await until('New Tab drawn', () => on_page(chrome, `return !!document.querySelector('.ntp-customize') || null`));
  await on_page(chrome, `document.querySelector('.ntp-customize').click(); return true`);
  await until('file chooser', () => on_page(chrome, `return !!document.querySelector('.ntp-background-input') || null`));
  const picture = join(suite.root, 'background.png');
  // Bright on average: the page calls it light.
  writeFileSync(picture, square(64, [250, 200, 150], [170, 220, 250], [250, 246, 236]));
  const { root } = await chrome.send('DOM.getDocument', { depth: 0 });
  const { nodeId } = await chrome.send('DOM.querySelector', { nodeId: root.nodeId, selector: '.ntp-background-input' });
  await chrome.send('DOM.setFileInputFiles', { nodeId, files: [picture] });
  const shown = await until(
    'background stored and shown',
    () => on_page(chrome, `const e = document.querySelector('.ntp-page-shell');
      const error = document.querySelector('.ntp-background-error')?.textContent;
      if (error) return 'error: ' + error;
      return e && e.classList.contains('ntp-custom-background') ? e.className : null`),
  );
  assert.match(shown, /ntp-background-light/, shown);
  await frame_drawn(chrome, browser);
  shot(t, 'e2e-crash-before-kill');

  // The crash: nothing is shut down in order.
  await suite.kill();
  await suite.start();
  ({ browser, chrome } = suite);
  await until('restored tabs', async () => ((await tabs_of(chrome)).length >= 2 ? true : null));
  await frame_drawn(chrome, browser);
  shot(t, 'e2e-crash-restarted');

  // History lists both pages, and "the last hour" empties history.json.
  await open_route(chrome, 'history');
  const listed = await until(
    'History lists both pages',
    async () => {
      const urls = await on_page(chrome, `return [...document.querySelectorAll('.store-row-url')].map((e) => e.textContent)`);
      return urls.includes(`${site.base}/one`) && urls.includes(`${site.base}/two`) ? urls : null;
    },
  );
  t.diagnostic(`History after the restart: ${JSON.stringify(listed)}`);
  await frame_drawn(chrome, browser);
  shot(t, 'e2e-crash-history');
  await on_page(chrome, `const s = document.querySelector('.history-range select'); s.value = 'hour';
    s.dispatchEvent(new Event('change', { bubbles: true })); return true`);
  await until('range chosen', () => on_page(chrome, `return document.querySelector('.history-clear').textContent === 'Clear the last hour' || null`));
  await on_page(chrome, `document.querySelector('.history-clear').click(); return true`);
  await until(
    'history.json emptied',
    async () => (JSON.parse(readFileSync(data_file('history.json'), 'utf8')).entries.length === 0 ? true : null),
  );
  await until('History empty', () => on_page(chrome, `return !!document.querySelector('.ip-empty') || null`));

  // A New Tab still shows the stored picture.
  await open_route(chrome, 'newtab');
  const kept = await until(
    'kept background drawn',
    () => on_page(chrome, `const e = document.querySelector('.ntp-page-shell.ntp-custom-background');
      if (!e) return null;
      const url = getComputedStyle(e).getPropertyValue('--ntp-photo').match(/"(.*)"/)?.[1];
      if (!url) return null;
      const img = new Image(); img.src = url;
      return img.decode().then(() => img.naturalWidth + 'x' + img.naturalHeight + ' ' + e.className, () => null)`),
  );
  assert.match(kept, /^64x64 .*ntp-background-light/, kept);
  await frame_drawn(chrome, browser);
  shot(t, 'e2e-crash-kept-background');
});

test("a private tab's icon is fetched once, by its page, and shown as data:", async (t) => {
  const win = await call(chrome, 'create_private_window', {});
  assert.equal(win.ok, true, JSON.stringify(win.value));
  const priv = await chrome_page(win.value);
  try {
    const tab = await until('private tab', async () => (await active_tab(priv)) ?? null);
    assert.equal((await call(priv, 'navigate_tab', { tabId: tab.id, url: `${site.base}/private` })).ok, true);
    const favicon = await until('private favicon in the tab list', async () => (await active_tab(priv)).favicon ?? null);
    assert.match(favicon, /^data:image\/png;base64,[A-Za-z0-9+/]+=*$/);
    const drawn = await until(
      'favicon drawn in the strip',
      () => on_page(priv, `const img = document.querySelector('.tab-favicon-wrap.is-loaded img'); return img ? img.src : null`),
    ).catch(async (e) => {
      const strip = await on_page(priv, `return [...document.querySelectorAll('.tab-favicon-wrap, .tab-favicon')].map((x) => x.outerHTML.slice(0, 300)).join(' | ')`);
      t.diagnostic(`favicons in the private strip: ${strip}`);
      throw e;
    });
    assert.ok(drawn.startsWith('data:image/png;base64,'), drawn.slice(0, 60));
    await frame_drawn(priv, browser);
    shot(t, 'e2e-crash-private-favicon');
    // A second fetch of the icon, by the browser rather than the page, would
    // go out when the icon changed: the tab's next page is asked for after it.
    assert.equal((await call(priv, 'navigate_tab', { tabId: tab.id, url: `${site.base}/after` })).ok, true);
    await until('the next page asked for', async () => (site.seen.includes('/after') ? true : null));
    const fetched = site.seen.filter((u) => u === '/icon.png?private');
    t.diagnostic(`requests of the private icon: ${fetched.length}`);
    assert.equal(fetched.length, 1);
  } finally {
    priv.close();
  }
});

test('every page of a ten-page session has its title in history.json', async (t) => {
  const tab = await active_tab(chrome);
  const pages = Array.from({ length: 10 }, (_, n) => `${site.base}/session/${n}`);
  for (const [n, url] of pages.entries()) {
    assert.equal((await call(chrome, 'navigate_tab', { tabId: tab.id, url })).ok, true);
    // Each page is left once the tab shows its title (for odd pages, a second after their load).
    await until(`${url} loaded and titled`, async () => {
      const now = (await tabs_of(chrome)).find((x) => x.id === tab.id);
      return now && now.url === url && !now.loading && now.title === `Session page ${n}` ? true : null;
    });
  }
  const titles = await until(
    'every session page titled in history.json',
    async () => {
      const entries = JSON.parse(readFileSync(data_file('history.json'), 'utf8')).entries;
      const found = pages.map((url) => entries.findLast((e) => e.url === url)?.title ?? '');
      return found.every((title, n) => title === `Session page ${n}`) ? found : null;
    },
  ).catch((e) => {
    const entries = JSON.parse(readFileSync(data_file('history.json'), 'utf8')).entries;
    t.diagnostic(`history.json: ${JSON.stringify(entries.map((x) => [x.url, x.title]))}`);
    throw e;
  });
  t.diagnostic(`history titles: ${JSON.stringify(titles)}`);
});
