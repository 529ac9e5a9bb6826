// Keys reach what they were typed for, in order, on the real browser under
// openbox with real keys (xdotool), while the interface is late: the chrome
// page is kept busy for a moment before the keys, as a loaded machine keeps
// it, so the keys come before it gets round to them. Ctrl+L in a page and
// an address typed at once, a burst of Ctrl+T, an address and Enter, and
// typing into a new window 0.3 s after it shows keep every letter; Enter
// 40 ms after Ctrl+4 sends nothing. The tab strip is walked with the
// keyboard alone, and a New Tab page's suggestion panel does not hold the
// page down after Enter. Letters typed at once with a key or click that
// moves the keyboard (Ctrl+F, Ctrl+N, Ctrl+Tab, Alt+Left, Alt+Home, F5,
// Escape in the find bar, a click on a tab) land where it moves. Usage:
// node --experimental-websocket --test
// keys_in_order.test.mjs with PARVELLO_EXE and PARVELLO_ARTIFACTS_DIR
// (and PARVELLO_E2E_ROUNDS for more rounds than three).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { desktop_suite, new_chrome_page, attach, CALL_SCRIPT, frame_drawn, sleep } from './harness.mjs';

// How many times each race is run (PARVELLO_E2E_ROUNDS for a longer trial).
const ROUNDS = Number(process.env.PARVELLO_E2E_ROUNDS ?? 3);
if (!Number.isInteger(ROUNDS) || ROUNDS < 1) throw new Error('PARVELLO_E2E_ROUNDS: a whole number above 0');
// How long the chrome page is kept busy before the keys: long enough that
// every key of a round comes before the interface can act on the first.
const BUSY_MS = 1500;

const suite = desktop_suite({ window_manager: true });
const { until, shot } = suite;
const tools = suite.windows;
let browser, chrome, site;
const key = (keys) => tools.xdotool('key', '--clearmodifiers', keys);
const type = (text) => tools.xdotool('type', '--delay', '15', text);

// A page with a field that has the keyboard as the page comes, which notes
// in the site's storage every character typed to it (a key without Ctrl,
// Meta or Alt), and every key pressed in it, under its own path.
// One whose path says so takes Ctrl+1 to Ctrl+9 for itself.
const FIELD_PAGE = (path) => `<!doctype html><title>${path.slice(1)}</title>
<label for="f">A field at ${path}</label> <input id="f" autofocus><script>
  const takes_digits = location.pathname.includes('takes-ctrl-digits');
  addEventListener('keydown', (e) => {
    if (takes_digits && e.ctrlKey && /^[1-9]$/.test(e.key)) e.preventDefault();
    const presses = 'presses ' + location.pathname;
    localStorage.setItem(presses, JSON.stringify([...JSON.parse(localStorage.getItem(presses) ?? '[]'), e.key]));
    if (e.key.length !== 1 || e.ctrlKey || e.metaKey || e.altKey) return;
    const name = 'keys ' + location.pathname;
    localStorage.setItem(name, (localStorage.getItem(name) ?? '') + e.key);
  }, true);
</script>`;

// Titled pages for any path, "/one" and the like; one with a field for
// "/field…" paths. A "/field-held…" page is answered once the test lets it
// go (`let_go`). The same pages come from another site on 127.0.0.4.
async function start_site() {
  const held = [];
  const serve = (req, res) => {
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
    if (req.url.startsWith('/field')) res.end(FIELD_PAGE(req.url));
    else res.end(`<!doctype html><title>${req.url.slice(1)}</title><p>A page at ${req.url}</p>`);
  };
  const handle = (req, res) => (req.url.startsWith('/field-held') ? held.push(() => serve(req, res)) : serve(req, res));
  const servers = [createServer(handle), createServer(handle)];
  await new Promise((r) => servers[0].listen(0, '127.0.0.2', r));
  await new Promise((r) => servers[1].listen(0, '127.0.0.4', r));
  return {
    base: `http://127.0.0.2:${servers[0].address().port}`,
    other: `http://127.0.0.4:${servers[1].address().port}`,
    held: () => held.length,
    let_go: () => held.splice(0).forEach((answer) => answer()),
    close: () => Promise.all(servers.map((server) => new Promise((r) => server.close(r)))),
  };
}

async function call(page, command, args) {
  const { ok, value } = await suite.call(page, command, args);
  assert.equal(ok, true, `${command}: ${JSON.stringify(value)}`);
  return value;
}
const tabs = (page = chrome) => call(page, 'get_tabs');
const active = async (page = chrome) => (await tabs(page)).find((t) => t.active) ?? null;

// Keeps `page`'s main thread busy for `ms` from now, as a loaded machine
// keeps the interface from the keys.
const busy = (page, ms = BUSY_MS) =>
  page.eval(`setTimeout(() => { const end = Date.now() + ${ms}; while (Date.now() < end); }, 0), true`);

// Records the commands `page` sends from here on, in `window.__sent`.
const RECORD_SENT = `(() => {
  if (window.__sent) return true;
  window.__sent = [];
  const t = qt.webChannelTransport;
  const send = t.send.bind(t);
  t.send = (m) => {
    try {
      const d = JSON.parse(m);
      if (d.type === 6 && Array.isArray(d.args) && d.args.length === 3) window.__sent.push([d.args[1], JSON.parse(d.args[2])]);
    } catch {}
    return send(m);
  };
  return true;
})()`;

// Clicks the page `content` shows at `at(g)` (a point of the window whose
// place is `g`), and waits until the page has had the press. The window
// manager holds a click back for a moment (openbox takes the pointer) while
// what is done after it passes, where the browser cannot see it: a field
// focused, or keys typed, before the press has come would have it come after.
async function click_in_page(content, at) {
  const before = await content.eval(`(() => {
    if (window.__presses === undefined) {
      window.__presses = 0;
      addEventListener('mousedown', () => window.__presses++, true);
    }
    return window.__presses;
  })()`);
  const g = tools.geometry(tools.active());
  const [x, y] = at(g);
  tools.xdotool('mousemove', g.X + x, g.Y + y, 'click', 1);
  await until('the click in the page', () => content.eval(`window.__presses > ${before} || null`));
}
const page_middle = (g) => [Math.round(g.WIDTH / 2), Math.round(g.HEIGHT / 2)];

// Shows `path` in the active tab and gives its page the keyboard with a click.
async function page_with_keyboard(path) {
  const tab = await active();
  const url = `${site.base}${path}`;
  // A page already at that address is loaded again: its document, or any
  // other of that address, must not be taken for the new one.
  const earlier = await documents_at(url);
  await call(chrome, 'navigate_tab', { tabId: tab.id, url });
  const content = await suite.loaded_page(url, { also: `!${JSON.stringify(earlier)}.includes(performance.timeOrigin)` });
  await frame_drawn(content, browser);
  await click_in_page(content, (g) => [600, g.HEIGHT - 100]);
  await until('the page has the keyboard', () => content.eval('document.hasFocus() || null'));
  return { tab, content, url };
}

// The time origins of the documents now shown at `url`, each its own.
async function documents_at(url) {
  const origins = [];
  for (const target of (await browser.targets()).filter((x) => x.url === url && x.type === 'page')) {
    const page = await attach(target);
    try {
      origins.push(await page.eval('performance.timeOrigin'));
    } finally {
      page.close();
    }
  }
  return origins;
}

// Keys typed at once, as a fast typist types them: one xdotool run.
const at_once = (...steps) => tools.xdotool(...steps.flatMap((step) => step[0] === 'type'
  ? ['type', '--delay', '0', step[1]] : ['key', '--clearmodifiers', '--delay', '0', ...step.slice(1)]));
// What the page at `path` of the site got of the keys, read from any page of the site.
const keys_of = (page, path) => page.eval(`localStorage.getItem(${JSON.stringify(`keys ${path}`)}) ?? ''`);
const field_value = (page) => page.eval(`document.getElementById('f').value`);
// Every key pressed in the page at `path` of the site, read from any page of the site.
const presses_of = async (page, path) => JSON.parse(await page.eval(`localStorage.getItem(${JSON.stringify(`presses ${path}`)}) ?? '[]'`));

// A page of the site with a field, shown in the active tab, its field with
// the keyboard (a click into the page, then the field focused).
async function field_with_keyboard(path) {
  const shown = await page_with_keyboard(path);
  await shown.content.eval(`document.getElementById('f').focus(), true`);
  await until(`${path}: its field has the keyboard`, () =>
    shown.content.eval(`(document.hasFocus() && document.activeElement?.id === 'f') || null`));
  return shown;
}

// The page of `url` once its own document has loaded.
const page_at = (url) => suite.loaded_page(url);

const field_left = async (page = chrome) =>
  (await page.eval(`document.activeElement?.classList.contains('address-input') ?? false`)) ? null : true;

suite.before(async () => {
  ({ browser, chrome } = suite);
  site = await start_site();
  await until('the first tab', active);
});

suite.after(() => site?.close());

test('Ctrl+L in a page and an address typed at once: the tab opens exactly that address', async (t) => {
  for (let round = 0; round < ROUNDS; round++) {
    const { content } = await page_with_keyboard(`/page${round}`);
    const typed = `${site.base}/links${round}.html`;
    await busy(chrome);
    key('ctrl+l');
    type(typed);
    key('Return');
    await until(`round ${round}: ${typed} opened`, async () => ((await active())?.url === typed ? true : null));
    content.close();
  }
  t.diagnostic(`${ROUNDS} addresses typed right after Ctrl+L opened as typed`);
});

test('a burst of Ctrl+T, an address and Enter: each address opens in a new tab of its own', async (t) => {
  await page_with_keyboard('/burst');
  const before_count = (await tabs()).length;
  const typed = [...Array(ROUNDS + 2).keys()].map((n) => `${site.base}/burst${n}`);
  await busy(chrome);
  for (const address of typed) {
    key('ctrl+t');
    type(address);
    key('Return');
  }
  const list = await until('every address in a tab', async () => {
    const now = await tabs();
    return typed.every((a) => now.some((x) => x.url === a))
      ? now
      : new Error(`the tabs show ${now.map((x) => `${x.id}${x.active ? ' (active)' : ''} ${x.url}`).join(', ')}`);
  });
  assert.equal(list.length, before_count + typed.length, `tabs: ${list.map((x) => x.url).join(', ')}`);
  t.diagnostic(`${typed.length} new tabs, each at its typed address`);
  for (const x of list.slice(1)) await call(chrome, 'close_tab', { tabId: x.id });
});

test('in a new window, Ctrl+L and "xyzw" 0.3 s after it shows, or "xyzw" alone, keep every letter', async (t) => {
  const { visible } = tools;
  for (const [round, keys] of [...Array(ROUNDS).fill(['ctrl+l']), []].entries()) {
    const main = await until('the main window', async () => tools.main());
    tools.xdotool('windowactivate', '--sync', main);
    key('ctrl+n');
    const added = await until('the new window shown', async () => visible().find((w) => w !== main) ?? null);
    // A person who starts typing as the window appears: the input this test
    // is about, not a wait for the browser.
    await sleep(300);
    for (const k of keys) key(k);
    type('xyzw');
    const { page } = await until('its chrome page', () => new_chrome_page(browser.port, ['main']));
    try {
      await until(`round ${round}: xyzw in the new window's field`, () =>
        page.eval(`document.querySelector('.address-input')?.value === 'xyzw' || null`));
      if (round === 0) {
        await frame_drawn(page, browser);
        t.diagnostic(`screenshot: ${shot('e2e-keys-new-window-typed')}`);
      }
    } finally {
      await page.eval(`setTimeout(() => ${CALL_SCRIPT}('plugin:window|close', {}), 100), true`);
      page.close();
    }
    await until('the new window closed', async () => (visible().includes(added) ? null : true));
  }
  t.diagnostic(`${ROUNDS + 1} new windows kept every letter`);
});

test('an address being edited, Ctrl+4 to a Settings tab and Enter 40 ms later: nothing is sent, no tab is replaced', async (t) => {
  const { tab: first, url } = await page_with_keyboard('/edited');
  for (const path of ['/two', '/three']) await call(chrome, 'create_tab', { url: `${site.base}${path}` });
  const settings = await call(chrome, 'create_tab', { url: 'parvello//settings' });
  // The fourth tab of the strip.
  assert.equal((await tabs())[3].id, settings.id);
  await chrome.eval(RECORD_SENT);
  await chrome.eval(`window.__enters = 0, window.addEventListener('keydown', (e) => { if (e.key === 'Enter') window.__enters++; }, true), true`);
  for (let round = 0; round < ROUNDS; round++) {
    await call(chrome, 'activate_tab', { tabId: first.id });
    await until('the first tab active', async () => ((await active())?.id === first.id ? true : null));
    await until('the field left', field_left);
    key('ctrl+l');
    type('edited text');
    await until('the text in the field', () =>
      chrome.eval(`document.querySelector('.address-input')?.value === 'edited text' || null`));
    const sent = await chrome.eval('window.__sent.length');
    const enters = await chrome.eval('window.__enters');
    key('ctrl+4');
    // The quick hand this test is about: Enter 40 ms after Ctrl+4.
    await sleep(40);
    key('Return');
    await until('Enter reached the chrome', () => chrome.eval(`window.__enters > ${enters} || null`));
    await until('the Settings tab active', async () => ((await active())?.id === settings.id ? true : null));
    const commands = (await chrome.eval(`window.__sent.slice(${sent})`)).map(([command, args]) => `${command} ${JSON.stringify(args)}`);
    assert.deepEqual(commands.filter((c) => /^(navigate_tab|create_tab)/.test(c)), [], `round ${round}`);
  }
  const list = await tabs();
  assert.deepEqual(list.find((x) => x.id === settings.id).target, { kind: 'internal', route: 'settings' });
  assert.equal(list.find((x) => x.id === first.id).url, url);
  t.diagnostic(`${ROUNDS} Enter presses 40 ms after Ctrl+4 sent nothing`);
  for (const x of list.slice(1)) await call(chrome, 'close_tab', { tabId: x.id });
});

test('the tab strip walked with the keyboard alone: one stop, arrows, Enter, Delete', async (t) => {
  const [first] = await tabs();
  await call(chrome, 'navigate_tab', { tabId: first.id, url: `${site.base}/strip1` });
  for (const n of [2, 3, 4]) await call(chrome, 'create_tab', { url: `${site.base}/strip${n}` });
  await call(chrome, 'activate_tab', { tabId: first.id });
  const ids = (await tabs()).map((x) => x.id);
  const on = () => chrome.eval(`(document.hasFocus() && document.activeElement?.dataset.tabId) || null`);
  // From the address field back along the chrome's controls to the strip.
  key('ctrl+l');
  await until('the field has the keyboard', async () => ((await field_left()) ? null : true));
  key('Escape');
  key('Escape');
  await until('the field left', field_left);
  const focused = () => chrome.eval(`document.activeElement?.getAttribute('aria-label') ?? document.activeElement?.className ?? ''`);
  const passed = [];
  for (let at = await focused(); !(await on()) && passed.length < 20; ) {
    key('shift+Tab');
    at = await until('the keyboard moved back', async () => {
      const now = await focused();
      return now !== at ? now : null;
    });
    passed.push(at);
    assert.notEqual(at, 'Close tab', `a close button is a stop: ${passed.join(' < ')}`);
  }
  t.diagnostic(`Shift+Tab from the address field: ${passed.join(' < ')}`);
  assert.equal(await on(), first.id, 'the strip\'s stop is the active tab');
  key('Right');
  key('Right');
  await until('the third tab has the keyboard', async () => ((await on()) === ids[2] ? true : null));
  await frame_drawn(chrome, browser);
  t.diagnostic(`screenshot: ${shot('e2e-strip-keyboard-ring')}`);
  assert.equal((await active()).id, first.id, 'moving along the strip activates nothing');
  // With Shift, Ctrl or Alt the strip's keys are other keys: none moves,
  // activates or closes a tab. A plain Left after them moves on from the third.
  for (const chord of ['shift+Right', 'shift+Delete', 'ctrl+Delete', 'shift+Return', 'ctrl+Return', 'shift+space', 'ctrl+End']) key(chord);
  key('Left');
  await until('the second tab has the keyboard', async () => ((await on()) === ids[1] ? true : null));
  assert.equal((await tabs()).length, 4, 'a chord closed a tab');
  assert.equal((await active()).id, first.id, 'a chord activated a tab');
  key('Right');
  await until('the third tab has the keyboard again', async () => ((await on()) === ids[2] ? true : null));
  key('Return');
  await until('the third tab active', async () => ((await active())?.id === ids[2] ? true : null));
  await until('the keyboard still on it', async () => ((await on()) === ids[2] ? true : null));
  key('End');
  await until('the last tab has the keyboard', async () => ((await on()) === ids[3] ? true : null));
  key('Delete');
  await until('the last tab closed', async () => ((await tabs()).length === 3 ? true : null));
  await until('the keyboard on the tab before it', async () => ((await on()) === ids[2] ? true : null));
  key('Home');
  key('space');
  await until('the first tab active', async () => ((await active())?.id === first.id ? true : null));
  await until('the keyboard on the first tab', async () => ((await on()) === first.id ? true : null));
  await frame_drawn(chrome, browser);
  t.diagnostic(`screenshot: ${shot('e2e-strip-keyboard-walk')}`);
  // Tab goes on to the new-tab button, not into a close button.
  key('Tab');
  await until('the new-tab button', () => chrome.eval(`document.activeElement?.getAttribute('aria-label') === 'New tab' || null`));
  for (const x of (await tabs()).slice(1)) await call(chrome, 'close_tab', { tabId: x.id });
});

test('Enter in a New Tab page\'s field opens the page with the suggestion panel gone at once', async (t) => {
  await page_with_keyboard('/before');
  const typed = `${site.base}/after`;
  key('ctrl+t');
  type(typed);
  await until('the list open', () => chrome.eval(`!!document.querySelector('.omnibar-panel.is-open') || null`));
  // The panel's height on every frame from Enter until the new page shows.
  await chrome.eval(`(() => {
    window.__panel = [];
    const sample = () => {
      if (window.__panel_done) return;
      window.__panel.push(document.querySelector('.omnibar-panel').getBoundingClientRect().height);
      requestAnimationFrame(sample);
    };
    window.addEventListener('keydown', (e) => {
      if (e.key !== 'Enter' || window.__panel_started) return;
      window.__panel_started = true;
      requestAnimationFrame(sample);
    }, true);
    return true;
  })()`);
  key('Return');
  await until('the page opened', async () => ((await active())?.url === typed ? true : null));
  await until('the field left', field_left);
  // The chrome draws no frame while a loaded machine keeps it from it: the
  // sampling ends only once a frame was drawn after the page opened.
  await chrome.eval(`window.__panel_mark = window.__panel.length; true`);
  await until('a frame drawn after the page opened', () => chrome.eval(`window.__panel.length > window.__panel_mark || null`));
  await chrome.eval(`window.__panel_done = true`);
  const heights = await chrome.eval('window.__panel');
  assert.ok(heights.length > 0, 'frames sampled');
  assert.deepEqual(heights.filter((h) => h > 0), [], 'the panel stayed open after Enter');
  t.diagnostic(`${heights.length} frames after Enter, the panel closed in each`);
});

// The keys after a key that gives a field of the browser the keyboard are
// the field's, however late the interface focuses it: none reaches the page
// whose field had the keyboard.
const FIND_ROUNDS = Math.max(ROUNDS, 10);
test('a page\'s field with the keyboard, Ctrl+F and "qwerty" at once: every letter in the find bar, none in the page', async (t) => {
  const path = '/field-find';
  const { content } = await field_with_keyboard(path);
  const find_value = () => chrome.eval(`document.querySelector('.findbar-input')?.value ?? null`);
  for (let round = 0; round < FIND_ROUNDS; round++) {
    // Every other round the interface is kept busy, as a loaded machine keeps it.
    if (round % 2 === 1) await busy(chrome);
    at_once(['key', 'ctrl+f'], ['type', 'qwerty']);
    await until(`round ${round}: "qwerty" in the find bar`, async () => {
      const value = await find_value();
      return value === 'qwerty' ? true : new Error(`the find bar holds ${JSON.stringify(value)}`);
    });
    assert.equal(await field_value(content), '', `round ${round}: the page's field`);
    assert.equal(await keys_of(content, path), '', `round ${round}: keys the page got`);
    tools.xdotool('key', '--clearmodifiers', 'Escape');
    await until('the find bar closed', () => chrome.eval(`!document.querySelector('.findbar-dock') || null`));
    // The keyboard back in the page's field for the next round, with a click
    // in the middle of the page, clear of where the closing find bar was.
    await click_in_page(content, page_middle);
    await content.eval(`document.getElementById('f').focus(), true`);
    await until('the field has the keyboard again', () =>
      content.eval(`(document.hasFocus() && document.activeElement?.id === 'f') || null`));
  }
  t.diagnostic(`${FIND_ROUNDS} rounds: "qwerty" in the find bar each time, nothing in the page`);
  content.close();
});

test('Ctrl+Shift+A and a word at once in a page\'s field: the word in tab search, none in the page', async () => {
  const path = '/field-tab-search';
  const { content } = await field_with_keyboard(path);
  await busy(chrome);
  at_once(['key', 'ctrl+shift+a'], ['type', 'field']);
  await until('"field" in tab search', () =>
    chrome.eval(`document.querySelector('.tab-search-input')?.value === 'field' || null`));
  assert.equal(await keys_of(content, path), '');
  tools.xdotool('key', '--clearmodifiers', 'Escape');
  await until('tab search closed', () => chrome.eval(`!document.querySelector('.tab-search-input:focus') || null`));
  content.close();
});

// Keys typed after Enter in the address field belong to the page it opens:
// they wait for it (the engine drops what is typed into a page before it is
// on the screen) and never reach the page being left.
test('"hello" typed right after Enter in the address field: in the next page, none in the page left', async (t) => {
  // How the address is sent: Enter over a web page, Enter in a New Tab
  // page's field, and Alt+Enter (a new tab) over a web page.
  const ways = ['over a page', 'in a New Tab', 'Alt+Enter'];
  for (const way of ways) {
    for (let round = 0; round < ROUNDS; round++) {
      const from = `/field-left-${ways.indexOf(way)}-${round}`;
      const to = `/field-next-${ways.indexOf(way)}-${round}`;
      const { content } = await field_with_keyboard(from);
      const typed = `${site.base}${to}`;
      at_once(['key', way === 'in a New Tab' ? 'ctrl+t' : 'ctrl+l'], ['type', typed]);
      await until(`${way}, round ${round}: the address in the field`, () =>
        chrome.eval(`document.querySelector('.address-input')?.value === ${JSON.stringify(typed)} || null`));
      await busy(chrome);
      at_once(['key', way === 'Alt+Enter' ? 'alt+Return' : 'Return'], ['type', 'hello']);
      const next = await page_at(typed);
      await until(`${way}, round ${round}: "hello" in the next page's field`, async () => {
        const value = await field_value(next);
        return value === 'hello' ? true : new Error(`its field holds ${JSON.stringify(value)}`);
      });
      assert.equal(await keys_of(next, from), '', `${way}, round ${round}: keys the page left got`);
      assert.equal(await keys_of(next, to), 'hello', `${way}, round ${round}: keys the next page got`);
      next.close();
      content.close();
    }
  }
  const list = await tabs();
  for (const x of list.slice(1)) await call(chrome, 'close_tab', { tabId: x.id });
  t.diagnostic(`${ways.length * ROUNDS} addresses sent with "hello" right after: each in the next page alone`);
});

// An address the browser refuses opens no page: what is typed after its
// Enter is for the address field, however late the interface says so.
test('an address the browser refuses typed and Enter, "abc" at once: every letter in the address field, none in the page', async (t) => {
  for (let round = 0; round < ROUNDS; round++) {
    const path = `/field-refused-${round}`;
    const { content } = await field_with_keyboard(path);
    // A loopback address: the tab shows why it opens nothing.
    const refused = `http://localhost:9/refused-${round}`;
    at_once(['key', 'ctrl+l'], ['type', refused]);
    await until(`round ${round}: the address in the field`, () =>
      chrome.eval(`document.querySelector('.address-input')?.value === ${JSON.stringify(refused)} || null`));
    await busy(chrome);
    at_once(['key', 'Return'], ['type', 'abc']);
    await until(`round ${round}: the tab refused`, async () => ((await active())?.target?.kind === 'failed' ? true : null));
    await until(`round ${round}: "abc" in the address field`, async () => {
      const value = await chrome.eval(`document.querySelector('.address-input')?.value ?? null`);
      return value === 'abc' ? true : new Error(`the field holds ${JSON.stringify(value)}`);
    });
    tools.xdotool('key', '--clearmodifiers', 'Escape', 'Escape');
    await until('the field left', field_left);
    content.close();
  }
  // The pages left are gone with their tab's failure page: a page of the
  // same site reads what they got.
  const reader = `${site.base}/reader`;
  await call(chrome, 'create_tab', { url: reader });
  const read = await page_at(reader);
  for (let round = 0; round < ROUNDS; round++) {
    assert.equal(await keys_of(read, `/field-refused-${round}`), '', `round ${round}: keys the page left got`);
  }
  read.close();
  const list = await tabs();
  for (const x of list.slice(1)) await call(chrome, 'close_tab', { tabId: x.id });
  t.diagnostic(`${ROUNDS} refused addresses with "abc" right after: every letter in the address field`);
});

// The engine shows a page of another site in a widget of its own and drops
// the one of the page being left: the keyboard goes to the new one, and the
// page left gets no key for it (a hidden widget passes the keyboard on as a
// Tab press would).
test('another site\'s address typed and Enter, "later" once its page is on the screen: in that page, no key in the page left', async (t) => {
  // The next page answered at once, or held back until after "early" is typed.
  const ways = ['at once', 'held back'];
  for (const way of ways) {
    for (let round = 0; round < ROUNDS; round++) {
      const from = `/field-from-${ways.indexOf(way)}-${round}`;
      const to = `${way === 'held back' ? '/field-held' : '/field-to'}-${ways.indexOf(way)}-${round}`;
      const { tab, content } = await field_with_keyboard(from);
      const before = await presses_of(content, from);
      const typed = `${site.other}${to}`;
      at_once(['key', 'ctrl+l'], ['type', typed]);
      await until(`${way}, round ${round}: the address in the field`, () =>
        chrome.eval(`document.querySelector('.address-input')?.value === ${JSON.stringify(typed)} || null`));
      key('Return');
      let early = '';
      if (way === 'held back') {
        await until(`${way}, round ${round}: the next page asked for`, async () => site.held() > 0 || null);
        type('early');
        early = 'early';
        site.let_go();
      }
      const next = await page_at(typed);
      await frame_drawn(next, browser);
      await until(`${way}, round ${round}: the next page's field focused`, () =>
        next.eval(`document.activeElement?.id === 'f' || null`));
      type('later');
      await until(`${way}, round ${round}: "${early}later" in the next page's field`, async () => {
        const value = await field_value(next);
        return value === `${early}later` ? true : new Error(`its field holds ${JSON.stringify(value)}`);
      });
      assert.equal(await field_left(), true, `${way}, round ${round}: the address field left`);
      // Back on the first site, whose storage holds what the page left got.
      await call(chrome, 'navigate_tab', { tabId: tab.id, url: `${site.base}/read` });
      const read = await page_at(`${site.base}/read`);
      assert.deepEqual((await presses_of(read, from)).slice(before.length), ['Control'],
        `${way}, round ${round}: the page left got no key but the Ctrl of Ctrl+L`);
      read.close();
      next.close();
      content.close();
    }
  }
  t.diagnostic(`${ways.length * ROUNDS} addresses of another site: what was typed in the next page, nothing in the page left`);
});

test('a page\'s field with the keyboard, a click on the address and "hello" right after: the address field has every letter, the page none', async (t) => {
  const path = '/field-click';
  const { content } = await field_with_keyboard(path);
  for (let round = 0; round < ROUNDS; round++) {
    if (round > 0) {
      // The keyboard back in the page's field, with a click in the page.
      await click_in_page(content, page_middle);
      await content.eval(`document.getElementById('f').focus(), true`);
      await until(`round ${round}: the page's field has the keyboard again`, () =>
        content.eval(`(document.hasFocus() && document.activeElement?.id === 'f') || null`));
    }
    const g = tools.geometry(tools.active());
    const [x, y] = await chrome.eval(`(() => {
      const box = document.querySelector('.address-display').getBoundingClientRect();
      return [Math.round(box.x + box.width / 2), Math.round(box.y + box.height / 2)];
    })()`);
    await busy(chrome);
    tools.xdotool('mousemove', g.X + x, g.Y + y, 'click', 1);
    // Typed once the browser has the press: the window manager holds a click
    // back for a moment (openbox takes the pointer) while keys typed after
    // it pass, in the display server, where no browser sees them. The page
    // losing the keyboard says the browser has the press; the interface
    // acts on it once it is no longer busy, after these keys come.
    await until(`round ${round}: the click in the browser`, () => content.eval('document.hasFocus() ? null : true'));
    tools.xdotool('type', '--delay', '0', 'hello');
    await until(`round ${round}: "hello" in the address field`, async () => {
      const value = await chrome.eval(`document.querySelector('.address-input')?.value ?? null`);
      return value === 'hello' ? true : new Error(`the field holds ${JSON.stringify(value)}`);
    });
    assert.equal(await field_value(content), '', `round ${round}: the page's field`);
    assert.equal(await keys_of(content, path), '', `round ${round}: keys the page got`);
    tools.xdotool('key', '--clearmodifiers', 'Escape', 'Escape');
    await until(`round ${round}: the field left`, field_left);
  }
  t.diagnostic(`${ROUNDS} clicks on the address with "hello" right after: every letter in the field`);
  content.close();
});

test('Ctrl+N and "qwerty" at once in a page\'s field: every letter in the new window\'s field, none in the page', async (t) => {
  const { visible } = tools;
  for (let round = 0; round < ROUNDS; round++) {
    const path = `/field-new-window-${round}`;
    const main = await until('the main window', async () => tools.main());
    tools.xdotool('windowactivate', '--sync', main);
    const { content } = await field_with_keyboard(path);
    at_once(['key', 'ctrl+n'], ['type', 'qwerty']);
    const added = await until('the new window shown', async () => visible().find((w) => w !== main) ?? null);
    const { page } = await until('its chrome page', () => new_chrome_page(browser.port, ['main']));
    try {
      await until(`round ${round}: "qwerty" in the new window's field`, async () => {
        const value = await page.eval(`document.querySelector('.address-input')?.value ?? null`);
        return value === 'qwerty' ? true : new Error(`its field holds ${JSON.stringify(value)}`);
      });
      assert.equal(await field_value(content), '', `round ${round}: the page's field`);
      assert.equal(await keys_of(content, path), '', `round ${round}: keys the page got`);
    } finally {
      await page.eval(`setTimeout(() => ${CALL_SCRIPT}('plugin:window|close', {}), 100), true`);
      page.close();
    }
    await until('the new window closed', async () => (visible().includes(added) ? null : true));
    content.close();
  }
  t.diagnostic(`${ROUNDS} new windows with "qwerty" typed with Ctrl+N: every letter in their field`);
});

// A key that shows another tab: what is typed with it is for that tab's page.
const SHOWN_TAB_WAYS = [
  // The next tab, right of this one: its page loaded, its field focused.
  ['Ctrl+Tab', 'ctrl+Tab', async (url) => {
    await call(chrome, 'create_tab', { url });
    await frame_drawn(await page_at(url), browser);
  }],
  // The second tab, which the page left leaves Ctrl+2 to the browser for.
  ['Ctrl+2', 'ctrl+2', async (url) => {
    await call(chrome, 'create_tab', { url });
    await frame_drawn(await page_at(url), browser);
  }],
  // A tab closed: Ctrl+Shift+T opens it again, its field focused as it comes.
  ['Ctrl+Shift+T', 'ctrl+shift+t', async (url) => {
    const closed = await call(chrome, 'create_tab', { url });
    (await page_at(url)).close();
    await call(chrome, 'close_tab', { tabId: closed.id });
    await until(`${url} gone`, async () => ((await browser.targets()).some((x) => x.url === url) ? null : true));
  }],
];

test('a key that shows another tab and "abc" at once in a page\'s field: every letter in that tab\'s field, none in the tab left', async (t) => {
  for (const [name, keys, prepare] of SHOWN_TAB_WAYS) {
    for (let round = 0; round < ROUNDS; round++) {
      const left = `/field-shown-left-${keys}-${round}`;
      const shown = `/field-shown-${keys}-${round}`;
      const { tab } = await field_with_keyboard(left);
      await prepare(`${site.base}${shown}`);
      await call(chrome, 'activate_tab', { tabId: tab.id });
      const { content } = await field_with_keyboard(left);
      await busy(chrome);
      at_once(['key', keys], ['type', 'abc']);
      const shown_page = await page_at(`${site.base}${shown}`);
      await until(`${name}, round ${round}: "abc" in the field of the tab shown`, async () => {
        const value = await field_value(shown_page);
        return value === 'abc' ? true : new Error(`its field holds ${JSON.stringify(value)}`);
      });
      assert.equal(await field_value(content), '', `${name}, round ${round}: the left tab's field`);
      assert.equal(await keys_of(shown_page, left), '', `${name}, round ${round}: keys the tab left got`);
      shown_page.close();
      content.close();
      const list = await tabs();
      for (const x of list.slice(1)) await call(chrome, 'close_tab', { tabId: x.id });
    }
  }
  t.diagnostic(`${SHOWN_TAB_WAYS.length * ROUNDS} rounds: "abc" typed with a key that shows a tab in that tab's field each time`);
});

// A key that asks for the tab's next page: what is typed with it is for
// that page. [name, keys, what comes before them: the path of the page
// left; the page coming is `coming`]
const NEXT_PAGE_WAYS = [
  // Back to the page before.
  ['Alt+Left', 'alt+Left', async (coming, round) => {
    await field_with_keyboard(coming);
    return `/field-back-left-${round}`;
  }],
  // Home, a page of the site.
  ['Alt+Home', 'alt+Home', async (coming, round) => {
    await call(chrome, 'set_homepage', { homepage: `${site.base}${coming}` });
    return `/field-home-left-${round}`;
  }],
  // The same page again.
  ['F5', 'F5', async (coming) => coming],
];

test('a key that asks for the next page and "abc" at once in a page\'s field: every letter in the page coming, none in the page left', async (t) => {
  for (const [name, keys, prepare] of NEXT_PAGE_WAYS) {
    for (let round = 0; round < ROUNDS; round++) {
      const coming = `/field-next-page-${keys}-${round}`;
      const left = await prepare(coming, round);
      const { content } = await field_with_keyboard(left);
      // The document left is marked: the one coming is not.
      await content.eval('window.__left = true');
      await busy(chrome);
      at_once(['key', keys], ['type', 'abc']);
      await until(`${name}, round ${round}: "abc" in the field of the page coming`, async () => {
        const now = await content.eval(`window.__left ? null : [location.pathname, document.getElementById('f')?.value ?? null]`);
        return now && now[0] === coming && now[1] === 'abc' ? true : new Error(`the page ${JSON.stringify(now)}`);
      });
      if (left !== coming) assert.equal(await keys_of(content, left), '', `${name}, round ${round}: keys the page left got`);
      assert.equal(await keys_of(content, coming), 'abc', `${name}, round ${round}: keys the page coming got`);
      content.close();
    }
  }
  await call(chrome, 'set_homepage', { homepage: null });
  t.diagnostic(`${NEXT_PAGE_WAYS.length * ROUNDS} rounds: "abc" typed with a key that asks for the next page in that page's field each time`);
});

// A step in the history to an entry the page itself pushed: the engine
// stays in the document on the screen. [name, keys, the entry stepped to:
// the page's own address or the one it pushed]
const PUSHED_STEPS = [
  ['Alt+Left', 'alt+Left', (path) => path],
  ['Alt+Right', 'alt+Right', (path) => `${path}-pushed`],
];

test('Alt+Left or Alt+Right to an entry the page pushed and "abc" at once: every letter in the page, at the entry stepped to', async (t) => {
  for (const [name, keys, stepped_to] of PUSHED_STEPS) {
    for (let round = 0; round < ROUNDS; round++) {
      const path = `/field-pushed-${keys}-${round}`;
      const { content } = await field_with_keyboard(path);
      await content.eval(`history.pushState(null, '', '${path}-pushed'), true`);
      if (keys === 'alt+Right') {
        await content.eval('history.back(), true');
        await until(`${name}, round ${round}: back at ${path}`, () => content.eval(`location.pathname === '${path}' || null`));
      }
      await busy(chrome);
      at_once(['key', keys], ['type', 'abc']);
      const at = stepped_to(path);
      await until(`${name}, round ${round}: "abc" in the page's field at ${at}`, async () => {
        const now = await content.eval(`[location.pathname, document.getElementById('f').value]`);
        return now[0] === at && now[1] === 'abc' ? true : new Error(`the page ${JSON.stringify(now)}`);
      });
      assert.equal(await keys_of(content, at), 'abc', `${name}, round ${round}: keys the page got at ${at}`);
      assert.equal(await field_left(), true, `${name}, round ${round}: the address field left`);
      content.close();
    }
  }
  t.diagnostic(`${PUSHED_STEPS.length * ROUNDS} rounds: "abc" typed with a step to a pushed entry in the page each time`);
});

test('Escape in the find bar and "abc" at once: every letter in the page\'s field, none in the find bar', async (t) => {
  const path = '/field-find-escape';
  const { content } = await field_with_keyboard(path);
  const find_field = () => chrome.eval(`(document.activeElement?.classList.contains('findbar-input') && document.hasFocus()) || null`);
  for (let round = 0; round < ROUNDS; round++) {
    key('ctrl+f');
    await until(`round ${round}: the find bar has the keyboard`, find_field);
    await busy(chrome);
    at_once(['key', 'Escape'], ['type', 'abc']);
    await until(`round ${round}: "abc" in the page's field`, async () => {
      const value = await field_value(content);
      return value === 'abc' ? true : new Error(`its field holds ${JSON.stringify(value)}`);
    });
    await until('the find bar closed', () => chrome.eval(`!document.querySelector('.findbar-dock') || null`));
    await content.eval(`document.getElementById('f').value = '', true`);
  }
  t.diagnostic(`${ROUNDS} rounds: "abc" typed with the Escape that closes the find bar in the page each time`);
  content.close();
});

test('a click on a tab and "abc" at once: every letter in that tab\'s page, none in the tab left', async (t) => {
  for (let round = 0; round < ROUNDS; round++) {
    const left = `/field-click-left-${round}`;
    const shown = `/field-click-shown-${round}`;
    const { tab } = await field_with_keyboard(left);
    const other = await call(chrome, 'create_tab', { url: `${site.base}${shown}` });
    const shown_page = await page_at(`${site.base}${shown}`);
    await frame_drawn(shown_page, browser);
    await call(chrome, 'activate_tab', { tabId: tab.id });
    const { content } = await field_with_keyboard(left);
    const g = tools.geometry(tools.active());
    const [x, y] = await chrome.eval(`(() => {
      const box = document.querySelector('[data-tab-id="${other.id}"]').getBoundingClientRect();
      return [Math.round(box.x + box.width / 3), Math.round(box.y + box.height / 2)];
    })()`);
    await busy(chrome);
    tools.xdotool('mousemove', g.X + x, g.Y + y, 'click', 1);
    // Typed once the browser has the press (the window manager may let keys
    // pass a click): the tab left losing the keyboard says so, and the busy
    // interface acts on the click after these keys come.
    await until(`round ${round}: the click in the browser`, () => content.eval('document.hasFocus() ? null : true'));
    tools.xdotool('type', '--delay', '0', 'abc');
    await until(`round ${round}: "abc" in the field of the tab clicked`, async () => {
      const value = await field_value(shown_page);
      return value === 'abc' ? true : new Error(`its field holds ${JSON.stringify(value)}`);
    });
    assert.equal(await field_value(content), '', `round ${round}: the left tab's field`);
    assert.equal(await keys_of(content, left), '', `round ${round}: keys the tab left got`);
    shown_page.close();
    content.close();
    const list = await tabs();
    for (const x of list.slice(1)) await call(chrome, 'close_tab', { tabId: x.id });
  }
  t.diagnostic(`${ROUNDS} rounds: "abc" typed with a click on a tab in that tab's page each time`);
});

test('a page that takes Ctrl+2 for itself, Ctrl+2 and "abc" at once: the page keeps the key and every letter, no tab is shown', async (t) => {
  for (let round = 0; round < ROUNDS; round++) {
    const path = `/field-takes-ctrl-digits-${round}`;
    const { tab } = await field_with_keyboard(path);
    await call(chrome, 'create_tab', { url: `${site.base}/second-${round}` });
    await call(chrome, 'activate_tab', { tabId: tab.id });
    const { content } = await field_with_keyboard(path);
    await busy(chrome);
    at_once(['key', 'ctrl+2'], ['type', 'abc']);
    await until(`round ${round}: "abc" in the page's field`, async () => {
      const value = await field_value(content);
      return value === 'abc' ? true : new Error(`its field holds ${JSON.stringify(value)}`);
    });
    assert.equal((await active())?.id, tab.id, `round ${round}: the active tab`);
    assert.equal(await keys_of(content, path), 'abc', `round ${round}: keys the page got`);
    content.close();
    const list = await tabs();
    for (const x of list.slice(1)) await call(chrome, 'close_tab', { tabId: x.id });
  }
  t.diagnostic(`${ROUNDS} rounds: Ctrl+2 and "abc" stayed in the page that takes Ctrl+2`);
});
