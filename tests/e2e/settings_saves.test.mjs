// The real browser under a window manager (openbox), driven with real keys
// and clicks (xdotool), with its data folder on a small tmpfs:
//   - Ctrl+Shift+B pressed in one window turns the bookmark bar switch of a
//     Settings page open in another window, and pressed on that Settings
//     page it turns its own switch back;
//   - once the disk is full, a Settings switch clicked stays as stored and
//     its row says why, and a page starred stays unstarred and the window
//     says why; nothing is written;
//   - on a full disk, Ctrl+Shift+B and a click on the ad-blocking shield
//     leave the bookmark bar and ad blocking as stored, and the window says
//     why; with room again the shield's change is kept and the notice goes;
//   - on a full disk, a page typed into the address field opens and the
//     window says the history cannot be saved and why; with room again the
//     next visit is saved and the notice goes. (A read-only remount is
//     refused while the browser holds files of the folder open, so the disk
//     fills up.)
// Mounting the tmpfs needs root, as the suites run here and in CI. Usage:
// node --experimental-websocket --test settings_saves.test.mjs with
// PARVELLO_EXE and PARVELLO_ARTIFACTS_DIR.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { desktop_suite, AT_REST, frame_drawn, small_data_disk, type_into_field } from './harness.mjs';

const SETTING_LEAD = "This setting can't be saved: ";
const STAR_LEAD = "Bookmarks can't be saved: ";
const CHROME_SETTING_LEAD = "Settings can't be saved: ";
const HISTORY_LEAD = "History can't be saved: ";

let data, pages, browser, main, second, main_window, second_window, disk;

// The data folder is the small tmpfs, mounted before the browser starts and
// let go once it has stopped.
const suite = desktop_suite({
  window_manager: true,
  prepare: (s) => {
    disk = small_data_disk(s.data);
    s.after(() => disk.unmount());
  },
});
const { until } = suite;
const call = async (page, command, args) => {
  const { ok, value } = await suite.call(page, command, args);
  assert.equal(ok, true, `${command}: ${JSON.stringify(value)}`);
  return value;
};
const { xdotool, active, topmost, geometry } = suite.windows;
const shot = (t, name) => t.diagnostic(`screenshot: ${suite.shot(name)}`);

// Brings a window to the front with the keyboard's focus, as a click on it would.
async function bring_forward(id) {
  xdotool('windowactivate', '--sync', id);
  // Active is not yet on top: a click goes to the window on top at its point.
  await until(`window ${id} active and on top`, async () => (active() === id && topmost() === id ? true : null));
}

// A real click on the middle of the element `selector` of a chrome page,
// whose window is `id`: the chrome covers its window, so its page
// coordinates are the window's.
async function click(page, id, selector) {
  const rect = await until(`${selector} drawn`, () => page.eval(`(() => {
    const el = document.querySelector(${JSON.stringify(selector)});
    if (!el) return null;
    const r = el.getBoundingClientRect();
    return r.width > 0 ? { x: r.x + r.width / 2, y: r.y + r.height / 2 } : null;
  })()`));
  const g = geometry(id);
  xdotool('mousemove', Math.round(g.X + rect.x), Math.round(g.Y + rect.y), 'click', 1);
}

// The Settings page's switch in the row labelled `label`, checked or not;
// null while it is not drawn.
const switch_state = (page, label) => page.eval(`(() => {
  const row = [...document.querySelectorAll('.ip-row')].find((r) => r.querySelector('.ip-row-label')?.textContent === ${JSON.stringify(label)});
  const input = row?.querySelector('input[type=checkbox]');
  return input && !input.disabled ? { checked: input.checked } : null;
})()`);
const switch_is = (page, label, checked) =>
  until(`"${label}" ${checked ? 'on' : 'off'}`, async () => ((await switch_state(page, label))?.checked === checked ? true : null));
const settings_file = () => JSON.parse(readFileSync(join(data, 'settings.json'), 'utf8'));

suite.before(async () => {
  ({ data, pages, browser, chrome: main } = suite);
  await until('the first tab', async () => ((await call(main, 'get_tabs')).length > 0 ? true : null));
  main_window = await until('the main window active', async () => active());
  // The main window shows a web page; a second window shows Settings.
  await call(main, 'create_tab', { url: `${pages.base}/one` });
  await until('the page loaded', async () =>
    ((await call(main, 'get_tabs')).some((t) => t.active && t.title === 'Page one') ? true : null));
  const label = await call(main, 'create_window');
  second = await suite.chrome_page(label);
  second_window = await until('the second window', async () => {
    const id = active();
    return id && id !== main_window ? id : null;
  });
  await call(second, 'create_tab', { url: 'parvello//settings' });
  await switch_is(second, 'Show the bookmark bar', false);
  await frame_drawn(second, browser);
});

test('Ctrl+Shift+B turns the bookmark bar switch of every open Settings page', async (t) => {
  // In the main window, on its web page: a click gives the page the keyboard.
  await bring_forward(main_window);
  const g = geometry(main_window);
  xdotool('mousemove', g.X + Math.round(g.WIDTH / 2), g.Y + g.HEIGHT - 100, 'click', 1);
  xdotool('key', '--clearmodifiers', 'ctrl+shift+b');
  await until('the bar stored on', async () => (settings_file().show_bookmarks_bar === true ? true : null));
  await switch_is(second, 'Show the bookmark bar', true);
  await bring_forward(second_window);
  await frame_drawn(second, browser);
  shot(t, 'e2e-settings-follows-ctrl-shift-b-elsewhere');

  // On the Settings page itself.
  await click(second, second_window, '#settings-appearance .ip-section-title');
  xdotool('key', '--clearmodifiers', 'ctrl+shift+b');
  await until('the bar stored off', async () => (settings_file().show_bookmarks_bar === false ? true : null));
  await switch_is(second, 'Show the bookmark bar', false);
  await frame_drawn(second, browser);
  shot(t, 'e2e-settings-follows-ctrl-shift-b-here');
});

test('on a full disk a Settings switch and the star keep the stored state and say why', async (t) => {
  const settings_before = readFileSync(join(data, 'settings.json'), 'utf8');
  disk.fill();
  try {
    // Memory Saver, reached through the navigation as a user would.
    await bring_forward(second_window);
    const nav = await second.eval(`[...document.querySelectorAll('.ip-nav-item')].findIndex((b) => b.textContent === 'Performance') + 1`);
    assert.ok(nav > 0, 'the Performance navigation item');
    await click(second, second_window, `.ip-nav-item:nth-child(${nav})`);
    // The scroll has ended once the switch stands still, wholly in view.
    let last = null;
    await until('Memory Saver in view', async () => {
      const now = await second.eval(`(() => {
        const r = document.querySelector('#settings-performance .mf-switch').getBoundingClientRect();
        return r.top >= 0 && r.bottom <= innerHeight ? Math.round(r.top) : null;
      })()`);
      const still = now !== null && now === last;
      last = now;
      return still || null;
    });
    await frame_drawn(second, browser);
    await click(second, second_window, '#settings-performance .mf-switch');
    const why = await until('the row says why', () =>
      second.eval(`document.querySelector('#settings-performance .ip-row-unsaved')?.textContent ?? null`));
    assert.ok(why.startsWith(`${SETTING_LEAD}could not save ${join(data, 'settings.json')}: `), why);
    assert.ok(why.endsWith('No space left on device'), why);
    assert.deepEqual(await switch_state(second, 'Memory Saver'), { checked: false });
    assert.equal(readFileSync(join(data, 'settings.json'), 'utf8'), settings_before);
    await frame_drawn(second, browser);
    shot(t, 'e2e-settings-switch-full-disk');

    // The star on the main window's page.
    await bring_forward(main_window);
    await frame_drawn(main, browser);
    await click(main, main_window, '.bookmark-star');
    const notice = await until('the window says why', () =>
      main.eval(`document.querySelector('.bookmark-notice')?.textContent ?? null`));
    assert.ok(notice.startsWith(`${STAR_LEAD}could not save ${join(data, 'bookmarks.json')}: `), notice);
    assert.ok(notice.endsWith('No space left on device'), notice);
    assert.equal(await main.eval(`document.querySelector('.bookmark-star').classList.contains('is-bookmarked')`), false);
    assert.equal(existsSync(join(data, 'bookmarks.json')), false);
    assert.deepEqual(await call(main, 'get_bookmarks'), []);
    await until('the notice at rest', () =>
      main.eval(`${AT_REST} || null`));
    await frame_drawn(main, browser);
    shot(t, 'e2e-star-full-disk');
  } finally {
    rmSync(join(data, 'fill'), { force: true });
  }
  // Room again: the star keeps the page, and the notice goes.
  await click(main, main_window, '.bookmark-star');
  await until('the star kept', () => main.eval(`document.querySelector('.bookmark-star.is-bookmarked') ? true : null`));
  await until('the notice goes', async () => ((await main.eval(`document.querySelector('.bookmark-notice') === null`)) ? true : null));
  assert.equal((await call(main, 'get_bookmarks')).length, 1);
});

test('on a full disk Ctrl+Shift+B and the shield keep the stored state and the window says why', async (t) => {
  const settings_before = readFileSync(join(data, 'settings.json'), 'utf8');
  const notice = () => main.eval(`document.querySelector('.settings-notice')?.textContent ?? null`);
  const says_why = async () => {
    const why = await until('the window says why', notice);
    assert.ok(why.startsWith(`${CHROME_SETTING_LEAD}could not save ${join(data, 'settings.json')}: `), why);
    assert.ok(why.endsWith('No space left on device'), why);
  };
  disk.fill();
  try {
    // Ctrl+Shift+B on the main window's web page.
    await bring_forward(main_window);
    const g = geometry(main_window);
    xdotool('mousemove', g.X + Math.round(g.WIDTH / 2), g.Y + g.HEIGHT - 100, 'click', 1);
    xdotool('key', '--clearmodifiers', 'ctrl+shift+b');
    await says_why();
    assert.equal(await main.eval(`document.querySelector('.bookmark-bar').classList.contains('is-open')`), false);
    await until('the notice at rest', () =>
      main.eval(`${AT_REST} || null`));
    await frame_drawn(main, browser);
    shot(t, 'e2e-ctrl-shift-b-full-disk');
    await click(main, main_window, '.settings-notice .crash-banner-close');
    await until('the notice dismissed', async () => ((await notice()) === null ? true : null));

    // The shield.
    await click(main, main_window, '.velmoray-indicator');
    await says_why();
    await until('the shield as stored', () =>
      main.eval(`document.querySelector('.velmoray-indicator:not(:disabled)')?.getAttribute('aria-pressed') === 'true' || null`));
    assert.equal(readFileSync(join(data, 'settings.json'), 'utf8'), settings_before);
    await frame_drawn(main, browser);
    shot(t, 'e2e-shield-full-disk');
  } finally {
    rmSync(join(data, 'fill'), { force: true });
  }
  // Room again: the shield's change is kept, and the notice goes.
  await click(main, main_window, '.velmoray-indicator');
  await until('ad blocking stored off', async () => (settings_file().velmoray === false ? true : null));
  await until('the notice goes', async () => ((await notice()) === null ? true : null));
  assert.equal(await main.eval(`document.querySelector('.velmoray-indicator').getAttribute('aria-pressed')`), 'false');
});

test('on a full disk a page typed in opens and the window says the history cannot be saved', async (t) => {
  const history = () => readFileSync(join(data, 'history.json'), 'utf8');
  const notice = () => main.eval(`document.querySelector('.store-notice-history')?.textContent ?? null`);
  // A page typed into the address field and Enter, as a user would; it opens.
  const visit = async (name) => {
    const url = `${pages.base}/${name}`;
    await type_into_field({ until, xdotool }, main, '.address-input', url, () => xdotool('key', '--clearmodifiers', 'ctrl+l'));
    xdotool('key', 'Return');
    await until(`${url} open`, async () =>
      ((await call(main, 'get_tabs')).some((tab) => tab.active && tab.title === `Page ${name}`) ? true : null));
  };
  await bring_forward(main_window);
  const before = history();
  disk.fill();
  try {
    await visit('unsaved');
    const why = await until('the window says why', notice);
    assert.ok(why.startsWith(`${HISTORY_LEAD}could not save ${join(data, 'history.json')}: `), why);
    assert.ok(why.endsWith('No space left on device'), why);
    assert.equal(history(), before);
    await until('the notice at rest', () => main.eval(`${AT_REST} || null`));
    await frame_drawn(main, browser);
    shot(t, 'e2e-history-full-disk');
  } finally {
    rmSync(join(data, 'fill'), { force: true });
  }
  // Room again: the next visit is saved, and the notice goes.
  await visit('saved');
  await until('the notice goes', async () => ((await notice()) === null ? true : null));
  assert.ok(history().includes(`${pages.base}/saved`));
});
