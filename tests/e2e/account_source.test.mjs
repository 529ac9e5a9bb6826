// The Page Source page's copy and the account page in a second window, on the
// real browser. The copy is a real click in the chrome page; what it wrote is
// pasted into a web page to read it back. The browser talks to a Secret
// Service of its own (a private session bus with an unlocked keyring), so
// `account_status` answers. Usage: node --experimental-websocket --test
// account_source.test.mjs with PARVELLO_EXE and PARVELLO_ARTIFACTS_DIR.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { desktop_suite, wait_until, find_chrome_page, attach, screenshot, sleep, read_clipboard } from './harness.mjs';

let session, server, base, display, browser, chrome;

// The browser talks to the suite's own Secret Service.
const suite = desktop_suite({
  prepare: async () => {
    session = await start_secret_service();
    ({ server, base } = await start_pages());
  },
  env: () => ({ DBUS_SESSION_BUS_ADDRESS: session.address }),
});
const { call, check_running, until } = suite;
const shots = join(suite.artifacts, 'account_source');

// A session bus of its own with a keyring daemon serving the Secret Service.
async function start_secret_service() {
  const dir = mkdtempSync(join(tmpdir(), 'parvello-e2e-bus-'));
  for (const sub of ['home', 'run', 'data', 'config', 'cache']) mkdirSync(join(dir, sub), { mode: 0o700 });
  const socket = join(dir, 'bus');
  writeFileSync(
    join(dir, 'bus.conf'),
    `<busconfig><type>session</type><listen>unix:path=${socket}</listen><auth>EXTERNAL</auth>` +
      '<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy></busconfig>',
  );
  const address = `unix:path=${socket}`;
  const env = {
    PATH: process.env.PATH,
    HOME: join(dir, 'home'),
    XDG_RUNTIME_DIR: join(dir, 'run'),
    XDG_DATA_HOME: join(dir, 'data'),
    XDG_CONFIG_HOME: join(dir, 'config'),
    XDG_CACHE_HOME: join(dir, 'cache'),
    DBUS_SESSION_BUS_ADDRESS: address,
  };
  const bus = spawn('dbus-daemon', ['--nofork', `--config-file=${join(dir, 'bus.conf')}`], { env, stdio: 'ignore' });
  await wait_until('the private session bus', async () => existsSync(socket) || null);
  const keyring = spawn('gnome-keyring-daemon', ['--foreground', '--unlock', '--components=secrets'], { env, stdio: ['pipe', 'ignore', 'ignore'] });
  keyring.stdin.end('e2e-password');
  return {
    address,
    stop() {
      keyring.kill('SIGTERM');
      bus.kill('SIGTERM');
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

// A page to take the source of.
async function start_pages() {
  const s = createServer((req, res) => {
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
    res.end('<!doctype html><title>Source me</title><h1 id="marker">Page source marker 41</h1>');
  });
  await new Promise((r) => s.listen(0, '127.0.0.2', r));
  return { server: s, base: `http://127.0.0.2:${s.address().port}` };
}

// A real left click in the middle of the element the selector names.
async function click(page, selector) {
  check_running();
  const box = await page.eval(`(() => { const r = document.querySelector(${JSON.stringify(selector)})?.getBoundingClientRect();
    return r ? [r.left + r.width / 2, r.top + r.height / 2] : null; })()`);
  assert.ok(box, `nothing to click at ${selector}`);
  const [x, y] = box;
  await page.send('Input.dispatchMouseEvent', { type: 'mouseMoved', x, y });
  await page.send('Input.dispatchMouseEvent', { type: 'mousePressed', x, y, button: 'left', clickCount: 1 });
  await page.send('Input.dispatchMouseEvent', { type: 'mouseReleased', x, y, button: 'left', clickCount: 1 });
}

const text_of = (page, selector) => page.eval(`document.querySelector(${JSON.stringify(selector)})?.textContent ?? null`);
const active_tab = async (page) => (await call(page, 'get_tabs')).value.find((t) => t.active);

suite.before(async () => {
  mkdirSync(shots, { recursive: true });
  ({ display, browser, chrome } = suite);
  await until('first tab', async () => ((await call(chrome, 'get_tabs')).value.length > 0 ? true : null));
});

suite.after(async () => {
  await new Promise((r) => (server ? server.close(r) : r()));
  session?.stop();
});

test('Copy on Page Source writes the kept source to the clipboard from a click', async () => {
  const tab = await active_tab(chrome);
  assert.equal((await call(chrome, 'navigate_tab', { tabId: tab.id, url: `${base}/source` })).ok, true);
  await until('the page loaded', async () => ((await active_tab(chrome))?.title === 'Source me' ? true : null));
  const opened = await call(chrome, 'view_source');
  assert.equal(opened.ok, true, JSON.stringify(opened.value));
  await until('the Page Source page', () => chrome.eval(`document.querySelector('.vs-source')?.textContent.includes('Page source marker 41') || null`));
  assert.equal(await text_of(chrome, '.vs-copy'), 'Copy source');
  // A refused write is logged by the page; keep what it logs for the failure message.
  await chrome.eval(`window.__e2e_errors = []; { const e = console.error; console.error = (...a) => { __e2e_errors.push(a.join(' ')); e(...a); }; } true`);
  await click(chrome, '.vs-copy');
  await until('"Copied"', async () => {
    if ((await text_of(chrome, '.vs-copy')) === 'Copied') return true;
    return new Error(`the page logged ${JSON.stringify(await chrome.eval('window.__e2e_errors'))}`);
  });
  screenshot(display.display, join(shots, 'viewsource-copied'));

  // The display's clipboard, read by another X client, holds the source.
  const held = await until('the clipboard', async () => read_clipboard(display.display) || null);
  assert.ok(held.includes('<h1 id="marker">Page source marker 41</h1>'), held.slice(0, 400));
});

test('the account page in a second window: its status from the store, sign-in opens a tab there', async () => {
  const made = await call(chrome, 'create_window');
  assert.equal(made.ok, true, JSON.stringify(made.value));
  const label = made.value;
  const second = await until(`${label} chrome page`, () => find_chrome_page(browser.port, label));
  try {
    const tab = await until(`${label} tab`, () => active_tab(second).then((t) => t ?? null));
    assert.equal((await call(second, 'navigate_tab', { tabId: tab.id, url: 'parvello//account' })).ok, true);
    await until('the signed-out card', () => second.eval(`!!document.querySelector('.account-signed-out') || null`));
    assert.equal(await text_of(second, '.account-signed-out h2'), 'Sign in to Corvanta ID');
    // The window's own chrome page as drawn (the screen may show another window on top).
    const shot = await second.send('Page.captureScreenshot', { format: 'png' });
    writeFileSync(join(shots, 'account-second-window.png'), Buffer.from(shot.data, 'base64'));

    // The sign-in page opens as the active tab of this window; the account
    // page (and its busy state) goes with the tab switch.
    const before = (await call(second, 'get_tabs')).value.length;
    const main_before = (await call(chrome, 'get_tabs')).value.length;
    await click(second, '.account-signed-out .mf-button-solid');
    const signing = await until('the sign-in tab', async () => {
      const tabs = (await call(second, 'get_tabs')).value;
      return tabs.length > before ? tabs.find((t) => t.active) : null;
    });
    assert.notEqual(signing.id, tab.id);
    assert.equal((await call(chrome, 'get_tabs')).value.length, main_before);
    assert.equal((await call(second, 'focus_tab', { tabId: tab.id })).ok, true);
    // Shown again, the page still says the sign-in is under way, until its
    // Cancel ends it.
    await until('the page drawn again, the sign-in pending', () =>
      second.eval(`!!document.querySelector('.account-signed-out .mf-button-solid[disabled]') || null`));
    await click(second, '.account-signed-out .mf-button-outline');
    await until('Sign in offered again', () =>
      second.eval(`!!document.querySelector('.account-signed-out .mf-button-solid:not([disabled])') || null`));
  } finally {
    second.close();
  }
});
