// The Page Source and What's New pages drawn by the chrome, and the shared
// What's New state the chrome reads, on the stand-in bridge.
import { beforeAll, describe, expect, it } from 'vitest';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import {
  ARTIFACTS,
  SETTINGS,
  SIGNED_OUT,
  WHATS_NEW,
  WINDOW,
  calls,
  emit,
  hold_clock,
  open,
  page_suite,
  picture_ready,
  release,
  set_answer,
  tab,
  wait_for_calls,
  type Answer,
  type OpenOptions,
  WAIT_LIMIT_MS,
} from './harness';

const suite = page_suite();
const SHOTS = join(ARTIFACTS, 'source_whatsnew');

beforeAll(async () => {
  mkdirSync(SHOTS, { recursive: true });
});

const route_tab = (id: string, route: string, active = false) =>
  tab(id, { active, url: `parvello//${route}`, target: { kind: 'internal', route } });

async function chrome(tabs: unknown[], answers: Record<string, Answer>, options: OpenOptions = {}): Promise<Page> {
  const page = await open(suite.browser, suite.served, {
    width: 1100,
    height: 800,
    reduced_motion: true,
    ...options,
    answers: {
      window_info: WINDOW,
      bui_complete: { value: true },
      get_browser_settings: SETTINGS(),
      get_tabs: { value: tabs },
      account_status: SIGNED_OUT,
      whats_new_state: WHATS_NEW(false),
      ...answers,
    },
  });
  await page.waitForSelector('.ip-page');
  return page;
}

const count = async (page: Page, command: string) => (await calls(page)).filter((c) => c.command === command).length;
const description = (page: Page) => page.textContent('.ip-description');

const MARKUP = '<!doctype html>\n<html>\n\t<head><title>Example</title></head>\n\t<body><h1>Hello</h1></body>\n</html>\n';

describe('page source', () => {
  it('asks per tab id and drops a late answer for an old one', async () => {
    const page = await chrome([route_tab('tab-1', 'viewsource', true), route_tab('tab-2', 'viewsource')], {
      view_source_for: { hold: true },
    });
    expect((await wait_for_calls(page, 'view_source_for'))[0].args).toEqual({ tabId: 'tab-1' });
    expect(await description(page)).toBe('Reading the page…');
    expect(await page.textContent('.vs-hint')).toBe('Loading…');

    await set_answer(page, 'view_source_for', { value: { source: 'source of two', from: 'https://two.test/' } });
    await emit(page, 'tabs-changed', [route_tab('tab-1', 'viewsource'), route_tab('tab-2', 'viewsource', true)]);
    expect((await wait_for_calls(page, 'view_source_for', 2))[1].args).toEqual({ tabId: 'tab-2' });
    await page.waitForFunction(() => document.querySelector('.vs-source')?.textContent === 'source of two');
    await release(page, 'view_source_for', { source: 'source of one', from: 'https://one.test/' });
    // The late answer must be dropped: a negative check needs time.
    await page.waitForTimeout(150);
    expect(await page.textContent('.vs-source')).toBe('source of two');
    expect(await description(page)).toBe('https://two.test/');
    await page.context().close();
  });

  it.each<[string, Answer]>([
    ['a null answer', { value: null }],
    ['a failure', { fail: 'unknown tab id: tab-1' }],
  ])('shows the no-longer-held card for %s', async (_, answer) => {
    const page = await chrome([route_tab('tab-1', 'viewsource', true)], { view_source_for: answer });
    await page.waitForSelector('.vs-empty');
    expect(await description(page)).toBe("This tab's source is no longer held.");
    expect(await page.locator('.vs-copy').count()).toBe(0);
    await page.context().close();
  });

  it('copies the source as text and shows "Copied" for 2000 ms from the first copy', async () => {
    const page = await chrome(
      [route_tab('tab-1', 'viewsource', true)],
      { view_source_for: { value: { source: MARKUP, from: '' } } },
      { clock: true },
    );
    await page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: suite.served.url });
    await page.waitForSelector('.vs-source');
    expect(await description(page)).toBe('The source of the page you were viewing.');
    expect(await page.textContent('.vs-source')).toBe(MARKUP);
    expect(await page.getAttribute('.vs-source', 'aria-label')).toBe('Page source');

    await hold_clock(page, 2000);
    await page.click('.vs-copy');
    await page.waitForSelector('.vs-copy:has-text("Copied")');
    expect(await page.evaluate(() => navigator.clipboard.readText())).toBe(MARKUP);
    await page.clock.runFor(1000);
    // Counts the finished clipboard writes; the page's own handling of one
    // runs right after the count.
    await page.evaluate(() => {
      const clipboard = navigator.clipboard;
      const write = clipboard.writeText.bind(clipboard);
      window.__written = 0;
      clipboard.writeText = (text: string) => write(text).then(() => void (window.__written = (window.__written ?? 0) + 1));
    });
    await page.click('.vs-copy'); // a second copy keeps the first timer
    await expect.poll(() => page.evaluate(() => window.__written), { timeout: WAIT_LIMIT_MS }).toBe(1);
    await page.clock.runFor(999);
    expect(await page.textContent('.vs-copy')).toBe('Copied');
    await page.clock.runFor(1);
    await page.waitForSelector('.vs-copy:has-text("Copy source")');
    await page.clock.resume();
    await page.context().close();
  });

  it('draws the source as text', async () => {
    const source = '<img src=x onerror=window.__pwned=1>';
    const page = await chrome([route_tab('tab-1', 'viewsource', true)], {
      view_source_for: { value: { source, from: '<img src=x onerror=window.__pwned=2>' } },
    });
    await page.waitForSelector('.vs-source');
    // No markup of the source may run its handler: a negative check needs time.
    await page.waitForTimeout(200);
    expect(await page.textContent('.vs-source')).toBe(source);
    expect(await page.locator('.ip-page img').count()).toBe(0);
    expect(await page.evaluate(() => window.__pwned)).toBeUndefined();
    await page.context().close();
  });
});

const RELEASE = (extra: Record<string, unknown> = {}) => ({
  version: '1.0.0-preview.13',
  notesVersion: '1.0.0-preview.13',
  released: '2024-03-01',
  name: 'Clearwater',
  summary: 'A calmer way to keep many pages at hand, with the Deck beside every tab and Velmoray guarding each page.',
  patch: false,
  sections: [
    { icon: 'tabs', title: 'Tabs that stay put', blurb: 'Groups, pins and a strip that remembers.', items: ['Pin a tab with one click', 'Colour groups'] },
    { icon: 'shield', title: 'Velmoray', blurb: 'Ads and trackers stay out.', items: ['Lists refresh daily'] },
    { icon: 'rocket', title: 'The Deck', blurb: 'Every tool for the page in one panel.', items: ['Site permissions at a glance', 'Print and mute'] },
    { icon: 'zap', title: 'Booster', blurb: 'Pages start sooner.', items: ['Preconnects to likely next pages'] },
  ],
  ...extra,
});
const STATE = (seen: string | null, extra: Record<string, unknown> = {}) => ({
  currentVersion: '1.0.0-preview.13',
  notesVersion: '1.0.0-preview.13',
  seenVersion: seen,
  updated: false,
  unseen: seen !== '1.0.0-preview.13',
  ...extra,
});
// Counts the page event, from before the interface loads.
const COUNT_SEEN = `window.__seen = 0; window.addEventListener('parvello:whats-new-seen', () => window.__seen++);`;

async function whats_new(answers: Record<string, Answer>, options: OpenOptions = {}) {
  const page = await chrome([route_tab('tab-1', 'whatsnew', true)], answers, { init: COUNT_SEEN, ...options });
  await page.waitForSelector('.wn-experience');
  return page;
}
const badges = (page: Page) => page.$$eval('.wn-hero-tags .mf-badge', (b) => b.map((x) => x.textContent));

describe("what's new", () => {
  it('shows seen notes without "New" and without marking them', async () => {
    const page = await whats_new({
      whats_new_release: { value: RELEASE() },
      whats_new_state: { value: STATE('1.0.0-preview.13', { updated: true }) },
    });
    await page.waitForSelector('.wn-hero');
    expect(await badges(page)).toEqual(['1.0.0-preview.13', 'Updated']);
    expect(await page.textContent('.wn-art-number')).toBe('13');
    expect(await page.textContent('.wn-footnote')).toBe('Notes for 1.0.0-preview.13 were the last ones read.');
    // Seen notes must not be marked: a negative check needs time.
    await page.waitForTimeout(200);
    expect(await count(page, 'mark_whats_new_seen')).toBe(0);
    expect(await page.evaluate(() => window.__seen)).toBe(0);
    await page.context().close();
  });

  it('marks a first view seen once, then the chrome reads its state again', async () => {
    const page = await whats_new({
      whats_new_release: { value: RELEASE() },
      whats_new_state: { value: STATE(null) },
      mark_whats_new_seen: { hold: true },
    });
    await wait_for_calls(page, 'mark_whats_new_seen');
    expect(await badges(page)).toEqual(['1.0.0-preview.13', 'New']);
    expect(await page.textContent('.wn-footnote')).toBe('This installation has not shown release notes before.');
    const reads = await count(page, 'whats_new_state'); // the chrome's and the page's
    expect(reads).toBe(2);
    await set_answer(page, 'whats_new_state', { value: STATE('1.0.0-preview.13') });
    await release(page, 'mark_whats_new_seen', STATE('1.0.0-preview.13'));
    await wait_for_calls(page, 'whats_new_state', reads + 1);
    expect(await page.evaluate(() => window.__seen)).toBe(1);
    // The page keeps what it found when it opened.
    expect(await badges(page)).toEqual(['1.0.0-preview.13', 'New']);
    // No second mark and no further read: a negative check needs time.
    await page.waitForTimeout(200);
    expect(await count(page, 'mark_whats_new_seen')).toBe(1);
    expect(await count(page, 'whats_new_state')).toBe(reads + 1);
    await page.context().close();
  });

  it('sends no event when marking fails', async () => {
    const page = await whats_new({
      whats_new_release: { value: RELEASE() },
      whats_new_state: { value: STATE('1.0.0-preview.12') },
      mark_whats_new_seen: { fail: 'could not save settings' },
    });
    await wait_for_calls(page, 'mark_whats_new_seen');
    // No event may be sent: a negative check needs time.
    await page.waitForTimeout(200);
    expect(await page.evaluate(() => window.__seen)).toBe(0);
    expect(await count(page, 'whats_new_state')).toBe(2);
    expect(await page.locator('.wn-note-error').count()).toBe(0);
    await page.context().close();
  });

  it('shows the failure of either call as its text and no notes', async () => {
    const page = await whats_new({ whats_new_release: { value: RELEASE() }, whats_new_state: { fail: 'System clock is not available.' } });
    await page.waitForSelector('.wn-note-error');
    expect(await page.textContent('.wn-note-error')).toBe('System clock is not available.');
    expect(await page.locator('.wn-hero').count()).toBe(0);
    await page.context().close();
  });

  it.each(['Pacific/Kiritimati', 'America/Adak'])('dates "2024-03-01" March 1 in %s', async (timezone) => {
    const page = await whats_new(
      { whats_new_release: { value: RELEASE() }, whats_new_state: { value: STATE('1.0.0-preview.13') } },
      { timezone },
    );
    await page.waitForSelector('.wn-hero-date');
    const [shown, march_first] = await page.evaluate(() => [
      document.querySelector('.wn-hero-date')!.textContent,
      new Date(2024, 2, 1).toLocaleDateString(undefined, { year: 'numeric', month: 'long', day: 'numeric' }),
    ]);
    expect(shown).toBe(march_first);
    expect(shown).toMatch(/March 1, 2024|1 March 2024/);
    await page.context().close();
  });

  it('draws the patch note, the cards and the chapters; an unknown icon shows sparkles', async () => {
    const page = await whats_new({
      whats_new_release: { value: RELEASE({ version: '1.0.0', patch: true, released: '' }) },
      whats_new_state: { value: STATE('1.0.0-preview.13') },
    });
    await page.waitForSelector('.wn-hero');
    expect(await page.textContent('.wn-art-number')).toBe('1.0.0');
    expect(await page.locator('.wn-hero-date').count()).toBe(0);
    expect(await page.textContent('.wn-patch-note')).toBe(
      '1.0.0 has no user-facing changes. These notes describe 1.0.0-preview.13, and everything below was already in that release.',
    );
    const wraps = await page.$$eval('.wn-card-wrap', (w) =>
      w.map((x) => [x.id, x.getAttribute('data-accent'), (x as HTMLElement).style.transitionDelay, x.querySelector('.wn-card-number')!.textContent]),
    );
    expect(wraps).toEqual([
      ['wn-feature-0', '0', '0ms', '01'],
      ['wn-feature-1', '1', '60ms', '02'],
      ['wn-feature-2', '2', '0ms', '03'],
      ['wn-feature-3', '0', '60ms', '04'],
    ]);
    expect(await page.getAttribute('#wn-feature-2 .wn-card-mark svg', 'class')).toContain('sparkles');
    expect(await page.getAttribute('nav.wn-chapters', 'aria-label')).toBe('Release highlights');
    await page.click('nav.wn-chapters button:nth-child(4)');
    // It scrolls the page until the card is in view (as far up as the page goes).
    await page.waitForFunction(() => {
      const card = document.getElementById('wn-feature-3')!.getBoundingClientRect();
      return document.querySelector('.ip-page')!.scrollTop > 0 && card.top >= 0 && card.bottom <= innerHeight;
    });
    await page.context().close();
  });

  it.each<[string, OpenOptions, Record<string, unknown>, string | null]>([
    ['with motion', { reduced_motion: false }, {}, 'true'],
    ['under reduced motion', { reduced_motion: true }, {}, null],
    ['under Energy Saver', { reduced_motion: false }, { energySaver: true }, null],
  ])('reveals the cards %s', async (_, options, settings, reveal) => {
    const page = await whats_new(
      {
        get_browser_settings: SETTINGS(settings),
        whats_new_release: { value: RELEASE() },
        whats_new_state: { value: STATE('1.0.0-preview.13') },
      },
      options,
    );
    if (settings.energySaver) await page.waitForFunction(() => document.documentElement.dataset.energySaver === 'true');
    await page.waitForSelector('.wn-hero');
    expect(await page.getAttribute('#wn-features', 'data-reveal')).toBe(reveal);
    if (reveal) {
      await page.waitForSelector('#wn-feature-0.is-revealed');
      expect(await page.$eval('#wn-feature-3', (e) => e.classList.contains('is-revealed'))).toBe(false);
      await page.waitForFunction(() => getComputedStyle(document.getElementById('wn-feature-3')!).opacity === '0');
      await page.click('.wn-explore');
      await page.waitForSelector('#wn-feature-3.is-revealed');
    } else {
      expect(await page.$eval('#wn-feature-3', (e) => getComputedStyle(e).opacity)).toBe('1');
    }
    await page.context().close();
  });
});

describe('screenshots', () => {
  it.each(['light', 'dark'] as const)('%s', async (scheme) => {
    for (const [name, answer] of [
      ['held', { value: { source: MARKUP.repeat(6), from: 'https://example.test/articles/long-read' } }],
      ['not-held', { value: null }],
    ] as const) {
      const page = await chrome([route_tab('tab-1', 'viewsource', true)], { view_source_for: answer }, { color_scheme: scheme });
      await page.waitForSelector(name === 'held' ? '.vs-source' : '.vs-empty');
      await page.screenshot({ path: join(SHOTS, `viewsource-${name}-${scheme}.png`) });
      await page.context().close();
    }
    for (const [name, width] of [
      ['wide', 1280],
      ['narrow', 700],
    ] as const) {
      const page = await whats_new(
        { whats_new_release: { value: RELEASE() }, whats_new_state: { value: STATE(null, { updated: true }) } },
        { color_scheme: scheme, width, height: 1000 },
      );
      await page.waitForSelector('.wn-hero');
      await picture_ready(page);
      await page.screenshot({ path: join(SHOTS, `whatsnew-${name}-${scheme}.png`) });
      await page.context().close();
    }
  });
});
