// The side panel, the find bar and the permission prompt on the real browser:
// the content view must give up exactly the strip the chrome reports. Sizes
// are read inside the web page over the DevTools protocol. Usage: node
// --experimental-websocket --test panels.test.mjs with PARVELLO_EXE and
// PARVELLO_ARTIFACTS_DIR.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { desktop_suite, sleep, frame_drawn } from './harness.mjs';

const suite = desktop_suite();
const { call, until } = suite;
let chrome, page;

const CTRL = 2;
async function press(target, key, modifiers = 0) {
  suite.check_running();
  const code = key.length === 1 ? `Key${key.toUpperCase()}` : key;
  const vk = key.length === 1 ? key.toUpperCase().charCodeAt(0) : { Escape: 27 }[key];
  const base = { key, code, windowsVirtualKeyCode: vk, nativeVirtualKeyCode: vk, modifiers };
  await target.send('Input.dispatchKeyEvent', { type: 'rawKeyDown', ...base });
  await target.send('Input.dispatchKeyEvent', { type: 'keyUp', ...base });
}

const inner = () => page.eval('[innerWidth, innerHeight]');

suite.before(async () => {
  chrome = suite.chrome;
  const [tab] = await until('first tab', async () => {
    const tabs = await call(chrome, 'get_tabs');
    return tabs.ok && tabs.value.length > 0 ? tabs.value : null;
  });
  const url = `${suite.pages.base}/panels`;
  assert.equal((await call(chrome, 'navigate_tab', { tabId: tab.id, url })).ok, true);
  page = await suite.loaded_page(url, { title: 'Page panels' });
  await frame_drawn(page, suite.browser);
});

test('a permission prompt in the chrome is answered with "Allow once"', async () => {
  await page.eval('window.__np = null; Notification.requestPermission().then((r) => (window.__np = r)); true');
  const text = await until('the prompt', () => chrome.eval(`document.querySelector('.permission-prompt-ask')?.textContent ?? null`));
  assert.ok(text.startsWith(`${suite.pages.base} wants to `), text);
  await chrome.eval(`[...document.querySelectorAll('.permission-prompt button')].find((b) => b.textContent === 'Allow once').click(), true`);
  assert.equal(await until('granted', () => page.eval('window.__np')), 'granted');
  await until('the prompt gone', () => chrome.eval(`document.querySelector('.permission-prompt') ? null : true`));
});

test('the open Deck takes 272 px of the content view until it closes', async (t) => {
  const [w0] = await until('a steady page', async () => {
    const a = await inner();
    await sleep(300);
    const b = await inner();
    return a[0] === b[0] && a[1] === b[1] ? a : null;
  });
  // Per frame: the width the chrome's Deck takes, and the page's own width.
  await chrome.eval(`(() => {
    window.__deck = [];
    const loop = () => {
      const el = document.getElementById('browser-side-panel');
      window.__deck.push([Math.round(performance.timeOrigin + performance.now()), el ? el.getBoundingClientRect().width : 0]);
      requestAnimationFrame(loop);
    };
    requestAnimationFrame(loop);
    return true; })()`);
  await page.eval(`(() => {
    window.__page = [];
    const loop = () => { window.__page.push([Math.round(performance.timeOrigin + performance.now()), innerWidth]); requestAnimationFrame(loop); };
    requestAnimationFrame(loop);
    return true; })()`);

  await chrome.eval(`document.querySelector('[aria-controls="browser-side-panel"]').click(), true`);
  await until('the page 272 px narrower', async () => ((await inner())[0] === w0 - 272 ? true : null));
  await sleep(1700);
  assert.equal((await inner())[0], w0 - 272);

  // Escape in the chrome closes the Deck. Its transition runs at a tenth of
  // its speed, so the frames seen do not depend on the machine's load; the
  // 1500 ms fallback ends the closing.
  await chrome.send('Animation.enable');
  await chrome.send('Animation.setPlaybackRate', { playbackRate: 0.1 });
  try {
    await press(chrome, 'Escape');
    await until('the page back to its width', async () => ((await inner())[0] === w0 ? true : null));
    await until('the Deck gone', () => chrome.eval(`document.getElementById('browser-side-panel') ? null : true`));
  } finally {
    await chrome.send('Animation.setPlaybackRate', { playbackRate: 1 });
  }
  assert.equal(await chrome.eval(`document.activeElement?.getAttribute('aria-controls')`), 'browser-side-panel');

  const deck = await chrome.eval('window.__deck');
  const own = await page.eval('window.__page');
  const start = deck.find(([, w]) => w > 0)?.[0] ?? deck[0][0];
  const changes = (list) => list.filter(([, w], i) => i === 0 || w !== list[i - 1][1]).map(([at, w]) => `${w}@${at - start}ms`);
  t.diagnostic(`Deck width per frame (changes): ${changes(deck).join(', ')}`);
  t.diagnostic(`page innerWidth per frame (changes): ${changes(own).join(', ')}`);
  const closing = deck.filter(([, w]) => w > 0 && w < 272);
  assert.ok(closing.length >= 3, `the closing drew ${closing.length} frames between 0 and 272`);
});

test('Ctrl+F takes 46 px of the content view until Escape', async (t) => {
  const [w0, h0] = await inner();
  await press(page, 'f', CTRL);
  await until('the find bar', () => chrome.eval(`document.querySelector('.findbar-dock:not(.is-closing)') ? true : null`));
  await until('the page 46 px lower', async () => ((await inner())[1] === h0 - 46 ? true : null));

  // With the Deck open beside the page and the find bar below it.
  await chrome.eval(`document.querySelector('[aria-controls="browser-side-panel"]').click(), true`);
  await until('the Deck beside', async () => ((await inner())[0] === w0 - 272 ? true : null));
  await sleep(800);
  t.diagnostic(`screenshot: ${suite.shot('e2e-deck-and-find')}`);
  await press(chrome, 'Escape'); // closes the Deck, not the find bar
  await until('the Deck gone', async () => ((await inner())[0] === w0 ? true : null));
  assert.equal((await inner())[1], h0 - 46);

  await chrome.eval(`document.querySelector('.findbar-input').focus(), true`);
  await press(chrome, 'Escape');
  await until('the page back to its height', async () => ((await inner())[1] === h0 ? true : null));
  await until('the find bar gone', () => chrome.eval(`document.querySelector('.findbar-dock') ? null : true`));
});
