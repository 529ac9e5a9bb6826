// The Downloads page drawn by the chrome for a tab on the downloads route, on
// the stand-in bridge.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { ARTIFACTS, SIGNED_OUT, SETTINGS, WHATS_NEW, WINDOW, calls, emit, launch, open, set_answer, tab, wait_for_calls, type Answer, type Served, serve } from './harness';

let browser: Browser;
let served: Served;

beforeAll(async () => {
  [browser, served] = await Promise.all([launch(), serve()]);
  mkdirSync(join(ARTIFACTS, 'downloads'), { recursive: true });
});
afterAll(async () => {
  await browser?.close();
  await served?.close();
});

const STARTED = Date.UTC(2026, 2, 14, 9, 30);
let next_id = 1;
function record(state: string, extra: Record<string, unknown> = {}) {
  const id = next_id++;
  return {
    id,
    url: `https://files.test/file-${id}.zip`,
    fileName: `file-${id}.zip`,
    path: `/home/u/Downloads/file-${id}.zip`,
    startedAt: STARTED + id * 60000,
    finishedAt: null,
    state,
    received: 1024,
    total: 4096,
    speed: null,
    failure: null,
    ...extra,
  };
}

const DOWNLOADS_TAB = tab('tab-1', { active: true, url: 'parvello//downloads', target: { kind: 'internal', route: 'downloads' } });

async function downloads_page(
  list: unknown[],
  answers: Record<string, Answer> = {},
  options: { color_scheme?: 'light' | 'dark'; reduced_motion?: boolean } = {},
): Promise<Page> {
  const page = await open(browser, served, {
    width: 1100,
    height: 900,
    color_scheme: options.color_scheme,
    reduced_motion: options.reduced_motion ?? true,
    answers: {
      window_info: WINDOW,
      bui_complete: { value: true },
      get_tabs: { value: [DOWNLOADS_TAB] },
      get_browser_settings: SETTINGS({ searchEngines: [], showBookmarksBar: false }),
      account_status: SIGNED_OUT,
      whats_new_state: WHATS_NEW(false),
      get_downloads: { value: list },
      ...answers,
    },
  });
  await page.waitForSelector(list.length ? '.dl-row' : '.ip-empty');
  return page;
}

const row = (page: Page, file: string) => page.locator('.dl-row', { has: page.locator('.store-row-title', { hasText: file }) });
const button_names = (page: Page, file: string) =>
  row(page, file).locator('.dl-buttons button').evaluateAll((b) => b.map((x) => x.getAttribute('aria-label')));

describe('downloads page', () => {
  it('lists newest first with each state, and follows downloads-changed', async () => {
    const list = [
      record('done', { fileName: 'report.pdf', received: 2_400_000, total: 2_400_000 }),
      record('failed', { fileName: 'video.mp4', failure: 'the connection was lost' }),
      record('paused', { fileName: 'photos.tar', received: 30_000_000, total: 80_000_000 }),
      record('running', { fileName: 'stream.log', received: 5_300_000, total: null, speed: 250_000 }),
      record('running', { fileName: 'debian.iso', received: 300_000_000, total: 700_000_000, speed: 12_000_000 }),
    ];
    for (const scheme of ['light', 'dark'] as const) {
      const page = await downloads_page(list, {}, { color_scheme: scheme });
      expect(await page.$$eval('.dl-row .store-row-title', (t) => t.map((x) => x.textContent))).toEqual([
        'debian.iso',
        'stream.log',
        'photos.tar',
        'video.mp4',
        'report.pdf',
      ]);
      expect(await page.$$eval('.dl-row .mf-badge', (t) => t.map((x) => x.textContent))).toEqual([
        'Downloading',
        'Downloading',
        'Paused',
        'Failed',
        'Done',
      ]);
      expect(await row(page, 'debian.iso').locator('.dl-progress-text').textContent()).toBe('286 MB of 668 MB · 11 MB/s · 33s left');
      expect(await row(page, 'stream.log').locator('.dl-progress-text').textContent()).toBe('5.1 MB downloaded · 244 KB/s');
      expect(await row(page, 'video.mp4').locator('.dl-failure').textContent()).toBe('the connection was lost');
      expect(await row(page, 'photos.tar').locator('.dl-progress').count()).toBe(0);
      // Only a finished download's main part is a button.
      expect(await page.$$eval('.dl-row > button.store-row-main', (b) => b.map((x) => x.getAttribute('title')))).toEqual([
        list[0].path,
      ]);
      expect(await page.$$eval('.dl-row > .store-row-static', (b) => b.length)).toBe(4);
      await page.screenshot({ path: join(ARTIFACTS, 'downloads', `states-${scheme}.png`), fullPage: true });
      await page.context().close();
    }

    const page = await downloads_page(list.slice(0, 1));
    const before = (await calls(page)).filter((c) => c.command === 'get_downloads').length;
    await set_answer(page, 'get_downloads', { value: list.slice(0, 2) });
    await emit(page, 'downloads-changed');
    await wait_for_calls(page, 'get_downloads', before + 1);
    await page.waitForFunction(() => document.querySelectorAll('.dl-row').length === 2);
    await page.context().close();
  });

  it('before the first reading: Cancel only, no progress block', async () => {
    const page = await downloads_page([record('running', { fileName: 'new.bin', received: null, total: null })]);
    expect(await button_names(page, 'new.bin')).toEqual(['Cancel new.bin']);
    expect(await page.locator('.dl-progress').count()).toBe(0);
    await page.context().close();
  });

  it.each<[string, number | null, number | null, string | null]>([
    ['unknown size', 2048, null, null],
    ['a total of 0', 2048, 0, null],
    ['more received than the total', 5000, 4000, '100%'],
    ['a quarter', 1000, 4000, '25%'],
  ])('the bar with %s', async (_name, received, total, width) => {
    const page = await downloads_page([record('running', { fileName: 'f.bin', received, total })]);
    const track = page.locator('.dl-progress-track');
    expect(await track.getAttribute('role')).toBe('progressbar');
    if (width === null) {
      expect(await track.getAttribute('class')).toContain('is-indeterminate');
      expect(await track.getAttribute('aria-label')).toBe('Downloading, length unknown');
      expect(await track.getAttribute('aria-valuenow')).toBeNull();
      expect(await page.textContent('.dl-progress-text')).toBe('2.0 KB downloaded');
    } else {
      expect(await track.getAttribute('class')).not.toContain('is-indeterminate');
      expect([await track.getAttribute('aria-valuemin'), await track.getAttribute('aria-valuemax'), await track.getAttribute('aria-valuenow')]).toEqual([
        '0',
        String(total),
        String(received),
      ]);
      expect(await page.$eval('.dl-progress-fill', (f) => (f as HTMLElement).style.width)).toBe(width);
      const [fill, whole] = await page.$eval('.dl-progress-track', (t) => [
        t.querySelector('.dl-progress-fill')!.getBoundingClientRect().width,
        t.getBoundingClientRect().width,
      ]);
      expect(fill).toBeLessThanOrEqual(whole);
    }
    await page.context().close();
  });

  it('the unknown-size bar sweeps, or stands still at 40 % under reduced motion', async () => {
    const list = [record('running', { fileName: 'f.bin', received: 2048, total: null })];
    const moving = await downloads_page(list, {}, { reduced_motion: false });
    expect(await moving.$eval('.dl-progress-fill', (f) => [getComputedStyle(f).animationName, getComputedStyle(f).animationIterationCount])).toEqual([
      'parvello-dl-sweep',
      'infinite',
    ]);
    await moving.context().close();
    const still = await downloads_page(list, {}, { reduced_motion: true });
    const look = await still.$eval('.dl-progress-fill', (f) => {
      const s = getComputedStyle(f);
      return { animation: s.animationName, opacity: s.opacity, full: f.getBoundingClientRect().width === f.parentElement!.getBoundingClientRect().width };
    });
    expect(look).toEqual({ animation: 'none', opacity: '0.4', full: true });
    await still.context().close();
  });

  it('a failed open shows the backend text; a pause calls control_download and reloads nothing', async () => {
    const page = await downloads_page(
      [record('done', { fileName: 'moved.pdf' }), record('running', { fileName: 'big.iso' })],
      { open_download: { fail: 'that file is no longer where it was saved' } },
    );
    await row(page, 'moved.pdf').locator('.store-row-main').click();
    await page.waitForSelector('.dl-message');
    expect(await page.textContent('.dl-message')).toBe('that file is no longer where it was saved');
    expect((await wait_for_calls(page, 'open_download'))[0].args).toEqual({ id: next_id - 2 });

    const before = (await calls(page)).filter((c) => c.command === 'get_downloads').length;
    await page.click('[aria-label="Pause big.iso"]');
    const [pause] = await wait_for_calls(page, 'control_download');
    expect(pause.args).toEqual({ id: next_id - 1, action: 'pause' });
    await page.waitForSelector('.dl-message', { state: 'detached' });
    // A pause reloads nothing: a negative check needs time.
    await page.waitForTimeout(200);
    expect((await calls(page)).filter((c) => c.command === 'get_downloads').length).toBe(before);

    await set_answer(page, 'control_download', { fail: 'that download is no longer running' });
    await page.click('[aria-label="Cancel big.iso"]');
    await page.waitForSelector('.dl-message');
    expect(await page.textContent('.dl-message')).toBe('that download is no longer running');
    await page.context().close();
  });

  it('a failed show in folder shows the backend text, as a failed open does', async () => {
    const page = await downloads_page([record('done', { fileName: 'here.zip' })], {
      reveal_download: { fail: 'no file manager is available to show the file' },
    });
    await page.click('[aria-label="Show here.zip in folder"]');
    await page.waitForSelector('.dl-message');
    expect(await page.textContent('.dl-message')).toBe('no file manager is available to show the file');
    await page.context().close();
  });

  it('offers no retry for a page\'s own data: or blob: download', async () => {
    const page = await downloads_page([
      record('failed', { fileName: 'export.csv', url: 'data:text/csv,name%2Cpassword%0Aann%2Chunter2' }),
      record('cancelled', { fileName: 'photo.png', url: 'blob:https://files.test/6f1c9a52-3c1e-4d0e-9b1a-0c9d2f7e4a11' }),
    ]);
    expect(await button_names(page, 'export.csv')).toEqual(['Remove export.csv from this list']);
    expect(await button_names(page, 'photo.png')).toEqual(['Remove photo.png from this list']);
    await page.context().close();
  });

  it('retry, show in folder, remove and clear', async () => {
    const failed = record('failed', { fileName: 'lost.zip' });
    const done = record('done', { fileName: 'kept.zip' });
    const page = await downloads_page([failed, done], { remove_download: { value: true } });
    await page.click('[aria-label="Retry lost.zip"]');
    expect((await wait_for_calls(page, 'open_stored_address'))[0].args).toEqual({ url: failed.url });
    expect(await page.textContent('.dl-message')).toBe(
      'Retrying reopens the address in a tab - downloads cannot be restarted in place yet.',
    );
    expect(await page.getAttribute('[aria-label="Retry lost.zip"]', 'title')).toBe('Open the address again to download it');
    await page.click('[aria-label="Show kept.zip in folder"]');
    expect((await wait_for_calls(page, 'reveal_download'))[0].args).toEqual({ id: done.id });
    const reads = (await calls(page)).filter((c) => c.command === 'get_downloads').length;
    await page.click('[aria-label="Remove kept.zip from this list"]');
    expect((await wait_for_calls(page, 'remove_download'))[0].args).toEqual({ id: done.id });
    await wait_for_calls(page, 'get_downloads', reads + 1);
    await set_answer(page, 'get_downloads', { value: [] });
    await page.click('button:has-text("Clear list")');
    await wait_for_calls(page, 'clear_downloads');
    await page.waitForSelector('.ip-empty');
    expect(await page.textContent('.ip-empty-title')).toBe('No downloads yet');
    await page.context().close();
  });

  // What the pointer may rest on: every row, its badge and its buttons (a
  // download under way has no remove button; the place of the buttons holds
  // the one it gets when it ends).
  const places = (page: Page) =>
    page.$$eval('.dl-row', (rows) =>
      rows.flatMap((row) =>
        [row, row.querySelector('.mf-badge'), row.querySelector('.dl-buttons')].map((e) => {
          const r = e!.getBoundingClientRect();
          return [r.x, r.y, r.width, r.height];
        }),
      ),
    );

  it.each([
    ['running', 'done', { received: 1_000_000, total: 4_000_000 }, { received: 4_000_000, total: 4_000_000, finishedAt: STARTED }, 'Done'],
    ['running', 'failed', { received: 1_000_000 }, { failure: 'the connection was lost', finishedAt: STARTED }, 'Failed'],
    ['running', 'cancelled', { received: 1_000_000 }, { finishedAt: STARTED }, 'Cancelled'],
    ['running', 'paused', { received: 1_000_000 }, {}, 'Paused'],
    ['starting', 'running', { received: null, total: null }, { received: 1_000_000, total: 4_000_000, speed: 100_000 }, 'Downloading'],
    ['paused', 'running', { received: 1_000_000 }, { received: 2_000_000, speed: 100_000 }, 'Downloading'],
  ] as const)('a %s row that turns %s moves no row, badge or buttons', async (from, to, before, after, badge) => {
    const older = [record('done', { fileName: 'older-1.zip' }), record('done', { fileName: 'older-2.zip' })];
    const changing = record(from === 'starting' ? 'running' : from, { fileName: 'changing.iso', ...before });
    const page = await downloads_page([...older, changing]);
    await page.waitForSelector('.dl-row >> nth=2');
    const at_rest = await places(page);

    await set_answer(page, 'get_downloads', { value: [...older, { ...changing, state: to, ...after }] });
    await emit(page, 'downloads-changed');
    await page.waitForFunction(
      ([file, text]) =>
        [...document.querySelectorAll('.dl-row')].some(
          (r) => r.querySelector('.store-row-title')?.textContent === file && r.querySelector('.mf-badge')?.textContent === text,
        ),
      ['changing.iso', badge] as const,
    );
    if (to === 'running') await page.waitForSelector('.dl-progress-text');
    expect(await places(page)).toEqual(at_rest);
    await page.context().close();
  });

  it.each([
    ['short', 'no file manager is available to show the file'],
    ['long', `the file manager could not be reached: ${'the session bus refused the call; '.repeat(12)}`],
  ])('a %s message shown beside "Clear list" moves no row, badge or buttons', async (_kind, text) => {
    const page = await downloads_page([record('done', { fileName: 'older.zip' }), record('done', { fileName: 'here.zip' })], {
      reveal_download: { fail: text },
    });
    await page.waitForSelector('.dl-row >> nth=1');
    const at_rest = await places(page);
    await page.click('[aria-label="Show here.zip in folder"]');
    await page.waitForSelector('.dl-message');
    expect(await page.textContent('.dl-message')).toBe(text);
    expect(await page.getAttribute('.dl-message', 'title')).toBe(text);
    expect(await places(page)).toEqual(at_rest);
    await page.screenshot({ path: join(ARTIFACTS, 'downloads', `message-${_kind}.png`) });
    // Cleared by the next open: nothing moves either.
    await page.click('.dl-row:has-text("older.zip") .store-row-main');
    await page.waitForSelector('.dl-message', { state: 'detached' });
    expect(await places(page)).toEqual(at_rest);
    await page.context().close();
  });

  it('draws file names as text', async () => {
    const evil = '<img src=x onerror=window.__pwned=1>';
    const page = await downloads_page([record('failed', { fileName: evil, failure: evil }), record('done', { fileName: evil })]);
    expect(await page.textContent('.dl-row .store-row-title')).toBe(evil);
    expect(await page.textContent('.dl-failure')).toBe(evil);
    expect(await page.getAttribute('.dl-row .dl-remove', 'aria-label')).toBe(`Remove ${evil} from this list`);
    // No markup of a name may run its handler: a negative check needs time.
    await page.waitForTimeout(200);
    expect(await page.$('.dl-page img')).toBeNull();
    expect(await page.evaluate(() => window.__pwned)).toBeUndefined();
    await page.context().close();
  });
});
