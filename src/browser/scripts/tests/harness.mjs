// Runs the page scripts in Debian's Chromium on pages served from 127.0.0.1.
//
// The shortcut scheme is filled with "http" here so that Chromium hands the
// script's intent navigations to a route we can see; the token keeps its real
// form, so the host of every intent URL is the token as in the browser.
import { createServer } from 'node:http';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const HERE = dirname(fileURLToPath(import.meta.url));
const SCRIPTS = join(HERE, '..');
// The browser's key table, which the build writes into the content script.
export const KEY_TABLE = join(HERE, '..', '..', '..', '..', 'ui', 'src', 'chrome', 'key_table.json');
const CHROMIUM = process.env.PARVELLO_CHROMIUM ?? '/usr/bin/chromium';

export const TOKEN = '0123456789abcdef0123456789abcdef';

export function contentScript({ token = TOKEN, scheme = 'http', autofill = true } = {}) {
  return readFileSync(join(SCRIPTS, 'content_script.js'), 'utf8')
    .replace('__PARVELLO_KEY_TABLE__', readFileSync(KEY_TABLE, 'utf8').trim())
    .replace('__PARVELLO_SHORTCUT_TOKEN__', token)
    .replace('__PARVELLO_SHORTCUT_SCHEME__', scheme)
    .replace('__PARVELLO_AUTOFILL_ENABLED__', autofill ? 'true' : 'false');
}

export const darkSchemeShim = () => readFileSync(join(SCRIPTS, 'dark_scheme_shim.js'), 'utf8');

// Pages by path; "/favicon.ico" and anything unknown answer 404.
export async function serve(pages, host = '127.0.0.1') {
  const server = createServer((req, res) => {
    const path = new URL(req.url, 'http://127.0.0.1').pathname;
    const body = pages[path];
    if (body === undefined) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' }).end(body);
  });
  await new Promise((ready) => server.listen(0, host, ready));
  return {
    url: `http://${host}:${server.address().port}`,
    close: () => new Promise((done) => server.close(done)),
  };
}

export function launch() {
  return chromium.launch({
    executablePath: CHROMIUM,
    args: [
      '--headless',
      '--no-sandbox',
      '--disable-gpu',
      '--disable-background-networking',
      '--disable-component-update',
      '--no-first-run',
    ],
  });
}

// A browser context carrying the scripts the way a content webview does,
// with a stand-in for the engine's message bridge. `intents` collects every
// shortcut URL the script navigated to or opened; `reports` every message.
export async function open(browser, options = {}) {
  const context = await browser.newContext({ colorScheme: options.colorScheme ?? 'light' });
  const intents = [];
  const reports = [];
  await context.route(`http://${TOKEN}/**`, (route) => {
    intents.push(route.request().url().slice(`http://${TOKEN}`.length));
    return route.fulfill({ status: 204 });
  });
  await context.exposeBinding('__testReport', (_source, text) => {
    reports.push(JSON.parse(text));
  });
  const page = await context.newPage();
  if (options.clock) {
    // Paused: the page's time moves only when the test moves it, however
    // slowly a busy machine runs the steps between.
    await page.clock.install({ time: new Date('2026-01-05T10:00:00Z') });
    await page.clock.pauseAt(new Date('2026-01-05T10:01:00Z'));
  }
  page.on('pageerror', (error) => console.error('page error:', error.message));
  await page.addInitScript({
    content: 'window.chrome = window.chrome || {};' +
      'window.chrome.webview = { postMessage: (text) => window.__testReport(text) };',
  });
  await page.addInitScript({ content: contentScript(options) });
  if (options.shim) await page.addInitScript({ content: darkSchemeShim() });
  return { context, page, intents, reports };
}

// Waits until `probe()` holds or the engine has had ample time.
export async function until(probe, what) {
  for (let i = 0; i < 200; i++) {
    if (await probe()) return;
    await new Promise((r) => setTimeout(r, 10));
  }
  throw new Error(`timed out waiting for ${what}`);
}

// Lets queued navigations and messages reach the test.
export async function settle(page) {
  await page.evaluate(() => 0);
  await new Promise((r) => setTimeout(r, 100));
  await page.evaluate(() => 0);
}

export const FIND_TOKEN = '__parvello_find_0123456789abcdef0123456789abcdef';

export const findEngine = (token = FIND_TOKEN) =>
  readFileSync(join(SCRIPTS, 'find_engine.js'), 'utf8').replaceAll('__TOKEN__', JSON.stringify(token));
