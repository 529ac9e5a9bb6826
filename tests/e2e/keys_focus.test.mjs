// Keys and the keyboard's place on the real browser, with real key presses
// (xdotool on the virtual display): Ctrl+T in a web page, Ctrl+N and
// Ctrl+Shift+N leave the keyboard in the new tab's address field; the keys
// of the key table act from a page as from the chrome; a refused address
// shows why, and the window's keys go on working. Usage: node --experimental-websocket --test
// keys_focus.test.mjs with PARVELLO_EXE and PARVELLO_ARTIFACTS_DIR.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import {
  start_display, start_browser, start_page_server, find_chrome_page, attach, screenshot, sleep, CALL_SCRIPT, wait_until,
  check_running, call_command, list_targets, frame_drawn,
} from './harness.mjs';

const exe = process.env.PARVELLO_EXE;
const artifacts = process.env.PARVELLO_ARTIFACTS_DIR ?? '.';

let display, pages, browser, chrome;

const chrome_page = (label) => wait_until(`${label} chrome page`, () => find_chrome_page(browser.port, label), 60000);

async function ok(command, args) {
  const answer = await call_command(chrome, command, args, browser);
  assert.equal(answer.ok, true, `${command}: ${JSON.stringify(answer.value)}`);
  return answer.value;
}

const tabs = () => ok('get_tabs');
const active_tab = async () => (await tabs()).find((t) => t.active);
const until = (what, fn, limit_ms) => wait_until(what, fn, limit_ms, browser);

// Real input on the display, to whatever window and widget have it.
function xdotool(...args) {
  check_running(browser);
  execFileSync('xdotool', args, { env: { ...process.env, DISPLAY: display.display } });
}
const key = (keys) => xdotool('key', '--clearmodifiers', keys);
const type = (text) => xdotool('type', '--delay', '40', text);

// Where the browser window is on the screen: X, Y, WIDTH, HEIGHT.
const window_geometry = () => Object.fromEntries(execFileSync('xdotool',
  ['search', '--onlyvisible', '--name', '.', 'getwindowgeometry', '--shell', '%@'],
  { env: { ...process.env, DISPLAY: display.display } }).toString().trim().split('\n').filter((l) => l.includes('='))
  .map((l) => l.split('=')).map(([k, v]) => [k, Number(v)]));

const field_focused = () =>
  chrome.eval(`(document.hasFocus() && document.activeElement?.classList.contains('address-input')) || null`);

// Shows `path` of the page server in the active tab and gives the page the
// keyboard with a click on a blank part of it.
async function show_page(path) {
  const tab = await until('an active tab', async () => (await active_tab()) ?? null);
  const url = `${pages.base}${path}`;
  await ok('navigate_tab', { tabId: tab.id, url });
  const target = await until(`${path} listed`, async () =>
    (await browser.targets()).find((x) => x.url === url && x.type === 'page') ?? null, 30000);
  const content = await attach(target);
  // The page script is in place once the document has loaded.
  await until(`${path} complete`, () =>
    content.eval(`(location.href === ${JSON.stringify(url)} && document.readyState === 'complete') || null`));
  await frame_drawn(content, browser);
  await give_page_the_keyboard(content);
  return { tab, content, url };
}

async function give_page_the_keyboard(content) {
  const g = window_geometry();
  xdotool('mousemove', String(g.X + 600), String(g.Y + g.HEIGHT - 100), 'click', '1');
  await until('the page has the keyboard', () => content.eval('document.hasFocus() || null'));
}

before(async () => {
  assert.ok(exe, 'PARVELLO_EXE names the browser binary');
  mkdirSync(artifacts, { recursive: true });
  display = await start_display();
  pages = await start_page_server();
  browser = (await start_browser(exe, display.display)).browser;
  const setup = await chrome_page('setup');
  await setup.eval(`setTimeout(() => ${CALL_SCRIPT}('complete_bui', {}), 200), true`);
  setup.close();
  chrome = await chrome_page('main');
  await until('first tab', async () => (await active_tab()) ?? null);
});

after(async () => {
  const ended = browser?.ended();
  chrome?.close();
  await browser?.stop();
  await pages?.close();
  display?.stop();
  if (ended) throw new Error(`the browser ended before the suite stopped it: ${ended}`);
});

test('Ctrl+T in a web page: what is typed next lands in the address field, and no tab closes', async (t) => {
  const { content } = await show_page('/one');
  const closed_before = (await ok('get_closed_tabs')).length;
  const before_count = (await tabs()).length;
  key('ctrl+t');
  const opened = await until('the new tab active', async () => {
    const list = await tabs();
    const active = list.find((x) => x.active);
    return list.length === before_count + 1 && active?.target?.route === 'newtab' ? list : null;
  });
  await until('the address field has the keyboard', field_focused);
  // A space is what pressed a focused close button.
  type('where to go');
  await until('the typed text in the field', () =>
    chrome.eval(`document.querySelector('.address-input')?.value === 'where to go' || null`));
  const after = await tabs();
  t.diagnostic(`tabs: ${before_count} before Ctrl+T, ${opened.length} after it, ${after.length} after typing "where to go"`);
  assert.equal(after.length, before_count + 1);
  assert.equal((await ok('get_closed_tabs')).length, closed_before, 'a tab was closed');
  // The first Escape closes the suggestions, the second ends the editing.
  key('Escape');
  key('Escape');
  await until('the field left', async () => ((await field_focused()) === null ? true : null));
  content.close();
});

test('Ctrl+2, Ctrl+D, Ctrl+Shift+=, Ctrl+H and Ctrl+J act from a web page', async () => {
  // Two tabs at least, the page in the first.
  const [first] = await tabs();
  await ok('activate_tab', { tabId: first.id });
  const { content, url } = await show_page('/two');
  const second = (await tabs())[1];

  key('ctrl+2');
  await until('the second tab active', async () => ((await active_tab())?.id === second.id ? true : null));

  await ok('activate_tab', { tabId: first.id });
  await give_page_the_keyboard(content);
  key('ctrl+d');
  await until('the page bookmarked', async () => ((await ok('get_bookmarks')).some((b) => b.url === url) ? true : null));

  // On a US keyboard Ctrl with the "=" key and Shift reports "+".
  key('ctrl+shift+equal');
  await until('zoomed in', async () => ((await ok('get_zoom')) > 1 ? true : null));
  await ok('zoom_window', { direction: 'reset' });

  for (const [keys, route] of [['ctrl+h', 'history'], ['ctrl+j', 'downloads']]) {
    await ok('activate_tab', { tabId: first.id });
    await give_page_the_keyboard(content);
    const count = (await tabs()).length;
    key(keys);
    await until(`${keys} opens ${route}`, async () => {
      const list = await tabs();
      return list.length === count + 1 && list.find((x) => x.active)?.target?.route === route ? true : null;
    });
    // The page's view is hidden: the keyboard is the chrome's, on no button
    // a Space would press.
    await until('the chrome has the keyboard', () => chrome.eval('document.hasFocus() || null'));
    assert.equal(await chrome.eval(`document.activeElement?.closest('button')?.className ?? null`), null);
  }
  content.close();
});

// The failure page of the active tab: its title and the address it names.
const failure_page = () =>
  chrome.eval(`(() => { const page = document.querySelector('.ip-failure');
    return page && { title: page.querySelector('.ip-title').textContent, address: page.querySelector('.ip-section-hint').textContent }; })()`);

async function refused(t, typed, wanted, pictures = async () => undefined) {
  await until('the address field has the keyboard', field_focused);
  type(typed);
  key('Return');
  const tab = await until('the tab refused', async () => {
    const active = await active_tab();
    return active?.target?.kind === 'failed' ? active : null;
  });
  assert.deepEqual(tab.target, { kind: 'failed', url: wanted, reason: 'refused' });
  const shown = await until('the failure page', failure_page);
  assert.deepEqual(shown, { title: 'This address is blocked', address: wanted });
  t.diagnostic(`${typed}: "${shown.title}", tab title "${tab.title}"`);
  await pictures();
  // The window's keys still work: Ctrl+L edits the address again.
  key('ctrl+l');
  await until('Ctrl+L focuses the address field', field_focused);
  assert.equal(await chrome.eval(`document.querySelector('.address-input').value`), wanted);
  key('Escape');
}

test('a refused address typed in a New Tab shows why, and Ctrl+L still works', async (t) => {
  key('ctrl+t');
  await refused(t, '127.0.0.1:9/x', 'https://127.0.0.1:9/x', async () => {
    await sleep(600);
    t.diagnostic(`screenshot: ${screenshot(display.display, join(artifacts, 'e2e-refused-address-light'))}`);
    const toggle = `document.querySelector('button[aria-label="Toggle theme"]').click(), document.documentElement.dataset.theme`;
    assert.equal(await chrome.eval(toggle), 'dark');
    await sleep(600);
    t.diagnostic(`screenshot: ${screenshot(display.display, join(artifacts, 'e2e-refused-address-dark'))}`);
    assert.equal(await chrome.eval(toggle), 'light');
  });
});

test('a refused address typed over a web page shows why, and Ctrl+L still works', async (t) => {
  const { content } = await show_page('/three');
  // Ctrl+L in the page puts the keyboard in the address field.
  key('ctrl+l');
  await refused(t, 'http://localhost:9/', 'http://localhost:9/');
  content.close();
});

test('in a second window too, Ctrl+T in a web page leaves the keyboard in that window\'s address field', async (t) => {
  const visible = () => execFileSync('xdotool', ['search', '--onlyvisible', '--name', '.'],
    { env: { ...process.env, DISPLAY: display.display } }).toString().trim().split('\n');
  const before = visible();
  const label = await ok('create_window');
  const second = await chrome_page(label);
  try {
    // With no window manager on the virtual display the new window may sit
    // under main: raised and given the keyboard here, as a click would.
    const added = await until('the second window shown', async () => visible().find((w) => !before.includes(w)) ?? null);
    xdotool('windowraise', added);
    xdotool('windowfocus', '--sync', added);
    const in_second = (command, args) => call_command(second, command, args, browser).then((a) => {
      assert.equal(a.ok, true, `${command}: ${JSON.stringify(a.value)}`);
      return a.value;
    });
    const [tab] = await until('its first tab', async () => {
      const list = await in_second('get_tabs');
      return list.length > 0 ? list : null;
    });
    const url = `${pages.base}/four`;
    await in_second('navigate_tab', { tabId: tab.id, url });
    const target = await until('/four listed', async () =>
      (await browser.targets()).find((x) => x.url === url && x.type === 'page') ?? null, 30000);
    const content = await attach(target);
    await until('/four complete', () => content.eval(`document.readyState === 'complete' || null`));
    await frame_drawn(content, browser);
    const g = Object.fromEntries(execFileSync('xdotool', ['getwindowgeometry', '--shell', added],
      { env: { ...process.env, DISPLAY: display.display } }).toString().trim().split('\n').map((l) => l.split('=')).map(([k, v]) => [k, Number(v)]));
    xdotool('mousemove', String(g.X + 600), String(g.Y + g.HEIGHT - 100), 'click', '1');
    await until('the page has the keyboard', () => content.eval('document.hasFocus() || null'));
    const count = (await in_second('get_tabs')).length;
    key('ctrl+t');
    await until('the new tab', async () => ((await in_second('get_tabs')).length === count + 1 ? true : null));
    await until('the second window\'s address field has the keyboard', () =>
      second.eval(`(document.hasFocus() && document.activeElement?.classList.contains('address-input')) || null`));
    type('typed here');
    await until('the typed text in its field', () =>
      second.eval(`document.querySelector('.address-input')?.value === 'typed here' || null`));
    t.diagnostic(`${label}: tabs ${count} before Ctrl+T, ${(await in_second('get_tabs')).length} after typing`);
    content.close();
  } finally {
    await second.eval(`setTimeout(() => ${CALL_SCRIPT}('plugin:window|close', {}), 200), true`);
    second.close();
  }
});

// The chrome page of a window whose label is not among `known`, once drawn.
async function new_chrome_page(known) {
  for (const target of (await list_targets(browser.port)).filter((x) => x.type === 'page' && x.url.startsWith('parvello-app://'))) {
    const page = await attach(target);
    try {
      const ready = await page.eval(`!!(window.qt && qt.webChannelTransport && document.getElementById('root')?.children.length)`);
      if (ready) await page.eval(`${CALL_SCRIPT}('plugin:event|listen', {event: 'e2e'})`);
      const label = ready ? await page.eval('window.__e2e.label') : null;
      if (typeof label === 'string' && !known.includes(label)) return { page, label };
    } catch {
      // not drawn or not connected yet
    }
    page.close();
  }
  return null;
}

test('Ctrl+N and Ctrl+Shift+N: the new window\'s New Tab has the keyboard in its address field', async (t) => {
  const visible = () => execFileSync('xdotool', ['search', '--onlyvisible', '--name', '.'],
    { env: { ...process.env, DISPLAY: display.display } }).toString().trim().split('\n');
  // Only the main window is left; the keys go to it.
  const [main] = await until('only the main window shown', async () => (visible().length === 1 ? visible() : null));
  for (const [keys, is_private] of [['ctrl+n', false], ['ctrl+shift+n', true]]) {
    xdotool('windowraise', main);
    xdotool('windowfocus', '--sync', main);
    await until('the main chrome has the keyboard', () => chrome.eval('document.hasFocus() || null'));
    key(keys);
    const added = await until(`${keys}: the new window shown`, async () => visible().find((w) => w !== main) ?? null);
    const { page, label } = await until(`${keys}: its chrome drawn`, () => new_chrome_page(['main']), 30000);
    try {
      // With no window manager on the virtual display, the activation a
      // window manager gives a newly mapped window is done here.
      xdotool('windowraise', added);
      xdotool('windowfocus', '--sync', added);
      const answer = await call_command(page, 'get_tabs', {}, browser);
      assert.equal(answer.ok, true);
      assert.deepEqual(answer.value.map((x) => x.target.route), ['newtab']);
      assert.equal((await call_command(page, 'window_info', {}, browser)).value.isPrivate, is_private);
      await until(`${keys}: the new window's address field has the keyboard`, () =>
        page.eval(`(document.hasFocus() && document.activeElement?.classList.contains('address-input')) || null`));
      type('new window');
      await until(`${keys}: the typed text in its field`, () =>
        page.eval(`document.querySelector('.address-input')?.value === 'new window' || null`));
      t.diagnostic(`${keys}: ${label} (private ${is_private}) opened with the address field focused`);
    } finally {
      await page.eval(`setTimeout(() => ${CALL_SCRIPT}('plugin:window|close', {}), 200), true`);
      page.close();
    }
    await until(`${keys}: the new window closed`, async () => (visible().length === 1 ? true : null));
  }
});
