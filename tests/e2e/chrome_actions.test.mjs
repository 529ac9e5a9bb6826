// The chrome's actions on the real browser: keys pressed in the chrome and in
// a web page, tab search across windows, and the bookmark bar. Keys go in
// over the DevTools protocol, as the engine reports real ones. Usage: node
// --experimental-websocket --test chrome_actions.test.mjs with PARVELLO_EXE
// and PARVELLO_ARTIFACTS_DIR.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { desktop_suite, AT_REST, sleep, screenshot, frame_drawn } from './harness.mjs';

const suite = desktop_suite();
const { artifacts, call, until, check_running, chrome_page } = suite;
let display, pages, browser, chrome;

async function tabs_of(page) {
  const answer = await call(page, 'get_tabs');
  assert.equal(answer.ok, true, JSON.stringify(answer.value));
  return answer.value;
}

// Modifier bits of the protocol.
const CTRL = 2, SHIFT = 8;

// One key press as the engine reports it: `key` as typed (upper case with
// Shift), the layout's code and the virtual key code.
async function press(page, key, modifiers = 0) {
  check_running();
  const upper = key.length === 1 ? key.toUpperCase() : key;
  const code = key.length === 1 ? `Key${upper}` : key;
  const vk = key.length === 1 ? upper.charCodeAt(0) : { Escape: 27, Enter: 13, ArrowDown: 40 }[key];
  const shown = key.length === 1 && modifiers & SHIFT ? upper : key;
  const base = { key: shown, code, windowsVirtualKeyCode: vk, nativeVirtualKeyCode: vk, modifiers };
  await page.send('Input.dispatchKeyEvent', { type: 'rawKeyDown', ...base });
  await page.send('Input.dispatchKeyEvent', { type: 'keyUp', ...base });
}

const settings_file = () => join(suite.data, 'settings.json');

suite.before(async () => {
  ({ display, pages, browser, chrome } = suite);
  await until('first tab', async () => ((await tabs_of(chrome)).length > 0 ? true : null));
});

// Waits for one more tab than `count` and answers the list.
const one_more_tab = (page, count) =>
  until('a new tab', async () => {
    const tabs = await tabs_of(page);
    return tabs.length > count ? tabs : null;
  });

test('Ctrl+T in the chrome opens a New Tab page', async () => {
  const before_count = (await tabs_of(chrome)).length;
  await press(chrome, 't', CTRL);
  const tabs = await one_more_tab(chrome, before_count);
  const active = tabs.find((t) => t.active);
  assert.deepEqual(active.target, { kind: 'internal', route: 'newtab' });
  assert.equal(active.id, tabs.at(-1).id);
});

test('Ctrl+T in a web page opens one through the shortcut event', async () => {
  const [first] = await tabs_of(chrome);
  assert.equal((await call(chrome, 'activate_tab', { tabId: first.id })).ok, true);
  assert.equal((await call(chrome, 'navigate_tab', { tabId: first.id, url: `${pages.base}/one` })).ok, true);
  // The page script is in place once the document has loaded.
  const page = await suite.loaded_page(`${pages.base}/one`, { title: 'Page one' });
  try {
    await frame_drawn(page);
    const before_count = (await tabs_of(chrome)).length;
    await press(page, 't', CTRL);
    const tabs = await one_more_tab(chrome, before_count);
    assert.deepEqual(tabs.find((t) => t.active).target, { kind: 'internal', route: 'newtab' });
  } finally {
    page.close();
  }
});

test("Ctrl+Shift+A, a window-3 tab's title and Enter make that tab active there", async (t) => {
  // Windows are numbered from the counter: open them until window-3 exists.
  let label = '';
  while (label !== 'window-3') {
    const made = await call(chrome, 'create_window');
    assert.equal(made.ok, true, JSON.stringify(made.value));
    label = made.value;
    assert.ok(/^window-\d+$/.test(label) && Number(label.slice(7)) <= 3, label);
  }
  const third = await chrome_page('window-3');
  let wanted;
  try {
    const [tab] = await until('window-3 tab', async () => {
      const list = await tabs_of(third);
      return list.length > 0 ? list : null;
    });
    assert.equal((await call(third, 'navigate_tab', { tabId: tab.id, url: `${pages.base}/three` })).ok, true);
    await until('page three titled', async () => ((await tabs_of(third)).find((x) => x.title === 'Page three') ? true : null));
    // Another tab in front of it, so choosing it has something to change.
    assert.equal((await call(third, 'create_tab', {})).ok, true);
    await until('page three behind', async () => ((await tabs_of(third)).find((x) => x.id === tab.id && !x.active) ? true : null));
    wanted = tab.id;
  } finally {
    third.close();
  }

  // The window tag counts windows by their place, from 1.
  const listed = await call(chrome, 'get_open_tabs');
  const place = listed.value.find((x) => x.id === wanted)?.windowIndex;
  assert.equal(typeof place, 'number', JSON.stringify(listed.value));

  await press(chrome, 'A', CTRL | SHIFT);
  await until('tab search open', () => chrome.eval(`document.querySelector('.tab-search.is-open') ? true : null`));
  await until('field focused', () => chrome.eval(`document.activeElement?.classList.contains('tab-search-input') || null`));
  await chrome.send('Input.insertText', { text: 'Page three' });
  // What the panel shows: its field, its count and each row's title and window tag.
  const shown = () =>
    chrome.eval(`(() => [document.querySelector('.tab-search-input').value, document.querySelector('.tab-search-count').textContent,
      ...[...document.querySelectorAll('.tab-search-row')].map((r) =>
        r.querySelector('.tab-search-title').textContent + ' | ' + r.querySelector('.tab-search-window').textContent)])()`);
  await until('the row', async () => {
    const now = await shown();
    return now.length === 3 && now[2] === `Page three | Window ${place + 1}` ? true : new Error(JSON.stringify(now));
  });
  await sleep(600);
  t.diagnostic(`screenshot: ${screenshot(display.display, join(artifacts, 'e2e-tab-search'))}`);
  await press(chrome, 'Enter');
  await until('the window-3 tab active', async () => {
    const open = await call(chrome, 'get_open_tabs');
    assert.equal(open.ok, true, JSON.stringify(open.value));
    return open.value.find((x) => x.id === wanted && x.window === 'window-3' && x.active) ? true : null;
  });
  assert.equal(await chrome.eval(`document.querySelector('.tab-search.is-open') ? 'open' : 'closed'`), 'closed');
});

test('Ctrl+Shift+B writes the setting and the chrome height steps through the opening', async (t) => {
  // The windows opened above cover main, and a covered window draws no frames: main comes forward first.
  const active = (await tabs_of(chrome)).find((x) => x.active);
  assert.equal((await call(chrome, 'focus_tab', { tabId: active.id })).ok, true);
  // What was still moving in the chrome while it was covered (the tab search closing) ends first.
  // At rest: no finite transition or animation left running (asking for them
  // brings the styles up to date, so one that has yet to start counts too).
  await until('the chrome at rest', () => chrome.eval(`${AT_REST} || null`));
  // Transitions at a tenth of their speed, so the frames seen do not depend on the machine's load.
  await chrome.send('Animation.enable');
  await chrome.send('Animation.setPlaybackRate', { playbackRate: 0.1 });
  try {
    await chrome.eval(`(() => {
      const region = document.querySelector('.chrome-region');
      window.__heights = [];
      window.__times = [];
      new ResizeObserver(() => {
        window.__heights.push(region.getBoundingClientRect().height);
        window.__times.push(Math.round(performance.now()));
      }).observe(region);
      return true; })()`);
    // The observer's first entry is the height before the bar: it comes with the next frame.
    await until('the starting height', async () => ((await chrome.eval('window.__heights.length')) > 0 ? true : null));
    await press(chrome, 'B', CTRL | SHIFT);
    const saved = await until('settings.json', async () => {
      if (!existsSync(settings_file())) return null;
      const settings = JSON.parse(readFileSync(settings_file(), 'utf8'));
      return settings.show_bookmarks_bar === true ? settings : null;
    });
    assert.equal(saved.show_bookmarks_bar, true);
    // Opened: the region ends 34 px taller than it started.
    const heights = await until('bar opened', async () => {
      const h = await chrome.eval('window.__heights');
      return h.length >= 2 && h.at(-1) - h[0] >= 34 - 0.01 ? h : new Error(`heights seen: ${h.join(', ')}`);
    });
    const times = await chrome.eval('window.__times');
    t.diagnostic(`chrome heights while the bar opened: ${heights.map((h, i) => `${h} (+${times[i] - times[0]} ms)`).join(', ')}`);
    assert.ok(new Set(heights).size >= 5, `only ${new Set(heights).size} heights: ${heights.join(', ')}`);
  } finally {
    await chrome.send('Animation.setPlaybackRate', { playbackRate: 1 });
  }
  await sleep(500);
  t.diagnostic(`screenshot: ${screenshot(display.display, join(artifacts, 'e2e-bookmark-bar'))}`);
});
