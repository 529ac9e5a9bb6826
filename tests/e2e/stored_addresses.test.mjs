// A page that moves its own tab to an about: address holding the page's
// text (a receipt's number and the buyer's e-mail address), on the real
// browser under a window manager (openbox), driven with real clicks and
// keys: the tab is duplicated from its menu, closed with Ctrl+W and reopened
// with Ctrl+Shift+T, moved to a new window from its menu, and its visit
// clicked on the History page (Ctrl+H). Every address off this machine goes
// to a stand-in proxy on 127.0.0.3, which records what reaches it: nothing
// does, and no tab, visit or closed tab holds the text, until words typed
// into the address field make a search that does.
// Usage: node --experimental-websocket --test stored_addresses.test.mjs with
// PARVELLO_EXE and PARVELLO_ARTIFACTS_DIR.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { desktop_suite, start_html_site, start_refusing_proxy, new_chrome_page, frame_drawn } from './harness.mjs';

const EMAIL = 'ann@example.test';
const RECEIPT = `about:blank#receipt 4711 ${EMAIL}`;
// The hosts of the four search engines the settings offer.
const SEARCH_HOSTS = ['www.google.com', 'duckduckgo.com', 'www.bing.com', 'search.brave.com'];

const SHOP = `<!doctype html><title>Shop</title>
<body style="margin:0;font:28px sans-serif">
<button id="receipt" style="all:unset;position:fixed;inset:0;background:rgb(230,240,255);text-align:center"
  onclick='location.href = ${JSON.stringify(RECEIPT)}'>Show receipt</button>
</body>`;

let browser, site, base, proxy;
// What reached the stand-in for every address off this machine.
const outside = [];

const suite = desktop_suite({
  window_manager: true,
  prepare: start_servers,
  // Every address off this machine goes to the stand-in.
  env: () => ({ QTWEBENGINE_CHROMIUM_FLAGS: proxy.flags }),
});
const { until, chrome_page, shot } = suite;
const { xdotool, geometry, topmost, shown, visible: windows } = suite.windows;

const { ok } = suite;

// The screen point of the middle of the first element `selector` finds (and
// `pick`, given an element `e` and its place `i`, accepts) in the interface
// page of the window whose geometry is `g`; with `scroll`, the page is
// scrolled with the mouse wheel until the element is in view.
async function chrome_spot(page, g, selector, pick = 'true', scroll = false) {
  const box = () => page.eval(`(() => {
    const el = [...document.querySelectorAll(${JSON.stringify(selector)})].find((e, i) => ${pick});
    if (!el) return null;
    const r = el.getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2, ratio: devicePixelRatio,
             shown: r.top >= 0 && r.bottom <= innerHeight };
  })()`);
  const at = (b) => ({ x: Math.round(g.X + b.x * b.ratio), y: Math.round(g.Y + b.y * b.ratio) });
  let found = await until(`${selector} drawn`, box);
  if (scroll && !found.shown) {
    found = await until(`${selector} scrolled into view`, async () => {
      const now = await box();
      if (now?.shown) return now;
      xdotool('mousemove', Math.round(g.X + g.WIDTH / 2), Math.round(g.Y + g.HEIGHT / 2), 'click', '5');
      return null;
    });
  }
  return at(found);
}

const click_at = ({ x, y }, button = 1) => xdotool('mousemove', x, y, 'click', button);

// The screen point of a tab in the strip (drawn in the order of get_tabs).
async function tab_spot(page, g, tab_id) {
  const place = (await ok(page, 'get_tabs')).findIndex((tab) => tab.id === tab_id);
  assert.ok(place >= 0, `${tab_id} in the strip`);
  return chrome_spot(page, g, '[role="tab"]', `i === ${place}`);
}

// Rows of the tab menu, as screen heights from the menu's box: in the
// suite's display font a row is 22 px high and a separator 2 px. Duplicate
// is its first row; "Move tab to new window" stands above the separator
// over the last row, "Close tab" (the rows between depend on the strip).
const DUPLICATE = (box) => box.Y + 10;
const MOVE_TO_NEW_WINDOW = (box) => box.Y + box.HEIGHT - 11 - 2 - 22;

// Right-clicks a tab of the strip and chooses the menu's row at `row_y`
// with a real click (the pointer, not keys: the menu takes keys only once
// it holds the keyboard, a moment after it is on the screen).
async function choose_tab_menu_item(page, g, tab_id, row_y, picture) {
  const before_menu = new Set(shown());
  click_at(await tab_spot(page, g, tab_id), 3);
  const menu = await until('the tab menu on the screen', async () =>
    shown().find((w) => !before_menu.has(w)) ?? null);
  const box = geometry(menu);
  if (picture) shot(picture);
  xdotool('mousemove', box.X + 40, row_y(box), 'click', '1');
  await until('the tab menu closed', async () => (shown().includes(menu) ? null : true));
}

// The shop, and the engine's proxy that stands in for every host off this
// machine.
async function start_servers() {
  site = await start_html_site(() => SHOP);
  base = site.base;
  proxy = await start_refusing_proxy(outside);
}

suite.before(() => ({ browser } = suite));
suite.after(async () => {
  await site?.close();
  await proxy?.close();
});

test('a page\'s text in its tab\'s about: address never reaches the search engine, however the tab is opened again', async (t) => {
  t.after(() => {
    t.diagnostic(`at the stand-in: ${JSON.stringify(outside)}`);
    t.diagnostic(`screenshot: ${shot('e2e-stored-last')}`);
  });
  const main = await chrome_page('main');
  const first = await until('the first tab', async () =>
    (await ok(main, 'get_tabs')).find((tab) => tab.active) ?? null);
  await ok(main, 'navigate_tab', { tabId: first.id, url: `${base}/shop` });
  const shop = await suite.loaded_page(`${base}/shop`);
  await frame_drawn(shop, browser);
  const spot = await shop.eval(`(() => { const r = document.getElementById('receipt').getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2, inner_height: innerHeight, ratio: devicePixelRatio }; })()`);
  shop.close();
  assert.equal(windows().length, 1, 'the main window alone on the screen');
  const main_window = windows()[0];
  const g = geometry(main_window);
  const tabs = () => ok(main, 'get_tabs');
  const settled = async (what, pick) => until(what, async () => {
    const found = pick(await tabs());
    return found && !found.loading ? found : null;
  });

  // The page moves its own tab: the content view sits 8 px in from the
  // window's left and bottom edges.
  click_at({ x: Math.round(g.X + 8 + spot.x * spot.ratio),
    y: Math.round(g.Y + g.HEIGHT - 8 - (spot.inner_height - spot.y) * spot.ratio) });
  const moved = await settled('the page at its about: address', (list) =>
    list.find((tab) => tab.id === first.id && tab.url !== `${base}/shop`));
  assert.equal(moved.url, 'about:blank');
  await until('the address field drawn', () => main.eval(
    `document.querySelector('.address-display')?.textContent.includes('shop') === false || null`));
  await frame_drawn(main, browser);
  shot('e2e-stored-blank');

  // Duplicate, from the tab's menu (its first row).
  await choose_tab_menu_item(main, g, first.id, DUPLICATE, 'e2e-stored-tab-menu');
  const copy = await settled('the duplicate', (list) => list.length === 2 && list.find((tab) => tab.id !== first.id));
  assert.equal(copy.url, 'about:blank');
  shot('e2e-stored-duplicate');

  // The original closed with Ctrl+W and reopened with Ctrl+Shift+T.
  click_at(await tab_spot(main, g, first.id));
  await until('the original active', async () => (await tabs()).find((tab) => tab.active)?.id === first.id || null);
  xdotool('key', 'ctrl+w');
  await until('the original closed', async () => (await tabs()).every((tab) => tab.id !== first.id) || null);
  xdotool('key', 'ctrl+shift+t');
  const reopened = await settled('the reopened tab', (list) => list.length === 2 && list.find((tab) => tab.id !== copy.id));
  assert.equal(reopened.url, 'about:blank');

  // "Move tab to new window", from the tab's menu.
  await choose_tab_menu_item(main, g, reopened.id, MOVE_TO_NEW_WINDOW, 'e2e-stored-tab-menu-move');
  const fresh = await until('the new window\'s interface', () => new_chrome_page(browser.port, ['main']));
  const moved_out = await until('the moved tab in the new window', async () => {
    const list = await ok(fresh.page, 'get_tabs');
    return list.length === 1 && !list[0].loading ? list[0] : null;
  });
  assert.equal(moved_out.url, 'about:blank');
  await frame_drawn(fresh.page, browser);
  shot('e2e-stored-new-window');
  // Closed with its close button (the top right corner of its tab bar), so
  // the main window is in front again.
  const fresh_window = await until('the new window on the screen', async () =>
    windows().find((w) => w !== main_window) ?? null);
  fresh.page.close();
  const fg = geometry(fresh_window);
  click_at({ x: fg.X + fg.WIDTH - 22, y: fg.Y + 20 });
  await until('the new window closed', async () => (windows().includes(fresh_window) ? null : true));

  // History, from the main window with Ctrl+H: the page's visit clicked, then
  // the shop's, which navigates the History tab; the clicks are handled in
  // order, so once the shop shows there the first one has had its turn.
  xdotool('windowactivate', '--sync', main_window);
  await until('the main window in front', async () => topmost() === main_window || null);
  click_at(await tab_spot(main, g, copy.id));
  await until('the duplicate active', async () => (await tabs()).find((tab) => tab.active)?.id === copy.id || null);
  xdotool('key', 'ctrl+h');
  const history_tab = await settled('the History page', (list) => list.find((tab) => tab.url === 'parvello//history'));
  click_at(await chrome_spot(main, g, '.history-row .store-row-main', `e.title.startsWith('about:')`, true));
  await frame_drawn(main, browser);
  shot('e2e-stored-history');
  click_at(await chrome_spot(main, g, '.history-row .store-row-main', `e.title === ${JSON.stringify(`${base}/shop`)}`, true));
  await settled('the History tab at the shop', (list) =>
    list.find((tab) => tab.id === history_tab.id && tab.url === `${base}/shop`));

  // No tab, visit or closed tab keeps the page's text as its address (a
  // title is the page's to set), and nothing left the machine, for the
  // search engine or anywhere else.
  const addresses = [];
  for (const list of ['get_open_tabs', 'get_history', 'get_closed_tabs']) {
    for (const item of await ok(main, list)) addresses.push(item.url);
  }
  assert.deepEqual(addresses.filter((a) => a.includes(EMAIL) || a.includes('receipt')), [], addresses.join('\n'));
  assert.deepEqual(outside.filter((r) => SEARCH_HOSTS.some((host) => r.includes(host))), [],
    `requests for the search engine: ${outside.join('\n')}`);
  assert.deepEqual(outside, [], 'nothing left the machine');

  // The stand-in was there to see a search: words typed into the address
  // field (Ctrl+L) reach it.
  xdotool('key', 'ctrl+l');
  await until('the address field focused', () => main.eval(
    `document.activeElement?.tagName === 'INPUT' || null`));
  xdotool('type', '--delay', '20', 'typed words');
  xdotool('key', 'Return');
  await until('the typed search at the stand-in', async () =>
    outside.some((r) => r.startsWith('CONNECT www.google.com:')) || null);
  main.close();
});
