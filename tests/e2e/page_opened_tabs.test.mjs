// Tabs a page opens, on the real browser under a window manager (openbox),
// clicked with the real mouse (xdotool): a link with target=_blank, clicked
// and middle-clicked (a tab behind), a script's window.open (with and
// without noopener), a form posted to a new tab and a sized popup window,
// each to a host on 127.0.0.4 that holds its answer until told. While the
// answer is held, the new tab's address field shows nothing of the address
// the page handed over; once the answer comes, a document that commits shows
// its address, and an empty answer (204, which commits nothing) leaves the
// field as it was. Usage: node --experimental-websocket
// --test page_opened_tabs.test.mjs with PARVELLO_EXE and
// PARVELLO_ARTIFACTS_DIR.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { desktop_suite, start_html_site, frame_drawn, new_chrome_page } from './harness.mjs';

const ROW = 'all:unset;position:fixed;left:0;right:0;height:16%;text-align:center';
const opener = (target) => `<!doctype html><title>Opener</title>
<body style="margin:0;font:22px sans-serif">
<a id="link" style="${ROW};top:0;background:rgb(255,225,225)" target="_blank" href="${target}/empty?via=link">Link</a>
<a id="middle" style="${ROW};top:16%;background:rgb(240,225,255)" href="${target}/empty?via=middle">Behind</a>
<button id="open" style="${ROW};top:32%;background:rgb(230,240,255)"
  onclick="window.open('${target}/slow?via=open')">Open</button>
<button id="noopener" style="${ROW};top:48%;background:rgb(255,240,220)"
  onclick="window.open('${target}/empty?via=noopener', '_blank', 'noopener')">Open alone</button>
<form method="post" action="${target}/slow?via=form" target="_blank" style="margin:0">
  <input type="hidden" name="q" value="1">
  <button id="form" style="${ROW};top:64%;background:rgb(220,250,225)">Post</button>
</form>
<button id="popup" style="${ROW};top:80%;background:rgb(250,250,210)"
  onclick="window.open('${target}/slow?via=popup', 'popup', 'width=500,height=400')">Popup</button>
</body>`;
const SLOW_PAGE = '<!doctype html><title>Answered</title><body style="font:26px sans-serif"><h1>Answered</h1>';

let browser, chrome, site, target_base, target;
// The held answers by the path they were asked for, each a function that
// sends it.
const held = new Map();

const suite = desktop_suite({ window_manager: true });
const { until, shot } = suite;
const { xdotool, geometry, visible } = suite.windows;

const { ok } = suite;
const tabs = (ui = chrome) => ok(ui, 'get_tabs');

// What the toolbar of `ui` shows: the address display's address and whether
// the bar says the tab is loading.
const toolbar = (ui = chrome) => ui.eval(`(() => {
  const display = document.querySelector('.address-display');
  const bar = document.querySelector('.address-bar');
  return display && bar && { address: display.getAttribute('aria-label').replace(/^Edit address: /, ''),
    loading: bar.classList.contains('is-loading') };
})()`);

suite.before(async () => {
  ({ browser, chrome } = suite);
  target = createServer((req, res) => {
    if (req.url === '/favicon.ico') {
      res.writeHead(404);
      res.end();
      return;
    }
    held.set(req.url, () => {
      if (req.url.startsWith('/empty')) {
        res.writeHead(204);
        res.end();
        return;
      }
      res.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
      res.end(SLOW_PAGE);
    });
  });
  await new Promise((r) => target.listen(0, '127.0.0.4', r));
  target_base = `http://127.0.0.4:${target.address().port}`;
  site = await start_html_site(() => opener(target_base));
});

suite.after(async () => {
  for (const answer of held.values()) answer();
  await site?.close();
  await new Promise((r) => (target ? target.close(r) : r()));
});

test('a tab a page opens shows the page\'s address only once its document commits', async (t) => {
  const [first] = await until('the first tab', async () => ((await tabs()).length === 1 ? tabs() : null));
  const opener_url = `${site.base}/opener`;
  await ok(chrome, 'navigate_tab', { tabId: first.id, url: opener_url });
  const page = await suite.loaded_page(opener_url);
  const spots = await page.eval(`(() => { const out = {};
    for (const id of ['link', 'middle', 'open', 'noopener', 'form', 'popup']) { const r = document.getElementById(id).getBoundingClientRect();
      out[id] = { x: r.left + r.width / 2, y: r.top + r.height / 2 }; }
    out.inner_height = innerHeight; out.ratio = devicePixelRatio; return out; })()`);
  page.close();

  // Each row: what is clicked (with the middle button: a tab behind), the
  // path its tab asks for, whether the answer is a document (it commits) or
  // empty (it never does), and whether the tab opens in a popup window of
  // its own (the last row: the window stays).
  const cases = [
    { id: 'link', path: '/empty?via=link', commits: false },
    { id: 'middle', button: 2, path: '/empty?via=middle', commits: false },
    { id: 'open', path: '/slow?via=open', commits: true },
    { id: 'noopener', path: '/empty?via=noopener', commits: false },
    { id: 'form', path: '/slow?via=form', commits: true },
    { id: 'popup', path: '/slow?via=popup', commits: true, in_window: true },
  ];
  for (const { id, button = 1, path, commits, in_window = false } of cases) {
    const address = `${target_base}${path}`;
    await ok(chrome, 'activate_tab', { tabId: first.id });
    await until(`the opener shown before ${id}`, async () => ((await toolbar())?.address === opener_url ? true : null));
    const shown = await suite.loaded_page(opener_url);
    await frame_drawn(shown, browser);
    shown.close();
    const [window_id] = visible();
    const g = geometry(window_id);
    const spot = spots[id];
    xdotool('mousemove', Math.round(g.X + 8 + spot.x * spots.ratio),
      Math.round(g.Y + g.HEIGHT - 8 - (spots.inner_height - spot.y) * spots.ratio));
    xdotool('click', button);

    await until(`${id}: its request held`, async () => (held.has(path) ? true : null));
    const ui = in_window ? (await until(`${id}: its window`, () => new_chrome_page(browser.port, ['main']))).page : chrome;
    const opened = await until(`${id}: its tab`, async () =>
      (await tabs(ui)).find((tab) => tab.id !== first.id) ?? null);
    // A tab behind is brought to the front to be seen.
    if (!opened.active) await ok(ui, 'activate_tab', { tabId: opened.id });
    // The toolbar follows the new tab: its display names what the tab shows.
    const before = await until(`${id}: the toolbar on the new tab`, async () => {
      const [now, list] = [await toolbar(ui), await tabs(ui)];
      const tab = list.find((x) => x.id === opened.id);
      return tab?.active && now && now.address === tab.url ? now : null;
    });
    t.diagnostic(`${id} before its answer: ${JSON.stringify(before)}; screenshot: ${shot(`e2e-page-opened-${id}-held`)}`);
    assert.notEqual(before.address, address, `${id}: the field shows the page's address before anything loaded`);
    assert.equal(before.address, '', `${id}: the field shows nothing while the answer is held`);
    // The strip names the waiting tab by its loading, not by the address the
    // page handed over (a popup window's minimal chrome has no strip).
    if (!in_window) {
      const named = await ui.eval(`document.querySelector('.tab[data-tab-id=${JSON.stringify(opened.id)}]')?.getAttribute('aria-label') ?? null`);
      assert.equal(named, 'Loading…', `${id}: the waiting tab's name in the strip`);
    }

    held.get(path)();
    held.delete(path);
    if (commits) {
      await until(`${id}: the answered document's address in the field`, async () =>
        ((await toolbar(ui))?.address === address ? true : null));
    } else {
      // The empty answer ends the load without a document.
      const after = await until(`${id}: the load ended`, async () => {
        const [now, list] = [await toolbar(ui), await tabs(ui)];
        const tab = list.find((x) => x.id === opened.id);
        return tab && !tab.loading && now && !now.loading ? { now, tab } : null;
      });
      t.diagnostic(`${id} after the 204: ${JSON.stringify(after)}; screenshot: ${shot(`e2e-page-opened-${id}-204`)}`);
      assert.notEqual(after.now.address, address, `${id}: the field shows the page's address after the 204`);
      assert.notEqual(after.tab.url, address, `${id}: the tab names the page's address after the 204`);
    }
    if (in_window) {
      ui.close();
      continue;
    }
    await ok(chrome, 'close_tab', { tabId: opened.id });
    await until(`${id}: its tab closed`, async () => ((await tabs()).length === 1 ? true : null));
  }
});
