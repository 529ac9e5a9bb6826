// A session left with tabs at addresses that name no page here (mailto:,
// tel:, magnet:, a host and port without a scheme, plain words,
// javascript:), restored on the real browser under a window manager
// (openbox) and walked through with real keys: each comes back in its place
// and shows why it opened nothing and its address, in the first window and
// in a second one the session left. Nothing goes off this machine (a
// stand-in proxy on 127.0.0.3 writes down every request it gets) nor to
// another program (a stand-in `xdg-open` writes down every call), and the
// next save keeps every tab.
// Usage: node --experimental-websocket --test restored_addresses.test.mjs
// with PARVELLO_EXE and PARVELLO_ARTIFACTS_DIR.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  desktop_suite, AT_REST, start_html_site, start_refusing_proxy, list_targets, new_chrome_page, frame_drawn,
} from './harness.mjs';

const STORED = ['mailto:ann@example.test', 'tel:+4930123456', 'magnet:?xt=urn:btih:c12fe1c06bba254a9dc9f519b335aa7c1367a88a',
  'localhost:8741/page', 'two words', 'javascript:alert(1)'];
const SECOND = 'mailto:bob@example.test';
const BLOCKED = 'This address is blocked';

let site, shop, proxy, opener_dir, main, g;
// What reached the stand-in for an address off this machine.
const outside = [];

const suite = desktop_suite({
  window_manager: true,
  prepare: async ({ root, data }) => {
    site = await start_html_site(() => '<!doctype html><title>Shop</title><body style="font:28px sans-serif">Shop');
    shop = `${site.base}/shop`;
    proxy = await start_refusing_proxy(outside);
    // The system's opener, stood in for: it writes down what it was handed.
    opener_dir = join(root, 'opener');
    mkdirSync(opener_dir);
    const stand_in = join(opener_dir, 'xdg-open');
    writeFileSync(stand_in, `#!/bin/sh\nprintf '%s\\n' "$*" >> '${join(opener_dir, 'calls')}'\nexit 3\n`);
    chmodSync(stand_in, 0o755);
    // The session a run left: the shop, then the addresses that name no page,
    // the last of them active; a second window with one more.
    const tabs = (urls) => urls.map((url) => ({ url, title: url, active: false }));
    writeFileSync(join(data, 'session.json'), JSON.stringify({
      windows: [{ tabs: tabs([shop, ...STORED]) }, { tabs: tabs([SECOND, shop]) }],
    }));
  },
  env: () => ({ QTWEBENGINE_CHROMIUM_FLAGS: proxy.flags, PATH: `${opener_dir}:${process.env.PATH}` }),
});
const { until, shot } = suite;
const { xdotool, geometry, main: main_window } = suite.windows;

const { ok } = suite;

const opener_calls = () => {
  const file = join(opener_dir, 'calls');
  return existsSync(file) ? readFileSync(file, 'utf8').split('\n').filter(Boolean) : [];
};

// What the window shows for its active tab: the failure page's title and
// address, and the address field's label and text.
const shown = (page) => page.eval(`(() => ({
  title: document.querySelector('.ip-failure .ip-title')?.textContent ?? null,
  again: document.querySelector('.ip-failure .ip-actions button')?.disabled ?? null,
  address: document.querySelector('.ip-failure .ip-section-hint')?.textContent ?? null,
  label: document.querySelector('.address-label')?.textContent ?? null,
  field: document.querySelector('.address-bar')?.textContent ?? null,
}))()`);

// A restored tab at an address that names no page: the refusal page at it.
const refused = (url) => ({ kind: 'failed', url, reason: 'refused' });

suite.before(async () => {
  main = suite.chrome;
  const window = await until('the main window on the screen', async () => main_window());
  g = geometry(window);
});
suite.after(async () => {
  await site?.close();
  await proxy?.close();
});

test('each restored tab whose address names no page comes back in its place and shows why, walked with Ctrl+Tab', async (t) => {
  t.after(() => t.diagnostic(`at the stand-in: ${JSON.stringify(outside)}; handed on: ${JSON.stringify(opener_calls())}`));
  const list = await until('the restored tabs', async () => {
    const now = await ok(main, 'get_tabs');
    return now.length === STORED.length + 1 ? now : null;
  });
  assert.deepEqual(list.map((tab) => tab.url), [shop, ...STORED]);
  STORED.forEach((url, i) => assert.deepEqual(list[i + 1].target, refused(url)));
  assert.equal(list.at(-1).active, true);

  // A click on the shop's tab brings the window up (the second one the
  // session left may be over it) and gives it the keyboard, as a user's would.
  const tab = await until('the shop\'s tab drawn', () => main.eval(`(() => {
    const r = document.querySelector('[role="tab"]')?.getBoundingClientRect();
    return r && r.width > 0 ? { x: r.left + r.width / 2, y: r.top + r.height / 2, ratio: devicePixelRatio } : null;
  })()`));
  xdotool('mousemove', Math.round(g.X + tab.x * tab.ratio), Math.round(g.Y + tab.y * tab.ratio), 'click', '1');
  await until('the shop tab active', async () => ((await ok(main, 'get_tabs'))[0].active ? true : null));
  for (let i = 0; i < STORED.length; i++) {
    xdotool('key', '--clearmodifiers', 'ctrl+Tab');
    const url = STORED[i];
    await until(`the tab at ${url} active`, async () => ((await ok(main, 'get_tabs'))[i + 1].active ? true : null));
    const now = await until(`the refusal page of ${url}`, async () => {
      const seen = await shown(main);
      return seen.address === url ? seen : null;
    });
    assert.equal(now.title, BLOCKED);
    // "Try again" would open nothing, so it is off.
    assert.equal(now.again, true, url);
    // The field never calls it a search.
    assert.notEqual(now.label, 'Search', url);
    assert.ok(!now.field.includes('Search'), `${url}: ${now.field}`);
    if (url === 'two words') {
      await until('the page at rest', () => main.eval(`${AT_REST} || null`));
      await frame_drawn(main, suite.browser);
      shot('e2e-restored-addresses-words');
    }
  }
  // No page was made for any of them, nothing was asked of the network or handed to another program.
  const pages = (await list_targets(suite.browser.port)).filter((x) => x.type === 'page').map((x) => x.url);
  for (const url of STORED) assert.ok(!pages.some((p) => p.startsWith(url.split(/[:?]/)[0] + ':')), `${url}: ${pages}`);
  assert.deepEqual(outside, []);
  assert.deepEqual(opener_calls(), []);
});

test('the second window of the session comes back with its refused tab, and the next save keeps every tab', async () => {
  const second = await until('the second window\'s interface', () => new_chrome_page(suite.browser.port, ['main', 'setup']));
  const list = await until('its restored tabs', async () => {
    const now = await ok(second.page, 'get_tabs');
    return now.length === 2 ? now : null;
  });
  second.page.close();
  assert.deepEqual(list.map((tab) => tab.url), [SECOND, shop]);
  assert.deepEqual(list[0].target, refused(SECOND));
  await until('the session file keeps every tab', async () => {
    const saved = JSON.parse(readFileSync(join(suite.data, 'session.json'), 'utf8'));
    const urls = saved.windows.map((w) => w.tabs.map((tab) => tab.url));
    // Written by this run: the planted file had no active tab.
    const written = saved.windows.every((w) => w.tabs.some((tab) => tab.active));
    return written && JSON.stringify(urls) === JSON.stringify([[shop, ...STORED], [SECOND, shop]]) ? true : null;
  });
  assert.deepEqual(outside, []);
  assert.deepEqual(opener_calls(), []);
});
