// The chrome's own notices on the real browser: the crash banner after the
// browser was killed and started again in the same data folder (both
// sentences in `main`, whose tabs came back; the first alone in a new
// window), the downloads shelf following a real download, the PDF bar's
// zoom, and the update chip staying away without an update. Usage: node
// --experimental-websocket --test notices.test.mjs with PARVELLO_EXE and
// PARVELLO_ARTIFACTS_DIR.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { desktop_suite, screenshot, sleep } from './harness.mjs';

const LEAD = 'Parvello did not close properly last time.';
const KEPT = 'Your tabs were kept and are open again - nothing was lost.';

// Both runs share the suite's data folder: the second reads the first
// one's run record and session.
const suite = desktop_suite();
const { artifacts, until, chrome_page } = suite;
let data, display, site, browser, chrome;
// The download's response waits for this before it sends its last part.
let finish_download = () => undefined;

const call = async (page, command, args) => {
  const { ok, value } = await suite.call(page, command, args);
  assert.equal(ok, true, `${command}: ${JSON.stringify(value)}`);
  return value;
};
const text_of = (page, selector) => page.eval(`document.querySelector(${JSON.stringify(selector)})?.textContent ?? null`);

// Pages, a "PDF" address (the tab's flag comes from the address) and a
// download of 256 KiB whose last half waits for the test. Served from
// 127.0.0.2: the browser refuses the bare loopback names.
async function start_site() {
  const server = createServer((req, res) => {
    if (req.url === '/file.bin') {
      res.writeHead(200, {
        'content-type': 'application/octet-stream',
        'content-disposition': 'attachment; filename="notices-test.bin"',
        'content-length': String(256 * 1024),
      });
      res.write(Buffer.alloc(128 * 1024, 1));
      finish_download = () => res.end(Buffer.alloc(128 * 1024, 2));
      return;
    }
    const name = req.url.replace(/[^a-z.]/g, '') || 'index';
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
    res.end(`<!doctype html><title>Page ${name}</title><h1>${name}</h1>`);
  });
  await new Promise((r) => server.listen(0, '127.0.0.2', r));
  return { base: `http://127.0.0.2:${server.address().port}`, close: () => new Promise((r) => server.close(r)) };
}

const tabs_of = (page) => call(page, 'get_tabs');

suite.before(async () => {
  ({ data, display, browser } = suite);
  site = await start_site();

  // The first run: open a page, and wait until the session holds it.
  const first = suite.chrome;
  const [tab] = await until('first tab', async () => {
    const list = await tabs_of(first);
    return list.length > 0 ? list : null;
  });
  await call(first, 'navigate_tab', { tabId: tab.id, url: `${site.base}/kept` });
  await until('the session holds the page', async () =>
    readFileSync(join(data, 'session.json'), 'utf8').includes(`${site.base}/kept`) || null);

  // Killed: no orderly exit, so the run record stays unclean.
  await suite.kill();
  await suite.start();
  ({ browser, chrome } = suite);
});

suite.after(() => site?.close());

test('after a kill, main says its tabs came back and a new window does not', async (t) => {
  assert.equal((await call(chrome, 'previous_run')).outcome, 'unclean');
  const text = await until('the banner with both sentences', async () => {
    const now = await text_of(chrome, '.crash-banner-text');
    return now === `${LEAD} ${KEPT}` ? now : null;
  });
  assert.equal(text, `${LEAD} ${KEPT}`);
  assert.ok((await tabs_of(chrome)).some((x) => x.url === `${site.base}/kept`), 'the page came back');
  await sleep(300);
  t.diagnostic(`screenshot: ${screenshot(display.display, join(artifacts, 'e2e-crash-banner-restored'))}`);

  const label = await call(chrome, 'create_window');
  const other = await chrome_page(label);
  try {
    await until('the banner in the new window', () => text_of(other, '.crash-banner-text'));
    await sleep(500);
    assert.equal(await text_of(other, '.crash-banner-text'), LEAD);
    assert.equal(await text_of(other, '.crash-banner .mf-button-quiet'), 'Open history');
    // Dismissed there, it stays in main.
    await other.eval(`document.querySelector('.crash-banner-close').click(), true`);
    await until('gone in the new window', async () => ((await text_of(other, '.crash-banner')) === null ? true : null));
    assert.equal(await text_of(chrome, '.crash-banner-text'), `${LEAD} ${KEPT}`);
  } finally {
    other.close();
  }
});

test('the shelf follows a real download from running to done', async (t) => {
  const [tab] = (await tabs_of(chrome)).filter((x) => x.active);
  await call(chrome, 'navigate_tab', { tabId: tab.id, url: `${site.base}/file.bin` });
  await until('a running chip', async () =>
    (await text_of(chrome, '.dl-chip-name')) === 'notices-test.bin' ? true : null);
  assert.equal(await chrome.eval(`document.querySelectorAll('.dl-chip-close').length`), 0);
  const detail = await text_of(chrome, '.dl-chip-detail');
  assert.ok(/^(Starting…|\d+(\.\d)? K?B( of 256 KB)?.*)$/.test(detail), detail);
  t.diagnostic(`running: ${detail}`);

  finish_download();
  await until('done on the shelf', async () => ((await text_of(chrome, '.dl-chip-detail')) === 'Done' ? true : null));
  assert.equal(await chrome.eval(`document.querySelectorAll('.dl-chip-close').length`), 1);
  await sleep(300);
  t.diagnostic(`screenshot: ${screenshot(display.display, join(artifacts, 'e2e-shelf-done-and-banner'))}`);
  // Eight seconds after it finished, the clock takes it off the shelf.
  await until('the shelf empty', async () => ((await text_of(chrome, '.dl-shelf')) === null ? true : null));
  // The chip's way to the Downloads page.
  const [record] = (await call(chrome, 'get_downloads')).filter((d) => d.fileName === 'notices-test.bin');
  assert.equal(record.state, 'done');
});

test('the PDF bar reads and changes the window zoom; no update, no chip', async (t) => {
  const [tab] = (await tabs_of(chrome)).filter((x) => x.active);
  await call(chrome, 'navigate_tab', { tabId: tab.id, url: `${site.base}/report.pdf` });
  await until('the PDF bar at 100%', async () => ((await text_of(chrome, '.pdf-bar-zoom')) === '100%' ? true : null));
  await chrome.eval(`document.querySelector('.pdf-bar [aria-label="Zoom in"]').click(), true`);
  await until('110%', async () => ((await text_of(chrome, '.pdf-bar-zoom')) === '110%' ? true : null));
  assert.equal(await call(chrome, 'get_zoom'), 1.1);
  await sleep(300);
  t.diagnostic(`screenshot: ${screenshot(display.display, join(artifacts, 'e2e-pdf-bar-banner'))}`);
  await chrome.eval(`document.querySelector('.pdf-bar-zoom').click(), true`);
  await until('back to 100%', async () => ((await text_of(chrome, '.pdf-bar-zoom')) === '100%' ? true : null));
  assert.equal(await call(chrome, 'get_zoom'), 1);

  // The desktop build's update server is not reachable from a test run: the
  // state reports no available update, and the chip is not drawn.
  assert.notEqual((await call(chrome, 'get_update_state')).status.kind, 'available');
  assert.equal(await chrome.eval(`document.querySelectorAll('.chrome-update').length`), 0);

  // "Open history" closes the banner and opens History in a new tab.
  const before = (await tabs_of(chrome)).length;
  await chrome.eval(`document.querySelector('.crash-banner .mf-button-quiet').click(), true`);
  await until('a History tab', async () => {
    const list = await tabs_of(chrome);
    return list.length === before + 1 && list.find((x) => x.active)?.target?.route === 'history' ? true : null;
  });
  assert.equal(await text_of(chrome, '.crash-banner'), null);
});
