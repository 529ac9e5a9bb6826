// Page content on the real browser: forced dark in a private window, find in
// page, window zoom, the page source view, and real right-clicks on links
// that show the browser's own menu, whose first item opens the link in a new
// tab: one the page script takes, and one inside a frame, which the engine
// itself asks about. Usage: node --experimental-websocket --test
// page_content.test.mjs with PARVELLO_EXE and PARVELLO_ARTIFACTS_DIR.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { readdirSync } from 'node:fs';
import { join } from 'node:path';
import { desktop_suite, sleep, screenshot, screen_image, CALL_SCRIPT, frame_drawn, pdf_document } from './harness.mjs';

const PAGES = {
  '/dark': '<!doctype html><title>Dark</title><p>scheme</p>',
  '/find': '<!doctype html><title>Find</title><p>a needle here</p><p>Needle there</p><div>and NEEDLE</div>' +
    '<textarea>needle</textarea>',
  '/link': '<!doctype html><title>Link</title><body style="margin:0">' +
    '<a id="l" href="/target" style="display:block;position:absolute;left:40px;top:40px;width:200px;height:60px;' +
    'font-size:30px;background:#eef">a link</a></body>',
  '/target': '<!doctype html><title>Target</title><p>target</p>',
  // The page script runs in the top document only: a right-click inside the
  // frame reaches the browser as the engine's own context-menu request.
  '/framed': '<!doctype html><title>Framed</title><body style="margin:0">' +
    '<iframe id="f" src="/inner" style="position:absolute;left:40px;top:40px;width:320px;height:140px;border:0"></iframe></body>',
  '/inner': '<!doctype html><title>Inner</title><body style="margin:0">' +
    '<a id="l" href="/framed-target" style="display:block;margin:20px;width:200px;height:60px;font-size:30px;background:#efe">' +
    'a framed link</a></body>',
  '/framed-target': '<!doctype html><title>Framed target</title><p>framed target</p>',
  '/source': '<!doctype html><html><head><title>Source</title></head><body><p id="s">served &amp; kept</p></body></html>',
  // The body's colours come only from the page's own colour-scheme rules.
  '/styled': '<!doctype html><title>Styled</title><style>body { background: rgb(250, 250, 250) }' +
    '@media (prefers-color-scheme: dark) { body { background: rgb(24, 24, 28) } }' +
    '@media (prefers-color-scheme: light) { p { color: rgb(180, 0, 0) } }</style><p>styled</p>',
  '/fields': '<!doctype html><title>Fields</title><body style="margin:0">' +
    '<input id="from" value="pasted words" style="position:absolute;left:40px;top:40px;width:300px;height:40px;font-size:20px">' +
    '<input id="to" style="position:absolute;left:40px;top:120px;width:300px;height:40px;font-size:20px"></body>',
};

const PDF_NAME = 'quarterly-report.pdf';

async function start_site() {
  const server = createServer((req, res) => {
    if (new URL(req.url, 'http://x').pathname === `/files/${PDF_NAME}`) {
      res.writeHead(200, { 'content-type': 'application/pdf', 'cache-control': 'no-store' });
      // Its only text drawn large in pure red, with no title of its own: the
      // engine's viewer names it by its file name.
      res.end(pdf_document('RED PDF TEXT'));
      return;
    }
    const body = PAGES[new URL(req.url, 'http://x').pathname];
    res.writeHead(body ? 200 : 404, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
    res.end(body ?? '');
  });
  await new Promise((r) => server.listen(0, '127.0.0.2', r));
  const port = server.address().port;
  return { base: `http://127.0.0.2:${port}`, close: () => new Promise((r) => server.close(r)) };
}

const suite = desktop_suite();
const { artifacts, chrome_page, windows } = suite;
const { xdotool, geometry } = windows;
let display, site, browser, chrome;

// The suite's wait, with a picture of the screen as it was when it failed.
let failed_waits = 0;
async function until(what, fn) {
  try {
    return await suite.until(what, fn);
  } catch (e) {
    if (display) screenshot(display.display, join(artifacts, `e2e-page-content-failed-${++failed_waits}`));
    throw e;
  }
}

// Every file called `name` under `folder`.
const files_named = (folder, name) =>
  readdirSync(folder, { recursive: true, withFileTypes: true }).filter((e) => e.isFile() && e.name === name)
    .map((e) => join(e.parentPath ?? e.path, e.name));

const { call } = suite;

const { ok } = suite;

async function active_tab(page) {
  return (await ok(page, 'get_tabs')).find((t) => t.active);
}

// Navigates the window's active tab and attaches to its content page.
async function show(page, path) {
  const tab = await until('an active tab', async () => (await active_tab(page)) ?? null);
  await ok(page, 'navigate_tab', { tabId: tab.id, url: `${site.base}${path}` });
  const content = await suite.loaded_page(`${site.base}${path}`);
  await frame_drawn(content, browser);
  return { tab, content };
}

suite.before(async () => {
  ({ display, browser, chrome } = suite);
  site = await start_site();
  await until('first tab', async () => (await active_tab(chrome)) ?? null);
});

suite.after(async () => {
  await site?.close();
});

test('a private page prefers a dark scheme, a normal one does not', async (t) => {
  const dark_query = `matchMedia('(prefers-color-scheme: dark)').matches`;
  const normal = await show(chrome, '/dark');
  assert.equal(await normal.content.eval(dark_query), false);
  // The page is told the real system and the engine's own Chromium version
  // (the one the engine's default user agent names).
  const engine = (await (await fetch(`http://127.0.0.1:${browser.port}/json/version`)).json())['User-Agent'].match(/Chrome\/([\d.]+)/)[1];
  assert.match(await normal.content.eval('navigator.userAgent'),
    new RegExp(`^Mozilla/5\\.0 \\(X11; Linux [^)]+\\) .* Chrome/${engine.replaceAll('.', '\\.')} .* Parvello/1\\.0\\.0-preview\\.13$`));
  normal.content.close();
  const light = await show(chrome, '/styled');
  assert.deepEqual(await light.content.eval(`[getComputedStyle(document.body).backgroundColor,
    getComputedStyle(document.querySelector('p')).color]`), ['rgb(250, 250, 250)', 'rgb(180, 0, 0)']);
  light.content.close();
  const before = windows.visible();
  const label = await ok(chrome, 'create_private_window', {});
  const priv = await chrome_page(label);
  try {
    // Addresses of their own, so that the normal window's page is never
    // taken for the private one.
    const dark = await show(priv, '/dark?private');
    assert.equal(await dark.content.eval(dark_query), true);
    // The page's own style sheet takes its dark rules, and not its light
    // ones: the text keeps the dark scheme's own colour.
    const styled = await show(priv, '/styled?private');
    assert.deepEqual(await styled.content.eval(`[getComputedStyle(document.body).backgroundColor,
      getComputedStyle(document.querySelector('p')).color]`), ['rgb(24, 24, 28)', 'rgb(255, 255, 255)']);
    styled.content.close();
    // With no window manager on the virtual display the new window may be
    // stacked under the main one: raised here for the picture.
    const added = await until('the private window shown', async () => windows.visible().find((w) => !before.includes(w)) ?? null);
    xdotool('windowraise', added);
    await sleep(800);
    t.diagnostic(`screenshot: ${screenshot(display.display, join(artifacts, 'e2e-private-dark'))}`);
    dark.content.close();
    const again = await show(priv, '/dark?private-again');
    assert.equal(await again.content.eval(dark_query), true, 'still dark after a navigation');
    again.content.close();
  } finally {
    // The window's page goes with the window, so the close has no answer to
    // wait for: the call is started once this evaluation has answered.
    await priv.eval(`setTimeout(() => ${CALL_SCRIPT}('plugin:window|close', {}), 200), true`);
    priv.close();
    await until('the private window closed', async () =>
      (await browser.targets()).filter((x) => x.url.startsWith('parvello-app://')).length === 1 ? true : null);
  }
});

test('find_search counts the matches of a local page', async (t) => {
  const { content } = await show(chrome, '/find');
  // The user's way first: Ctrl+F in the page opens the interface's find bar,
  // which searches as the query is typed.
  const full_height = await content.eval('innerHeight');
  // A click on a blank part of the page gives it the keyboard, whichever
  // window had it before.
  const geometry = window_geometry();
  xdotool('mousemove', String(geometry.X + 600), String(geometry.Y + geometry.HEIGHT - 100), 'click', '1');
  await until('the page has the keyboard', () => content.eval('document.hasFocus() || null'));
  xdotool('key', 'ctrl+f');
  await until('the find bar', () => chrome.eval(`document.activeElement?.getAttribute('aria-label') === 'Find in page' || null`));
  xdotool('type', '--delay', '50', 'needle');
  await until('the typed search', async () => {
    const status = await ok(chrome, 'find_status');
    return status.query === 'needle' && status.match_count === 3 ? status : null;
  });
  await sleep(500);
  t.diagnostic(`screenshot: ${screenshot(display.display, join(artifacts, 'e2e-find'))}`);
  const status = await ok(chrome, 'find_search', { query: 'needle', caseSensitive: false });
  assert.deepEqual(status, { support: 'supported', query: 'needle', case_sensitive: false, match_count: 3, current_match: 1, open: true });
  const exact = await ok(chrome, 'find_search', { query: 'Needle', caseSensitive: true });
  assert.equal(exact.match_count, 1);
  assert.equal((await ok(chrome, 'find_next')).current_match, 1);
  // Chromium 102 has no highlight registry: the current match is the selection.
  assert.equal(await content.eval(`getSelection().toString()`), 'Needle');
  // Escape in the bar closes it, and the content area takes its room back.
  await chrome.eval(`document.querySelector('[aria-label="Find in page"]').focus(), true`);
  xdotool('key', 'Escape');
  await until('the find bar closed', async () => ((await ok(chrome, 'find_status')).open === false ? true : null));
  await until('the content area whole again', async () =>
    ((await content.eval('innerHeight')) === full_height ? true : null));
  content.close();
});

test('zoom_window in gives the page a device pixel ratio of 1.1', async () => {
  const { content } = await show(chrome, '/dark');
  assert.equal(await ok(chrome, 'zoom_window', { direction: 'in' }), 1.1);
  assert.equal(await ok(chrome, 'get_zoom'), 1.1);
  // The engine keeps the page's pixel ratio as a 32-bit float.
  await until('the page zoomed', async () =>
    ((await content.eval('devicePixelRatio')) === Math.fround(1.1) ? true : null));
  assert.equal(await ok(chrome, 'zoom_window', { direction: 'reset' }), 1);
  await until('the zoom reset', async () => ((await content.eval('devicePixelRatio')) === 1 ? true : null));
  content.close();
});

test('view_source holds the served markup', async (t) => {
  const { content } = await show(chrome, '/source');
  const tab = await ok(chrome, 'view_source');
  assert.equal(tab.url, 'parvello//viewsource');
  await sleep(800);
  t.diagnostic(`screenshot: ${screenshot(display.display, join(artifacts, 'e2e-page-source'))}`);
  const entry = await ok(chrome, 'view_source_for', { tabId: tab.id });
  assert.equal(entry.from, `${site.base}/source`);
  assert.match(entry.source, /^<!DOCTYPE html>\n<!-- Saved by Parvello from the live page\. -->\n<!-- Title: Source -->\n<html>/);
  assert.ok(entry.source.includes('<p id="s">served &amp; kept</p>'), entry.source);
  content.close();
});

// Where the browser window is on the screen: X, Y, WIDTH, HEIGHT.
const window_geometry = () => geometry(windows.visible().at(-1));

// Right-clicks at the screen point `x`, `y` and answers the menu it opens
// (its window and top left corner) once it is on the screen.
async function right_click_for_menu(x, y) {
  const before = new Set(windows.shown());
  xdotool('mousemove', Math.round(x), Math.round(y), 'click', '3');
  const id = await until('the menu on the screen', async () => windows.shown().find((w) => !before.has(w)) ?? null);
  const box = geometry(id);
  return { id, x: box.X, y: box.Y };
}

// Chooses row `row` of an open menu with a real click and waits until the
// menu has left the screen. The pointer, not the keys: the menu takes keys
// only once it holds the keyboard, a moment after it is on the screen, and
// keys pressed before then go to the page and leave the menu open. In the
// suite's display font a row is 22 px high, its middle 10 px down.
async function choose_menu_row(menu, row) {
  xdotool('mousemove', menu.x + 40, menu.y + 10 + 22 * row, 'click', '1');
  await until('the menu closed', async () => (windows.shown().includes(menu.id) ? null : true));
}

// Right-clicks `x`, `y` (CSS pixels of the content page, whose pixel ratio
// is `ratio`), shows the menu in a screenshot named `shot`, chooses the
// first item and answers the tab it opened.
async function right_click_first_item(t, { x, y, inner_height, ratio }, shot) {
  const before_tabs = (await ok(chrome, 'get_tabs')).length;
  const menu = await right_click_for_menu(...screen_point({ x, y, inner_height, ratio }));
  t.diagnostic(`screenshot: ${screenshot(display.display, join(artifacts, shot))}`);
  await choose_menu_row(menu, 0);
  // The link is the page's address: the new tab names it once its document
  // has committed, and names nothing before.
  return until('a new tab with the link committed', async () => {
    const tabs = await ok(chrome, 'get_tabs');
    return tabs.length > before_tabs && tabs.at(-1).url !== '' ? tabs.at(-1) : null;
  });
}

test('a real right-click on a link shows the browser menu; its first item opens the link in a new tab', async (t) => {
  const { content } = await show(chrome, '/link');
  const spot = await content.eval(`(() => { const r = document.getElementById('l').getBoundingClientRect();
    return { x: r.left + 20, y: r.top + 20, inner_height: innerHeight, ratio: devicePixelRatio }; })()`);
  const opened = await right_click_first_item(t, spot, 'e2e-page-context-menu');
  assert.equal(opened.url, `${site.base}/target`);
  assert.equal(opened.active, true);
  content.close();
});

test('a right-click on a link in a frame, which the page script does not see, shows the same menu', async (t) => {
  const { content } = await show(chrome, '/framed');
  await until('the frame loaded', () =>
    content.eval(`document.getElementById('f').contentDocument?.getElementById('l') ? true : null`));
  const spot = await content.eval(`(() => {
    const frame = document.getElementById('f').getBoundingClientRect();
    const r = document.getElementById('f').contentDocument.getElementById('l').getBoundingClientRect();
    return { x: frame.left + r.left + 20, y: frame.top + r.top + 20, inner_height: innerHeight, ratio: devicePixelRatio,
      corner: { x: frame.left + r.right - 4, y: frame.top + r.bottom - 4 } }; })()`);
  // A page whose top document draws nothing of its own is put on the screen
  // only after a delay, and until then the engine takes no click on it:
  // wait until the link's ground (#efe) is on the screen.
  const [corner_x, corner_y] = screen_point({ ...spot, ...spot.corner });
  await until('the framed link on the screen', async () =>
    (screen_image(display.display).pixel(corner_x, corner_y).join() === '238,255,238' ? true : null));
  const opened = await right_click_first_item(t, spot, 'e2e-page-context-menu-frame');
  assert.equal(opened.url, `${site.base}/framed-target`);
  assert.equal(opened.active, true);
  content.close();
});

// Where a point of the content page (CSS pixels, page pixel ratio `ratio`)
// is on the screen.
function screen_point({ x, y, inner_height, ratio }) {
  // The content view sits 8 px in from the window's left and bottom edges.
  const geometry = window_geometry();
  return [Math.round(geometry.X + 8 + x * ratio), Math.round(geometry.Y + geometry.HEIGHT - 8 - (inner_height - y) * ratio)];
}

const centre_of = (content, id) => content.eval(`(() => { const r = document.getElementById('${id}').getBoundingClientRect();
  return { x: r.left + r.width / 2, y: r.top + r.height / 2, inner_height: innerHeight, ratio: devicePixelRatio }; })()`);

test('a right-click in a text field offers the edit actions; Paste pastes', async (t) => {
  const { content } = await show(chrome, '/fields');
  // The user's way: copy the first field's text with the keyboard.
  xdotool('mousemove', ...screen_point(await centre_of(content, 'from')).map(String), 'click', '1');
  await until('the first field focused', () => content.eval(`document.activeElement?.id === 'from' || null`));
  xdotool('key', 'ctrl+a', 'ctrl+c');
  await until('the text copied', () => content.eval(
    `(document.activeElement.selectionStart === 0 && document.activeElement.selectionEnd === 12) || null`));
  // A right-click in the empty field: its menu starts with Cut and Copy
  // (nothing to cut or copy there, so off), then Paste.
  const menu = await right_click_for_menu(...screen_point(await centre_of(content, 'to')));
  await until('the second field focused', () => content.eval(`document.activeElement?.id === 'to' || null`));
  t.diagnostic(`screenshot: ${screenshot(display.display, join(artifacts, 'e2e-text-field-menu'))}`);
  await choose_menu_row(menu, 2);
  await until('the text pasted', () => content.eval(`document.getElementById('to').value === 'pasted words' || null`));
  // The same menu in the dark theme, for the picture; Paste closes it.
  await with_dark_theme(async () => {
    const dark = await right_click_for_menu(...screen_point(await centre_of(content, 'to')));
    t.diagnostic(`screenshot: ${screenshot(display.display, join(artifacts, 'e2e-text-field-menu-dark'))}`);
    await choose_menu_row(dark, 2);
  });
  content.close();
});

// Runs `step` with the interface in its dark theme, then turns it back.
async function with_dark_theme(step) {
  const toggle = `document.querySelector('[aria-label="Toggle theme"]').click(), document.documentElement.dataset.theme`;
  assert.equal(await chrome.eval(toggle), 'dark');
  try {
    await step();
  } finally {
    assert.equal(await chrome.eval(toggle), 'light');
  }
}

test('a PDF address shows the document in the viewer under its name; nothing is downloaded', async (t) => {
  const tab = await until('an active tab', async () => (await active_tab(chrome)) ?? null);
  const url = `${site.base}/files/${PDF_NAME}`;
  await ok(chrome, 'navigate_tab', { tabId: tab.id, url });
  await until('the PDF bar names the document', () => chrome.eval(
    `document.querySelector('.pdf-bar-name')?.textContent === ${JSON.stringify(PDF_NAME)} || null`));
  // The document's red text is drawn on the screen.
  const red = await until('the PDF text drawn', async () => {
    const screen = screen_image(display.display);
    let count = 0;
    for (let y = 0; y < screen.height; y += 2) {
      for (let x = 0; x < screen.width; x += 2) {
        const [r, g, b] = screen.pixel(x, y);
        if (r > 200 && g < 60 && b < 60) count += 1;
      }
    }
    return count > 300 ? count : null;
  });
  t.diagnostic(`red text pixels (every fourth): ${red}`);
  t.diagnostic(`screenshot: ${screenshot(display.display, join(artifacts, 'e2e-pdf-view'))}`);
  await with_dark_theme(async () => {
    await sleep(800);
    t.diagnostic(`screenshot: ${screenshot(display.display, join(artifacts, 'e2e-pdf-view-dark'))}`);
  });
  assert.deepEqual(await ok(chrome, 'get_downloads'), []);
  assert.deepEqual([browser.home, suite.root].flatMap((folder) => files_named(folder, PDF_NAME)), []);
});
