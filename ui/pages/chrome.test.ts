import { describe, expect, it } from 'vitest';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import {
  ARTIFACTS,
  SETTINGS,
  WINDOW,
  calls,
  chrome_at_rest,
  commands,
  emit,
  open,
  page_suite,
  picture_ready,
  release,
  set_animation_rate,
  tab,
  wait_for_calls,
} from './harness';

const suite = page_suite();

// Only for a check that something does not happen: a negative check needs time.
const give_time = (page: Page, ms = 50) => page.waitForTimeout(ms);

// The page's transitions run at a tenth of their speed, so the frames an animation
// reports do not depend on how busy the machine is.
const SLOW = 0.1;
const slow_animations = (page: Page) => set_animation_rate(page, SLOW);

// Waits until the last chrome height the page reported is `height`.
const wait_for_height = (page: Page, height: number) =>
  page.waitForFunction(
    (h) => window.__standIn.calls.filter((c) => c.command === 'set_chrome_height').at(-1)?.args.height === h,
    height,
  );

describe('start sequence', () => {
  it('issues the first calls in order and starts once after the gate', async () => {
    const page = await open(suite.browser, suite.served, {
      answers: { window_info: WINDOW, bui_complete: { hold: true }, browser_ui_ready: { hold: true } },
    });
    await wait_for_calls(page, 'bui_complete');
    await wait_for_calls(page, 'permission_prompts');
    const order = (await calls(page)).map((c) => (c.command === 'listen' ? `listen:${c.args.event}` : c.command));
    const expected = [
      'account_status',
      'whats_new_state',
      'window_info',
      'get_tabs',
      'listen:tabs-changed',
      'listen:popup-requested',
      'listen:shortcut',
      'listen:find-changed',
      'listen:permission-requested',
      'listen:permission-changed',
      'listen:password-save-offer',
      'listen:bui-completed',
      'set_chrome_height',
      'get_bookmarks',
      'get_bookmark_folders',
      'listen:bookmarks-changed',
      'get_downloads',
      'listen:downloads-changed',
      'get_browser_settings',
      'listen:settings-changed',
      'previous_run',
      'permission_prompts',
    ];
    // Ordered subsequence: each expected call comes after the one before.
    let at = -1;
    for (const name of expected) {
      const next = order.indexOf(name, at + 1);
      expect(next, `${name} after ${order[at]}`).toBeGreaterThan(at);
      at = next;
    }
    // bui_complete waits for its listener's registration to complete.
    expect(order.indexOf('listen:bui-completed')).toBeLessThan(order.indexOf('bui_complete'));
    expect(await commands(page)).not.toContain('browser_ui_ready');

    // Both signals that the gate is passed arrive: one start step.
    await release(page, 'bui_complete', true);
    await emit(page, 'bui-completed');
    await emit(page, 'bui-completed');
    await wait_for_calls(page, 'browser_ui_ready');
    await give_time(page); // no second start may follow
    expect((await commands(page)).filter((c) => c === 'browser_ui_ready')).toHaveLength(1);
    expect((await commands(page)).filter((c) => c === 'get_tabs')).toHaveLength(1);

    await release(page, 'browser_ui_ready', 'fresh');
    const tabs = await wait_for_calls(page, 'get_tabs', 2);
    expect(tabs).toHaveLength(2);
    const all = await commands(page);
    expect(all.lastIndexOf('get_tabs')).toBeGreaterThan(all.indexOf('browser_ui_ready'));
    await page.context().close();
  });

  it('waits for bui-completed while setup is incomplete', async () => {
    const page = await open(suite.browser, suite.served, {
      answers: { window_info: WINDOW, bui_complete: { value: false }, get_tabs: { value: [tab('tab-1', { active: true })] } },
    });
    await wait_for_calls(page, 'permission_prompts');
    await give_time(page, 100); // the start must not come without the signal
    expect(await commands(page)).not.toContain('browser_ui_ready');
    await page.evaluate(() => localStorage.setItem('parvello-theme', 'dark'));
    await emit(page, 'bui-completed');
    await wait_for_calls(page, 'browser_ui_ready');
    // The first-run window may have changed the theme; it is read again.
    expect(await page.getAttribute('html', 'data-theme')).toBe('dark');
    await page.context().close();
  });

  it('follows the tab-list rule and opens popups with the optional key left out', async () => {
    const page = await open(suite.browser, suite.served, {
      answers: { window_info: WINDOW, get_tabs: { value: [tab('tab-1', { active: true }), tab('tab-2')] } },
    });
    await page.waitForSelector('.tab-active');
    await emit(page, 'tabs-changed', [tab('tab-1'), tab('tab-2'), tab('tab-3')]);
    await page.waitForSelector('.tab >> nth=2');
    expect(await page.getAttribute('.tab-active', 'title')).toBeNull();
    expect(await page.$$eval('.tab', (els) => els.map((e) => e.getAttribute('aria-selected')))).toEqual(['true', 'false', 'false']);

    await emit(page, 'popup-requested', { background: false, predecessorVisitId: null, url: 'https://example.test/popup' });
    await emit(page, 'popup-requested', { background: false, predecessorVisitId: 7, url: 'https://example.test/next' });
    // A middle-click's tab is asked for behind the current one.
    await emit(page, 'popup-requested', { background: true, predecessorVisitId: null, url: 'https://example.test/behind' });
    // A page's address: opened as the address it is, never as typed text.
    const created = await wait_for_calls(page, 'open_stored_address', 3);
    expect(created.map((c) => c.args)).toEqual([
      { url: 'https://example.test/popup', fromPage: true },
      { url: 'https://example.test/next', predecessorVisitId: 7, fromPage: true },
      { url: 'https://example.test/behind', background: true, fromPage: true },
    ]);
    await page.context().close();
  });
});

describe('chrome height', () => {
  it('reports every intermediate height while the bookmark bar row animates', async () => {
    const page = await open(suite.browser, suite.served, { answers: { window_info: WINDOW, get_browser_settings: SETTINGS() } });
    await wait_for_calls(page, 'get_browser_settings');
    await chrome_at_rest(page);
    const before = (await wait_for_calls(page, 'set_chrome_height')).length;
    const start = (await calls(page)).filter((c) => c.command === 'set_chrome_height').at(-1)!.args.height as number;
    expect(start).toBe(88); // tab bar 40 + toolbar 48

    await slow_animations(page);
    await emit(page, 'settings-changed', SETTINGS({ showBookmarksBar: true }).value);
    await page.waitForFunction(() => document.querySelector('.bookmark-bar')?.classList.contains('is-open'));
    await wait_for_height(page, start + 34);
    const heights = (await calls(page))
      .filter((c) => c.command === 'set_chrome_height')
      .slice(before)
      .map((c) => c.args.height as number);
    expect(heights.at(-1)).toBe(start + 34);
    const intermediate = heights.filter((h) => h > start && h < start + 34);
    expect(intermediate.length).toBeGreaterThanOrEqual(5);
    expect(intermediate.some((h) => !Number.isInteger(h))).toBe(true); // fractions kept
    await page.context().close();
  });

  it('collapses an autoHide chrome to the reveal strip and expands it under the pointer', async () => {
    const page = await open(suite.browser, suite.served, {
      answers: { window_info: WINDOW, get_browser_settings: SETTINGS({ chromeBehaviour: 'autoHide' }) },
      // The chrome starts collapsing as soon as the settings arrive.
      animation_rate: SLOW,
    });
    await page.mouse.move(500, 400);
    // Fully collapsed, the track has no height of its own: wait for the class.
    await page.waitForSelector('.chrome-track.is-collapsed', { state: 'attached' });
    await wait_for_height(page, 6);
    const collapsed = (await calls(page)).filter((c) => c.command === 'set_chrome_height').map((c) => c.args.height as number);
    expect(collapsed.at(-1)).toBe(6);
    expect(collapsed.filter((h) => h > 6 && h < 94).length).toBeGreaterThanOrEqual(5);

    const before = collapsed.length;
    await page.mouse.move(500, 10); // inside the 14 px band
    await page.waitForSelector('.chrome-track:not(.is-collapsed)', { state: 'attached' });
    await wait_for_height(page, 94);
    const expanded = (await calls(page))
      .filter((c) => c.command === 'set_chrome_height')
      .slice(before)
      .map((c) => c.args.height as number);
    expect(expanded.at(-1)).toBe(94); // strip 6 + tab bar 40 + toolbar 48
    expect(expanded.filter((h) => h > 6 && h < 94).length).toBeGreaterThanOrEqual(5);
    await page.context().close();
  });
});

describe('title bar', () => {
  it('drags from the drag strip and maximises on a double press, never from a tab or button', async () => {
    const page = await open(suite.browser, suite.served, {
      answers: { window_info: WINDOW, get_tabs: { value: [tab('tab-1', { active: true }), tab('tab-2')] } },
    });
    await page.waitForSelector('.window-controls');
    const window_ops = async () => (await commands(page)).filter((c) => c.startsWith('window:'));

    await page.click('.tab >> nth=1');
    await page.click('.strip-button');
    await page.click('.tab-close >> nth=0');
    expect(await window_ops()).toEqual([]);

    await page.click('.tabbar-drag');
    expect(await window_ops()).toEqual(['window:start_dragging']);
    await page.dblclick('.tabbar-drag');
    expect(await window_ops()).toEqual(['window:start_dragging', 'window:start_dragging', 'window:toggle_maximize']);

    await page.click('[aria-label="Minimize"]');
    await page.click('[aria-label="Maximize"]');
    await page.click('[aria-label="Close"]');
    expect((await window_ops()).slice(3)).toEqual(['window:minimize', 'window:toggle_maximize', 'window:close']);
    await page.context().close();
  });

  it('shows no window controls until window_info answers, and no strip in a popup', async () => {
    const page = await open(suite.browser, suite.served, { answers: { window_info: { hold: true } } });
    await page.waitForSelector('.tabs');
    expect(await page.$('.window-controls')).toBeNull();
    await release(page, 'window_info', { kind: 'popup', isPrivate: false, platform: 'linux', chrome: 'minimal' });
    await page.waitForSelector('.window-controls');
    expect(await page.$('.tabs')).toBeNull();
    expect(await page.$('.strip-button')).toBeNull();
    await page.context().close();
  });
});

describe('tab strip', () => {
  const four = [tab('tab-1', { active: true }), tab('tab-2'), tab('tab-3'), tab('tab-4')];

  it('activates on click, closes on middle click without activating, and acts only through its buttons', async () => {
    const audio = tab('tab-3', { audio: true, muted: true });
    const page = await open(suite.browser, suite.served, {
      answers: { window_info: WINDOW, get_tabs: { value: [four[0], four[1], audio, four[3]] } },
    });
    await page.waitForSelector('.tab-audio');
    const tab_calls = async () =>
      (await calls(page)).filter((c) => ['activate_tab', 'close_tab', 'set_tab_muted', 'show_tab_menu'].includes(c.command));

    await page.click('.tab >> nth=1', { button: 'middle' });
    expect(await tab_calls()).toEqual([{ command: 'close_tab', args: { tabId: 'tab-2' } }]);

    await page.click('.tab-audio');
    await page.hover('.tab >> nth=3');
    await page.click('.tab >> nth=3 >> .tab-close');
    await page.click('.tab >> nth=3', { button: 'right' });
    await page.click('.tab >> nth=1');
    expect((await tab_calls()).slice(1)).toEqual([
      { command: 'set_tab_muted', args: { tabId: 'tab-3', muted: false } },
      { command: 'close_tab', args: { tabId: 'tab-4' } },
      { command: 'show_tab_menu', args: { tabId: 'tab-4' } },
      { command: 'activate_tab', args: { tabId: 'tab-2' } },
    ]);
    expect(await page.getAttribute('.tab-audio', 'aria-label')).toBe('Unmute tab');
    await page.click('.strip-button');
    // No address: the New Tab page.
    expect((await wait_for_calls(page, 'create_tab'))[0].args).toEqual({});
    await page.context().close();
  });

  // The strip is one stop for the keyboard; the keys move along it and act on
  // the tab they are on, and a screen reader hears each tab's title and state.
  it('is one Tab stop: arrows, Home and End move, Enter and Space activate, Delete closes', async () => {
    const list = [
      tab('tab-1', { title: 'First' }),
      tab('tab-2', { title: 'Second', active: true, pinned: true, audio: true }),
      tab('tab-3', { title: 'Third', loading: true, muted: true }),
      tab('tab-4', { title: 'Fourth' }),
    ];
    const page = await open(suite.browser, suite.served, { answers: { window_info: WINDOW, get_tabs: { value: list } } });
    await page.waitForSelector('.tab >> nth=3');
    const on = () => page.evaluate(() => (document.activeElement as HTMLElement | null)?.dataset.tabId ?? document.activeElement?.getAttribute('aria-label') ?? null);
    const tab_calls = async () => (await calls(page)).filter((c) => ['activate_tab', 'close_tab'].includes(c.command));

    // Only the active tab is a stop; its buttons are none.
    expect(await page.$$eval('.tabs [tabindex="0"]', (els) => els.map((e) => (e as HTMLElement).dataset.tabId))).toEqual(['tab-2']);
    expect(await page.$$eval('.tabs button', (els) => els.map((e) => e.getAttribute('tabindex')))).toEqual(['-1', '-1', '-1', '-1', '-1']);
    // What a screen reader hears: the name, then the state.
    const heard = await page.$$eval('.tab', (els) =>
      els.map((e) => [e.getAttribute('role'), e.getAttribute('aria-label'), document.getElementById(e.getAttribute('aria-describedby') ?? '')?.textContent ?? '']),
    );
    expect(heard).toEqual([
      ['tab', 'First', ''],
      ['tab', 'Second', 'Pinned, Playing audio'],
      ['tab', 'Third', 'Muted, Loading'],
      ['tab', 'Fourth', ''],
    ]);

    await page.keyboard.press('Tab');
    expect(await on()).toBe('tab-2');
    // The tab the keyboard is on shows it.
    expect(await page.$eval('.tab:focus-visible', (e) => getComputedStyle(e).outlineStyle)).toBe('solid');
    const walk: [string, string][] = [
      ['ArrowRight', 'tab-3'],
      ['ArrowRight', 'tab-4'],
      ['ArrowRight', 'tab-1'],
      ['ArrowLeft', 'tab-4'],
      ['Home', 'tab-1'],
      ['End', 'tab-4'],
    ];
    for (const [key, want] of walk) {
      await page.keyboard.press(key);
      expect(await on(), key).toBe(want);
    }
    expect(await tab_calls()).toEqual([]);
    // With Ctrl, Alt, Meta or Shift the strip's keys are other keys (the key
    // table's, the keyboard's way on): none moves, activates or closes a tab.
    for (const chord of ['Control+Enter', 'Shift+Enter', 'Meta+Space', 'Shift+Space', 'Shift+Delete', 'Control+Delete',
      'Alt+Delete', 'Shift+ArrowRight', 'Control+ArrowLeft', 'Meta+ArrowRight', 'Shift+Home', 'Control+End']) {
      await page.keyboard.press(chord);
      expect(await on(), chord).toBe('tab-4');
    }
    // A plain key after them is read, from where the keyboard was.
    await page.keyboard.press('ArrowLeft');
    expect(await on()).toBe('tab-3');
    await page.keyboard.press('ArrowRight');
    expect(await tab_calls()).toEqual([]);

    await page.keyboard.press('Enter');
    await page.keyboard.press('Home');
    await page.keyboard.press(' ');
    expect(await tab_calls()).toEqual([
      { command: 'activate_tab', args: { tabId: 'tab-4' } },
      { command: 'activate_tab', args: { tabId: 'tab-1' } },
    ]);
    // The new list keeps the keyboard on the tab it was on.
    await emit(page, 'tabs-changed', list.map((t) => ({ ...t, active: t.id === 'tab-1' })));
    expect(await on()).toBe('tab-1');

    await page.keyboard.press('Delete');
    expect((await tab_calls()).at(-1)).toEqual({ command: 'close_tab', args: { tabId: 'tab-1' } });
    await emit(page, 'tabs-changed', list.slice(1).map((t) => ({ ...t, active: t.id === 'tab-2' })));
    await page.waitForFunction(() => (document.activeElement as HTMLElement | null)?.dataset.tabId === 'tab-2');

    // Tab leaves the strip for the new-tab button; Shift+Tab comes back to it once.
    await page.keyboard.press('Tab');
    expect(await on()).toBe('New tab');
    await page.keyboard.press('Shift+Tab');
    expect(await on()).toBe('tab-2');
    await page.keyboard.press('Shift+Tab');
    expect(await page.evaluate(() => document.activeElement?.closest('.tabs') ?? null)).toBeNull();
    await page.context().close();
  });

  it('keeps the tab the keyboard is on in view in a strip that scrolls', async () => {
    const many = Array.from({ length: 30 }, (_, i) => tab(`tab-${i + 1}`, { active: i === 0 }));
    const page = await open(suite.browser, suite.served, { width: 640, answers: { window_info: WINDOW, get_tabs: { value: many } } });
    await page.waitForSelector('.tab >> nth=29');
    await page.keyboard.press('Tab');
    const inside = (id: string) =>
      page.evaluate((tab_id) => {
        const strip = document.querySelector('.tabs')!.getBoundingClientRect();
        const box = document.querySelector(`.tab[data-tab-id="${tab_id}"]`)!.getBoundingClientRect();
        return box.left >= strip.left && box.right <= strip.right;
      }, id);
    expect(await inside('tab-30')).toBe(false);
    await page.keyboard.press('End');
    expect(await inside('tab-30')).toBe(true);
    await page.keyboard.press('Home');
    expect(await inside('tab-1')).toBe(true);
    await page.keyboard.press('ArrowLeft');
    expect(await inside('tab-30')).toBe(true);
    await page.context().close();
  });

  it('a drop past the last of four tabs sends index 4', async () => {
    const page = await open(suite.browser, suite.served, { answers: { window_info: WINDOW, get_tabs: { value: four } } });
    await page.waitForSelector('.tab >> nth=3');
    const last = (await page.locator('.tab').nth(3).boundingBox())!;
    await page.dragAndDrop('.tab >> nth=0', '.tabs', {
      targetPosition: { x: last.x + last.width - 4 - (await page.locator('.tabs').boundingBox())!.x, y: 15 },
    });
    const moves = await wait_for_calls(page, 'move_tab');
    expect(moves[0].args).toEqual({ tabId: 'tab-1', index: 4 });
    const all = await calls(page);
    expect(all.find((c) => c.command === 'begin_tab_drag')?.args).toEqual({ tabId: 'tab-1' });
    expect(all.map((c) => c.command).lastIndexOf('end_tab_drag')).toBeGreaterThan(all.map((c) => c.command).indexOf('move_tab'));
    await page.context().close();
  });

  it('marks where a drop would land and refuses a tab the backend will not take', async () => {
    const page = await open(suite.browser, suite.served, {
      answers: {
        window_info: WINDOW,
        get_tabs: { value: four },
        pending_tab_drag: { value: { tabId: 'tab-9', title: 'Private', sourceWindow: 'window-2', acceptable: false } },
        drop_tab_into_window: { fail: 'a private tab stays in private windows' },
      },
    });
    await page.waitForSelector('.tab >> nth=3');
    const errors: string[] = [];
    page.on('console', (m) => m.type() === 'error' && errors.push(m.text()));
    const data = await page.evaluateHandle(() => new DataTransfer());
    const last = (await page.locator('.tab').nth(3).boundingBox())!;
    const at = { clientX: last.x + last.width - 2, clientY: last.y + 10, dataTransfer: data };
    await page.dispatchEvent('.tab >> nth=3', 'dragenter', at);
    await page.dispatchEvent('.tab >> nth=3', 'dragover', at);
    await page.waitForSelector('.tabs.has-refused.is-dropping');
    expect(await page.getAttribute('.tab >> nth=3', 'class')).toContain('is-drop-after');
    await page.dispatchEvent('.tab >> nth=3', 'drop', at);
    const drops = await wait_for_calls(page, 'drop_tab_into_window');
    expect(drops[0].args).toEqual({ index: 4 });
    await wait_for_calls(page, 'end_tab_drag');
    expect(errors.some((e) => e.includes('tab move refused:') && e.includes('a private tab stays in private windows'))).toBe(true);
    // A refused tab keeps its outline.
    expect(await page.getAttribute('.tabs', 'class')).toContain('has-refused');
    await page.context().close();
  });

  it('renders page-controlled titles as text and favicons only from safe addresses', async () => {
    const hostile = '<img src=x onerror="window.__owned=1">';
    const page = await open(suite.browser, suite.served, {
      answers: {
        window_info: WINDOW,
        get_tabs: {
          value: [
            tab('tab-1', { active: true, title: hostile, favicon: 'javascript:window.__owned=2' }),
            tab('tab-2', { favicon: 'data:text/html,<b>x</b>' }),
            tab('tab-3', { favicon: 'data:image/svg+xml,%3Csvg xmlns="http://www.w3.org/2000/svg"/%3E' }),
            tab('tab-4', { group_id: 'g1', group_name: 'Work', group_color: 'teal' }),
            tab('tab-5', { group_id: 'g2', group_name: 'x', group_color: 'red);background:url(//evil)' }),
          ],
        },
      },
    });
    await page.waitForSelector('.tab >> nth=4');
    await give_time(page, 100); // no markup of a title may run its handler
    expect(await page.textContent('.tab >> nth=0 >> .tab-title')).toBe(hostile);
    expect(await page.evaluate(() => window.__owned)).toBeUndefined();
    // A known group colour is used by name; anything else is never written into a style.
    expect(await page.getAttribute('.tab >> nth=3', 'style')).toBe('--tab-group-color: var(--parvello-group-teal, var(--mf-accent));');
    expect(await page.getAttribute('.tab >> nth=3', 'title')).toBe('Work: Page tab-4');
    expect(await page.$eval('.tab >> nth=3', (e) => getComputedStyle(e, '::before').backgroundColor)).toBe('rgb(12, 133, 153)');
    expect(await page.getAttribute('.tab >> nth=4', 'style')).toBeNull();
    expect(await page.$$eval('.tab-favicon-img', (els) => els.map((e) => e.getAttribute('src')))).toEqual([
      'data:image/svg+xml,%3Csvg xmlns="http://www.w3.org/2000/svg"/%3E',
    ]);
    await page.context().close();
  });
});

describe('favicons', () => {
  // A data: icon can load before the component's effects run; each new value
  // still ends shown, never stuck behind the pending icon.
  it('shows each new data: favicon once it loads', async () => {
    const png = (n: number) =>
      `data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==#${n}`;
    const page = await open(suite.browser, suite.served, { answers: { window_info: WINDOW, get_tabs: { value: [tab('tab-1', { active: true })] } } });
    await page.waitForSelector('.tab');
    for (const n of [1, 2, 3]) {
      await emit(page, 'tabs-changed', [tab('tab-1', { active: true, favicon: png(n) })]);
      await page.waitForFunction((src) => document.querySelector('.tab-favicon-wrap.is-loaded img')?.getAttribute('src') === src, png(n));
      expect(await page.$('.tab-favicon-pending')).toBeNull();
    }
    await page.context().close();
  });
});

describe('look', () => {
  const token = (page: Page, name: string) =>
    page.evaluate((n) => getComputedStyle(document.documentElement).getPropertyValue(n).trim(), name);

  it('takes the dark tokens from the stored preference and the light ones without it', async () => {
    const dark = await open(suite.browser, suite.served, { storage: { 'parvello-theme': 'dark' }, answers: { window_info: WINDOW } });
    await dark.waitForSelector('.browser-shell');
    expect(await dark.getAttribute('html', 'data-theme')).toBe('dark');
    expect(await token(dark, '--mf-accent')).toBe('#6f86ff');
    expect(await token(dark, '--mf-surface-muted')).toBe('#242426');
    expect(await dark.evaluate(() => getComputedStyle(document.body).backgroundColor)).toBe('rgb(0, 0, 0)');
    expect(await dark.evaluate(() => getComputedStyle(document.documentElement).colorScheme)).toBe('dark');
    expect(await dark.getAttribute('.tabbar-brand-mark', 'src')).toMatch(/\/assets\/icon-64-dark-[\w-]{8}\.png$/);
    await dark.context().close();

    const light = await open(suite.browser, suite.served, { storage: { 'parvello-theme': 'Dark' }, color_scheme: 'light', answers: { window_info: WINDOW } });
    await light.waitForSelector('.browser-shell');
    expect(await light.getAttribute('html', 'data-theme')).toBe('light');
    expect(await token(light, '--mf-accent')).toBe('#203dff');
    expect(await light.evaluate(() => getComputedStyle(document.body).backgroundColor)).toBe('rgb(247, 247, 242)');
    await light.context().close();
  });

  it('follows the system scheme live and forces dark in a private window', async () => {
    const page = await open(suite.browser, suite.served, { answers: { window_info: { hold: true } } });
    await page.waitForSelector('.browser-shell');
    expect(await page.getAttribute('html', 'data-theme')).toBe('light');
    await page.emulateMedia({ colorScheme: 'dark' });
    await page.waitForFunction(() => document.documentElement.dataset.theme === 'dark');
    await page.emulateMedia({ colorScheme: 'light' });
    await page.waitForFunction(() => document.documentElement.dataset.theme === 'light');

    await release(page, 'window_info', { kind: 'incognito', isPrivate: true, platform: 'linux', chrome: 'full' });
    await page.waitForSelector('.browser-shell.is-private .tabbar-private');
    expect(await page.getAttribute('html', 'data-theme')).toBe('dark');
    expect(await page.getAttribute('.tabbar-private', 'title')).toBe('Private browsing - nothing is kept');
    expect((await page.textContent('.tabbar-private'))?.trim()).toBe('Private');
    await page.context().close();
  });

  it('cuts animations short under Energy Saver and reduced motion', async () => {
    const loading = { value: [tab('tab-1', { active: true, loading: true })] };
    const saver = await open(suite.browser, suite.served, {
      answers: { window_info: WINDOW, get_tabs: loading, get_browser_settings: SETTINGS({ energySaver: true }) },
    });
    await saver.waitForSelector('html[data-energy-saver="true"] .tab-loading');
    const anim = (page: Page) =>
      page.$eval('.tab-loading .tab-title', (e) => {
        const s = getComputedStyle(e);
        return [s.animationDuration, s.animationIterationCount, s.animationName];
      });
    expect((await anim(saver)).slice(0, 2)).toEqual(['1e-05s', '1']);
    expect(await saver.textContent('.tab-title')).toBe('Loading…');
    expect(await saver.getAttribute('.tab', 'aria-busy')).toBe('true');
    await saver.context().close();

    const reduced = await open(suite.browser, suite.served, { reduced_motion: true, answers: { window_info: WINDOW, get_tabs: loading } });
    await reduced.waitForSelector('.tab-loading');
    expect(await token(reduced, '--mf-motion-state')).toBe('1ms');
    // The shimmer stops: the title shows in its plain colour.
    expect((await anim(reduced))[2]).toBe('none');
    expect(await reduced.$eval('.tab-title', (e) => getComputedStyle(e).color)).not.toBe('rgba(0, 0, 0, 0)');
    await reduced.context().close();
  });

  it('loads only the Latin font file for Latin text', async () => {
    suite.served.requests.length = 0;
    const page = await open(suite.browser, suite.served, { answers: { window_info: WINDOW, get_tabs: { value: [tab('tab-1', { active: true })] } } });
    await page.waitForSelector('.tab');
    await page.evaluate(() => document.fonts.ready);
    await give_time(page, 200); // no other font file may be asked for
    const fonts = suite.served.requests.filter((r) => r.endsWith('.woff2'));
    expect(fonts).toHaveLength(1);
    expect(fonts[0]).toMatch(/^\/assets\/inter-latin-[\w-]{8}\.woff2$/);
    await page.context().close();
  });
});

describe('screenshots', () => {
  it.each(['light', 'dark'] as const)('the chrome with three tabs in the %s theme', async (theme) => {
    mkdirSync(ARTIFACTS, { recursive: true });
    const page = await open(suite.browser, suite.served, {
      storage: { 'parvello-theme': theme },
      width: 900,
      answers: {
        window_info: WINDOW,
        get_browser_settings: SETTINGS(),
        get_tabs: {
          value: [
            tab('tab-1', { pinned: true, title: 'Settings', target: { kind: 'internal', route: 'settings' } }),
            tab('tab-2', { active: true, loading: true, title: 'Docs' }),
            tab('tab-3', { audio: true, title: 'Radio - live stream' }),
          ],
        },
      },
    });
    await page.waitForSelector('.tab >> nth=2');
    await picture_ready(page);
    const file = join(ARTIFACTS, `ui-chrome-three-tabs-${theme}.png`);
    await page.screenshot({ path: file });
    expect(await page.$$('.tab-pinned')).toHaveLength(1);
    expect(await page.$$('.tab-loading')).toHaveLength(1);
    expect(await page.$$('.tab-audio')).toHaveLength(1);
    await page.context().close();
  });
});
