// Ad blocking in the real browser: with the cached lists seeded fresh from
// the EasyList snapshot, a page on 127.0.0.2 loads two ad resources that
// EasyList blocks (`/ads/custom_ads.js$script`, `/ads/banners/*$image`) and
// holds an element EasyList hides (`##.ad-slot`). Then, on a fresh data
// folder whose list downloads are refused on this machine, the shield and
// the Deck say that no filter list is loaded yet. Usage: node
// --experimental-websocket --test velmoray.test.mjs with PARVELLO_EXE and
// PARVELLO_ARTIFACTS_DIR.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { copyFileSync, mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { desktop_suite, PAST_FIRST_RUN, screenshot, screen_image, free_port } from './harness.mjs';

const DATA = join(dirname(fileURLToPath(import.meta.url)), '..', 'data', 'adblock');

const PAGE = `<!doctype html><title>Ad page</title>
<h1>Ad page</h1>
<script src="/ads/custom_ads.js"></script>
<img id="banner" src="/ads/banners/a.png" alt="">
<div class="ad-slot" id="slot" style="height:80px;background:#c33">an ad</div>
<p id="words">Words of the page.</p>`;

let display, browser, chrome, server, base, page;
const seen = [];
// The list host as the browser reaches it: directly, until a test sends it
// to a proxy that refuses it.
let list_host_env = {};

// The cached lists, just written: fresh, so the refresh asks the list host
// for nothing. The daily update check stays off too.
const suite = desktop_suite({
  prepare: ({ data }) => {
    mkdirSync(join(data, 'velmoray'), { recursive: true });
    copyFileSync(join(DATA, 'easylist-20260714.txt'), join(data, 'velmoray', 'easylist.txt'));
    copyFileSync(join(DATA, 'easyprivacy-20260714.txt'), join(data, 'velmoray', 'easyprivacy.txt'));
  },
  env: () => list_host_env,
});
const { artifacts, until, windows } = suite;

// A command through the main window's bridge.
const call = (command, args) => suite.call(chrome, command, args);

// Pixels of the ad element's red (#c33) on the screen, every other one counted.
function ad_pixels() {
  const screen = screen_image(display.display);
  let count = 0;
  for (let y = 0; y < screen.height; y += 2) {
    for (let x = 0; x < screen.width; x += 2) {
      const [r, g, b] = screen.pixel(x, y);
      if (Math.abs(r - 0xcc) < 12 && Math.abs(g - 0x33) < 12 && Math.abs(b - 0x33) < 12) count += 1;
    }
  }
  return count;
}

suite.before(async () => {
  ({ display, browser, chrome } = suite);
  server = createServer((req, res) => {
    seen.push(req.url);
    if (req.url === '/page') {
      res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' }).end(PAGE);
    } else {
      res.writeHead(200, { 'content-type': 'text/plain' }).end('served');
    }
  });
  await new Promise((r) => server.listen(0, '127.0.0.2', r));
  base = `http://127.0.0.2:${server.address().port}`;
});

suite.after(async () => {
  page?.close();
  await new Promise((r) => (server ? server.close(r) : r()));
});

let tab_id;

test('the ad requests never reach the server and the ad element is hidden', async (t) => {
  const tabs = await until('first tab', async () => {
    const answer = await call('get_tabs');
    return answer.ok && answer.value.length > 0 ? answer.value : null;
  });
  tab_id = tabs.find((tab) => tab.active).id;
  const navigated = await call('navigate_tab', { tabId: tab_id, url: `${base}/page` });
  assert.equal(navigated.ok, true, JSON.stringify(navigated.value));
  page = await suite.loaded_page(`${base}/page`, { title: 'Ad page' });
  // A probe sent while the page was still busy stays pending for up to 30 s
  // before the next sweep may ask again: wait past that, not the default 20 s.
  const hidden = await until('the ad element hidden', async () =>
    (await page.eval(`getComputedStyle(document.getElementById('slot')).display`)) === 'none' ? true : null);
  assert.equal(hidden, true);
  assert.equal(await page.eval(`getComputedStyle(document.getElementById('words')).display`), 'block');
  assert.deepEqual(seen.filter((path) => path.startsWith('/ads/')), []);
  assert.ok(seen.includes('/page'));

  const activity = await until('activity', async () => {
    const answer = await call('velmoray_activity', { tabId: tab_id });
    return answer.ok && answer.value.blocked === 2 ? answer.value : null;
  });
  assert.deepEqual(activity.domains, ['127.0.0.2']);
  assert.ok(activity.cosmeticRules >= 1, JSON.stringify(activity));
  assert.equal(activity.networkCountsAvailable, true);
  await until('no ad pixels on the screen', async () => ad_pixels() === 0);
  t.diagnostic(`screenshot: ${screenshot(display.display, join(artifacts, 'e2e-velmoray-on'))}`);
});

test('switching ad blocking off shows the element again', async (t) => {
  const answer = await call('set_velmoray', { enabled: false });
  assert.equal(answer.ok, true, JSON.stringify(answer.value));
  await until('the ad element shown', async () =>
    (await page.eval(`getComputedStyle(document.getElementById('slot')).display`)) === 'block' ? true : null);
  assert.deepEqual(await page.eval(
    '[typeof window.__parvelloVelmorayProbe, typeof window.__parvelloVelmorayCosmetics]'), ['undefined', 'undefined']);
  // The element is 80 px high: a quarter of its pixels are sampled.
  await until('the ad pixels on the screen', async () => ad_pixels() > 1000);
  t.diagnostic(`screenshot: ${screenshot(display.display, join(artifacts, 'e2e-velmoray-off'))}`);
});

test('with no filter list loaded, the Deck and the shield say so and when the next try is', async (t) => {
  // A fresh data folder, and the list host refused at once: the downloads
  // go to a proxy port on this machine that nothing serves, so nothing
  // leaves the machine.
  page?.close();
  page = null;
  await suite.stop();
  rmSync(suite.data, { recursive: true, force: true });
  mkdirSync(suite.data, { recursive: true });
  writeFileSync(join(suite.data, 'settings.json'), JSON.stringify(PAST_FIRST_RUN));
  const refused = `http://127.0.0.1:${await free_port()}`;
  list_host_env = { https_proxy: refused, HTTPS_PROXY: refused };
  await suite.start();
  ({ browser, chrome } = suite);
  const tabs = await until('first tab', async () => {
    const answer = await call('get_tabs');
    return answer.ok && answer.value.length > 0 ? answer.value : null;
  });
  const navigated = await call('navigate_tab', { tabId: tabs.find((tab) => tab.active).id, url: `${base}/page` });
  assert.equal(navigated.ok, true, JSON.stringify(navigated.value));
  (await suite.loaded_page(`${base}/page`, { title: 'Ad page' })).close();
  // Once the first try has failed, the next one is an hour away.
  const shield = await until('the shield says no list', () =>
    chrome.eval(`document.querySelector('.velmoray-count')?.textContent === 'No list yet' || null`));
  assert.equal(shield, true);

  // The Deck's toggle, clicked on the screen.
  const at = windows.geometry(windows.visible().at(-1));
  const toggle = await chrome.eval(`(() => { const r = document.querySelector('[aria-controls="browser-side-panel"]').getBoundingClientRect();
    return [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)]; })()`);
  windows.xdotool('mousemove', at.X + toggle[0], at.Y + toggle[1], 'click', '1');
  const note = await until('the Deck says no list and the next try', () => chrome.eval(`(() => {
    const item = [...document.querySelectorAll('#browser-side-panel .side-panel-item')]
      .find((i) => i.querySelector('.side-panel-item-label')?.textContent === 'Velmoray is on');
    const text = item?.querySelector('.side-panel-item-note')?.textContent ?? '';
    return text.startsWith('No list yet · next try at ') ? text : null;
  })()`));
  t.diagnostic(`the Deck's note: ${note}`);
  // The panel is on the screen before the picture: its text's dark pixels
  // right of the page.
  const panel = await until('the Deck open', () => chrome.eval(`(() => {
    const r = document.getElementById('browser-side-panel')?.getBoundingClientRect();
    return r && r.width === 272 ? [Math.round(r.x), Math.round(r.y), Math.round(r.width), Math.round(r.height)] : null;
  })()`));
  await until('the Deck drawn', async () => {
    const screen = screen_image(display.display);
    let dark = 0;
    for (let y = at.Y + panel[1]; y < Math.min(screen.height, at.Y + panel[1] + panel[3]); y += 2) {
      for (let x = at.X + panel[0]; x < Math.min(screen.width, at.X + panel[0] + panel[2]); x += 2) {
        const [r, g, b] = screen.pixel(x, y);
        if (r + g + b < 240) dark += 1;
      }
    }
    return dark > 100 || null;
  });
  t.diagnostic(`screenshot: ${screenshot(display.display, join(artifacts, 'e2e-velmoray-no-list-deck'))}`);
});
