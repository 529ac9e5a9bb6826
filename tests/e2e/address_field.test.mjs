// The address field on the real browser under a window manager (openbox),
// with real key presses and clicks (xdotool) on the virtual display: a tab
// switch ends an editing whatever the new tab shows, so Enter never sends one
// tab's address to another; a new window's New Tab page starts with an empty
// field and no suggestions; Tab moves the keyboard on from the field, through
// the suggestions first, and Shift+Tab moves it back; text typed in the field
// stays there while another window has the keyboard; the star, clicked while
// a typed address awaits its answer, bookmarks nothing, and once the page is
// there it bookmarks that page under its own title. Usage: node
// --experimental-websocket --test address_field.test.mjs with PARVELLO_EXE and
// PARVELLO_ARTIFACTS_DIR.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { desktop_suite, AT_REST, frame_drawn, screenshot, new_chrome_page, CALL_SCRIPT } from './harness.mjs';

const suite = desktop_suite({ window_manager: true });
const { artifacts, until, windows } = suite;
let display, pages, browser, chrome;

const { ok } = suite;
const tabs = () => ok(chrome, 'get_tabs');
const active_tab = async () => (await tabs()).find((t) => t.active);

const { xdotool } = windows;
const key = (keys) => xdotool('key', '--clearmodifiers', keys);
const type = (text) => xdotool('type', '--delay', '40', text);
// A picture of the screen once `page` has ended its animations (the list
// opens and closes over 0.45 s) and drawn what it shows.
async function shot(page, name) {
  await until('the animations ended', () => page.eval(
    `${AT_REST} || null`));
  await frame_drawn(page, browser);
  await frame_drawn(page, browser);
  screenshot(display.display, join(artifacts, `address-field-${name}`));
}

// The main window: shown, on top and given the keyboard by the window manager.
async function main_window_to_front() {
  const title = await chrome.eval('document.title');
  const id = await until('the main window on screen', async () => windows.named(title));
  xdotool('windowactivate', '--sync', id);
  return id;
}

// A real click at the centre of the first element of `page` matching `selector`.
async function click(page, window_id, selector) {
  const box = await until(`${selector} drawn`, () =>
    page.eval(`(() => { const e = document.querySelector(${JSON.stringify(selector)});
      if (!e) return null; const r = e.getBoundingClientRect();
      return r.width > 0 ? { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) } : null; })()`));
  const g = windows.geometry(window_id);
  xdotool('mousemove', g.X + box.x, g.Y + box.y, 'click', 1);
}

// What the address bar shows: the field's text and whether it has the
// keyboard and an open list, or the display's address.
const address = (page) => page.eval(`(() => {
  const input = document.querySelector('.address-input');
  if (input) return { field: input.value, focused: document.hasFocus() && document.activeElement === input,
    list: input.getAttribute('aria-expanded') === 'true' && !!document.querySelector('.omnibar-panel.is-open') };
  const display = document.querySelector('.address-display');
  return display && { display: display.getAttribute('aria-label').replace(/^Edit address: /, ''),
    list: !!document.querySelector('.omnibar-panel.is-open'),
    ring: document.querySelector('.address-bar').classList.contains('is-focused') };
})()`);
// `until`, with a picture of the screen as it was when the wait failed.
async function until_seen(name, what, fn) {
  try {
    return await until(what, fn);
  } catch (e) {
    screenshot(display.display, join(artifacts, `address-field-${name}-failed`));
    throw e;
  }
}

const shows = (page, wanted) => async () => {
  const now = await address(page);
  return now && Object.entries(wanted).every(([k, v]) => now[k] === v) ? now : null;
};

suite.before(async () => {
  ({ display, pages, browser, chrome } = suite);
  await until('first tab', async () => (await active_tab()) ?? null);
});

test('Ctrl+9 to a Settings tab while editing shows its address; Enter then leaves Settings in place', async (t) => {
  // Three tabs: the first, a web page second, Settings last.
  const [first] = await tabs();
  const page_url = `${pages.base}/two`;
  await ok(chrome, 'create_tab', { url: page_url });
  await ok(chrome, 'create_tab', { url: 'parvello//settings' });
  const list = await until('three tabs', async () => {
    const now = await tabs();
    return now.length === 3 && now[1].url === page_url ? now : null;
  });
  const settings = list[2];
  assert.equal(settings.target.route, 'settings');
  await ok(chrome, 'activate_tab', { tabId: first.id });
  const window_id = await main_window_to_front();

  key('ctrl+2');
  await until('the web page active', async () => ((await active_tab())?.id === list[1].id ? true : null));
  await until('the display shows its address', shows(chrome, { display: page_url }));
  await click(chrome, window_id, '.address-display');
  await until('its address in the field, with suggestions', shows(chrome, { field: page_url, focused: true, list: true }));
  await shot(chrome, '1-editing-tab-2');

  key('ctrl+9');
  await until('the Settings tab active', async () => ((await active_tab())?.id === settings.id ? true : null));
  const shown = await until_seen('2-after-ctrl-9', 'the field shows the Settings address, no suggestions',
    shows(chrome, { display: 'parvello//settings', list: false, ring: false }));
  await shot(chrome, '2-after-ctrl-9');
  t.diagnostic(`after Ctrl+9: ${JSON.stringify(shown)}`);

  key('Return');
  // Keys are read in order: once Ctrl+L has begun an editing, Enter was read.
  key('ctrl+l');
  await until('Ctrl+L edits the Settings address', shows(chrome, { field: 'parvello//settings', focused: true }));
  // The first Escape closes the suggestions, the second ends the editing.
  key('Escape');
  key('Escape');
  await until('the field left', shows(chrome, { display: 'parvello//settings' }));
  const after = (await tabs()).find((x) => x.id === settings.id);
  assert.equal(after.url, 'parvello//settings');
  assert.deepEqual(after.target, settings.target);
});

test('Ctrl+N: the new window\'s New Tab page has an empty, focused address field and no suggestions', async (t) => {
  // The history holds a visit, so an empty field could list recent sites.
  await until('a visit in the history', async () => ((await ok(chrome, 'get_history')).length > 0 ? true : null));
  await main_window_to_front();
  key('ctrl+n');
  const { page, label } = await until('the new window\'s chrome drawn', () => new_chrome_page(browser.port, ['main']));
  try {
    // The window's first tab comes a moment after its interface has drawn.
    const routes = await until('the new window\'s first tab', async () => {
      const listed = await ok(page, 'get_tabs');
      return listed.length > 0 ? listed.map((x) => x.target.route) : null;
    });
    assert.deepEqual(routes, ['newtab']);
    const shown = await until_seen('3-new-window', 'an empty field with the keyboard', shows(page, { field: '', focused: true }));
    assert.equal(shown.list, false, 'suggestions shown');
    await until('the New Tab page drawn', () => page.eval(`!!document.querySelector('.ip-page') || null`));
    await shot(page, '3-new-window');
    t.diagnostic(`${label}: ${JSON.stringify(shown)}`);
    // The first keystroke opens the list.
    type('his');
    await until('typing opens the suggestions', shows(page, { field: 'his', focused: true, list: true }));
    await shot(page, '4-new-window-typed');
  } finally {
    await page.eval(`setTimeout(() => ${CALL_SCRIPT}('plugin:window|close', {}), 200), true`);
    page.close();
  }
});

// The main window in front, showing its web page's tab, the page's address
// in the display.
async function web_tab_in_front() {
  const web = (await tabs()).find((x) => x.target.kind === 'web');
  await ok(chrome, 'activate_tab', { tabId: web.id });
  const window_id = await main_window_to_front();
  await until('the display shows the page', shows(chrome, { display: web.url }));
  return { web, window_id };
}

test('Tab leaves the address field after putting a suggestion in it; Shift+Tab leaves at once', async (t) => {
  const { web, window_id } = await web_tab_in_front();

  await click(chrome, window_id, '.address-display');
  await until('the field has the keyboard', shows(chrome, { field: web.url, focused: true }));
  type('example.org');
  await until('suggestions for the text', shows(chrome, { field: 'example.org', focused: true, list: true }));
  await shot(chrome, '5-tab-suggestions');
  key('Tab');
  await until('the first suggestion in the field', shows(chrome, { field: 'https://example.org/', focused: true }));
  key('Tab');
  const left = await until_seen('6-tab-moved-on', 'the keyboard moved on, the list closed', shows(chrome, { display: web.url, list: false, ring: false }));
  const now_on = await chrome.eval(`document.activeElement?.getAttribute('aria-label') ?? document.activeElement?.tagName`);
  await shot(chrome, '6-tab-moved-on');
  t.diagnostic(`after the second Tab: ${JSON.stringify(left)}, the keyboard on ${now_on}`);

  await click(chrome, window_id, '.address-display');
  await until('the field has the keyboard again', shows(chrome, { field: web.url, focused: true }));
  type('cats');
  await until('suggestions for cats', shows(chrome, { field: 'cats', list: true }));
  key('shift+Tab');
  await until('Shift+Tab moved the keyboard back, the list closed', shows(chrome, { display: web.url, list: false }));
  assert.equal((await tabs()).find((x) => x.id === web.id).url, web.url);
});

test('text typed in the field stays while another window has the keyboard, and goes on when the window is back', async (t) => {
  const { web, window_id } = await web_tab_in_front();
  await click(chrome, window_id, '.address-display');
  await until('the field has the keyboard', shows(chrome, { field: web.url, focused: true }));
  type('half typed');
  await until('the text in the field', shows(chrome, { field: 'half typed', focused: true }));

  // Another browser window takes the keyboard, as a page's popup does.
  const before = windows.visible();
  const label = await ok(chrome, 'create_window', {});
  const other = await suite.chrome_page(label);
  try {
    const other_id = await until('the other window on screen', async () =>
      windows.visible().find((w) => !before.includes(w) && windows.geometry(w).WIDTH > 600) ?? null);
    xdotool('windowactivate', '--sync', other_id);
    await until('the other window has the keyboard', () => other.eval('document.hasFocus() || null'));
    await until('the main window lost it', async () => ((await chrome.eval('document.hasFocus()')) ? null : true));
    const away = await until_seen('7-other-window', 'the text kept while away', shows(chrome, { field: 'half typed', focused: false }));
    t.diagnostic(`while the other window has the keyboard: ${JSON.stringify(away)}`);
  } finally {
    await other.eval(`setTimeout(() => ${CALL_SCRIPT}('plugin:window|close', {}), 200), true`);
    other.close();
  }

  xdotool('windowactivate', '--sync', window_id);
  await until_seen('8-back', 'the text and the keyboard back in the field', shows(chrome, { field: 'half typed', focused: true }));
  await shot(chrome, '8-back');
  type(' on');
  await until('typing goes on where it stopped', shows(chrome, { field: 'half typed on', focused: true }));
  // Escape still gives the page's address back.
  key('Escape');
  await until('the list closed', shows(chrome, { list: false }));
  key('Escape');
  await until('the page\'s address shown again', shows(chrome, { display: web.url }));
  assert.equal((await tabs()).find((x) => x.id === web.id).url, web.url);
});

test('the star, clicked while a typed address awaits its answer, bookmarks nothing; then it bookmarks the new page', async (t) => {
  // A site whose page /slow holds its answer until the test lets it go.
  const held = [];
  const site = createServer((req, res) => {
    if (req.url === '/slow') return held.push(res);
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
    res.end('<!doctype html><title>Here and now</title><body style="font:28px sans-serif">Here');
  });
  await new Promise((r) => site.listen(0, '127.0.0.2', r));
  const base = `http://127.0.0.2:${site.address().port}`;
  const release = () => {
    for (const res of held.splice(0)) {
      res.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
      res.end('<!doctype html><title>Slow at last</title><body style="font:28px sans-serif">Slow');
    }
  };
  const star = () => chrome.eval(`(() => { const s = document.querySelector('.bookmark-star');
    return s && { disabled: s.disabled, lit: s.classList.contains('is-bookmarked') }; })()`);
  const bookmarks = async () => (await ok(chrome, 'get_bookmarks')).map(({ url, title }) => ({ url, title }));
  try {
    const { web, window_id } = await web_tab_in_front();
    const go = async (url) => {
      key('ctrl+l');
      await until('the field has the keyboard', shows(chrome, { focused: true }));
      type(url);
      await until('the address typed', shows(chrome, { field: url, focused: true }));
      key('Return');
    };
    await go(`${base}/here`);
    await until('the page on screen with its title', async () => {
      const tab = (await tabs()).find((x) => x.id === web.id);
      return tab.page?.url === `${base}/here` && tab.title === 'Here and now' && !tab.loading ? true : null;
    });
    assert.deepEqual(await bookmarks(), []);

    await go(`${base}/slow`);
    await until('the server holds the answer', async () => (held.length === 1 ? true : null));
    await until_seen('9-awaited', 'the field shows the typed address', shows(chrome, { display: `${base}/slow` }));
    const awaited = await star();
    await shot(chrome, '9-awaited');
    await click(chrome, window_id, '.bookmark-star');
    // Keys and clicks are read in order: once Ctrl+L edits, the click was read.
    key('ctrl+l');
    await until('Ctrl+L edits the typed address', shows(chrome, { field: `${base}/slow`, focused: true }));

    release();
    await until('the new page on screen with its own title', async () => {
      const tab = (await tabs()).find((x) => x.id === web.id);
      return tab.page?.url === `${base}/slow` && tab.title === 'Slow at last' ? true : null;
    });
    // Escape closes the list, then ends the editing (before, it would have
    // stopped the load).
    await until('the field left', async () => {
      const now = await address(chrome);
      if (now?.display === `${base}/slow`) return true;
      key('Escape');
      return null;
    });
    await until('the star offered for it', async () => ((await star())?.disabled === false ? true : null));
    assert.deepEqual(await bookmarks(), [], 'the star bookmarked the typed address while it loaded');
    assert.deepEqual(awaited, { disabled: true, lit: false }, 'the star was offered for the typed address');

    await click(chrome, window_id, '.bookmark-star');
    await until_seen('10-starred', 'the star lit', async () => ((await star())?.lit ? true : null));
    await shot(chrome, '10-starred');
    assert.deepEqual(await bookmarks(), [{ url: `${base}/slow`, title: 'Slow at last' }]);
    // A part of the page typed is reached within it: that page is on screen.
    await go(`${base}/slow#end`);
    await until('the page at its part', async () => {
      const tab = (await tabs()).find((x) => x.id === web.id);
      return tab.page?.url === `${base}/slow#end` && tab.title === 'Slow at last' ? true : null;
    });
    await until('the star offered for it', async () => ((await star())?.disabled === false ? true : null));
    t.diagnostic(`while awaited the star was ${JSON.stringify(awaited)}`);
  } finally {
    release();
    site.closeAllConnections();
    await new Promise((r) => site.close(r));
  }
});
