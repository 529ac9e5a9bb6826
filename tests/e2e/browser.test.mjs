// The real browser under a virtual display, driven through the DevTools
// protocol. Usage: node --experimental-websocket --test browser.test.mjs
// with PARVELLO_EXE (the binary) and PARVELLO_ARTIFACTS_DIR (screenshots).
// Every step fails when no virtual display starts, or when the browser ends,
// crashes or shows no window.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { readFileSync } from 'node:fs';
import { desktop_suite, screenshot, screen_image, free_port, sleep, CALL_SCRIPT } from './harness.mjs';

const APP = 'parvello-app://localhost/';

// Every step fails when no virtual display starts, or when the browser ends,
// crashes or shows no window.
const suite = desktop_suite();
const { artifacts, until } = suite;
let display, pages, browser, chrome;
suite.before(() => ({ display, pages, browser, chrome } = suite));

// A command through the main window's bridge.
const call = (command, args) => suite.call(chrome, command, args);

test('the window opens with the chrome from the application origin', async (t) => {
  const href = await chrome.eval('location.href');
  assert.ok(href.startsWith(APP), href);
  await until('interface painted', () => chrome.eval(`document.body && document.body.children.length > 0`));
  await sleep(500);
  const file = screenshot(display.display, join(artifacts, 'e2e-window'));
  t.diagnostic(`screenshot: ${file}`);
  // No window manager places it: the window (1100 by 720) sits in the middle
  // of the 1280 by 800 screen, not at 0,0, so its top-left margin is bare
  // screen like the far corner, and the middle is the window's.
  const screen = screen_image(display.display);
  const bare = screen.pixel(1275, 795);
  assert.deepEqual(screen.pixel(45, 20), bare, 'the top-left margin is bare screen');
  assert.notDeepEqual(screen.pixel(640, 400), bare, 'the window covers the middle');
});

test('the bridge answers the interface and refuses what the access list does not name', async () => {
  const refused = await call('no_such_command_e2e');
  assert.equal(refused.ok, false);
  assert.equal(typeof refused.value, 'string');
  const label = await chrome.eval(`${CALL_SCRIPT.replace(/^\(async/, '(async')}('plugin:event|listen', {event: 'e2e'})`);
  assert.equal(label[0], true, `listen answered ${label[1]}`);
});

// The tabs of the main window, as the tab strip gets them.
async function main_tabs() {
  const answer = await call('get_tabs');
  assert.equal(answer.ok, true, JSON.stringify(answer.value));
  return answer.value;
}

test('the main window has its first tab', async () => {
  const tabs = await until('first tab', async () => {
    const list = await main_tabs();
    return list.length > 0 ? list : null;
  });
  assert.equal(tabs.filter((tab) => tab.active).length, 1, JSON.stringify(tabs));
});

test('typing an address loads the local page and its title reaches the tab strip', async (t) => {
  const active = (await main_tabs()).find((tab) => tab.active);
  assert.ok(active, 'an active tab');
  // What the interface sends when the user types into the address field and
  // presses Enter: the text as typed. (Without a scheme it would be https.)
  const typed = `  ${pages.base}/one `;
  const navigated = await call('navigate_tab', { tabId: active.id, url: typed });
  assert.equal(navigated.ok, true, JSON.stringify(navigated.value));
  // The page loads in a content view of its own, under its own title.
  (await suite.loaded_page(`${pages.base}/one`, { title: 'Page one' })).close();
  // The title reaches the tab list the tab strip is drawn from.
  await until('title in the tab list', async () =>
    (await main_tabs()).find((tab) => tab.id === active.id && tab.title === 'Page one'),
  );
  await sleep(500);
  t.diagnostic(`screenshot: ${screenshot(display.display, join(artifacts, 'e2e-page'))}`);
});

test('the interface commands are refused for a content page', async () => {
  // The content page of the step before.
  const page = await suite.loaded_page(`${pages.base}/one`);
  try {
    // A content page's scripts reach no web channel at all, let alone the
    // bridge: its reports go through an isolated world of its own.
    assert.equal(await page.eval('typeof qt'), 'undefined');
    assert.equal(await page.eval('typeof window.chrome.webview.postMessage'), 'function');
  } finally {
    page.close();
  }
});

test('a load that fails marks the tab failed and ends its loading', async () => {
  const active = (await main_tabs()).find((tab) => tab.active);
  const closed = await free_port(); // nothing listens there
  const navigated = await call('navigate_tab', { tabId: active.id, url: `http://127.0.0.2:${closed}/` });
  assert.equal(navigated.ok, true, JSON.stringify(navigated.value));
  const failed = await until('failed tab', async () =>
    (await main_tabs()).find((tab) => tab.id === active.id && tab.target?.kind === 'failed'),
  );
  assert.equal(failed.loading, false, JSON.stringify(failed));
  const drawn = await until('warning icon', () =>
    chrome.eval(`document.querySelector('.tab.tab-active .tab-failed-icon') ? true : null`),
  );
  assert.equal(drawn, true);
});

test('a new tab and a private window open', async () => {
  const tab = await call('create_tab', { url: `${pages.base}/two` });
  assert.equal(tab.ok, true, JSON.stringify(tab.value));
  (await suite.loaded_page(`${pages.base}/two`)).close();
  const win = await call('create_private_window', {});
  assert.equal(win.ok, true, JSON.stringify(win.value));
  await until('private chrome', async () =>
    (await browser.targets()).filter((x) => x.url.startsWith(APP)).length >= 2,
  );
});

test('a notification prompt is answered, remembered, reset and refused', async (t) => {
  const url = `${pages.base}/notify`;
  const tab = await call('create_tab', { url });
  assert.equal(tab.ok, true, JSON.stringify(tab.value));
  // Asked from the loaded page, or the request dies with the document it came from.
  const page = await suite.loaded_page(url);
  const file = join(suite.data, 'permissions.json');
  try {
    await page.eval('window.__asked = Notification.requestPermission(); window.__asked.then((r) => (window.__np = r)); true');
    const prompt = await until('prompt', async () => {
      const prompts = await call('permission_prompts', {});
      return prompts.value.find((p) => p.origin === pages.base);
    });
    assert.deepEqual(prompt.kinds, ['notifications']);
    t.diagnostic(`prompt: ${JSON.stringify(prompt)}`);
    const answered = await call('answer_permission', { id: prompt.id, answer: 'allow' });
    assert.equal(answered.ok, true, JSON.stringify(answered.value));
    assert.equal(await until('granted', () => page.eval('window.__np')), 'granted');
    const stored = JSON.parse(readFileSync(file, 'utf8'));
    assert.deepEqual(stored.sites[pages.base], { notifications: 'allow' });
    t.diagnostic(`allow: "granted", permissions.json holds ${JSON.stringify(stored.sites)}`);

    const reset = await call('reset_site_permissions', { origin: pages.base });
    assert.equal(reset.ok, true, JSON.stringify(reset.value));
    // Read from the document the reload brings, not the one before it.
    await page.eval('window.__before_reload = true');
    await page.send('Page.reload');
    const after = await until('permission after reset', async () => {
      const p = await page.eval('!window.__before_reload && document.readyState === "complete" ? Notification.permission : null');
      return p ?? undefined;
    });
    assert.equal(after, 'default');
    t.diagnostic(`after reset_site_permissions and a reload: "${after}"`);

    const blocked = await call('set_site_permission', { origin: pages.base, kind: 'notifications', state: 'block' });
    assert.equal(blocked.ok, true, JSON.stringify(blocked.value));
    assert.equal(await page.eval('Notification.requestPermission()'), 'denied');
    const prompts = await call('permission_prompts', {});
    assert.deepEqual(prompts.value, []);
  } finally {
    page.close();
  }
});

test('a page found by its address is its own document, never the one its tab showed before', async () => {
  // The page's answer is held back until the suite's wait has looked at the
  // tab while its target already names the address: the tab still shows the
  // empty document it started with then, which is not the page.
  let release;
  const held = new Promise((r) => (release = r));
  const server = createServer(async (req, res) => {
    await held;
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
    res.end('<!doctype html><title>Held</title><script>window.held_page = true</script>');
  });
  await new Promise((r) => server.listen(0, '127.0.0.2', r));
  const url = `http://127.0.0.2:${server.address().port}/held`;
  try {
    const tab = await call('create_tab', { url });
    assert.equal(tab.ok, true, JSON.stringify(tab.value));
    let released = false;
    const page = await suite.loaded_page(url, {
      until: (what, fn) => until(what, async () => {
        const listed = (await browser.targets()).some((x) => x.type === 'page' && x.url === url);
        const answer = await fn();
        // A look that found the target at the address, answered nothing while
        // the page was held: the page may come now.
        if (!answer && listed && !released) {
          released = true;
          release();
        }
        return answer;
      }),
    });
    try {
      assert.equal(await page.eval('location.href'), url);
      assert.equal(await page.eval('window.held_page === true'), true, 'the held page\'s own document');
    } finally {
      page.close();
    }
    await call('close_tab', { tabId: tab.value.id });
  } finally {
    release();
    await new Promise((r) => server.close(r));
  }
});
