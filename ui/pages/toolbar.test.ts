import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import type { Browser, Page } from 'playwright-core';
import {
  ARTIFACTS,
  SETTINGS,
  WINDOW,
  calls,
  emit,
  hold_clock,
  launch,
  open,
  picture_ready,
  refused_calls,
  release,
  serve,
  set_answer,
  tab,
  wait_for_calls,
  chrome_at_rest,
  type Answer,
  type Served,
  WAIT_LIMIT_MS,
} from './harness';

let browser: Browser;
let served: Served;

beforeAll(async () => {
  [browser, served] = await Promise.all([launch(), serve()]);
  mkdirSync(ARTIFACTS, { recursive: true });
});
afterAll(async () => {
  // Every name the toolbar calls is in the command table.
  expect(refused_calls()).toEqual([]);
  await browser?.close();
  await served?.close();
});

// Only for a check that something does not happen: a negative check needs time.
const give_time = (page: Page, ms = 50) => page.waitForTimeout(ms);
const of = async (page: Page, command: string) => (await calls(page)).filter((c) => c.command === command);

function visit(url: string, title: string, visited_at: number) {
  return { url, title, visited_at, visit_id: visited_at, journey_id: 0, predecessor_id: null, window_id: 'main', tab_id: 'tab-1' };
}

async function chrome(answers: Record<string, Answer>, extra: Parameters<typeof open>[2] = {}) {
  const page = await open(browser, served, {
    ...extra,
    answers: {
      window_info: WINDOW,
      bui_complete: { value: true },
      get_browser_settings: SETTINGS({ searchEngine: 'google', searchEngines: [{ value: 'google', label: 'Google' }] }),
      get_tabs: { value: [tab('tab-1', { active: true })] },
      velmoray_activity: { value: { blocked: 3, domains: ['ads.example'], cosmeticRules: 2, networkCountsAvailable: true, listsLoaded: true, nextListTry: null } },
      ...answers,
    },
  });
  // A window opened to type in shows the field, not the display.
  await page.waitForSelector(extra.label && extra.label !== 'main' ? '.address-bar' : '.address-display');
  return page;
}

async function type_address(page: Page, text: string) {
  await page.click('.address-display');
  await page.waitForFunction(() => document.activeElement?.classList.contains('address-input'));
  await page.keyboard.type(text);
}

const row_titles = (page: Page) => page.$$eval('.omnibar-row .omnibar-title', (els) => els.map((e) => e.textContent));

describe('omnibox', () => {
  it('completes a route from three letters and ends with the search row', async () => {
    const page = await chrome({ get_history: { value: [visit('https://history.example/', 'Old history', 1)] } });
    await type_address(page, 'his');
    await page.waitForSelector('.omnibar-panel.is-open');
    const titles = await row_titles(page);
    expect(titles[0]).toBe('History');
    expect(titles.at(-1)).toBe('Search for “his”');
    expect(await page.getAttribute('.address-input', 'aria-expanded')).toBe('true');
    expect(await page.getAttribute('.address-input', 'aria-activedescendant')).toBe('omnibar-list-row-0');
    expect(await page.$eval('.chrome', (e) => e.classList.contains('is-omnibar-open'))).toBe(true);

    await page.keyboard.press('Backspace');
    await expect.poll(() => page.$$eval('.omnibar-row-page', (els) => els.length), { timeout: WAIT_LIMIT_MS }).toBe(0);
    await page.context().close();
  });

  it('reads the history once per 10 s and completes a visited host inline to its origin', async () => {
    const page = await chrome({
      get_history: { value: [visit('https://www.example.com/a', 'Example A', 5)] },
      get_tabs: { value: [tab('tab-1', { active: true, url: 'https://other.test/' })] },
    });
    await type_address(page, 'exa');
    await page.waitForSelector('.address-ghost');
    expect(await page.textContent('.address-ghost-rest')).toBe('mple.com');
    expect(await page.textContent('.address-ghost-typed')).toBe('exa');
    // The origin of a visit: an address the browser stored, not typed text.
    await page.keyboard.press('Enter');
    const navigated = await wait_for_calls(page, 'open_stored_address');
    expect(navigated[0].args).toEqual({ tabId: 'tab-1', url: 'https://www.example.com/' });
    // Editing again within 10 s keeps the history read before.
    await page.click('.address-display');
    await give_time(page); // no second read may come
    expect(await of(page, 'get_history')).toHaveLength(1);
    await page.context().close();
  });

  it('a first Escape closes the list and keeps the text; a second restores the address', async () => {
    const page = await chrome({});
    await type_address(page, 'cats');
    await page.waitForSelector('.omnibar-panel.is-open');
    await page.keyboard.press('Escape');
    await page.waitForSelector('.omnibar-panel:not(.is-open)', { state: 'attached' });
    expect(await page.inputValue('.address-input')).toBe('cats');
    // Typing on keeps it closed for the rest of this editing.
    await page.keyboard.type('s');
    await give_time(page); // the list must not open again
    expect(await page.$('.omnibar-panel.is-open')).toBeNull();
    // Enter with no open list navigates the text, even with Alt.
    await page.keyboard.press('Alt+Enter');
    const sent = await wait_for_calls(page, 'navigate_tab');
    expect(sent[0].args).toEqual({ tabId: 'tab-1', url: 'catss' });
    expect(await of(page, 'create_tab')).toHaveLength(0);

    await type_address(page, 'dogs');
    await page.keyboard.press('Escape');
    await page.keyboard.press('Escape');
    await page.waitForSelector('.address-display');
    expect(await page.getAttribute('.address-display', 'aria-label')).toBe('Edit address: https://example.test/tab-1');
    await page.context().close();
  });

  it('a tab row switches with Enter and opens a new tab with Alt+Enter; arrows wrap', async () => {
    const tabs = [tab('tab-1', { active: true }), tab('tab-2', { title: 'Gardening notes', url: 'https://garden.test/notes' })];
    const page = await chrome({ get_tabs: { value: tabs } });
    await type_address(page, 'gardening notes');
    await page.waitForSelector('.omnibar-row-tab');
    const rows = await page.$$eval('.omnibar-row', (els) => els.map((e) => e.className));
    const tab_row = rows.findIndex((c) => c.includes('omnibar-row-tab'));
    for (let i = 0; i < tab_row; i++) await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Enter');
    expect((await wait_for_calls(page, 'activate_tab'))[0].args).toEqual({ tabId: 'tab-2' });

    await type_address(page, 'gardening notes');
    await page.waitForSelector('.omnibar-row-tab');
    // Up from the first row wraps to the last; down from there back to the first.
    await page.keyboard.press('ArrowUp');
    expect(await page.getAttribute(`#omnibar-list-row-${rows.length - 1}`, 'aria-selected')).toBe('true');
    await page.keyboard.press('ArrowDown');
    for (let i = 0; i < tab_row; i++) await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Alt+Enter');
    expect((await wait_for_calls(page, 'open_stored_address'))[0].args).toEqual({ url: 'https://garden.test/notes' });
    await page.context().close();
  });

  it('a press on a row keeps the focus in the field; blank input stays in editing', async () => {
    const page = await chrome({});
    await type_address(page, 'news');
    await page.waitForSelector('.omnibar-row');
    await page.dispatchEvent('.omnibar-row >> nth=0', 'mousedown');
    expect(await page.evaluate(() => document.activeElement?.className)).toBe('address-input');
    await page.fill('.address-input', '   ');
    await page.keyboard.press('Enter');
    await give_time(page); // blank input must not navigate
    expect(await of(page, 'navigate_tab')).toHaveLength(0);
    expect(await page.$('.address-input')).not.toBeNull();
    await page.context().close();
  });

  const field_focused = (page: Page) => page.evaluate(() => document.activeElement?.classList.contains('address-input') === true);
  const list_open = (page: Page) => page.$eval('.address-input', (e) => e.getAttribute('aria-expanded') === 'true');

  it('a tab switch ends the editing whatever the new tab shows; Enter then sends nothing to it', async () => {
    const settings = tab('tab-3', { url: 'parvello//settings', target: { kind: 'internal', route: 'settings' } });
    const web = tab('tab-2', { url: 'https://two.example/' });
    const first = tab('tab-1');
    const page = await chrome({ get_tabs: { value: [{ ...first, active: true }, web, settings] } });
    // [the key pressed in the field, the tab it activates, the tab list then]
    const switches = [
      ['Control+9', settings, [first, web, { ...settings, active: true }]],
      ['Control+2', web, [first, { ...web, active: true }, settings]],
    ] as const;
    for (const [keys, target, list] of switches) {
      await type_address(page, 'typed over another tab');
      await page.waitForSelector('.omnibar-panel.is-open');
      const before = (await of(page, 'activate_tab')).length;
      await page.keyboard.press(keys);
      await expect.poll(async () => (await of(page, 'activate_tab')).slice(before).map((c) => c.args), { timeout: WAIT_LIMIT_MS })
        .toEqual([{ tabId: target.id }]);
      await emit(page, 'tabs-changed', list);
      await page.waitForSelector('.address-display');
      expect(await page.getAttribute('.address-display', 'aria-label')).toBe(`Edit address: ${target.url}`);
      expect(await page.$('.omnibar-panel.is-open')).toBeNull();
      expect(await page.$eval('.chrome', (e) => e.classList.contains('is-omnibar-open'))).toBe(false);
      expect(await field_focused(page)).toBe(false);
      await page.keyboard.press('Enter');
      await give_time(page); // nothing may be navigated
      expect(await of(page, 'navigate_tab')).toHaveLength(0);
      await emit(page, 'tabs-changed', [{ ...first, active: true }, web, settings]);
      await page.waitForSelector('.address-display[aria-label="Edit address: https://example.test/tab-1"]');
    }
    await page.context().close();
  });

  // Enter pressed in the field just after a switch of tabs, before the chrome
  // has got round to ending the editing (its clock held here), must send
  // nothing: the text was typed over the tab that was left.
  it('Enter right after a switch sends nothing, whether the switch was a key or came from the backend', async () => {
    const settings = tab('tab-4', { url: 'parvello//settings', target: { kind: 'internal', route: 'settings' } });
    const list = [tab('tab-1', { active: true }), tab('tab-2'), tab('tab-3'), settings];
    const to_settings = list.map((t) => ({ ...t, active: t.id === 'tab-4' }));
    const page = await chrome({ get_tabs: { value: list } }, { clock: true });
    const settings_shown = () =>
      page.waitForFunction(() => document.querySelector('.tab[aria-selected="true"] .tab-title')?.textContent === 'Page tab-4');
    for (const by_key of [true, false]) {
      await emit(page, 'tabs-changed', list);
      await page.waitForSelector('.address-display[aria-label="Edit address: https://example.test/tab-1"]');
      await type_address(page, 'edited text');
      await page.waitForSelector('.omnibar-panel.is-open');
      await hold_clock(page);
      if (by_key) await page.keyboard.press('Control+4');
      await emit(page, 'tabs-changed', to_settings);
      await settings_shown();
      await page.keyboard.press('Enter');
      await give_time(page);
      expect(await of(page, 'navigate_tab'), by_key ? 'after Ctrl+4' : 'after a switch from the backend').toEqual([]);
      await page.clock.resume();
    }
    expect((await of(page, 'activate_tab')).map((c) => c.args)).toEqual([{ tabId: 'tab-4' }]);
    await page.context().close();
  });

  // The desktop backend holds the keys typed after Ctrl+L, Ctrl+T or into a
  // new window until the chrome says its keyboard is in place: only once
  // the field has it, or once a window's first tabs are drawn.
  it('says its keyboard is in place once the field has it, or once the first tabs are drawn', async () => {
    const newtab = (id: string) => tab(id, { active: true, url: 'parvello//newtab', target: { kind: 'internal', route: 'newtab' } });
    // Where the keyboard is each time the chrome says so, as the class of the focused element.
    const record = `(() => {
      window.__where = [];
      const bridge = window.__parvelloBridge;
      const own = bridge.keys_ready.bind(bridge);
      bridge.keys_ready = () => { window.__where.push(document.activeElement?.className || 'nothing'); own(); };
    })()`;
    const where = (page: Page) => page.evaluate(() => (window as unknown as { __where: string[] }).__where);
    const said = (page: Page, n: number) =>
      page.waitForFunction((count) => (window as unknown as { __where: string[] }).__where.length >= count, n);

    const main = await chrome({ create_tab: { value: newtab('tab-2') } }, { init: record });
    await said(main, 1);
    await main.keyboard.press('Control+l');
    await said(main, 2);
    // Each Escape is heard before the next key: where the keyboard is after
    // one is read once the chrome has said so.
    await main.keyboard.press('Escape');
    await said(main, 3);
    await main.keyboard.press('Escape');
    await said(main, 4);
    await main.keyboard.press('Control+t');
    await wait_for_calls(main, 'create_tab');
    await emit(main, 'tabs-changed', [tab('tab-1'), newtab('tab-2')]);
    await said(main, 5);
    // The main window once its first tabs were drawn, the field after each
    // key, and after each Escape where it leaves the keyboard (the field with
    // its suggestions closed, then nothing once the editing ended).
    expect(await where(main)).toEqual(['nothing', 'address-input', 'address-input', 'nothing', 'address-input']);
    await main.context().close();

    // A window opened to type in: only once its field has the keyboard.
    const second = await chrome({ get_tabs: { value: [newtab('tab-5')] } }, { label: 'window-2', init: record });
    await said(second, 1);
    await give_time(second);
    expect(await where(second)).toEqual(['address-input']);
    await second.context().close();
  });

  it('Ctrl+Tab with the list open leaves the typed text in the field', async () => {
    const page = await chrome({});
    await type_address(page, 'example.org');
    await page.waitForSelector('.omnibar-panel.is-open');
    await page.keyboard.press('Control+Tab');
    await give_time(page);
    expect(await page.inputValue('.address-input')).toBe('example.org');
    expect(await list_open(page)).toBe(true);
    expect(await field_focused(page)).toBe(true);
    await page.context().close();
  });

  // The list closes with the editing once a row or the text is chosen: an
  // empty panel of key hints sliding shut would hold the page down meanwhile.
  it('closes at once when Enter opens the text or a row, and slides shut on Escape', async () => {
    const page = await chrome({}, { animation_rate: 0.1 });
    const panel_height = () => page.$eval('.omnibar-panel', (e) => e.getBoundingClientRect().height);
    for (const keys of [['Enter'], ['ArrowDown', 'Enter'], ['Alt+Enter']]) {
      await type_address(page, 'example.org');
      await page.waitForSelector('.omnibar-panel.is-open');
      await chrome_at_rest(page);
      for (const key of keys) await page.keyboard.press(key);
      await page.waitForSelector('.address-display');
      expect(await panel_height(), keys.join('+')).toBe(0);
      await chrome_at_rest(page);
    }
    // Escape dismisses the list while the editing goes on: it slides shut.
    await type_address(page, 'example.org');
    await page.waitForSelector('.omnibar-panel.is-open');
    await chrome_at_rest(page);
    await page.keyboard.press('Escape');
    await page.waitForSelector('.omnibar-panel:not(.is-open)', { state: 'attached' });
    expect(await panel_height()).toBeGreaterThan(0);
    await page.context().close();
  });

  it('a tab opened to type in, by Ctrl+T or as a new window, starts with an empty field and no list', async () => {
    const newtab = (id: string, active: boolean) =>
      tab(id, { active, url: 'parvello//newtab', target: { kind: 'internal', route: 'newtab' } });
    const history = { value: [visit('https://history.example/', 'Old history', 1)] };
    const in_main = await chrome({ get_history: history, create_tab: { value: newtab('tab-2', true) } });
    await in_main.keyboard.press('Control+t');
    await wait_for_calls(in_main, 'create_tab');
    await emit(in_main, 'tabs-changed', [tab('tab-1'), newtab('tab-2', true)]);
    const in_window = await chrome({ get_history: history, get_tabs: { value: [newtab('tab-5', true)] } }, { label: 'window-2' });
    for (const page of [in_main, in_window]) {
      await page.waitForFunction(() => document.activeElement?.classList.contains('address-input'));
      expect(await page.inputValue('.address-input')).toBe('');
      expect(await list_open(page)).toBe(false);
      await give_time(page); // the list must stay closed
      expect(await page.$('.omnibar-panel.is-open')).toBeNull();
      // The first keystroke opens it.
      await page.keyboard.type('his');
      await page.waitForSelector('.omnibar-panel.is-open');
      expect((await row_titles(page))[0]).toBe('History');
      await page.context().close();
    }
  });

  it('Tab puts the selected row into the field once, then moves the focus on; Shift+Tab moves back at once', async () => {
    const page = await chrome({});
    await type_address(page, 'example.org');
    await page.waitForSelector('.omnibar-panel.is-open');
    await page.keyboard.press('Tab');
    expect(await page.inputValue('.address-input')).toBe('https://example.org/');
    expect(await field_focused(page)).toBe(true);
    expect(await list_open(page)).toBe(true);
    // The next Tab leaves the field: the editing ends and the list closes.
    await page.keyboard.press('Tab');
    await page.waitForSelector('.address-display');
    expect(await field_focused(page)).toBe(false);
    expect(await page.$('.omnibar-panel.is-open')).toBeNull();

    // A row whose url is the text already: the first Tab moves on.
    await type_address(page, 'cats and dogs');
    await page.waitForSelector('.omnibar-panel.is-open');
    await page.keyboard.press('Tab');
    await page.waitForSelector('.address-display');
    expect(await field_focused(page)).toBe(false);

    await type_address(page, 'example.org');
    await page.waitForSelector('.omnibar-panel.is-open');
    await page.keyboard.press('Shift+Tab');
    await page.waitForSelector('.address-display');
    expect(await field_focused(page)).toBe(false);
    expect(await page.$('.omnibar-panel.is-open')).toBeNull();
    expect(await of(page, 'navigate_tab')).toHaveLength(0);
    await page.context().close();
  });

  it('a bookmark row opens as its stored address, with Enter, a click or after Tab put it in the field; never as typed text', async () => {
    const mark = (id: number, title: string, url: string) => ({ id, url, title, added_at: id, folder: null, position: 0 });
    const page = await chrome({
      get_bookmarks: {
        value: [mark(1, 'Receipt 4711', 'about:blank#receipt 4711 ann@example.test'), mark(2, 'Garden notes', 'https://garden.test/notes')],
      },
    });
    const to_bookmark_row = async (text: string) => {
      await type_address(page, text);
      await page.waitForSelector('.omnibar-row-bookmark');
      const rows = await page.$$eval('.omnibar-row', (els) => els.map((e) => e.className));
      for (let i = 0; i < rows.findIndex((c) => c.includes('omnibar-row-bookmark')); i++) await page.keyboard.press('ArrowDown');
    };
    const why = 'Not opened: about: addresses open no page here; only web addresses (http, https) and browser pages open.';
    const said = async () => {
      await page.waitForSelector('.not-opened-notice');
      expect(await page.textContent('.not-opened-notice .crash-banner-text')).toBe(why);
      await page.click('.not-opened-notice .crash-banner-close');
      await page.waitForSelector('.not-opened-notice', { state: 'detached' });
    };
    await to_bookmark_row('receipt');
    await page.keyboard.press('Enter');
    await said();
    await to_bookmark_row('receipt');
    await page.keyboard.press('Tab');
    expect(await page.inputValue('.address-input')).toBe('about:blank#receipt 4711 ann@example.test');
    await page.keyboard.press('Enter');
    await said();
    await type_address(page, 'receipt');
    await page.click('.omnibar-row-bookmark');
    await said();
    await to_bookmark_row('garden');
    await page.keyboard.press('Tab');
    expect(await page.inputValue('.address-input')).toBe('https://garden.test/notes');
    await page.keyboard.press('Enter');
    expect((await wait_for_calls(page, 'open_stored_address'))[0].args).toEqual({ tabId: 'tab-1', url: 'https://garden.test/notes' });
    expect(await of(page, 'open_stored_address')).toHaveLength(1);
    expect([...(await of(page, 'navigate_tab')), ...(await of(page, 'create_tab'))]).toEqual([]);
    await page.context().close();
  });

  it('draws page-controlled titles as text and never loads a javascript: favicon', async () => {
    const evil = '<img src=x onerror="window.__pwned=1">';
    const tabs = [
      tab('tab-1', { active: true }),
      tab('tab-2', { title: `evil ${evil}`, url: 'https://evil.test/', favicon: 'javascript:window.__pwned=2' }),
    ];
    const page = await chrome({ get_tabs: { value: tabs } });
    await type_address(page, 'evil');
    await page.waitForSelector('.omnibar-row-tab');
    expect(await page.textContent('.omnibar-row-tab .omnibar-title')).toBe(`evil ${evil}`);
    expect(await page.$$eval('.omnibar-row-tab .omnibar-title mark', (m) => m.map((e) => e.textContent))).toEqual(['evil']);
    expect(await page.$$('.omnibar-panel img')).toHaveLength(0);
    expect(await page.$$('.tab >> nth=1 >> img')).toHaveLength(0);
    expect(await page.evaluate(() => window.__pwned)).toBeUndefined();
    await page.context().close();
  });
});

describe('address bar', () => {
  it('shows host, rest and the permission summary; a late permission answer is dropped', async () => {
    const records = [
      { kind: 'camera', label: 'Camera', state: 'allow', defaultState: 'ask' },
      { kind: 'geolocation', label: 'Location', state: 'ask', defaultState: 'ask' },
    ];
    const page = await chrome({
      get_tabs: { value: [tab('tab-1', { active: true, url: 'http://www.site.test:8080/one?x=1' })] },
      tab_site_permissions: { value: { origin: 'http://www.site.test:8080', records } },
    });
    expect(await page.textContent('.address-host')).toBe('site.test:8080');
    expect(await page.textContent('.address-rest')).toBe('/one?x=1');
    await page.waitForFunction(() => document.querySelector('.address-icon')?.getAttribute('aria-label')?.includes('Permissions'));
    expect(await page.getAttribute('.address-icon', 'aria-label')).toBe('Not secure. Permissions set: Camera Allowed');
    expect(await page.getAttribute('.address-icon', 'class')).toContain('insecure');

    // The tab moves on while its read is held: the held answer is ignored.
    await set_answer(page, 'tab_site_permissions', { hold: true });
    await emit(page, 'permission-changed');
    await wait_for_calls(page, 'tab_site_permissions', 2);
    await set_answer(page, 'tab_site_permissions', { value: { origin: 'https://b.test', records: [] } });
    await emit(page, 'tabs-changed', [tab('tab-1', { active: true, url: 'https://b.test/' })]);
    await wait_for_calls(page, 'tab_site_permissions', 3);
    await release(page, 'tab_site_permissions', { origin: 'http://www.site.test:8080', records });
    await give_time(page, 100); // the held answer must change nothing
    expect(await page.getAttribute('.address-icon', 'aria-label')).toBe('Secure connection');
    await page.context().close();
  });

  it('an unbuilt command keeps the last good state', async () => {
    const page = await chrome({
      tab_site_permissions: { fail: 'Command tab_site_permissions not found' },
      velmoray_activity: { fail: 'Command velmoray_activity not found' },
      toggle_split_view: { fail: 'Command toggle_split_view not found' },
      get_tabs: { value: [tab('tab-1', { active: true }), tab('tab-2')] },
    });
    await wait_for_calls(page, 'velmoray_activity');
    expect(await page.getAttribute('.address-icon', 'aria-label')).toBe('Secure connection');
    // Without an answer the count claims nothing (the label still says on).
    expect(await page.textContent('.velmoray-count')).toBe('');
    await page.click('.split-screen-control');
    await wait_for_calls(page, 'toggle_split_view');
    await give_time(page); // the failed toggle must not split the view
    expect(await page.$('.split-screen-empty')).toBeNull();
    await page.context().close();
  });

  it('asks for ad-blocking activity at 0, 5000 and 10000 ms, not while hidden, and drops a stale answer', async () => {
    const tabs = [tab('tab-1', { active: true }), tab('tab-2')];
    const page = await chrome({ get_tabs: { value: tabs } }, { clock: true });
    // The asks are counted: from here only the test moves the page's time.
    await hold_clock(page);
    await page.clock.runFor(100);
    await wait_for_calls(page, 'velmoray_activity');
    await page.clock.runFor(5000);
    await page.clock.runFor(5000);
    const asked = await of(page, 'velmoray_activity');
    expect(asked.map((c) => c.args)).toEqual([{ tabId: 'tab-1' }, { tabId: 'tab-1' }, { tabId: 'tab-1' }]);
    expect(await page.textContent('.velmoray-count')).toBe('3');
    const tooltip = await page.textContent('.address-bar .mf-tooltip');
    expect(tooltip).toBe(
      [
        'Parvello Velmoray on',
        '3 requests blocked on this page',
        '2 cosmetic rules applied',
        'ads.example',
        'Click to disable in all windows; reload to restore blocked content.',
      ].join('\n'),
    );
    expect(await page.getAttribute('.velmoray-indicator', 'aria-label')).toBe('Velmoray on. Click to disable in all windows.');

    await page.evaluate(() => Object.defineProperty(document, 'hidden', { configurable: true, get: () => true }));
    await page.clock.runFor(10000);
    expect(await of(page, 'velmoray_activity')).toHaveLength(3);
    await page.evaluate(() => Object.defineProperty(document, 'hidden', { configurable: true, get: () => false }));

    await set_answer(page, 'velmoray_activity', { hold: true });
    await page.clock.runFor(5000);
    await wait_for_calls(page, 'velmoray_activity', 4);
    await set_answer(page, 'velmoray_activity', { value: { blocked: 7, domains: [], cosmeticRules: 0, networkCountsAvailable: true, listsLoaded: true, nextListTry: null } });
    await emit(page, 'tabs-changed', [tab('tab-1'), tab('tab-2', { active: true })]);
    // The new tab is asked for in an effect, after the next frame of the held clock.
    await page.clock.runFor(100);
    await wait_for_calls(page, 'velmoray_activity', 5);
    await page.waitForFunction(() => document.querySelector('.velmoray-count')?.textContent === '7');
    await release(page, 'velmoray_activity', { blocked: 99, domains: [], cosmeticRules: 0, networkCountsAvailable: true, listsLoaded: true, nextListTry: null });
    await page.clock.runFor(100);
    expect(await page.textContent('.velmoray-count')).toBe('7');

    // The indicator turns the setting off and takes the flag from the answer.
    await set_answer(page, 'set_velmoray', SETTINGS({ velmoray: false }));
    await page.click('.velmoray-indicator');
    expect((await wait_for_calls(page, 'set_velmoray'))[0].args).toEqual({ enabled: false });
    await page.waitForFunction(() => document.querySelector('.velmoray-count')?.textContent === 'Off');
    await page.context().close();
  });

  it('the star adds and removes without a folder and is disabled on internal pages', async () => {
    const page = await chrome({
      get_bookmark_folders: { value: [{ id: 4, name: 'Reading', parent: null, added_at: 1, position: 0 }] },
      add_bookmark: { value: { id: 9, url: 'https://example.test/tab-1', title: 'Page tab-1', added_at: 1, folder: null, position: 0 } },
      remove_bookmark: { value: true },
    });
    await page.waitForSelector('.bookmark-folder-pick');
    await page.click('.bookmark-star');
    expect((await wait_for_calls(page, 'add_bookmark'))[0].args).toEqual({
      url: 'https://example.test/tab-1',
      title: 'Page tab-1',
      folder: null,
    });
    await wait_for_calls(page, 'get_bookmarks', 2);

    await set_answer(page, 'get_bookmarks', { value: [{ id: 9, url: 'https://example.test/tab-1', title: 'x', added_at: 1, folder: null, position: 0 }] });
    await emit(page, 'bookmarks-changed');
    await page.waitForSelector('.bookmark-star.is-bookmarked');
    expect(await page.getAttribute('.bookmark-star', 'aria-label')).toBe('Remove bookmark');
    expect(await page.$('.bookmark-folder-pick')).toBeNull();
    await page.click('.bookmark-star');
    expect((await wait_for_calls(page, 'remove_bookmark'))[0].args).toEqual({ id: 9 });

    await set_answer(page, 'get_bookmarks', { value: [] });
    await emit(page, 'bookmarks-changed');
    await page.waitForSelector('.bookmark-folder-pick');
    await page.selectOption('.bookmark-folder-pick select', '4');
    expect((await wait_for_calls(page, 'add_bookmark', 2))[1].args.folder).toBe(4);
    expect(await page.inputValue('.bookmark-folder-pick select')).toBe('');

    await emit(page, 'tabs-changed', [tab('tab-1', { active: true, url: 'parvello//newtab', target: { kind: 'internal', route: 'newtab' } })]);
    await page.waitForSelector('.bookmark-star:disabled');
    expect(await page.$('.velmoray-indicator')).toBeNull();
    await page.context().close();
  });

  it('a star whose bookmark cannot be saved stays empty and says why under the toolbar', async () => {
    const reason = 'could not save /home/ada/.config/com.tabrinhold.parvello/bookmarks.json: No space left on device';
    const page = await chrome({ add_bookmark: { fail: reason } });
    await page.click('.bookmark-star');
    await wait_for_calls(page, 'add_bookmark');
    const notice = page.locator('.bookmark-notice[role=alert]');
    await notice.waitFor();
    expect(await notice.textContent()).toBe(`Bookmarks can't be saved: ${reason}`);
    expect(await page.getAttribute('.bookmark-star', 'class')).not.toContain('is-bookmarked');
    expect(await page.getAttribute('.bookmark-star', 'aria-label')).toBe('Bookmark this page');
    await page.screenshot({ path: join(ARTIFACTS, 'toolbar-star-unsaved.png') });
    // A change that is kept clears the notice.
    await set_answer(page, 'add_bookmark', { value: { id: 1, url: 'https://example.test/tab-1', title: 'Page tab-1', added_at: 1, folder: null, position: 0 } });
    await page.click('.bookmark-star');
    await wait_for_calls(page, 'add_bookmark', 2);
    await notice.waitFor({ state: 'detached' });
    await page.context().close();
  });

  it('a file the browser cannot save has its one notice under the toolbar until it is saved again', async () => {
    const reason = (file: string) => `could not save /home/ada/.config/com.tabrinhold.parvello/${file}: No space left on device`;
    const files = [
      { file: 'history.json', notice: '.store-notice-history', lead: "History can't be saved: " },
      { file: 'closed.json', notice: '.store-notice-closed', lead: "Recently closed tabs can't be saved: " },
      { file: 'downloads.json', notice: '.store-notice-downloads', lead: "Downloads can't be saved: " },
      { file: 'permissions.json', notice: '.store-notice-permissions', lead: "Site permissions can't be saved: " },
      { file: 'bookmarks.json', notice: '.bookmark-notice', lead: "Bookmarks can't be saved: " },
      { file: 'settings.json', notice: '.settings-notice', lead: "Settings can't be saved: " },
    ];
    const page = await chrome({ add_bookmark: { fail: reason('bookmarks.json') } });
    // The star's own failure and the file's are one notice.
    await page.click('.bookmark-star');
    await wait_for_calls(page, 'add_bookmark');
    for (const { file } of files) await emit(page, 'store-unsaved', { file, reason: reason(file) });
    for (const { file, notice, lead } of files) {
      await page.locator(`${notice}[role=alert]`).waitFor();
      expect(await page.locator(notice).allTextContents(), file).toEqual([`${lead}${reason(file)}`]);
    }
    await page.screenshot({ path: join(ARTIFACTS, 'toolbar-store-unsaved.png') });
    for (const { file } of files) await emit(page, 'store-saved', file);
    for (const { notice } of files) await page.locator(notice).waitFor({ state: 'detached' });
    await page.context().close();
  });

  it('a shield whose setting cannot be saved keeps its state and says why under the toolbar', async () => {
    const reason = 'could not save /home/ada/.config/com.tabrinhold.parvello/settings.json: No space left on device';
    const page = await chrome({ set_velmoray: { fail: reason } });
    await page.waitForSelector('.velmoray-indicator[aria-pressed=true]');
    await page.click('.velmoray-indicator');
    expect((await wait_for_calls(page, 'set_velmoray'))[0].args).toEqual({ enabled: false });
    const notice = page.locator('.settings-notice[role=alert]');
    await notice.waitFor();
    expect(await notice.textContent()).toBe(`Settings can't be saved: ${reason}`);
    await page.waitForSelector('.velmoray-indicator[aria-pressed=true]:not(:disabled)');
    await page.screenshot({ path: join(ARTIFACTS, 'toolbar-shield-unsaved.png') });
    await page.click('.settings-notice .crash-banner-close');
    await notice.waitFor({ state: 'detached' });
    await page.context().close();
  });

  it('split view: the empty id chooses, a tab id sets the pane, no id ends it', async () => {
    const page = await chrome({
      get_tabs: { value: [tab('tab-1', { active: true }), tab('tab-2'), tab('tab-3', { target: { kind: 'internal', route: 'history' } })] },
      toggle_split_view: { value: true },
    });
    await page.click('.split-screen-control');
    expect((await wait_for_calls(page, 'toggle_split_view'))[0].args).toEqual({ tabId: '' });
    await page.waitForSelector('.split-screen-empty');
    expect(await page.$$eval('.split-screen-choice', (b) => b.map((e) => e.textContent))).toEqual(['Page tab-2']);
    await page.click('.split-screen-choice');
    expect((await wait_for_calls(page, 'toggle_split_view', 2))[1].args).toEqual({ tabId: 'tab-2' });
    await page.waitForSelector('.split-screen-empty', { state: 'detached' });
    expect(await page.getAttribute('.tab >> nth=1', 'class')).toContain('tab-split-linked');
    await page.click('.split-screen-control');
    expect((await wait_for_calls(page, 'toggle_split_view', 3))[2].args).toEqual({});
    await page.waitForFunction(() => !document.querySelectorAll('.tab')[1].classList.contains('tab-split-linked'));
    await page.context().close();
  });

  it('split view with 28 tabs: every choice keeps its full height and the list scrolls to the last', async () => {
    const tabs = Array.from({ length: 28 }, (_, i) => tab(`tab-${i + 1}`, { active: i === 0 }));
    const page = await chrome({ get_tabs: { value: tabs }, toggle_split_view: { value: true } });
    await page.click('.split-screen-control');
    await page.waitForSelector('.split-screen-choice >> nth=26');
    const rows = await page.$$eval('.split-screen-choice', (els) =>
      els.map((e) => ({ height: e.getBoundingClientRect().height, content: e.scrollHeight })),
    );
    expect(rows).toHaveLength(27);
    // A squashed row is shorter than what it holds; a kept one holds it all
    // (scrollHeight is whole pixels, the box may be half a pixel less).
    for (const row of rows) expect(row.height).toBeGreaterThan(row.content - 1);
    expect(new Set(rows.map((r) => r.height)).size).toBe(1);
    expect(await page.$eval('.split-screen-empty', (e) => e.scrollHeight > e.clientHeight)).toBe(true);
    await page.click('.split-screen-choice >> nth=26');
    expect((await wait_for_calls(page, 'toggle_split_view', 2))[1].args).toEqual({ tabId: 'tab-28' });
    await page.context().close();
  });

  it('Stop and Reload swap while the tab loads; the buttons send the tab id', async () => {
    const page = await chrome({ get_tabs: { value: [tab('tab-1', { active: true, loading: true })] } });
    await page.click('[aria-label="Stop"]');
    expect((await wait_for_calls(page, 'stop_tab'))[0].args).toEqual({ tabId: 'tab-1' });
    expect(await page.getAttribute('.address-bar', 'aria-busy')).toBe('true');
    await emit(page, 'tabs-changed', [tab('tab-1', { active: true })]);
    await page.click('[aria-label="Reload"]');
    await page.click('[aria-label="Back"]');
    await page.click('[aria-label="Forward"]');
    await page.click('[aria-label="Home"]');
    for (const c of ['reload_tab', 'go_back', 'go_forward', 'go_home']) {
      expect((await wait_for_calls(page, c))[0].args).toEqual({ tabId: 'tab-1' });
    }
    await page.context().close();
  });
});

type Box = { x: number; y: number; width: number; height: number };
const box = (page: Page, selector: string): Promise<Box> =>
  page.$eval(selector, (e) => {
    const r = e.getBoundingClientRect();
    return { x: r.x, y: r.y, width: r.width, height: r.height };
  });
const blocked = (count: number) => ({
  value: { blocked: count, domains: [], cosmeticRules: 0, networkCountsAvailable: true, listsLoaded: true, nextListTry: null },
});

describe('controls keep their place', () => {
  it('the shield and the star keep their boxes while the count grows and the page is starred', async () => {
    const page = await chrome({
      velmoray_activity: blocked(0),
      get_bookmark_folders: { value: [{ id: 4, name: 'Reading', parent: null, added_at: 1, position: 0 }] },
    });
    await page.waitForSelector('.bookmark-folder-pick');
    await page.waitForFunction(() => document.querySelector('.velmoray-count')?.textContent === '0');
    const at_rest = { shield: await box(page, '.velmoray-indicator'), star: await box(page, '.bookmark-star') };

    for (const count of [1000, 99999]) {
      await set_answer(page, 'velmoray_activity', blocked(count));
      // A new tab id asks for the activity at once.
      await emit(page, 'tabs-changed', [tab(`tab-${count}`, { active: true, url: 'https://example.test/tab-1' })]);
      await page.waitForFunction((n) => document.querySelector('.velmoray-count')?.textContent === n, String(count));
      expect({ shield: await box(page, '.velmoray-indicator'), star: await box(page, '.bookmark-star') }, `count ${count}`).toEqual(at_rest);
    }

    // Starring hides the folder picker; its place stays, so the shield does
    // not slide under a second click meant for the star.
    await set_answer(page, 'get_bookmarks', { value: [{ id: 9, url: 'https://example.test/tab-1', title: 'x', added_at: 1, folder: null, position: 0 }] });
    await emit(page, 'bookmarks-changed');
    await page.waitForSelector('.bookmark-star.is-bookmarked');
    expect(await page.$('.bookmark-folder-pick')).toBeNull();
    expect({ shield: await box(page, '.velmoray-indicator'), star: await box(page, '.bookmark-star') }).toEqual(at_rest);
    await page.context().close();
  });
});

// The chrome's controls by their names, as a user finds them.
const CONTROLS = [
  'Back',
  'Forward',
  'Home',
  'Reload',
  'Toggle split screen',
  'Velmoray on. Click to disable in all windows.',
  'Bookmark this page',
  'Sign in with Corvanta ID',
  'Toggle theme',
  'Murzen',
  'Open Deck',
  'Minimize',
  'Maximize',
  'Close',
];

/** Every drawn control of the chrome that lies outside the window or is clipped by a box around it. */
const cut_controls = (page: Page) =>
  page.evaluate(() => {
    const cut: string[] = [];
    const width = document.documentElement.clientWidth;
    const height = window.innerHeight;
    const name = (e: Element) => e.getAttribute('aria-label') ?? e.className;
    const controls = document.querySelectorAll('.chrome-region button, .chrome-region select, .chrome-region [role="button"], .chrome-region img');
    for (const el of controls) {
      const r = el.getBoundingClientRect();
      if (r.width === 0 || getComputedStyle(el).visibility === 'hidden') continue;
      if (r.left < -0.5 || r.top < -0.5 || r.right > width + 0.5 || r.bottom > height + 0.5) cut.push(`${name(el)} outside the window`);
      for (let a = el.parentElement; a; a = a.parentElement) {
        const style = getComputedStyle(a);
        if (style.overflowX === 'visible' && style.overflowY === 'visible') continue;
        const c = a.getBoundingClientRect();
        if (r.left < c.left - 0.5 || r.top < c.top - 0.5 || r.right > c.right + 0.5 || r.bottom > c.bottom + 0.5) {
          cut.push(`${name(el)} cut by ${a.className}`);
        }
      }
    }
    if (document.documentElement.scrollWidth > width) cut.push(`the page is ${document.documentElement.scrollWidth} px wide`);
    return cut;
  });

/** The names of the controls drawn and visible in the row (and the open tray). */
const shown_controls = (page: Page) =>
  page.$$eval('.chrome-region [aria-label]', (els) =>
    els
      .filter((e) => e.getBoundingClientRect().width > 0 && getComputedStyle(e).visibility !== 'hidden')
      .map((e) => e.getAttribute('aria-label') ?? ''),
  );

describe('small windows', () => {
  const POPUP = { kind: 'popup', isPrivate: false, platform: 'linux', chrome: 'minimal' };
  it.each([
    ['a 400 x 300 popup', 400, 300, POPUP],
    ['a 240 x 160 popup, the smallest', 240, 160, POPUP],
    ['a 240 x 160 private popup', 240, 160, { ...POPUP, isPrivate: true }],
    ['a 1100 x 720 window', 1100, 720, WINDOW.value],
  ] as const)('%s shows every control or its overflow, and nothing is cut', async (name, width, height, info) => {
    const page = await chrome(
      { window_info: { value: info }, velmoray_activity: blocked(12) },
      { width, height, reduced_motion: true },
    );
    await page.waitForFunction(() => document.querySelector('.velmoray-count')?.textContent === '12');
    await chrome_at_rest(page);
    expect(await cut_controls(page)).toEqual([]);
    // The content keeps all the chrome leaves: the tab bar and the toolbar.
    expect(await box(page, '.content-frame')).toEqual({ x: 8, y: 96, width: width - 16, height: height - 104 });
    const private_window = info.isPrivate;
    const wanted = CONTROLS.filter((c) => !(private_window && c === 'Toggle theme'));

    const in_row = await shown_controls(page);
    const more = await page.$('.toolbar-overflow-button');
    expect(more === null, 'an overflow button only when something does not fit').toBe(wanted.every((c) => in_row.includes(c)));
    let shown = in_row;
    if (more) {
      await page.screenshot({ path: join(ARTIFACTS, `ui-toolbar-${width}x${height}${private_window ? '-private' : ''}.png`) });
      await more.click();
      await page.waitForSelector('.toolbar-overflow.is-open');
      await chrome_at_rest(page);
      expect(await cut_controls(page), `${name} with its tray open`).toEqual([]);
      shown = await shown_controls(page);
      await page.screenshot({ path: join(ARTIFACTS, `ui-toolbar-${width}x${height}${private_window ? '-private' : ''}-tray.png`) });
    }
    expect(wanted.filter((c) => !shown.includes(c))).toEqual([]);
    await page.context().close();
  });

  // The keyboard stays on the More tools button after Enter opens the tray:
  // Escape there closes it, and Enter opens it again, every time. Its tip,
  // and the star's, stay clear of the window buttons above them.
  it('the tray opens on Enter every time and Escape on its button closes it; no tip covers the window buttons', async () => {
    const page = await chrome(
      { window_info: { value: POPUP }, get_tabs: { value: [tab('tab-1', { active: true })] } },
      { width: 420, height: 300, reduced_motion: true },
    );
    await page.waitForSelector('.toolbar-overflow-button');
    await page.focus('.toolbar-overflow-button');
    const tray_open = () => page.$eval('.toolbar-overflow', (e) => e.classList.contains('is-open'));
    for (let round = 0; round < 3; round++) {
      await page.keyboard.press('Enter');
      await page.waitForSelector('.toolbar-overflow.is-open');
      expect(await page.getAttribute('.toolbar-overflow-button', 'aria-expanded')).toBe('true');
      await page.keyboard.press('Escape');
      await page.waitForSelector('.toolbar-overflow:not(.is-open)', { state: 'attached' });
      expect(await page.evaluate(() => document.activeElement?.getAttribute('aria-label'))).toBe('More tools');
    }
    // Escape closed the tray and nothing else: no stop of the page.
    expect(await of(page, 'stop_tab')).toEqual([]);
    await page.keyboard.press('Enter');
    await page.waitForSelector('.toolbar-overflow.is-open');
    expect(await tray_open()).toBe(true);

    const overlaps = (selector: string) =>
      page.evaluate((sel) => {
        const tip = document.querySelector(sel)!.getBoundingClientRect();
        return [...document.querySelectorAll('.window-button')].some((b) => {
          const r = b.getBoundingClientRect();
          return tip.left < r.right && tip.right > r.left && tip.top < r.bottom && tip.bottom > r.top;
        });
      }, selector);
    // The tip shows while the keyboard is on the button.
    await page.waitForFunction(() => getComputedStyle(document.querySelector('.toolbar-overflow-button + .mf-tooltip')!).opacity === '1');
    expect(await overlaps('.toolbar-overflow-button + .mf-tooltip')).toBe(false);
    const star = await page.$('.toolbar .bookmark-star');
    if (star) {
      await star.hover();
      await page.waitForFunction(() => getComputedStyle(document.querySelector('.toolbar .bookmark-star + .mf-tooltip')!).opacity === '1');
      expect(await overlaps('.toolbar .bookmark-star + .mf-tooltip')).toBe(false);
    }
    await page.screenshot({ path: join(ARTIFACTS, 'ui-toolbar-420x300-tray-by-keyboard.png') });
    await page.context().close();
  });

  // The least size a browser window's minimum yields to on a small screen
  // (context/app_context.cpp): from 370 px on a private window's strip shows
  // its active tab whole and the find bar its buttons, and from 300 px on
  // the suggestions show all six rows.
  it.each([
    ['a normal window', false],
    ['a private window', true],
  ] as const)('%s of 370 x 300 reaches every control, its tab, the find bar and every suggestion', async (name, is_private) => {
    const width = 370;
    const height = 300;
    const history = Array.from({ length: 8 }, (_, i) => visit(`https://site${i}.example/page`, `Site ${i}`, 100 - i));
    const page = await chrome(
      { window_info: { value: { ...WINDOW.value, isPrivate: is_private } }, velmoray_activity: blocked(12), get_history: { value: history } },
      { width, height, reduced_motion: true },
    );
    await chrome_at_rest(page);
    expect(await cut_controls(page), name).toEqual([]);
    const whole = (inner: string, outer: string) =>
      page.evaluate(([i, o]) => {
        const a = document.querySelector(i)?.getBoundingClientRect();
        const b = document.querySelector(o)?.getBoundingClientRect();
        return !!a && !!b && a.width > 0 && a.left >= b.left - 0.5 && a.right <= b.right + 0.5 && a.bottom <= innerHeight + 0.5;
      }, [inner, outer] as const);
    expect(await whole('.tab-active', '.tabs'), `${name}: the active tab whole`).toBe(true);

    await page.click('.toolbar-overflow-button');
    await page.waitForSelector('.toolbar-overflow.is-open');
    await chrome_at_rest(page);
    expect(await cut_controls(page), `${name} with its tray open`).toEqual([]);
    const shown = await shown_controls(page);
    expect(CONTROLS.filter((c) => !(is_private && c === 'Toggle theme') && !shown.includes(c))).toEqual([]);
    await page.click('.toolbar-overflow-button');
    await page.waitForSelector('.toolbar-overflow:not(.is-open)', { state: 'attached' });

    await page.keyboard.press('Control+f');
    await page.waitForSelector('.findbar-dock:not(.is-closing)');
    await chrome_at_rest(page);
    for (const label of ['Find in page', 'Previous match', 'Next match', 'Close find']) {
      expect(await whole(`.findbar-dock [aria-label="${label}"]`, '.findbar-dock'), `${name}: ${label}`).toBe(true);
    }
    await page.keyboard.press('Escape');

    await type_address(page, 'site');
    await expect.poll(() => page.$$eval('.omnibar-row', (els) => els.length), { timeout: WAIT_LIMIT_MS }).toBe(6);
    await chrome_at_rest(page);
    expect(
      await page.$$eval('.omnibar-row', (els) => els.filter((e) => e.getBoundingClientRect().bottom > innerHeight + 0.5).length),
      `${name}: suggestions below the window`,
    ).toBe(0);
    await page.context().close();
  });

  it('a control in the tray acts as in the row and closes the tray; Escape closes it too', async () => {
    const page = await chrome(
      { window_info: { value: POPUP }, get_tabs: { value: [tab('tab-1', { active: true }), tab('tab-2')] }, toggle_split_view: { value: true } },
      { width: 400, height: 300, reduced_motion: true },
    );
    await page.click('.toolbar-overflow-button');
    await page.waitForSelector('.toolbar-overflow.is-open');
    expect(await page.getAttribute('.toolbar-overflow-button', 'aria-expanded')).toBe('true');
    await page.click('.toolbar-overflow [aria-label="Forward"]');
    expect((await wait_for_calls(page, 'go_forward'))[0].args).toEqual({ tabId: 'tab-1' });
    await page.waitForSelector('.toolbar-overflow:not(.is-open)', { state: 'attached' });

    await page.click('.toolbar-overflow-button');
    await page.waitForSelector('.toolbar-overflow.is-open');
    await page.focus('.toolbar-overflow [aria-label="Home"]');
    await page.keyboard.press('Escape');
    await page.waitForSelector('.toolbar-overflow:not(.is-open)', { state: 'attached' });
    expect(await page.evaluate(() => document.activeElement?.getAttribute('aria-label'))).toBe('More tools');

    // Wide again, every control is back in the row and the button is gone.
    await page.setViewportSize({ width: 1100, height: 300 });
    await page.waitForSelector('.toolbar-overflow-button', { state: 'detached' });
    expect(await page.$$('.toolbar-overflow [data-fit]')).toHaveLength(0);
    await page.click('.toolbar [aria-label="Toggle split screen"]');
    expect((await wait_for_calls(page, 'toggle_split_view'))[0].args).toEqual({ tabId: '' });
    await page.context().close();
  });
});

describe('content area', () => {
  it('shows the unknown texts for a reason outside the table, and This address for an empty url', async () => {
    const page = await chrome({
      get_tabs: { value: [tab('tab-1', { active: true, target: { kind: 'failed', url: '', reason: 'weird' } })] },
    });
    await page.waitForSelector('.ip-page');
    expect(await page.textContent('.ip-title')).toBe('This page could not be loaded');
    expect(await page.textContent('.ip-description')).toBe('Something went wrong while loading the page.');
    expect(await page.getAttribute('.mf-alert', 'class')).toContain('mf-alert-info');
    expect(await page.textContent('.mf-alert strong')).toBe('Details');
    expect(await page.textContent('.ip-section-hint')).toBe('This address');
    expect(await page.isDisabled('.ip-actions .mf-button >> nth=0')).toBe(true);
    expect(await page.textContent('.ip-credit')).toBe('Parvello - an Tabrinhold browser');
    await page.context().close();
  });

  it('tries a failed load again only at a web address, never its stored text as typed', async () => {
    const failed = (url: string) => tab('tab-1', { active: true, url, target: { kind: 'failed', url, reason: 'offline' } });
    const page = await chrome({ get_tabs: { value: [failed('about:blank#receipt 4711 ann@example.test')] } });
    await page.waitForSelector('.ip-failure');
    expect(await page.isDisabled('.ip-actions .mf-button >> nth=0')).toBe(true);
    await emit(page, 'tabs-changed', [failed('https://shop.test/receipt')]);
    await page.waitForFunction(() => document.querySelector('.ip-actions .mf-button')?.hasAttribute('disabled') === false);
    await page.click('.ip-actions .mf-button >> nth=0');
    expect((await wait_for_calls(page, 'open_stored_address'))[0].args).toEqual({ tabId: 'tab-1', url: 'https://shop.test/receipt' });
    await page.context().close();
  });

  it('keeps a route page when another tab on the same route becomes active', async () => {
    const newtab = (id: string, active: boolean) =>
      tab(id, { active, url: 'parvello//newtab', target: { kind: 'internal', route: 'newtab' } });
    const page = await chrome({ get_tabs: { value: [newtab('tab-1', true), newtab('tab-2', false)] } });
    await page.waitForSelector('.ip-page');
    await page.$eval('.ip-page', (e) => (e.__mark = 'kept'));
    await emit(page, 'tabs-changed', [newtab('tab-1', false), newtab('tab-2', true)]);
    await page.waitForSelector('.tab-active >> nth=0');
    await give_time(page); // the page must not be drawn anew
    expect(await page.$eval('.ip-page', (e) => e.__mark)).toBe('kept');
    await page.context().close();
  });
});

describe('screenshots', () => {
  for (const scheme of ['light', 'dark'] as const) {
    it(`${scheme}: suggestions, the insecure failure page and page not found`, async () => {
      const history = [
        visit('https://www.example.com/a', 'Example A', 30),
        visit('https://docs.example.org/guide', 'Example guide', 20),
        visit('http://example.net/', 'Example net', 10),
      ];
      const page = await chrome(
        {
          get_history: { value: history },
          get_tabs: {
            value: [
              tab('tab-1', { active: true, title: 'Failed', url: 'https://expired.test/', target: { kind: 'failed', url: 'https://expired.test/', reason: 'insecure' } }),
              tab('tab-2', { title: 'Example tab', url: 'https://example.test/tab' }),
            ],
          },
        },
        { color_scheme: scheme, height: 640, reduced_motion: true },
      );
      await page.waitForSelector('.ip-page');
      expect(await page.getAttribute('.mf-alert', 'class')).toContain('mf-alert-warning');
      await picture_ready(page);
      await page.screenshot({ path: join(ARTIFACTS, `ui-failure-insecure-${scheme}.png`) });
      await type_address(page, 'exa');
      await page.waitForSelector('.omnibar-panel.is-open');
      await picture_ready(page);
      await page.screenshot({ path: join(ARTIFACTS, `ui-suggestions-${scheme}.png`) });
      await page.keyboard.press('Escape');
      await page.keyboard.press('Escape');
      await emit(page, 'tabs-changed', [
        tab('tab-1', { active: true, title: 'Page not found', url: 'parvello//nowhere', target: { kind: 'notfound', route: 'nowhere' } }),
      ]);
      await page.waitForSelector('.ip-notfound');
      expect(await page.$$eval('.ip-notfound .ip-actions .mf-button', (b) => b.length)).toBe(8);
      await picture_ready(page);
      await page.screenshot({ path: join(ARTIFACTS, `ui-not-found-${scheme}.png`) });
      await page.click('.ip-notfound .ip-actions .mf-button >> nth=1');
      expect((await wait_for_calls(page, 'open_stored_address'))[0].args).toEqual({ url: 'parvello//history' });
      await page.context().close();
    });
  }
});
