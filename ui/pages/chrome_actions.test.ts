// The chrome's actions in Debian's Chromium with the stand-in bridge: the key
// table and the `shortcut` event, tab search and the bookmark bar.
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
  emit,
  emit_off_contract,
  open,
  page_suite,
  picture_ready,
  set_animation_rate,
  set_answer,
  tab,
  wait_for_calls,
  type Answer,
  WAIT_LIMIT_MS,
} from './harness';

const suite = page_suite();

// Only for a check that something does not happen: a negative check needs time.
const give_time = (page: Page, ms = 50) => page.waitForTimeout(ms);

// Transitions at a tenth of their speed: the frames an animation reports do
// not depend on how busy the machine is.
const SLOW = 0.1;

// The calls of the given commands since the start, in order.
const calls_of = async (page: Page, ...names: string[]) => (await calls(page)).filter((c) => names.includes(c.command));

const three = [tab('tab-1', { active: true }), tab('tab-2'), tab('tab-3')];

async function chrome(answers: Record<string, Answer> = {}, extra: Parameters<typeof open>[2] = {}): Promise<Page> {
  const page = await open(suite.browser, suite.served, {
    answers: { window_info: WINDOW, get_browser_settings: SETTINGS(), get_tabs: { value: three }, ...answers },
    ...extra,
  });
  await page.waitForSelector('.tab');
  await wait_for_calls(page, 'get_browser_settings');
  return page;
}

describe('keys and the shortcut event', () => {
  it('switches tabs by place and by step, wrapping, and sends nothing for a missing place', async () => {
    const page = await chrome();
    const activations = async () => (await calls_of(page, 'activate_tab')).map((c) => c.args.tabId);

    await page.keyboard.press('Control+9');
    await page.keyboard.press('Control+5');
    await page.keyboard.press('Control+1'); // the active tab: a jump activates it all the same
    // A call for Ctrl+5 would have come before the one for Ctrl+1.
    await wait_for_calls(page, 'activate_tab', 2);
    expect(await activations()).toEqual(['tab-3', 'tab-1']);

    await emit(page, 'tabs-changed', [tab('tab-1'), tab('tab-2'), tab('tab-3', { active: true })]);
    await page.waitForFunction(() => document.querySelectorAll('.tab')[2]?.getAttribute('aria-selected') === 'true');
    await page.keyboard.press('Control+Tab');
    await wait_for_calls(page, 'activate_tab', 3);
    expect((await activations()).slice(2)).toEqual(['tab-1']);

    await emit(page, 'tabs-changed', [tab('tab-1', { active: true }), tab('tab-2'), tab('tab-3')]);
    await page.waitForFunction(() => document.querySelectorAll('.tab')[0]?.getAttribute('aria-selected') === 'true');
    await page.keyboard.press('Control+Shift+Tab');
    await wait_for_calls(page, 'activate_tab', 4);
    expect((await activations()).slice(3)).toEqual(['tab-3']);

    await emit(page, 'tabs-changed', [tab('tab-1', { active: true })]);
    await page.waitForFunction(() => document.querySelectorAll('.tab').length === 1);
    await page.keyboard.press('Control+Tab');
    await give_time(page); // one tab: no step may be sent
    expect(await activations()).toHaveLength(4);
    await page.context().close();
  });

  it('runs the named action of a shortcut event and ignores unknown names and other payloads', async () => {
    const page = await chrome();
    await emit(page, 'shortcut', 'frobnicate');
    await emit_off_contract(page, 'shortcut', { name: 'show-bookmarks' });
    await emit_off_contract(page, 'shortcut', 7);
    await emit(page, 'shortcut', 'show-bookmarks');
    const created = await wait_for_calls(page, 'open_stored_address');
    await give_time(page, 100); // no second tab may be made
    expect((await calls_of(page, 'open_stored_address')).map((c) => c.args)).toEqual([{ url: 'parvello//bookmarks' }]);
    expect(created).toHaveLength(1);

    await emit(page, 'shortcut', 'new-tab');
    await emit(page, 'shortcut', 'reload');
    await emit(page, 'shortcut', 'zoom-in');
    await wait_for_calls(page, 'zoom_window');
    expect(await calls_of(page, 'open_stored_address', 'create_tab', 'reload_tab', 'zoom_window')).toEqual([
      { command: 'open_stored_address', args: { url: 'parvello//bookmarks' } },
      { command: 'create_tab', args: {} },
      { command: 'reload_tab', args: { tabId: 'tab-1' } },
      { command: 'zoom_window', args: { direction: 'in' } },
    ]);
    await page.context().close();
  });

  it('Escape closes an open find bar first and stops the page only the next time', async () => {
    const page = await chrome({ find_close: { value: { support: 'supported', open: false, query: 'x', match_count: 0, current_match: 0, case_sensitive: false } } });
    await page.keyboard.press('Control+f');
    expect((await wait_for_calls(page, 'find_open'))[0].args).toEqual({ query: '' });
    await page.keyboard.press('Escape');
    await wait_for_calls(page, 'find_close');
    await give_time(page); // the first Escape must not stop the page
    expect(await calls_of(page, 'stop_tab')).toEqual([]);
    await page.keyboard.press('Escape');
    expect((await wait_for_calls(page, 'stop_tab'))[0].args).toEqual({ tabId: 'tab-1' });
    expect(await calls_of(page, 'find_close')).toHaveLength(1);
    await page.context().close();
  });

  it('Escape in the address field also runs stop', async () => {
    const page = await chrome({ get_history: { value: [] } });
    await page.keyboard.press('Control+l');
    await page.waitForFunction(() => document.activeElement?.classList.contains('address-input'));
    // The whole address is selected, so typing replaces it.
    expect(await page.$eval('.address-input', (e) => [(e as HTMLInputElement).selectionStart, (e as HTMLInputElement).selectionEnd, (e as HTMLInputElement).value.length])).toEqual([
      0,
      'https://example.test/tab-1'.length,
      'https://example.test/tab-1'.length,
    ]);
    await page.keyboard.press('Escape');
    expect((await wait_for_calls(page, 'stop_tab'))[0].args).toEqual({ tabId: 'tab-1' });
    await page.context().close();
  });

  it('Ctrl+D does nothing on an internal page and removes the bookmark of a bookmarked page', async () => {
    const internal = [tab('tab-1', { active: true, url: 'parvello//history', target: { kind: 'internal', route: 'history' } })];
    const page = await chrome({
      get_tabs: { value: internal },
      get_bookmarks: { value: [{ id: 4, url: 'https://example.test/tab-2', title: 'T', folder: null, added_at: 1, position: 0 }] },
    });
    await page.keyboard.press('Control+d');
    await give_time(page, 150); // nothing may be sent for an internal page
    expect(await calls_of(page, 'add_bookmark', 'remove_bookmark')).toEqual([]);

    await emit(page, 'tabs-changed', [tab('tab-2', { active: true })]);
    await page.waitForSelector('.bookmark-star.is-bookmarked');
    await page.keyboard.press('Control+d');
    expect((await wait_for_calls(page, 'remove_bookmark'))[0].args).toEqual({ id: 4 });
    await page.context().close();
  });

  it('reads no key whose default an earlier handler cancelled, and cancels the default of the keys it reads', async () => {
    const page = await chrome();
    await page.evaluate(() => {
      document.addEventListener('keydown', (e) => e.key === 't' && e.preventDefault());
      const prevented: string[] = (window.__prevented = []);
      window.addEventListener('keydown', (e) => prevented.push(`${e.key}:${e.defaultPrevented}`));
    });
    await page.keyboard.press('Control+t');
    await page.keyboard.press('Control+n');
    await page.keyboard.press('Control+b');
    // A call for Ctrl+T would have come before the one for Ctrl+N.
    await wait_for_calls(page, 'create_window');
    expect(await calls_of(page, 'create_tab', 'create_window')).toEqual([{ command: 'create_window', args: {} }]);
    // The chrome's listener was installed first, so it ran before this one.
    expect(await page.evaluate(() => window.__prevented)).toEqual(['Control:false', 't:true', 'Control:false', 'n:true', 'Control:false', 'b:false']);
    await page.context().close();
  });

  it('Ctrl+Shift+B turns the bar on from the answer; one that cannot be saved changes nothing and says why', async () => {
    const page = await chrome({ set_show_bookmarks_bar: { value: SETTINGS({ showBookmarksBar: true }).value } });
    await page.keyboard.press('Control+Shift+B');
    expect((await wait_for_calls(page, 'set_show_bookmarks_bar'))[0].args).toEqual({ show: true });
    await page.waitForSelector('.bookmark-bar.is-open');

    const errors: string[] = [];
    page.on('console', (m) => m.type() === 'error' && errors.push(m.text()));
    const reason = 'could not save /home/ada/.config/com.tabrinhold.parvello/settings.json: No space left on device';
    await set_answer(page, 'set_show_bookmarks_bar', { fail: reason });
    await page.keyboard.press('Control+Shift+B');
    const sent = await wait_for_calls(page, 'set_show_bookmarks_bar', 2);
    expect(sent[1].args).toEqual({ show: false });
    const notice = page.locator('.settings-notice[role=alert]');
    await notice.waitFor();
    expect(await notice.textContent()).toBe(`Settings can't be saved: ${reason}`);
    expect(errors.some((e) => e.includes(`set_show_bookmarks_bar: ${reason}`))).toBe(true);
    expect(await page.$('.bookmark-bar.is-open')).not.toBeNull();
    // A change that is kept clears it.
    await set_answer(page, 'set_show_bookmarks_bar', { value: SETTINGS({ showBookmarksBar: false }).value });
    await page.keyboard.press('Control+Shift+B');
    await wait_for_calls(page, 'set_show_bookmarks_bar', 3);
    await notice.waitFor({ state: 'detached' });
    await page.waitForSelector('.bookmark-bar:not(.is-open)', { state: 'attached' });

    await set_answer(page, 'save_page', { fail: 'the file dialog closed without an answer' });
    await page.keyboard.press('Control+s');
    await wait_for_calls(page, 'save_page');
    await expect
      .poll(() => errors.some((e) => e.includes('save page: the file dialog closed without an answer')), { timeout: WAIT_LIMIT_MS })
      .toBe(true);
    await page.context().close();
  });
});

// Tabs of three windows; this page is `main`.
const open_tab = (id: string, title: string, url: string, window = 'main', extra: Record<string, unknown> = {}) => ({
  id,
  title,
  url,
  active: false,
  pinned: false,
  audio: false,
  muted: false,
  window,
  windowIndex: window === 'main' ? 0 : Number(window.replace('window-', '')) - 1,
  windowIsPrivate: false,
  ...extra,
});

const texts = (page: Page, selector: string) => page.$$eval(selector, (els) => els.map((e) => e.textContent));

async function open_search(page: Page) {
  await page.keyboard.press('Control+Shift+A');
  await page.waitForSelector('.tab-search.is-open');
  await page.waitForFunction(() => document.activeElement?.classList.contains('tab-search-input'));
}

describe('tab search', () => {
  it('ranks a title-start hit above a url hit, and a closed twin right below its open tab', async () => {
    const page = await chrome({
      get_open_tabs: {
        value: [
          open_tab('tab-1', 'Daily digest', 'https://news.example/'),
          open_tab('tab-7', 'News today', 'https://x.example/', 'window-3'),
          open_tab('tab-9', 'Mail', 'https://mail.example/', 'window-2', { windowIsPrivate: true }),
          open_tab('tab-4', 'Weather', 'https://w.example/', 'main', { audio: true, muted: true }),
        ],
      },
      get_closed_tabs: { value: [{ url: 'https://y.example/', title: 'News today', index: 0, closed_at: 5, favicon: null, pinned: false, key: null }] },
    });
    await open_search(page);
    await wait_for_calls(page, 'get_closed_tabs');
    expect(await page.textContent('.tab-search-count')).toBe('4 tabs');
    // An empty query: open tabs only, this window's first.
    expect(await texts(page, '.tab-search-title')).toEqual(['Daily digest', 'Weather', 'Mail', 'News today']);
    expect(await texts(page, '.tab-search-window')).toEqual(['This window', 'This window', 'Private window', 'Window 3']);
    expect(await page.getAttribute('.tab-search-row >> nth=1 >> .tab-search-icon', 'aria-label')).toBe('Muted');

    await page.keyboard.type('news');
    await page.waitForFunction(() => document.querySelector('.tab-search-count')?.textContent === '3 tabs');
    expect(await texts(page, '.tab-search-title')).toEqual(['News today', 'News today', 'Daily digest']);
    expect(await texts(page, '.tab-search-window')).toEqual(['Window 3', 'Closed', 'This window']);
    expect(await texts(page, '.tab-search-row >> nth=0 >> mark')).toEqual(['News']);
    expect(await texts(page, '.tab-search-row >> nth=2 >> .tab-search-address mark')).toEqual(['news']);

    await page.keyboard.type('zzz');
    await page.waitForSelector('.tab-search-empty');
    expect(await page.textContent('.tab-search-count')).toBe('No matches');
    expect(await page.textContent('.tab-search-empty')).toBe('No open tab or recently closed tab matches “newszzz”.');
    await page.context().close();
  });

  it('shows eight rows and counts the rest', async () => {
    const eleven = Array.from({ length: 11 }, (_, i) => open_tab(`tab-${i + 1}`, `Doc ${String(i + 1).padStart(2, '0')}`, `https://d.example/${i}`));
    const page = await chrome({ get_open_tabs: { value: eleven } });
    await open_search(page);
    await page.keyboard.type('doc');
    await page.waitForSelector('.tab-search-overflow');
    expect(await page.$$('.tab-search-row')).toHaveLength(8);
    expect(await page.textContent('.tab-search-count')).toBe('11 tabs');
    expect(await page.textContent('.tab-search-overflow')).toBe('3 more matches not shown');

    await set_answer(page, 'get_open_tabs', { value: eleven.slice(0, 9) });
    await page.keyboard.press('Escape');
    await page.waitForSelector('.tab-search:not(.is-open)', { state: 'attached' });
    await open_search(page);
    await page.waitForFunction(() => document.querySelector('.tab-search-count')?.textContent === '9 tabs');
    expect(await page.textContent('.tab-search-overflow')).toBe('1 more match not shown');
    await page.context().close();
  });

  it('keeps the query over Escape and the action, reads both lists on every opening, and a failure keeps a list', async () => {
    const page = await chrome({
      get_open_tabs: { value: [open_tab('tab-1', 'Alpha', 'https://a.example/'), open_tab('tab-2', 'Beta', 'https://b.example/')] },
      get_closed_tabs: { value: [] },
    });
    await open_search(page);
    await page.keyboard.type('alp');
    await page.waitForFunction(() => document.querySelector('.tab-search-count')?.textContent === '1 tab');
    // Escape cancels its default, so the chrome does not also stop the page.
    await page.keyboard.press('Escape');
    await page.waitForSelector('.tab-search:not(.is-open)', { state: 'attached' });
    expect(await page.getAttribute('.tab-search', 'aria-hidden')).toBe('true');
    expect(await page.getAttribute('.tab-search-input', 'tabindex')).toBe('-1');

    await set_answer(page, 'get_closed_tabs', { value: [{ url: 'https://alps.example/', title: 'Alps', index: 0, closed_at: 1, favicon: null, pinned: false, key: null }] });
    await set_answer(page, 'get_open_tabs', { fail: 'window unavailable' });
    await open_search(page);
    await wait_for_calls(page, 'get_closed_tabs', 2);
    expect(await page.inputValue('.tab-search-input')).toBe('alp');
    await page.waitForFunction(() => document.querySelector('.tab-search-count')?.textContent === '2 tabs');
    expect(await texts(page, '.tab-search-title')).toEqual(['Alps', 'Alpha']); // 100 + 32 - 3 against 100 + 4
    // The action closes it as well, with the focus in the field.
    await page.keyboard.press('Control+Shift+A');
    await page.waitForSelector('.tab-search:not(.is-open)', { state: 'attached' });
    await open_search(page);
    expect(await page.inputValue('.tab-search-input')).toBe('alp');
    expect((await calls_of(page, 'get_open_tabs', 'get_closed_tabs')).length).toBe(6);
    expect(await calls_of(page, 'stop_tab')).toEqual([]);
    await page.context().close();
  });

  it('moves with the arrows up to the ends, and choosing closes it, focuses or reopens, and clears the query', async () => {
    const page = await chrome({
      get_open_tabs: { value: [open_tab('tab-1', 'Page one', 'https://one.example/'), open_tab('tab-8', 'Page two', 'https://two.example/', 'window-2')] },
      get_closed_tabs: { value: [{ url: 'https://three.example/', title: 'Page three', index: 0, closed_at: 9, favicon: null, pinned: false, key: null }] },
    });
    await open_search(page);
    await wait_for_calls(page, 'get_closed_tabs');
    await page.keyboard.type('page');
    await page.waitForFunction(() => document.querySelectorAll('.tab-search-row').length === 3);
    const selected = () => page.$eval('.tab-search-row.is-selected', (e) => e.id);
    await page.keyboard.press('ArrowUp');
    expect(await selected()).toBe('tab-search-row-0');
    for (let i = 0; i < 4; i++) await page.keyboard.press('ArrowDown');
    expect(await selected()).toBe('tab-search-row-2');
    expect(await page.getAttribute('.tab-search-input', 'aria-activedescendant')).toBe('tab-search-row-2');
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('Enter');
    expect((await wait_for_calls(page, 'focus_tab'))[0].args).toEqual({ tabId: 'tab-8' });
    await page.waitForSelector('.tab-search:not(.is-open)', { state: 'attached' });
    expect(await page.inputValue('.tab-search-input')).toBe('');

    await open_search(page);
    await page.keyboard.type('three');
    await page.waitForFunction(() => document.querySelectorAll('.tab-search-row').length === 1);
    await page.click('.tab-search-row');
    expect((await wait_for_calls(page, 'open_stored_address'))[0].args).toEqual({ url: 'https://three.example/' });
    await page.waitForSelector('.tab-search:not(.is-open)', { state: 'attached' });
    await page.context().close();
  });

  it('reopens a closed tab only at a web address, never its stored address as typed text, and says why not', async () => {
    const closed = (url: string, title: string, closed_at: number) => ({ url, title, index: 0, closed_at, favicon: null, pinned: false, key: null });
    const page = await chrome({
      get_closed_tabs: {
        value: [
          closed('about:blank#receipt 4711 ann@example.test', 'Receipt one', 1),
          closed('data:text/html,<p>ann@example.test</p>', 'Receipt two', 2),
          closed('https://shop.test/receipt', 'Receipt three', 3),
        ],
      },
    });
    for (const title of ['Receipt one', 'Receipt two', 'Receipt three']) {
      await open_search(page);
      await page.keyboard.type(title);
      await page.waitForFunction(() => document.querySelectorAll('.tab-search-row').length === 1);
      await page.click('.tab-search-row');
      await page.waitForSelector('.tab-search:not(.is-open)', { state: 'attached' });
    }
    // Chosen in order: once the web row's call is there, the others had their turn.
    await wait_for_calls(page, 'open_stored_address');
    expect((await calls_of(page, 'open_stored_address')).map((c) => c.args)).toEqual([{ url: 'https://shop.test/receipt' }]);
    expect(await calls_of(page, 'create_tab', 'navigate_tab')).toEqual([]);
    // The last one opened; choosing the receipt again says why it does not.
    await open_search(page);
    await page.keyboard.type('Receipt one');
    await page.waitForFunction(() => document.querySelectorAll('.tab-search-row').length === 1);
    await page.click('.tab-search-row');
    await page.waitForSelector('.not-opened-notice');
    expect(await page.textContent('.not-opened-notice .crash-banner-text')).toBe(
      'Not opened: about: addresses open no page here; only web addresses (http, https) and browser pages open.',
    );
    await page.context().close();
  });

  it('keeps the field out of the Tab order while closed and reports the chrome height as it opens', async () => {
    const page = await chrome({ get_open_tabs: { value: [open_tab('tab-1', 'One', 'https://one.example/')] } });
    await page.focus('.address-display');
    for (let i = 0; i < 12; i++) {
      await page.keyboard.press('Tab');
      expect(await page.evaluate(() => !!document.activeElement?.closest('.tab-search, .bookmark-bar'))).toBe(false);
    }
    await chrome_at_rest(page);
    const before = (await calls_of(page, 'set_chrome_height')).length;
    await set_animation_rate(page, SLOW);
    await open_search(page);
    await page.waitForFunction(
      (n) => {
        const heights = window.__standIn.calls.filter((c) => c.command === 'set_chrome_height').slice(n);
        return new Set(heights.map((c) => c.args.height)).size >= 5;
      },
      before,
    );
    await page.context().close();
  });
});

// A (1) holds B (2) and a bookmark; B holds one; the top level one bookmark.
const FOLDERS = [
  { id: 1, name: 'Work', parent: null, added_at: 1, position: 0 },
  { id: 3, name: 'Empty', parent: null, added_at: 1, position: 1 },
  { id: 2, name: 'Projects', parent: 1, added_at: 1, position: 0 },
];
const BOOKMARKS = [
  { id: 10, url: 'https://top.example/', title: 'Top page', folder: null, added_at: 1, position: 0 },
  { id: 11, url: 'https://work.example/', title: '', folder: 1, added_at: 1, position: 0 },
  { id: 12, url: 'https://deep.example/', title: 'Deep page', folder: 2, added_at: 1, position: 0 },
];

describe('the active tab in view', () => {
  // More tabs than the strip can show at once, at their narrowest.
  const many = (active: number) => Array.from({ length: 25 }, (_, i) => tab(`tab-${i + 1}`, { active: i + 1 === active }));

  // Waits until the strip marks `id` active, then tells whether that tab lies
  // wholly inside the strip's visible box. The strip scrolls in the same
  // commit that marks the tab, so no later frame is waited for.
  async function shown(page: Page, id: string): Promise<boolean> {
    await page.waitForFunction((title) => document.querySelector('.tab[aria-selected="true"] .tab-title')?.textContent === title, `Page ${id}`);
    return page.evaluate(() => {
      const strip = document.querySelector('.tabs')!;
      const view = strip.getBoundingClientRect();
      const box = document.querySelector('.tab[aria-selected="true"]')!.getBoundingClientRect();
      return strip.scrollWidth > strip.clientWidth && box.left >= view.left - 0.5 && box.right <= view.right + 0.5;
    });
  }

  // Each case: the tab active at the start, what the user does, the tab the
  // chrome must ask for, and the tab the backend then names active.
  const cases: { name: string; start: number; act: (page: Page) => Promise<void>; asks: string; sent: string }[] = [
    { name: 'Ctrl+9', start: 1, act: (page) => page.keyboard.press('Control+9'), asks: 'activate_tab', sent: 'tab-25' },
    { name: 'Ctrl+Tab', start: 23, act: (page) => page.keyboard.press('Control+Tab'), asks: 'activate_tab', sent: 'tab-24' },
    { name: 'Ctrl+Tab past the last', start: 25, act: (page) => page.keyboard.press('Control+Tab'), asks: 'activate_tab', sent: 'tab-1' },
    {
      name: 'tab search',
      start: 2,
      act: async (page) => {
        await open_search(page);
        await wait_for_calls(page, 'get_open_tabs');
        await page.keyboard.type('Page tab-22');
        await page.waitForFunction(() => document.querySelector('.tab-search-row .tab-search-title')?.textContent === 'Page tab-22');
        await page.keyboard.press('Enter');
      },
      asks: 'focus_tab',
      sent: 'tab-22',
    },
  ];

  it.each(cases)('after $name the active tab is inside the strip', async ({ start, act, asks, sent }) => {
    const page = await chrome({
      get_tabs: { value: many(start) },
      get_open_tabs: { value: many(start).map((t) => open_tab(t.id, t.title, t.url)) },
    });
    await shown(page, `tab-${start}`); // the start is the case below; here only its tab list
    await act(page);
    expect((await wait_for_calls(page, asks)).at(-1)!.args).toEqual({ tabId: sent });
    await emit(page, 'tabs-changed', many(Number(sent.slice(4))));
    expect(await shown(page, sent)).toBe(true);
    await page.context().close();
  });

  it('a restored window of 25 tabs opens with its active tab in view, also after the window narrows', async () => {
    const page = await chrome({ get_tabs: { value: many(20) } });
    expect(await shown(page, 'tab-20')).toBe(true);
    await page.setViewportSize({ width: 700, height: 420 });
    await page.waitForFunction(() => {
      const view = document.querySelector('.tabs')!.getBoundingClientRect();
      const box = document.querySelector('.tab[aria-selected="true"]')!.getBoundingClientRect();
      return view.right < 700 && box.left >= view.left - 0.5 && box.right <= view.right + 0.5;
    });
    await page.context().close();
  });
});

describe('bookmark bar', () => {
  const bar = (extra: Record<string, Answer> = {}) =>
    chrome({
      get_browser_settings: SETTINGS({ showBookmarksBar: true }),
      get_bookmarks: { value: BOOKMARKS },
      get_bookmark_folders: { value: FOLDERS },
      ...extra,
    });
  const labels = (page: Page) => texts(page, '.bookmark-bar-item .bookmark-bar-label');

  it('steps into folders, and back from two levels down reads the parent and returns to the top', async () => {
    const page = await bar();
    await page.waitForSelector('.bookmark-bar.is-open .bookmark-bar-item');
    expect(await labels(page)).toEqual(['Work', 'Empty', 'Top page']);
    expect(await page.getAttribute('.bookmark-bar-item.is-folder >> nth=0', 'title')).toBe('Work (1)');
    expect(await page.$('.bookmark-bar-back')).toBeNull();
    // The star, never a favicon.
    expect(await page.$$('.bookmark-bar-item .tab-favicon-img')).toHaveLength(0);

    await page.click('.bookmark-bar-item.is-folder >> text=Work');
    await page.waitForSelector('.bookmark-bar-back');
    expect(await page.textContent('.bookmark-bar-back')).toBe('Bookmarks');
    expect(await labels(page)).toEqual(['Projects', 'https://work.example/']);
    expect(await page.getAttribute('.bookmark-bar-item:not(.is-folder)', 'title')).toBe('https://work.example/');

    await page.click('.bookmark-bar-item.is-folder >> text=Projects');
    await page.waitForFunction(() => document.querySelector('.bookmark-bar-back')?.textContent === 'Work');
    expect(await page.getAttribute('.bookmark-bar-back', 'aria-label')).toBe('Back to the top level');
    await page.click('.bookmark-bar-item >> text=Deep page');
    expect((await wait_for_calls(page, 'open_stored_address'))[0].args).toEqual({ tabId: 'tab-1', url: 'https://deep.example/' });

    await page.click('.bookmark-bar-back');
    await page.waitForSelector('.bookmark-bar-back', { state: 'detached' });
    expect(await labels(page)).toEqual(['Work', 'Empty', 'Top page']);

    await page.click('.bookmark-bar-item.is-folder >> text=Empty');
    await page.click('.bookmark-bar-hint >> text=This folder is empty.');
    expect((await wait_for_calls(page, 'open_stored_address', 2))[1].args).toEqual({ url: 'parvello//bookmarks' });
    await page.context().close();
  });

  it('comes back to the top level when the folder it shows is deleted, and keeps the folder while closed', async () => {
    const page = await bar();
    await page.waitForSelector('.bookmark-bar.is-open .bookmark-bar-item');
    await page.click('.bookmark-bar-item.is-folder >> text=Work');
    await page.waitForSelector('.bookmark-bar-back');

    // Closed and opened again: still inside Work.
    await emit(page, 'settings-changed', SETTINGS({ showBookmarksBar: false }).value);
    await page.waitForSelector('.bookmark-bar:not(.is-open)', { state: 'attached' });
    expect(await page.getAttribute('.bookmark-bar', 'aria-hidden')).toBe('true');
    expect(await page.$$eval('.bookmark-bar button', (els) => els.every((e) => e.getAttribute('tabindex') === '-1'))).toBe(true);
    await emit(page, 'settings-changed', SETTINGS({ showBookmarksBar: true }).value);
    await page.waitForSelector('.bookmark-bar.is-open');
    expect(await page.textContent('.bookmark-bar-back')).toBe('Bookmarks');

    await set_answer(page, 'get_bookmark_folders', { value: FOLDERS.filter((f) => f.id === 3) });
    await set_answer(page, 'get_bookmarks', { value: [BOOKMARKS[0], { ...BOOKMARKS[1], folder: null }] });
    await emit(page, 'bookmarks-changed');
    await page.waitForSelector('.bookmark-bar-back', { state: 'detached' });
    expect(await labels(page)).toEqual(['Empty', 'Top page', 'https://work.example/']);
    await page.context().close();
  });

  it('shows the hint on an empty store and reports every height while it opens', async () => {
    const page = await chrome({ get_bookmarks: { value: [] }, get_bookmark_folders: { value: [] }, set_show_bookmarks_bar: { value: SETTINGS({ showBookmarksBar: true }).value } });
    await chrome_at_rest(page);
    const before = (await calls_of(page, 'set_chrome_height')).length;
    await set_animation_rate(page, SLOW);
    await page.keyboard.press('Control+Shift+B');
    await page.waitForSelector('.bookmark-bar.is-open');
    await page.waitForFunction(
      (n) => window.__standIn.calls.filter((c) => c.command === 'set_chrome_height').slice(n).at(-1)?.args.height === 88 + 34,
      before,
    );
    const heights = (await calls_of(page, 'set_chrome_height')).slice(before).map((c) => c.args.height as number);
    expect(new Set(heights).size).toBeGreaterThanOrEqual(5);
    expect(await page.textContent('.bookmark-bar-hint')).toBe('No bookmarks yet - save a page with the star, or import from another browser.');
    await page.click('.bookmark-bar-hint');
    expect((await wait_for_calls(page, 'open_stored_address'))[0].args).toEqual({ url: 'parvello//bookmarks' });
    await page.context().close();
  });
});

describe('screenshots', () => {
  it.each(['light', 'dark'] as const)('tab search with its overflow line and the bar inside a folder, %s', async (theme) => {
    mkdirSync(ARTIFACTS, { recursive: true });
    const titles = ['Release notes', 'Design review', 'Quarterly report', 'Team calendar', 'Travel plans', 'Reading list', 'Recipes', 'Radio - live', 'Research log', 'Roadmap'];
    const page = await chrome(
      {
        get_browser_settings: SETTINGS({ showBookmarksBar: true }),
        get_bookmarks: { value: BOOKMARKS },
        get_bookmark_folders: { value: FOLDERS },
        get_open_tabs: {
          value: titles.map((t, i) =>
            open_tab(`tab-${i + 1}`, t, `https://r${i}.example/${t.toLowerCase().replace(/\W+/g, '-')}`, i < 4 ? 'main' : `window-${(i % 3) + 2}`, {
              audio: i === 7,
              windowIsPrivate: i === 5,
            }),
          ),
        },
        get_closed_tabs: { value: [{ url: 'https://old.example/reports', title: 'Old reports', index: 0, closed_at: 3, favicon: null, pinned: false, key: null }] },
      },
      { storage: { 'parvello-theme': theme }, width: 1000, height: 720 },
    );
    await page.waitForSelector('.bookmark-bar.is-open .bookmark-bar-item');
    await page.click('.bookmark-bar-item.is-folder >> text=Work');
    await page.click('.bookmark-bar-item.is-folder >> text=Projects');
    await open_search(page);
    await page.keyboard.type('r');
    await page.waitForSelector('.tab-search-overflow');
    await picture_ready(page);
    await page.screenshot({ path: join(ARTIFACTS, `ui-tab-search-bookmark-bar-${theme}.png`) });
    expect(await page.$$('.tab-search-row')).toHaveLength(8);
    await page.context().close();
  });
});
