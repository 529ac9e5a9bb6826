// Popups a page opens at addresses that are not web addresses, on the real
// browser under a window manager (openbox), clicked with the real mouse: a
// "View receipt" button that opens a data: page holding the receipt's text
// and the buyer's e-mail address, one that opens a blob: page, and the
// receipt as a link to a new tab, clicked and middle-clicked. None opens
// anything, no request leaves for the search engine (every address
// off this machine goes to a stand-in proxy on 127.0.0.3, which records what
// reaches it), and the browser's output holds no part of either address but
// its scheme and size. A web popup clicked after them still opens as a tab.
// Usage: node --experimental-websocket --test popups.test.mjs with
// PARVELLO_EXE and PARVELLO_ARTIFACTS_DIR.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { desktop_suite, start_html_site, start_refusing_proxy, frame_drawn } from './harness.mjs';

// What the receipt carries: none of it may leave the page.
const EMAIL = 'ann.lindqvist@example.com';
const RECEIPT_TEXT = 'Receipt 7731 for';
const RECEIPT = `data:text/html,<title>Receipt</title><h1>${RECEIPT_TEXT} ${EMAIL}</h1><p>Paid 42.00</p>`;
const BLOB_TEXT = 'Blob invoice 8842';
// The hosts of the four search engines the settings offer.
const SEARCH_HOSTS = ['www.google.com', 'duckduckgo.com', 'www.bing.com', 'search.brave.com'];

// Four rows: the receipt as a script's popup, the blob, the receipt as a
// link to a new tab, and a web popup whose tab tells that the clicks before
// it have gone the whole way.
const ROW = 'all:unset;position:fixed;left:0;right:0;height:25%';
const SHOP = `<!doctype html><title>Shop</title>
<body style="margin:0;font:28px sans-serif">
<button id="receipt" style="${ROW};top:0;background:rgb(230,240,255)"
  onclick='window.open(${JSON.stringify(RECEIPT)})'>View receipt</button>
<button id="blob" style="${ROW};top:25%;background:rgb(255,240,220)"
  onclick="window.open(window.URL.createObjectURL(new Blob(['<h1>${BLOB_TEXT} ${EMAIL}</h1>'], { type: 'text/html' })))">
  Open invoice</button>
<a id="link" style="${ROW};top:50%;background:rgb(245,230,250)" target="_blank"
  href='${RECEIPT}'>Receipt in a new tab</a>
<button id="order" style="${ROW};top:75%;background:rgb(220,250,225)"
  onclick="window.open('/order')">Track order</button>
</body>`;
const ORDER = '<!doctype html><title>Order</title><body style="margin:0;font:28px sans-serif"><p>Order 7731 shipped</p>';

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
const { xdotool, geometry, visible: windows } = suite.windows;

const { ok } = suite;

// The shop, and the engine's proxy that stands in for every host off this
// machine.
async function start_servers() {
  site = await start_html_site((url) => (url === '/order' ? ORDER : SHOP));
  base = site.base;
  proxy = await start_refusing_proxy(outside);
}

suite.before(() => ({ browser } = suite));
suite.after(async () => {
  await site?.close();
  await proxy?.close();
});

test('a page\'s data: and blob: popups open nothing, reach no search engine and leave no content in the log', async (t) => {
  // Whatever the outcome, the report shows what reached the stand-in and
  // what the popup lines said.
  t.after(() => {
    t.diagnostic(`at the stand-in: ${JSON.stringify(outside)}`);
    t.diagnostic(`popup lines: ${JSON.stringify(browser.log().split('\n').filter((l) => l.startsWith('[POPUP]')))}`);
  });
  const main = await chrome_page('main');
  const first = await until('the first tab', async () =>
    (await ok(main, 'get_tabs')).find((tab) => tab.active) ?? null);
  await ok(main, 'navigate_tab', { tabId: first.id, url: `${base}/shop` });
  const shop = await suite.loaded_page(`${base}/shop`);
  await frame_drawn(shop, browser);
  const spots = await shop.eval(`(() => {
    const centre = (id) => { const r = document.getElementById(id).getBoundingClientRect();
      return { x: r.left + r.width / 2, y: r.top + r.height / 2 }; };
    return { receipt: centre('receipt'), blob: centre('blob'), link: centre('link'), order: centre('order'),
             inner_height: innerHeight, ratio: devicePixelRatio };
  })()`);
  shop.close();
  assert.equal(windows().length, 1, 'the main window alone on the screen');
  const g = geometry(windows()[0]);
  // The content view sits 8 px in from the window's left and bottom edges.
  const click = ({ x, y }, button = 1) => {
    xdotool('mousemove', Math.round(g.X + 8 + x * spots.ratio),
      Math.round(g.Y + g.HEIGHT - 8 - (spots.inner_height - y) * spots.ratio));
    xdotool('click', button);
  };
  const log = () => browser.log();
  const receipt_lines = () => log().split('\n').filter((l) => l.startsWith('[POPUP] tab data:')).length;
  // The shop in front again, drawn, should a popup have taken its place.
  const shop_in_front = async () => {
    await ok(main, 'activate_tab', { tabId: first.id });
    const again = await suite.loaded_page(`${base}/shop`);
    await frame_drawn(again, browser);
    again.close();
  };
  click(spots.receipt);
  await until('the receipt popup decided', async () => log().includes('[POPUP] tab data:') || null);
  await shop_in_front();
  click(spots.blob);
  await until('the blob popup decided', async () => log().includes('[POPUP] tab blob:') || null);
  await shop_in_front();
  // The receipt as a link to a new tab: clicked, then middle-clicked.
  click(spots.link);
  await until('the link\'s new tab decided', async () => receipt_lines() === 2 || null);
  await shop_in_front();
  // The engine drops a middle-click on a data: link before it asks for a
  // tab (an http link it hands on as any other); either way nothing opens.
  click(spots.link, 2);
  // The popups before it have gone the whole way (page, backend, interface)
  // once this one's tab is there.
  click(spots.order);
  const order = await until('the order popup opened as a tab', async () =>
    (await ok(main, 'get_tabs')).find((tab) => tab.url === `${base}/order`) ?? null);
  assert.equal(order.active, true);

  await until('the order page loaded', async () =>
    (await ok(main, 'get_tabs')).some((tab) => tab.url === `${base}/order` && !tab.loading) || null);

  // Nothing reached the search engine, nor left the machine at all.
  assert.deepEqual(outside.filter((r) => SEARCH_HOSTS.some((host) => r.includes(host))), [],
    `requests for the search engine: ${outside.join('\n')}`);
  assert.deepEqual(outside, [], 'nothing left the machine');

  // The log keeps each address's scheme and size, none of its content.
  const output = log();
  const popup_lines = output.split('\n').filter((l) => l.startsWith('[POPUP]'));
  assert.ok(popup_lines.some((l) => /^\[POPUP\] tab data: \(\d+ bytes\) not opened$/.test(l)), popup_lines.join('\n'));
  assert.ok(popup_lines.some((l) => /^\[POPUP\] tab blob: \(\d+ bytes\) not opened$/.test(l)), popup_lines.join('\n'));
  for (const content of [EMAIL, encodeURIComponent(EMAIL), RECEIPT_TEXT, 'Receipt%207731', 'Paid 42', BLOB_TEXT,
    'data:text', `blob:${base}`, 'blob:http']) {
    assert.equal(output.includes(content), false, `the browser's output holds "${content}"`);
  }

  // Only the shop and the order popup: neither address opened a tab or a window.
  const tabs = await ok(main, 'get_tabs');
  assert.deepEqual(tabs.map((tab) => tab.url), [`${base}/shop`, `${base}/order`]);
  assert.equal(windows().length, 1, 'no other window on the screen');

  await shop_in_front();
  // The strip as the interface draws it: the shop selected, the order page's
  // title in its tab.
  await until('the strip drawn', () => main.eval(`(() => {
    const tabs = [...document.querySelectorAll('[role="tab"]')].map((e) => [e.getAttribute('aria-selected'), e.textContent]);
    return (tabs.length === 2 && tabs[0][0] === 'true' && tabs[0][1].includes('Shop') && tabs[1][1].includes('Order')) || null;
  })()`));
  await frame_drawn(main, browser);
  t.diagnostic(`screenshot: ${shot('e2e-popups-shop')}`);

  // The stand-in was there to see a search: typed words still search, and
  // that search reaches it.
  await ok(main, 'navigate_tab', { tabId: first.id, url: 'typed words' });
  await until('the typed search at the stand-in', async () =>
    outside.some((r) => r.startsWith('CONNECT www.google.com:')) || null);
  main.close();
});
