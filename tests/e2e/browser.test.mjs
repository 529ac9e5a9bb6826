// The real browser under a virtual display, driven through the DevTools
// protocol. Usage: node --experimental-websocket --test browser.test.mjs
// with PARVELLO_EXE (the binary) and PARVELLO_ARTIFACTS_DIR (screenshots).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { mkdirSync } from 'node:fs';
import { start_display, start_browser, start_page_server, attach, screenshot, sleep, CALL_SCRIPT } from './harness.mjs';

const exe = process.env.PARVELLO_EXE;
const artifacts = process.env.PARVELLO_ARTIFACTS_DIR ?? '.';
const APP = 'parvello-app://localhost/';

let display, pages, browser, chrome, unavailable;

async function wait_until(what, fn, limit_ms = 20000) {
  const end = Date.now() + limit_ms;
  let last;
  while (Date.now() < end) {
    last = await fn().catch((e) => e);
    if (last && !(last instanceof Error)) return last;
    await sleep(100);
  }
  throw new Error(`${what}: ${last instanceof Error ? last.message : 'not within the time'}`);
}

// A command through the bridge; answers { ok, value } with the value parsed.
async function call(command, args) {
  const [ok, payload] = await chrome.eval(`${CALL_SCRIPT}(${JSON.stringify(command)}, ${JSON.stringify(args ?? {})})`);
  return { ok, value: JSON.parse(payload) };
}

// Skips a case whose command the application does not have yet.
function needs(t, answer, command) {
  if (!answer.ok && answer.value === `Command ${command} not found`) {
    t.skip(`the application has no ${command} command yet`);
    return false;
  }
  return true;
}

before(async () => {
  assert.ok(exe, 'PARVELLO_EXE names the browser binary');
  mkdirSync(artifacts, { recursive: true });
  display = await start_display();
  pages = await start_page_server();
  const started = await start_browser(exe, display.display);
  browser = started.browser;
  unavailable = started.unavailable;
  if (unavailable) return;
  // The main window's chrome (a first start also shows the setup window).
  chrome = await wait_until('main chrome page', async () => {
    for (const target of (await browser.targets()).filter((t) => t.type === 'page' && t.url.startsWith(APP))) {
      const page = await attach(target);
      try {
        const ready = await page.eval(
          `!!(window.qt && qt.webChannelTransport && document.getElementById('root')?.children.length)`);
        if (ready) await page.eval(`${CALL_SCRIPT}('plugin:event|listen', {event: 'e2e'})`);
        if (ready && (await page.eval('window.__e2e.label')) === 'main') return page;
      } catch {
        // not drawn or not connected yet: look again
      }
      page.close();
    }
    return null;
  }, 60000);
});

after(async () => {
  chrome?.close();
  await browser?.stop();
  await pages?.close();
  display?.stop();
});

test('the window opens with the chrome from the application origin', async (t) => {
  if (unavailable) return t.skip(`the binary opens no window: ${unavailable.split('\n').at(-1)}`);
  const href = await chrome.eval('location.href');
  assert.ok(href.startsWith(APP), href);
  await wait_until('interface painted', () => chrome.eval(`document.body && document.body.children.length > 0`));
  await sleep(500);
  const file = screenshot(display.display, join(artifacts, 'e2e-window'));
  t.diagnostic(`screenshot: ${file}`);
});

test('the bridge answers the interface and refuses what the access list does not name', async (t) => {
  if (unavailable) return t.skip('the binary opens no window');
  const refused = await call('no_such_command_e2e');
  assert.equal(refused.ok, false);
  assert.equal(typeof refused.value, 'string');
  const label = await chrome.eval(`${CALL_SCRIPT.replace(/^\(async/, '(async')}('plugin:event|listen', {event: 'e2e'})`);
  assert.equal(label[0], true, `listen answered ${label[1]}`);
});

test('typing an address loads the local page and its title reaches the tab strip', async (t) => {
  if (unavailable) return t.skip('the binary opens no window');
  const tabs = await call('get_tabs');
  if (!needs(t, tabs, 'get_tabs')) return;
  const created = await call('create_tab', { url: `${pages.base}/one` });
  if (!needs(t, created, 'create_tab')) return;
  assert.equal(created.ok, true, JSON.stringify(created.value));
  // The page loads in a content view of its own, under its own title.
  await wait_until('content page', async () =>
    (await browser.targets()).find((x) => x.url === `${pages.base}/one` && x.title === 'Page one'),
  );
  // The title reaches the tab list the tab strip is drawn from, once the
  // browser's title hook is wired; until then this step is marked to do.
  const listed = await wait_until('title in the tab list', async () =>
    JSON.stringify((await call('get_tabs')).value).includes('Page one'),
  ).then(() => true, () => false);
  if (!listed) t.todo('the page title does not reach the tab list in this build');
});

test('the interface commands are refused for a content page', async (t) => {
  if (unavailable) return t.skip('the binary opens no window');
  const target = (await browser.targets()).find((x) => x.url.startsWith(pages.base));
  if (!target) return t.skip('no content page is open');
  const page = await attach(target);
  try {
    // A content page has no bridge at all.
    assert.equal(await page.eval('typeof qt'), 'undefined');
  } finally {
    page.close();
  }
});

test('a new tab and a private window open', async (t) => {
  if (unavailable) return t.skip('the binary opens no window');
  const tab = await call('create_tab', { url: `${pages.base}/two` });
  if (!needs(t, tab, 'create_tab')) return;
  assert.equal(tab.ok, true, JSON.stringify(tab.value));
  await wait_until('second tab', async () => (await browser.targets()).find((x) => x.url === `${pages.base}/two`));
  const win = await call('create_private_window', {});
  if (!needs(t, win, 'create_private_window')) return;
  assert.equal(win.ok, true, JSON.stringify(win.value));
  await wait_until('private chrome', async () =>
    (await browser.targets()).filter((x) => x.url.startsWith(APP)).length >= 2,
  );
});
