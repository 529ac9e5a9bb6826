// A first start of the real browser: the setup window's flow, clicked through
// with real input events, hands over to `main`; then the Settings page
// changes two settings that reach settings.json and the chrome.
// Usage: node --experimental-websocket --test first_run_settings.test.mjs
// with PARVELLO_EXE (the binary) and PARVELLO_ARTIFACTS_DIR (screenshots).
import { test } from 'node:test';
import { execFileSync } from 'node:child_process';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { readFileSync, writeFileSync, existsSync } from 'node:fs';
import { desktop_suite, list_targets, sleep, CALL_SCRIPT } from './harness.mjs';

// A fresh home: no settings, so the first run shows.
const suite = desktop_suite({ settings: null });
const { artifacts, call, until, chrome_page } = suite;
let display, browser, setup, main;

const settings_file = () => join(suite.data, 'settings.json');
const read_settings = () => JSON.parse(readFileSync(settings_file(), 'utf8'));

// The centre of the first element matching `selector` whose text (or
// aria-label) is `text`, once it is drawn and enabled.
function locate(page, selector, text) {
  return until(`${selector} "${text ?? ''}"`, () =>
    page.eval(`(() => {
      const want = ${JSON.stringify(text ?? null)};
      const el = [...document.querySelectorAll(${JSON.stringify(selector)})].find((e) =>
        want === null || e.textContent.trim() === want || e.getAttribute('aria-label') === want);
      if (!el || el.disabled) return null;
      el.scrollIntoView({ block: 'center' });
      const r = el.getBoundingClientRect();
      return r.width > 0 ? { x: r.x + r.width / 2, y: r.y + r.height / 2 } : null;
    })()`),
  );
}

// A real click: the engine's own mouse events at the element's centre. A
// click that closes its window gets no answer to its release.
async function click(page, selector, text, { closes = false } = {}) {
  const { x, y } = await locate(page, selector, text);
  for (const type of ['mouseMoved', 'mousePressed', 'mouseReleased']) {
    const sent = page.send('Input.dispatchMouseEvent', { type, x, y, button: 'left', clickCount: 1 });
    if (closes && type === 'mouseReleased') sent.catch(() => undefined);
    else await sent;
  }
}

async function press(page, key, code, keyCode) {
  for (const type of ['keyDown', 'keyUp']) {
    await page.send('Input.dispatchKeyEvent', { type, key, code, windowsVirtualKeyCode: keyCode, text: type === 'keyDown' && key === 'Enter' ? '\r' : undefined });
  }
}


// A top-level window's hints to the window manager: the decorations field of
// its _MOTIF_WM_HINTS and its size hints, as xprop prints them.
function window_hints(title) {
  const text = execFileSync('xprop', ['-display', display.display, '-name', title, '_MOTIF_WM_HINTS', 'WM_NORMAL_HINTS'], {
    encoding: 'utf8',
  });
  const motif = /_MOTIF_WM_HINTS\(_MOTIF_WM_HINTS\) = (.*)/.exec(text);
  const fields = motif ? motif[1].split(',').map((x) => Number(x.trim())) : [];
  // Without the decorations flag (bit 1) the window manager decorates it fully.
  const decorations = fields.length >= 3 && fields[0] & 2 ? fields[2] : -1;
  return { text, decorations };
}

// What the page draws, as the engine renders it.
async function shot(page, name) {
  const { data } = await page.send('Page.captureScreenshot', { format: 'png' });
  writeFileSync(join(artifacts, `${name}.png`), Buffer.from(data, 'base64'));
}

suite.before(() => ({ display, browser } = suite));

let main_theme = null;

test('a fresh home opens the setup window with the first-run flow while main waits', async () => {
  setup = await chrome_page('setup');
  await until('welcome step', () => setup.eval(`!!document.querySelector('.bui-welcome')`));
  assert.equal(await setup.eval(`document.querySelector('.browser-shell')`), null);
  assert.equal(read_settings().bui_complete, false);
  // The setup window asks the window manager for the system's frame, at a
  // fixed 900 by 660 in the middle of the screen; `main` asks for none.
  const setup_hints = window_hints('Welcome to Parvello');
  assert.notEqual(setup_hints.decorations, 0, setup_hints.text);
  assert.match(setup_hints.text, /minimum size: 900 by 660/);
  assert.match(setup_hints.text, /maximum size: 900 by 660/);
  assert.match(setup_hints.text, /location: 190, 70/);
  assert.equal(window_hints('Parvello').decorations, 0);
  main = await chrome_page('main');
  // The hidden main window has drawn its chrome but has no tabs yet.
  assert.equal(await main.eval(`document.querySelectorAll('.tab').length`), 0);
  await sleep(400);
  await shot(setup, 'e2e-first-run-welcome');
});

test('clicking through the flow stores the choices, and "Open Parvello" hands over to main', async (t) => {
  await click(setup, '.bui-primary', 'Let’s get oriented');
  await click(setup, '.bui-primary', 'Next');
  await click(setup, '.bui-primary', 'Next');
  await click(setup, '.bui-primary', 'Make it yours');
  await click(setup, '.bui-option', 'DuckDuckGo');
  await until('engine stored', async () => read_settings().search_engine === 'duckDuckGo');
  await click(setup, '.bui-option', 'New Tab page');
  await until('startup stored', async () => read_settings().startup === 'newTab');
  await click(setup, '.bui-option', 'Dark');
  assert.equal(await setup.eval(`document.documentElement.dataset.theme`), 'dark');
  await sleep(400);
  await shot(setup, 'e2e-first-run-essentials');
  await click(setup, '.bui-primary', 'Continue');
  await locate(setup, '.bui-primary', 'Open Parvello');

  // The moment main's first tab is drawn: the first frame after it appears.
  await main.eval(`(() => {
    window.__firstTabDrawnAt = null;
    const seen = () => document.querySelector('.tab') && requestAnimationFrame(() => (window.__firstTabDrawnAt ??= Date.now()));
    new MutationObserver(seen).observe(document.body, { childList: true, subtree: true });
    return true;
  })()`);
  const clicked_at = await setup.eval(`Date.now()`);
  await click(setup, '.bui-primary', 'Open Parvello', { closes: true });
  const drawn_at = await until('main draws its first tab', () => main.eval(`window.__firstTabDrawnAt`));
  t.diagnostic(`"Open Parvello" to main's first drawn tab: ${drawn_at - clicked_at} ms`);

  await until('setup window gone', async () => {
    const pages = (await list_targets(browser.port)).filter((x) => x.type === 'page' && x.url.startsWith('parvello-app://'));
    return pages.length === 1;
  });
  setup.close();
  setup = null;
  const stored = read_settings();
  assert.equal(stored.bui_complete, true);
  assert.equal(stored.search_engine, 'duckDuckGo');
  assert.equal(stored.startup, 'newTab');
  main_theme = await main.eval(`document.documentElement.dataset.theme`);
  const tabs = await call(main, 'get_tabs');
  assert.equal(tabs.ok, true);
  assert.equal(tabs.value.length, 1, JSON.stringify(tabs.value));
  assert.equal(tabs.value[0].url, 'parvello//newtab');
  await sleep(500);
  await shot(main, 'e2e-first-run-main');
});

// The choice travels through the interface's local storage, which the
// engine denies any origin its cookie filter refuses.
test('the appearance chosen in the first-run window reaches main', () => {
  assert.equal(main_theme, 'dark');
});

test('the Settings page stores a trimmed homepage and opens the bookmark bar', async () => {
  const tab = (await call(main, 'get_tabs')).value[0];
  const opened = await call(main, 'navigate_tab', { tabId: tab.id, url: 'parvello//settings' });
  assert.equal(opened.ok, true, JSON.stringify(opened.value));
  await until('settings page', () => main.eval(`!!document.querySelector('#settings-browsing input.ip-input:not([disabled])')`));

  await click(main, '#settings-browsing input.ip-input');
  await main.send('Input.insertText', { text: '  example.test ' });
  await press(main, 'Enter', 'Enter', 13);
  await until('homepage stored', async () => read_settings().homepage === 'example.test');
  assert.equal(await main.eval(`document.querySelector('#settings-browsing input.ip-input').value`), 'example.test');

  await click(main, '#settings-appearance .mf-switch', 'Show the bookmark bar');
  await until('bookmark bar stored', async () => existsSync(settings_file()) && read_settings().show_bookmarks_bar === true);
  await until('bookmark bar open', () => main.eval(`!!document.querySelector('.bookmark-bar.is-open')`));
  await sleep(500);
  await shot(main, 'e2e-settings');
});
