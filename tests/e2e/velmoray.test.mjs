// Ad blocking in the real browser: with the cached lists seeded fresh from
// the EasyList snapshot, a page on 127.0.0.2 loads two ad resources that
// EasyList blocks (`/ads/custom_ads.js$script`, `/ads/banners/*$image`) and
// holds an element EasyList hides (`##.ad-slot`). Then, on a fresh data
// folder whose list downloads are refused on this machine, the shield and
// the Deck say that no filter list is loaded yet. Usage: node
// --experimental-websocket --test velmoray.test.mjs with PARVELLO_EXE and
// PARVELLO_ARTIFACTS_DIR.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import {
  start_display, start_browser, find_chrome_page, attach, screenshot, screen_image, free_port, wait_until as harness_wait_until, call_command,
} from './harness.mjs';

const exe = process.env.PARVELLO_EXE;
const artifacts = process.env.PARVELLO_ARTIFACTS_DIR ?? '.';
const DATA = join(dirname(fileURLToPath(import.meta.url)), '..', 'data', 'adblock');


const PAGE = `<!doctype html><title>Ad page</title>
<h1>Ad page</h1>
<script src="/ads/custom_ads.js"></script>
<img id="banner" src="/ads/banners/a.png" alt="">
<div class="ad-slot" id="slot" style="height:80px;background:#c33">an ad</div>
<p id="words">Words of the page.</p>`;

let display, browser, chrome, server, base, root, fresh_root, page;
const seen = [];

const wait_until = (what, fn, limit_ms = 30000) => harness_wait_until(what, fn, limit_ms, browser);

// A command through the main window's bridge.
const call = (command, args) => call_command(chrome, command, args, browser);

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

const chrome_page = (label) =>
  wait_until(`${label} chrome page`, () => find_chrome_page(browser.port, label), 60000);

before(async () => {
  assert.ok(exe, 'PARVELLO_EXE names the browser binary');
  mkdirSync(artifacts, { recursive: true });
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

  // The cached lists, just written: fresh, so the refresh asks the list host
  // for nothing. The daily update check stays off too.
  root = mkdtempSync(join(tmpdir(), 'parvello-e2e-velmoray-'));
  const config = join(root, 'config');
  const data = join(config, 'com.tabrinhold.parvello');
  mkdirSync(join(data, 'velmoray'), { recursive: true });
  copyFileSync(join(DATA, 'easylist-20260714.txt'), join(data, 'velmoray', 'easylist.txt'));
  copyFileSync(join(DATA, 'easyprivacy-20260714.txt'), join(data, 'velmoray', 'easyprivacy.txt'));
  writeFileSync(join(data, 'settings.json'), '{"update":{"auto_check":false}}');

  display = await start_display();
  browser = (await start_browser(exe, display.display, { XDG_CONFIG_HOME: config })).browser;
  // A data folder that already holds settings is no first run: `main` opens at once.
  chrome = await chrome_page('main');
});

after(async () => {
  const ended = browser?.ended();
  page?.close();
  chrome?.close();
  await browser?.stop();
  await new Promise((r) => (server ? server.close(r) : r()));
  display?.stop();
  for (const dir of [root, fresh_root]) if (dir) rmSync(dir, { recursive: true, force: true });
  if (ended) throw new Error(`the browser ended before the suite stopped it: ${ended}`);
});

let tab_id;

test('the ad requests never reach the server and the ad element is hidden', async (t) => {
  const tabs = await wait_until('first tab', async () => {
    const answer = await call('get_tabs');
    return answer.ok && answer.value.length > 0 ? answer.value : null;
  });
  tab_id = tabs.find((tab) => tab.active).id;
  const navigated = await call('navigate_tab', { tabId: tab_id, url: `${base}/page` });
  assert.equal(navigated.ok, true, JSON.stringify(navigated.value));
  const target = await wait_until('content page', async () =>
    (await browser.targets()).find((x) => x.url === `${base}/page` && x.title === 'Ad page'));
  page = await attach(target);
  // A probe sent while the page was still busy stays pending for up to 30 s
  // before the next sweep may ask again: wait past that, not the default 20 s.
  const hidden = await wait_until('the ad element hidden', async () =>
    (await page.eval(`getComputedStyle(document.getElementById('slot')).display`)) === 'none' ? true : null, 45000);
  assert.equal(hidden, true);
  assert.equal(await page.eval(`getComputedStyle(document.getElementById('words')).display`), 'block');
  assert.deepEqual(seen.filter((path) => path.startsWith('/ads/')), []);
  assert.ok(seen.includes('/page'));

  const activity = await wait_until('activity', async () => {
    const answer = await call('velmoray_activity', { tabId: tab_id });
    return answer.ok && answer.value.blocked === 2 ? answer.value : null;
  });
  assert.deepEqual(activity.domains, ['127.0.0.2']);
  assert.ok(activity.cosmeticRules >= 1, JSON.stringify(activity));
  assert.equal(activity.networkCountsAvailable, true);
  await wait_until('no ad pixels on the screen', async () => ad_pixels() === 0);
  t.diagnostic(`screenshot: ${screenshot(display.display, join(artifacts, 'e2e-velmoray-on'))}`);
});

test('switching ad blocking off shows the element again', async (t) => {
  const answer = await call('set_velmoray', { enabled: false });
  assert.equal(answer.ok, true, JSON.stringify(answer.value));
  await wait_until('the ad element shown', async () =>
    (await page.eval(`getComputedStyle(document.getElementById('slot')).display`)) === 'block' ? true : null);
  assert.deepEqual(await page.eval(
    '[typeof window.__parvelloVelmorayProbe, typeof window.__parvelloVelmorayCosmetics]'), ['undefined', 'undefined']);
  // The element is 80 px high: a quarter of its pixels are sampled.
  await wait_until('the ad pixels on the screen', async () => ad_pixels() > 1000);
  t.diagnostic(`screenshot: ${screenshot(display.display, join(artifacts, 'e2e-velmoray-off'))}`);
});

test('with no filter list loaded, the Deck and the shield say so and when the next try is', async (t) => {
  // A fresh data folder, and the list host refused at once: the downloads
  // go to a proxy port on this machine that nothing serves, so nothing
  // leaves the machine.
  page?.close();
  page = null;
  chrome?.close();
  await browser.stop();
  fresh_root = mkdtempSync(join(tmpdir(), 'parvello-e2e-velmoray-fresh-'));
  const config = join(fresh_root, 'config');
  mkdirSync(join(config, 'com.tabrinhold.parvello'), { recursive: true });
  writeFileSync(join(config, 'com.tabrinhold.parvello', 'settings.json'), '{"update":{"auto_check":false}}');
  const refused = `http://127.0.0.1:${await free_port()}`;
  browser = (await start_browser(exe, display.display, { XDG_CONFIG_HOME: config, https_proxy: refused, HTTPS_PROXY: refused })).browser;
  chrome = await chrome_page('main');
  const tabs = await wait_until('first tab', async () => {
    const answer = await call('get_tabs');
    return answer.ok && answer.value.length > 0 ? answer.value : null;
  });
  const navigated = await call('navigate_tab', { tabId: tabs.find((tab) => tab.active).id, url: `${base}/page` });
  assert.equal(navigated.ok, true, JSON.stringify(navigated.value));
  await wait_until('content page', async () =>
    (await browser.targets()).find((x) => x.url === `${base}/page` && x.title === 'Ad page'));
  // Once the first try has failed, the next one is an hour away.
  const shield = await wait_until('the shield says no list', () =>
    chrome.eval(`document.querySelector('.velmoray-count')?.textContent === 'No list yet' || null`));
  assert.equal(shield, true);

  // The Deck's toggle, clicked on the screen.
  const env = { ...process.env, DISPLAY: display.display };
  const at = Object.fromEntries(execFileSync('xdotool',
    ['search', '--onlyvisible', '--name', '.', 'getwindowgeometry', '--shell', '%@'], { env })
    .toString().trim().split('\n').filter((l) => l.includes('=')).map((l) => l.split('=')).map(([k, v]) => [k, Number(v)]));
  const toggle = await chrome.eval(`(() => { const r = document.querySelector('[aria-controls="browser-side-panel"]').getBoundingClientRect();
    return [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)]; })()`);
  execFileSync('xdotool', ['mousemove', String(at.X + toggle[0]), String(at.Y + toggle[1]), 'click', '1'], { env });
  const note = await wait_until('the Deck says no list and the next try', () => chrome.eval(`(() => {
    const item = [...document.querySelectorAll('#browser-side-panel .side-panel-item')]
      .find((i) => i.querySelector('.side-panel-item-label')?.textContent === 'Velmoray is on');
    const text = item?.querySelector('.side-panel-item-note')?.textContent ?? '';
    return text.startsWith('No list yet · next try at ') ? text : null;
  })()`));
  t.diagnostic(`the Deck's note: ${note}`);
  // The panel is on the screen before the picture: its text's dark pixels
  // right of the page.
  const panel = await wait_until('the Deck open', () => chrome.eval(`(() => {
    const r = document.getElementById('browser-side-panel')?.getBoundingClientRect();
    return r && r.width === 272 ? [Math.round(r.x), Math.round(r.y), Math.round(r.width), Math.round(r.height)] : null;
  })()`));
  await wait_until('the Deck drawn', async () => {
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
