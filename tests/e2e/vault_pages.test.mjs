// The vault's page side on the real browser: a login page on 127.0.0.2
// submits, the window's chrome shows the offer to save it, and focusing a
// login field draws the content script's popover with the browser's answer
// (the vault is not unlocked here, so the answer is the locked row).
// Usage: node --experimental-websocket --test vault_pages.test.mjs with
// PARVELLO_EXE and PARVELLO_ARTIFACTS_DIR.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import {
  start_display, start_browser, find_chrome_page, attach, screenshot, sleep, CALL_SCRIPT, wait_until, call_command,
} from './harness.mjs';

const exe = process.env.PARVELLO_EXE;
const artifacts = process.env.PARVELLO_ARTIFACTS_DIR ?? '.';

const LOGIN = `<!doctype html><title>Example sign-in</title>
<body style="font:16px sans-serif;margin:40px">
<form id="f" action="/signed-in" method="post" onsubmit="event.preventDefault(); document.title = 'Submitted'">
  <p><input id="user" name="username" autocomplete="username" style="width:260px;font-size:18px"></p>
  <p><input id="pass" name="password" type="password" autocomplete="current-password" style="width:260px;font-size:18px"></p>
  <p><button id="go" type="submit">Sign in</button></p>
</form></body>`;

async function start_site() {
  const server = createServer((req, res) => {
    const body = req.url.startsWith('/login') ? LOGIN : null;
    res.writeHead(body ? 200 : 404, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
    res.end(body ?? '');
  });
  await new Promise((r) => server.listen(0, '127.0.0.2', r));
  const port = server.address().port;
  return { base: `http://127.0.0.2:${port}`, close: () => new Promise((r) => server.close(r)) };
}

let display, site, browser, chrome;

const chrome_page = (label) => wait_until(`${label} chrome page`, () => find_chrome_page(browser.port, label), 60000);

async function ok(page, command, args) {
  const answer = await call_command(page, command, args, browser);
  assert.equal(answer.ok, true, `${command}: ${JSON.stringify(answer.value)}`);
  return answer.value;
}

async function show(path) {
  const tab = await wait_until('an active tab', async () => (await ok(chrome, 'get_tabs')).find((t) => t.active) ?? null);
  await ok(chrome, 'navigate_tab', { tabId: tab.id, url: `${site.base}${path}` });
  const target = await wait_until(`${path} loaded`, async () =>
    (await browser.targets()).find((x) => x.url === `${site.base}${path}` && x.type === 'page') ?? null, 30000, browser);
  const content = await attach(target);
  await wait_until(`${path} complete`, () =>
    content.eval(`(document.readyState === 'complete' && !!document.querySelector('#pass')) || null`), 20000, browser);
  return { tab, content };
}

// Real key input through the DevTools protocol: the events are trusted.
async function type_into(content, selector, text) {
  await content.eval(`document.querySelector(${JSON.stringify(selector)}).focus(), true`);
  await content.send('Input.insertText', { text });
}

async function press_enter(content) {
  for (const type of ['keyDown', 'keyUp']) {
    await content.send('Input.dispatchKeyEvent', {
      type, key: 'Enter', code: 'Enter', windowsVirtualKeyCode: 13, nativeVirtualKeyCode: 13, text: type === 'keyDown' ? '\r' : undefined,
    });
  }
}

// The texts of the popover's row labels inside its closed shadow root.
async function popover_labels(content) {
  const { root } = await content.send('DOM.getDocument', { depth: -1, pierce: true });
  const labels = [];
  const walk = (node) => {
    const attrs = node.attributes ?? [];
    for (let i = 0; i < attrs.length; i += 2) {
      if (attrs[i] === 'class' && attrs[i + 1] === 'label') labels.push((node.children ?? []).map((c) => c.nodeValue ?? '').join(''));
    }
    for (const child of [...(node.children ?? []), ...(node.shadowRoots ?? [])]) walk(child);
  };
  walk(root);
  return labels;
}

before(async () => {
  assert.ok(exe, 'PARVELLO_EXE names the browser binary');
  mkdirSync(artifacts, { recursive: true });
  display = await start_display();
  site = await start_site();
  const started = await start_browser(exe, display.display);
  browser = started.browser;
  const setup = await chrome_page('setup');
  await setup.eval(`setTimeout(() => ${CALL_SCRIPT}('complete_bui', {}), 200), true`);
  setup.close();
  chrome = await chrome_page('main');
});

after(async () => {
  chrome?.close();
  await browser?.stop();
  await site?.close();
  display?.stop();
});

test('a submitted login reaches the chrome as an offer to save it', async (t) => {
  const { tab, content } = await show('/login');
  await type_into(content, '#user', 'ann@example.test');
  await type_into(content, '#pass', 'correct horse');
  await press_enter(content);
  await wait_until('the page submitted', () => content.eval(`document.title === 'Submitted' || null`), 20000, browser);
  const offer = await wait_until('the offer in the chrome', () => chrome.eval(`(() => {
    const s = document.querySelector('.password-save-offer');
    return s ? s.textContent : null; })()`), 20000, browser);
  assert.ok(offer.includes('ann@example.test') || offer.includes('Example sign-in'), offer);
  await sleep(300);
  t.diagnostic(`screenshot: ${screenshot(display.display, join(artifacts, 'e2e-vault-save-offer'))}`);
  assert.equal((await ok(chrome, 'get_tabs')).find((x) => x.id === tab.id).url, `${site.base}/login`);
  content.close();
});

test('a focused login field shows the popover with the vault answer', async (t) => {
  const { content } = await show('/login?again');
  await content.eval(`document.querySelector('#user').focus(), true`);
  const labels = await wait_until('the popover', async () => {
    const found = await popover_labels(content);
    return found.includes('Your vault is locked') ? found : null;
  }, 20000, browser);
  assert.ok(labels.includes('Your vault is locked'), labels.join('|'));
  await sleep(300);
  t.diagnostic(`screenshot: ${screenshot(display.display, join(artifacts, 'e2e-vault-popover-locked'))}`);
  content.close();
});
