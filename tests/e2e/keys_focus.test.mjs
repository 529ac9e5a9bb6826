// Keys and the keyboard's place on the real browser, with real key presses
// (xdotool on the virtual display): Ctrl+T in a web page, Ctrl+N and
// Ctrl+Shift+N leave the keyboard in the new tab's address field; the keys
// of the key table act from a page as from the chrome, from a PDF document
// too, and a page keeps the keys it may use when it cancels them; Ctrl+T
// right after Enter in the address field is never lost; a refused address
// shows why, and the window's keys go on working. Usage: node --experimental-websocket --test
// keys_focus.test.mjs with PARVELLO_EXE and PARVELLO_ARTIFACTS_DIR.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { desktop_suite, sleep, screenshot, new_chrome_page, CALL_SCRIPT, frame_drawn, pdf_document, AT_REST } from './harness.mjs';

const suite = desktop_suite();
const { artifacts, until, chrome_page } = suite;
let display, pages, browser, chrome, own;

// The pages these keys need: a PDF document; a page that notes every key
// press and cancels all but Ctrl+J; pages that take SLOW_PAGE_MS to answer,
// so a tab is still loading when the next key comes.
const SLOW_PAGE_MS = 500;
const KEEPS_KEYS = `<!doctype html><title>Keeps keys</title><h1>keys</h1><script>
  window.keys = [];
  window.addEventListener('keydown', (e) => {
    if (['Control', 'Shift', 'Alt', 'Meta'].includes(e.key)) return;
    window.keys.push(e.key);
    if (e.key !== 'j') e.preventDefault();
  });
</script>`;
async function start_own_pages() {
  const server = createServer((req, res) => {
    if (req.url === '/doc.pdf') {
      res.writeHead(200, { 'content-type': 'application/pdf' }).end(pdf_document('A test document', { size: 24 }));
    } else if (req.url === '/keeps-keys') {
      res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' }).end(KEEPS_KEYS);
    } else {
      setTimeout(() => res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' })
        .end(`<!doctype html><title>${req.url.slice(1)}</title><p>slow</p>`), SLOW_PAGE_MS);
    }
  });
  await new Promise((r) => server.listen(0, '127.0.0.2', r));
  return { base: `http://127.0.0.2:${server.address().port}`, close: () => new Promise((r) => server.close(r)) };
}

// Commands through the main window's interface page.
const ok = (command, args) => suite.ok(chrome, command, args);

const tabs = () => ok('get_tabs');
const active_tab = async () => (await tabs()).find((t) => t.active);

// Real input on the display, to whatever window and widget have it.
const { xdotool, visible } = suite.windows;
const key = (keys) => xdotool('key', '--clearmodifiers', keys);
const type = (text) => xdotool('type', '--delay', '40', text);

// Where the browser window is on the screen: X, Y, WIDTH, HEIGHT.
const window_geometry = () => suite.windows.geometry(visible().at(-1));

const field_focused = () =>
  chrome.eval(`(document.hasFocus() && document.activeElement?.classList.contains('address-input')) || null`);

// Shows `path` of the page server in the active tab and gives the page the
// keyboard with a click on a blank part of it.
async function show_page(path, base = pages.base) {
  const tab = await until('an active tab', async () => (await active_tab()) ?? null);
  const url = `${base}${path}`;
  await ok('navigate_tab', { tabId: tab.id, url });
  // The page script is in place once the document has loaded.
  const content = await suite.loaded_page(url);
  await frame_drawn(content, browser);
  await give_page_the_keyboard(content);
  return { tab, content, url };
}

async function give_page_the_keyboard(content) {
  const g = window_geometry();
  xdotool('mousemove', String(g.X + 600), String(g.Y + g.HEIGHT - 100), 'click', '1');
  await until('the page has the keyboard', () => content.eval('document.hasFocus() || null'));
}

suite.before(async () => {
  ({ display, pages, browser, chrome } = suite);
  own = await start_own_pages();
  await until('first tab', async () => (await active_tab()) ?? null);
});

suite.after(async () => {
  await own?.close();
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

const opened_route = (count, route) => async () => {
  const list = await tabs();
  return list.length === count + 1 && list.find((x) => x.active)?.target?.route === route ? true : null;
};

test('a page that cancels Ctrl+H keeps it; Ctrl+J it leaves opens downloads; Ctrl+T never reaches it', async () => {
  const [first] = await tabs();
  await ok('activate_tab', { tabId: first.id });
  const { content, tab } = await show_page('/keeps-keys', own.base);
  const count = (await tabs()).length;
  const history_tabs = async () => (await tabs()).filter((x) => x.target?.route === 'history').length;
  const history_before = await history_tabs();
  key('ctrl+h');
  await until('the page has Ctrl+H', () => content.eval(`window.keys.includes('h') || null`));
  // Ctrl+J takes the same way back from the page, after Ctrl+H.
  key('ctrl+j');
  await until('Ctrl+J opens downloads', opened_route(count, 'downloads'));
  assert.equal(await history_tabs(), history_before, 'Ctrl+H opened history');

  await ok('activate_tab', { tabId: tab.id });
  await give_page_the_keyboard(content);
  key('ctrl+t');
  await until('Ctrl+T opens a tab', opened_route(count + 1, 'newtab'));
  assert.deepEqual(await content.eval('window.keys'), ['h', 'j']);
  await until('the address field has the keyboard', field_focused);
  key('Escape');
  key('Escape');
  await until('the field left', async () => ((await field_focused()) === null ? true : null));
  content.close();
});

// Every key of the browser's that no page is denied reaches a page's keydown
// first; one the page cancels does nothing in the browser.
test('a page that cancels them keeps Escape, Ctrl+S, Ctrl+P, the zoom keys, Ctrl+Shift+B, Ctrl+Shift+U, F11 and F12', async (t) => {
  const [first] = await tabs();
  await ok('activate_tab', { tabId: first.id });
  const { content, tab } = await show_page('/keeps-keys', own.base);
  const count = (await tabs()).length;
  const windows = visible().length;
  const geometry_before = window_geometry();
  // [keys typed, the key the page reads]
  const rows = [['Escape', 'Escape'], ['ctrl+s', 's'], ['ctrl+p', 'p'], ['ctrl+plus', '+'], ['ctrl+minus', '-'],
    ['ctrl+0', '0'], ['ctrl+shift+b', 'B'], ['ctrl+shift+u', 'U'], ['F11', 'F11'], ['F12', 'F12']];
  const bar = () => chrome.eval(`!!document.querySelector('.bookmark-bar.is-open')`);
  const bar_before = await bar();
  await ok('zoom_window', { direction: 'reset' });
  const reached = [];
  for (const [keys, read] of rows) {
    key(keys);
    await until(`${keys} reaches the page`, () => content.eval(`window.keys.includes(${JSON.stringify(read)}) || null`))
      .catch((e) => {
        t.diagnostic(`reached the page: ${reached.join(', ')}`);
        throw e;
      });
    reached.push(keys);
  }
  // Ctrl+J, which the page leaves, comes after them all: by the time it
  // acts, the browser has seen every key before it.
  key('ctrl+j');
  await until('Ctrl+J opens downloads', opened_route(count, 'downloads'));
  assert.deepEqual(await content.eval('window.keys'), [...rows.map(([, read]) => read), 'j']);
  assert.equal(await ok('get_zoom'), 1, 'a cancelled zoom key zoomed');
  assert.equal(await bar(), bar_before, 'a cancelled Ctrl+Shift+B toggled the bookmarks bar');
  assert.equal(visible().length, windows, 'a cancelled key opened a window');
  const g = window_geometry();
  assert.ok(g.WIDTH === geometry_before.WIDTH && g.HEIGHT === geometry_before.HEIGHT, 'a cancelled F11 went full screen');
  await ok('activate_tab', { tabId: tab.id });
  content.close();
});

test('in a PDF document the browser\'s keys act as in any page', async (t) => {
  const [first] = await tabs();
  await ok('activate_tab', { tabId: first.id });
  const url = `${own.base}/doc.pdf`;
  await ok('navigate_tab', { tabId: first.id, url });
  // The engine's viewer shows the document in a frame of its own, where no
  // page script runs; a click there gives it the keyboard.
  // The viewer sizes its page area once it has read the document.
  const plugin = await suite.loaded_page(url, { type: 'iframe',
    also: `!!document.querySelector('embed') && parseInt(document.getElementById('sizer')?.style.width) > 0` });
  await frame_drawn(plugin, browser);
  const pdf_tab = async () => (await tabs()).find((x) => x.url === url) ?? null;
  assert.equal((await pdf_tab()).pdf, true);
  const find_open = () => chrome.eval(`!!document.querySelector('.findbar-dock:not(.is-closing)') || null`);
  const field_left = async () => ((await field_focused()) === null ? true : null);
  // Closed once the dock has left the page, its closing animation over.
  const find_closed = () => chrome.eval(`!document.querySelector('.findbar-dock') || null`);
  // [keys, what they do, done, keys that end it, and what shows it ended]
  const rows = [
    ['ctrl+l', 'the address field has the keyboard', field_focused, ['Escape', 'Escape'], field_left],
    ['ctrl+f', 'the find bar open', find_open, ['Escape'], find_closed],
    ['ctrl+t', 'a new tab, its address field with the keyboard',
      async () => ((await active_tab())?.target?.route === 'newtab' && await field_focused()) || null, ['Escape', 'Escape'], field_left],
    ['ctrl+h', 'history', async () => (await active_tab())?.target?.route === 'history' || null, [], null],
    ['ctrl+w', 'the PDF tab closed', async () => (await pdf_tab()) === null || null, [], null],
  ];
  for (const [keys, what, done, leave, left] of rows) {
    // No suggestions over the document.
    await until('the address field not in use', field_left);
    await ok('activate_tab', { tabId: (await pdf_tab()).id });
    await until('the PDF tab shown', async () => ((await active_tab())?.url === url ? true : null));
    // The middle of the window: the document, clear of the chrome and the find dock.
    const g = window_geometry();
    xdotool('mousemove', String(g.X + Math.round(g.WIDTH / 2)), String(g.Y + Math.round(g.HEIGHT / 2)), 'click', '1');
    await until('the document has the keyboard', () => plugin.eval('document.hasFocus() || null'));
    key(keys);
    await until(`${keys} in a PDF: ${what}`, done);
    t.diagnostic(`${keys} in a PDF: ${what}`);
    for (const k of leave) key(k);
    if (left) await until(`${keys}: ended`, left);
  }
  plugin.close();
});

// Enter in the address field moves the keyboard to the tab's page while it
// loads; a Ctrl+T that comes then must still open a tab, and the address
// typed after it must go there, not replace the page before.
test('Ctrl+T pressed right after Enter in the address field opens a tab every time', async (t) => {
  const ROUNDS = 20;
  // The pause a quick hand leaves between Enter and the next Ctrl+T: the
  // input this test is about, not a wait for the browser.
  const PAUSE_MS = 400;
  const lost = [];
  for (let round = 0; round < ROUNDS; round++) {
    const count = (await tabs()).length;
    key('ctrl+t');
    try {
      await until(`round ${round}: the new tab's address field has the keyboard`, async () =>
        ((await tabs()).length === count + 1 && (await active_tab())?.target?.route === 'newtab' && await field_focused()) || null);
    } catch {
      lost.push(round);
      continue;
    }
    type(`${own.base}/round${round}`);
    key('Return');
    await sleep(PAUSE_MS);
  }
  t.diagnostic(`Ctrl+T lost in rounds: ${lost.join(', ') || 'none'}`);
  assert.deepEqual(lost, []);
  let list = [];
  const urls = await until('every round\'s page in a tab of its own', async () => {
    list = (await tabs()).map((x) => x.url);
    return [...Array(ROUNDS).keys()].every((r) => list.includes(`${own.base}/round${r}`)) ? list : null;
  }).catch((e) => {
    t.diagnostic(`the tabs when the wait ended: ${JSON.stringify(list)}`);
    throw e;
  });
  t.diagnostic(`${urls.length} tabs`);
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
  // A picture once the chrome has drawn itself at rest (the theme's change ended).
  const drawn = async () => {
    await until('the chrome at rest', () => chrome.eval(`${AT_REST} || null`));
    await frame_drawn(chrome, browser);
  };
  await refused(t, '127.0.0.1:9/x', 'https://127.0.0.1:9/x', async () => {
    await drawn();
    t.diagnostic(`screenshot: ${screenshot(display.display, join(artifacts, 'e2e-refused-address-light'))}`);
    const toggle = `document.querySelector('button[aria-label="Toggle theme"]').click(), document.documentElement.dataset.theme`;
    assert.equal(await chrome.eval(toggle), 'dark');
    await drawn();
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
  const before = visible();
  const label = await ok('create_window');
  const second = await chrome_page(label);
  try {
    // With no window manager on the virtual display the new window may sit
    // under main: raised and given the keyboard here, as a click would.
    const added = await until('the second window shown', async () => visible().find((w) => !before.includes(w)) ?? null);
    xdotool('windowraise', added);
    xdotool('windowfocus', '--sync', added);
    const in_second = (command, args) => suite.call(second, command, args).then((a) => {
      assert.equal(a.ok, true, `${command}: ${JSON.stringify(a.value)}`);
      return a.value;
    });
    const [tab] = await until('its first tab', async () => {
      const list = await in_second('get_tabs');
      return list.length > 0 ? list : null;
    });
    const url = `${pages.base}/four`;
    await in_second('navigate_tab', { tabId: tab.id, url });
    const content = await suite.loaded_page(url);
    await frame_drawn(content, browser);
    const g = suite.windows.geometry(added);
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

test('Ctrl+N and Ctrl+Shift+N: the new window\'s New Tab has the keyboard in its address field', async (t) => {
  // Only the main window is left; the keys go to it.
  const [main] = await until('only the main window shown', async () => {
    const shown = visible();
    return shown.length === 1 ? shown : null;
  });
  for (const [keys, is_private] of [['ctrl+n', false], ['ctrl+shift+n', true]]) {
    xdotool('windowraise', main);
    xdotool('windowfocus', '--sync', main);
    await until('the main chrome has the keyboard', () => chrome.eval('document.hasFocus() || null'));
    key(keys);
    const added = await until(`${keys}: the new window shown`, async () => visible().find((w) => w !== main) ?? null);
    const { page, label } = await until(`${keys}: its chrome drawn`, () => new_chrome_page(browser.port, ['main']));
    try {
      // With no window manager on the virtual display, the activation a
      // window manager gives a newly mapped window is done here.
      xdotool('windowraise', added);
      xdotool('windowfocus', '--sync', added);
      // The window's first tab comes after its chrome is drawn.
      const answer = await until(`${keys}: its first tab`, async () => {
        const tabs = await suite.call(page, 'get_tabs', {});
        return tabs.ok && tabs.value.length > 0 ? tabs : null;
      });
      assert.deepEqual(answer.value.map((x) => x.target.route), ['newtab']);
      assert.equal((await suite.call(page, 'window_info', {})).value.isPrivate, is_private);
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
