// The History page drawn by the chrome on the stand-in bridge, in a pinned
// time zone and locale.
import { beforeAll, describe, expect, it } from 'vitest';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { ARTIFACTS, SETTINGS, WINDOW, calls, open, page_suite, picture_ready, release, tab, wait_for_calls, type Answer } from './harness';

const suite = page_suite();
const OUT = join(ARTIFACTS, 'history');
const ZONE = 'Europe/Berlin';

beforeAll(async () => {
  mkdirSync(OUT, { recursive: true });
});

const HISTORY_TAB = tab('tab-1', { active: true, url: 'parvello//history', target: { kind: 'internal', route: 'history' } });
// Berlin is UTC+1 in winter: 22:59 UTC is 23:59 there.
const BERLIN = (day: number, hour: number, minute: number) => Date.UTC(2026, 0, day, hour - 1, minute);

let next_id = 100;
const visit = (url: string, title: string, visited_at: number, extra: Record<string, unknown> = {}) => ({
  url,
  title,
  visited_at,
  visit_id: ++next_id,
  journey_id: 0,
  predecessor_id: null,
  window_id: 'main',
  tab_id: 'tab-1',
  ...extra,
});

async function history_page(
  answers: Record<string, Answer> = {},
  options: { color_scheme?: 'light' | 'dark'; clock?: boolean; width?: number; height?: number } = {},
): Promise<Page> {
  const page = await open(suite.browser, suite.served, {
    width: options.width ?? 1280,
    height: options.height ?? 900,
    color_scheme: options.color_scheme,
    reduced_motion: true,
    timezone: ZONE,
    locale: 'en-GB',
    clock: options.clock,
    answers: {
      window_info: WINDOW,
      bui_complete: { value: true },
      get_tabs: { value: [HISTORY_TAB] },
      get_browser_settings: SETTINGS(),
      get_history: { value: [] },
      ...answers,
    },
  });
  await page.waitForSelector('.history-page');
  return page;
}

const headings = (page: Page) => page.$$eval('.history-group-heading h2', (e) => e.map((x) => x.textContent));
const steps = (page: Page) => page.$$eval('.history-step', (e) => e.map((x) => x.textContent));
const figures = (page: Page) => page.$$eval('.history-figure strong', (e) => e.map((x) => Number(x.textContent)));
const titles = (page: Page) => page.$$eval('.store-row-title', (e) => e.map((x) => x.textContent));
const switch_view = (page: Page, name: 'Timeline' | 'Journeys') => page.click(`.history-view-toggle [role=tab]:has-text("${name}")`);

describe('history page', () => {
  it('puts 23:59 and 00:01 local time into two day groups, newest first', async () => {
    const page = await history_page({
      get_history: { value: [visit('https://a.test/', 'Before midnight', BERLIN(14, 23, 59)), visit('https://b.test/', 'After midnight', BERLIN(15, 0, 1))] },
    });
    await page.waitForSelector('.history-group');
    expect(await headings(page)).toEqual(['15 January 2026', '14 January 2026']);
    expect(await titles(page)).toEqual(['After midnight', 'Before midnight']);
    await page.context().close();
  });

  it('numbers a journey 1 to 3 from its oldest visit and orders journeys by their last visit', async () => {
    const page = await history_page({
      get_history: {
        value: [
          visit('https://j.test/1', 'First', BERLIN(10, 9, 0), { journey_id: 7 }),
          visit('https://lone.test/', 'Lone', BERLIN(10, 9, 30), { journey_id: 0, visit_id: 0 }),
          visit('https://j.test/2', 'Second', BERLIN(10, 10, 0), { journey_id: 7, predecessor_id: 1 }),
          visit('https://j.test/3', 'Third', BERLIN(10, 11, 0), { journey_id: 7, predecessor_id: 2 }),
        ],
      },
    });
    await page.waitForSelector('.history-row');
    await switch_view(page, 'Journeys');
    await page.waitForSelector('.history-group-span');
    expect(await headings(page)).toEqual(['Browsing journey', 'Browsing journey']);
    expect(await titles(page)).toEqual(['First', 'Second', 'Third', 'Lone']);
    expect(await steps(page)).toEqual(['1', '2', '3', '1']);
    expect(await page.$$eval('.history-group-count', (e) => e.map((x) => x.textContent))).toEqual(['3 pages', '1 page']);
    expect(await page.$$eval('.history-provenance', (e) => e.length)).toBe(2);
    expect(await page.getAttribute('.history-view-toggle [role=tab] >> nth=1', 'aria-selected')).toBe('true');
    await page.context().close();
  });

  it('clears the last hour from the time of the click and loads again', async () => {
    const T = Date.UTC(2026, 5, 1, 12, 0, 0);
    const page = await history_page(
      { get_history: { value: [visit('https://a.test/', 'A', T - 1000)] }, clear_history_since: { value: 1 } },
      { clock: true },
    );
    await page.clock.setFixedTime(T);
    await page.waitForSelector('.history-row');
    await page.selectOption('.history-range select', 'hour');
    expect(await page.textContent('.history-clear')).toBe('Clear the last hour');
    expect(await page.getAttribute('.history-clear', 'title')).toBe('Clear the last hour');
    await page.click('.history-clear');
    expect((await wait_for_calls(page, 'clear_history_since'))[0].args).toEqual({ since: T - 3_600_000 });
    await wait_for_calls(page, 'get_history', 2);
    await page.selectOption('.history-range select', 'all');
    await page.click('.history-clear');
    expect((await wait_for_calls(page, 'clear_history'))[0].args).toEqual({});
    await page.context().close();
  });

  it('counts www. and a port as one site, and journeys only over the matches', async () => {
    const page = await history_page({
      get_history: {
        value: [
          visit('https://www.a.com/x', 'Alpha', 1_000),
          visit('http://a.com:8080/y', 'Beta', 2_000),
          visit('not a url', 'Gamma', 3_000),
        ],
      },
    });
    await page.waitForSelector('.history-row');
    expect(await figures(page)).toEqual([3, 2, 3]);
    await page.fill('.store-search input', 'ALPHA');
    await page.waitForFunction(() => document.querySelectorAll('.history-row').length === 1);
    expect(await figures(page)).toEqual([3, 2, 1]);
    await page.fill('.store-search input', '  zzz ');
    await page.waitForSelector('.history-no-match');
    expect(await page.textContent('.history-no-match')).toBe('Nothing matches “zzz”. 3 visits are still here.');
    await page.context().close();
  });

  it('renders an outside title as text, removes one exact visit, and names the remove button', async () => {
    const hostile = '<img src=x onerror="window.__ran=1">';
    const page = await history_page({ get_history: { value: [visit('https://evil.test/', hostile, 5_000), visit('https://ok.test/', '', 6_000)] } });
    await page.waitForSelector('.history-row');
    expect(await titles(page)).toEqual(['https://ok.test/', hostile]);
    expect(await page.$('.history-row img')).toBeNull();
    expect(await page.evaluate(() => window.__ran)).toBeUndefined();
    expect(await page.getAttribute('.history-remove >> nth=1', 'aria-label')).toBe(`Remove from history: ${hostile}`);
    await page.click('.history-remove >> nth=1');
    expect((await wait_for_calls(page, 'remove_visit'))[0].args).toEqual({ url: 'https://evil.test/', visitedAt: 5_000 });
    await page.click('.store-row-main >> nth=0');
    expect((await wait_for_calls(page, 'open_stored_address'))[0].args).toEqual({ tabId: 'tab-1', url: 'https://ok.test/' });
    await page.context().close();
  });

  it('opens a visit only at a web address: a stored address is never sent as typed text, and the chrome says why', async () => {
    const page = await history_page({
      get_history: {
        value: [
          visit('https://ok.test/receipt', 'Receipt', 1_000),
          visit('data:text/html,<p>ann@example.test</p>', '', 2_000),
          visit('about:blank#receipt 4711 ann@example.test', '', 3_000),
        ],
      },
    });
    await page.waitForSelector('.history-row');
    for (const n of [0, 1, 2]) await page.click(`.store-row-main >> nth=${n}`);
    // The rows are clicked in order: once the web row's call is there, the
    // two before it have had their turn.
    await wait_for_calls(page, 'open_stored_address');
    expect((await calls(page)).filter((c) => c.command === 'open_stored_address').map((c) => c.args)).toEqual([
      { tabId: 'tab-1', url: 'https://ok.test/receipt' },
    ]);
    expect((await calls(page)).filter((c) => c.command === 'navigate_tab' || c.command === 'create_tab')).toEqual([]);
    // The newest first: the receipt's about: address opens nothing, and says why.
    await page.click('.store-row-main >> nth=0');
    await page.waitForSelector('.not-opened-notice');
    expect(await page.textContent('.not-opened-notice .crash-banner-text')).toBe(
      'Not opened: about: addresses open no page here; only web addresses (http, https) and browser pages open.',
    );
    await page.context().close();
  });

  it('shows a failed load above the rows of the earlier one, and the empty state', async () => {
    const page = await history_page({ get_history: { value: [visit('https://a.test/', 'Kept', 1_000)] } });
    await page.waitForSelector('.history-row');
    await page.evaluate(() => (window.__standIn.answers.get_history = { fail: 'disk on fire' }));
    await page.evaluate(() => (window.__standIn.answers.remove_visit = { value: true }));
    await page.click('.history-remove');
    await page.waitForSelector('text=Could not read history: disk on fire');
    expect(await titles(page)).toEqual(['Kept']);
    expect(await page.$('text=Loading…')).toBeNull();
    await page.context().close();

    const empty = await history_page({ get_history: { hold: true } });
    expect(await empty.textContent('.ip-section-hint')).toBe('Loading…');
    await release(empty, 'get_history', []);
    await empty.waitForSelector('.ip-empty');
    expect(await empty.textContent('.ip-empty-title')).toBe('No history yet');
    expect(await calls(empty).then((c) => c.filter((x) => x.command === 'listen' && x.args.event !== 'settings-changed').map((x) => x.args.event))).not.toContain('history-changed');
    await empty.context().close();
  });
});

describe('screenshots', () => {
  const DAY = (d: number, h: number, m: number) => BERLIN(d, h, m);
  const HISTORY = [
    visit('https://news.example.org/', 'Morning briefing', DAY(12, 8, 5), { journey_id: 201, visit_id: 201 }),
    visit('https://news.example.org/world/rivers', 'Rivers that changed their course', DAY(12, 8, 9), { journey_id: 201, predecessor_id: 201 }),
    visit('https://maps.example.net/delta', 'Delta atlas', DAY(12, 8, 20), { journey_id: 201, predecessor_id: 202 }),
    visit('https://docs.example.com/guide', 'Guide to the platform', DAY(13, 14, 40), { journey_id: 301, visit_id: 301 }),
    visit('https://docs.example.com/guide/install', 'Installing', DAY(13, 14, 46), { journey_id: 301, predecessor_id: 301 }),
    visit('https://www.example.com/', '', DAY(14, 19, 2)),
  ];
  for (const scheme of ['light', 'dark'] as const) {
    for (const view of ['Timeline', 'Journeys'] as const) {
      it(`${scheme}: the ${view.toLowerCase()} view`, async () => {
        const page = await history_page({ get_history: { value: HISTORY } }, { color_scheme: scheme });
        await page.waitForSelector('.history-row');
        if (view === 'Journeys') {
          await switch_view(page, 'Journeys');
          await page.waitForSelector('.history-group-span');
        }
        await picture_ready(page);
        await page.screenshot({ path: join(OUT, `history-${view.toLowerCase()}-${scheme}.png`) });
        await page.context().close();
      });
    }
  }
});
