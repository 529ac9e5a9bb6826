// The downloads shelf and the crash banner in the chrome, with the stand-in
// bridge: what is listed, the shelf's clock, dismissing, and which sentences
// the banner says in which window.
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import {
  SETTINGS,
  WINDOW,
  calls,
  emit,
  open,
  page_suite,
  set_answer,
  tab,
  wait_for_calls,
  type Answer,
  type OpenOptions,
  WAIT_LIMIT_MS,
} from './harness';

const suite = page_suite();

const T0 = 1_800_000_000_000;

export function download(id: number, state: string, extra: Record<string, unknown> = {}) {
  return {
    id,
    url: `https://files.example.test/file-${id}.zip`,
    fileName: `file-${id}.zip`,
    path: `/home/user/Downloads/file-${id}.zip`,
    startedAt: T0 - 60_000,
    finishedAt: null,
    state,
    received: 512 * 1024,
    total: 2048 * 1024,
    speed: 256 * 1024,
    failure: null,
    ...extra,
  };
}

function chrome(answers: Record<string, Answer>, options: OpenOptions = {}): Promise<Page> {
  return open(suite.browser, suite.served, {
    ...options,
    answers: {
      window_info: WINDOW,
      get_browser_settings: SETTINGS(),
      bui_complete: { value: true },
      get_tabs: { value: [tab('tab-1', { active: true })] },
      ...answers,
    },
  });
}

const created = async (page: Page) => (await calls(page)).filter((c) => c.command === 'open_stored_address').map((c) => c.args);

describe('downloads shelf', () => {
  it('shows two chips and "+1 more" for three running downloads, without dismiss controls', async () => {
    const page = await chrome({
      get_downloads: { value: [download(1, 'running'), download(2, 'running', { total: null }), download(3, 'running')] },
    });
    await page.waitForSelector('.dl-shelf');
    expect(await page.$$eval('.dl-chip-name', (els) => els.map((e) => e.textContent))).toEqual(['file-1.zip', 'file-2.zip']);
    expect(await page.textContent('.dl-shelf-more')).toBe('+1 more');
    expect(await page.$$('.dl-chip-close')).toHaveLength(0);
    expect(await page.getAttribute('.dl-shelf', 'data-no-drag')).not.toBeNull();

    const first = page.locator('.dl-chip').nth(0);
    expect(await first.getAttribute('title')).toBe('file-1.zip - 512 KB of 2.0 MB · 256 KB/s · 6s left');
    expect(await first.getAttribute('aria-label')).toBe('file-1.zip: 512 KB of 2.0 MB · 256 KB/s · 6s left. Show downloads.');
    // A known total draws the bar at the fraction; an unknown one draws none.
    expect(await page.$$eval('.dl-chip-bar-fill', (els) => els.map((e) => (e as HTMLElement).style.width))).toEqual(['25%']);

    await first.click();
    await page.click('.dl-shelf-more');
    await wait_for_calls(page, 'open_stored_address', 2);
    expect(await created(page)).toEqual([{ url: 'parvello//downloads' }, { url: 'parvello//downloads' }]);
    await page.context().close();
  });

  it('keeps a finished download until 8 s after finishedAt, then drops it on the next tick', async () => {
    const page = await chrome({ get_downloads: { value: [] } }, { clock: true });
    await wait_for_calls(page, 'get_downloads');
    await page.clock.pauseAt(T0);
    await set_answer(page, 'get_downloads', { value: [download(1, 'done', { finishedAt: T0 - 7999, received: 2048 * 1024 })] });
    await emit(page, 'downloads-changed');
    await page.waitForSelector('.dl-chip');
    expect(await page.textContent('.dl-chip-detail')).toBe('Done');
    expect(await page.$$('.dl-chip-bar')).toHaveLength(0);
    expect(await page.$$('.dl-chip-close')).toHaveLength(1);
    await page.clock.runFor(1000);
    await page.waitForSelector('.dl-shelf', { state: 'detached' });
    await page.context().close();
  });

  it('a finishing chip keeps its box; while the pointer is over the toolbar no chip comes or goes', async () => {
    const page = await chrome({ get_downloads: { value: [] } }, { clock: true });
    await wait_for_calls(page, 'get_downloads');
    await page.clock.pauseAt(T0);
    await set_answer(page, 'get_downloads', { value: [download(1, 'running', { fileName: 'a-rather-long-installer-name.iso' })] });
    await emit(page, 'downloads-changed');
    await page.waitForSelector('.dl-chip');
    const boxes = () =>
      page.evaluate(() =>
        ['.dl-chip', '.bookmark-star', '.velmoray-indicator', '.toolbar-account-button'].map((s) => {
          const r = document.querySelector(s)!.getBoundingClientRect();
          return [s, r.x, r.y, r.width, r.height];
        }),
      );
    const running = await boxes();

    await set_answer(page, 'get_downloads', {
      value: [download(1, 'done', { fileName: 'a-rather-long-installer-name.iso', finishedAt: T0, received: 2048 * 1024 })],
    });
    await emit(page, 'downloads-changed');
    await page.waitForSelector('.dl-chip-close');
    expect(await boxes()).toEqual(running);

    // Past its 8 s the chip stays while the pointer is over the toolbar ...
    await page.hover('.bookmark-star');
    await page.clock.runFor(10_000);
    expect(await page.$$('.dl-chip')).toHaveLength(1);
    expect(await boxes()).toEqual(running);
    // A download that starts meanwhile waits for the pointer to leave too.
    const done = download(1, 'done', { fileName: 'a-rather-long-installer-name.iso', finishedAt: T0, received: 2048 * 1024 });
    await set_answer(page, 'get_downloads', { value: [done, download(2, 'running')] });
    await emit(page, 'downloads-changed');
    await wait_for_calls(page, 'get_downloads', 4);
    await page.clock.runFor(1000);
    expect(await page.$$eval('.dl-chip-name', (els) => els.map((e) => e.textContent))).toEqual(['a-rather-long-installer-name.iso']);
    expect(await boxes()).toEqual(running);
    // Once the pointer has left, the old chip goes and the new one shows.
    await page.mouse.move(300, 300);
    // The chrome's effects run on the paused clock's frames.
    await page.clock.runFor(100);
    await page.waitForFunction(() => [...document.querySelectorAll('.dl-chip-name')].map((e) => e.textContent).join() === 'file-2.zip');
    await page.context().close();
  });

  it('dismisses with Enter, Space or a click on the dismiss control and opens nothing', async () => {
    const page = await chrome({
      get_downloads: {
        value: [
          download(1, 'done', { finishedAt: Date.now() + 60_000 }),
          download(2, 'failed', { finishedAt: Date.now() + 60_000, failure: 'Network error' }),
          download(3, 'cancelled', { finishedAt: Date.now() + 60_000 }),
        ],
      },
    });
    await page.waitForSelector('.dl-shelf');
    const failed = page.locator('.dl-chip').nth(1);
    expect(await failed.getAttribute('class')).toBe('dl-chip is-failed');
    expect(await failed.locator('.dl-chip-detail').textContent()).toBe('Network error');
    const close = page.locator('.dl-chip-close').nth(0);
    expect(await close.getAttribute('role')).toBe('button');
    expect(await close.getAttribute('aria-label')).toBe('Dismiss file-1.zip');
    expect(await page.$$('.dl-chip-close button, .dl-chip button')).toHaveLength(0);

    // The control is reached with the Tab key from its chip.
    await page.focus('.dl-chip >> nth=0');
    await page.keyboard.press('Tab');
    expect(await page.evaluate(() => document.activeElement?.getAttribute('aria-label'))).toBe('Dismiss file-1.zip');
    // The key's default is cancelled and the event stops at the control.
    await page.evaluate(() => {
      const keys = (window.__keys = { cancelled: [] as boolean[], chip: 0 });
      const close = document.querySelector('.dl-chip-close')!;
      close.addEventListener('keydown', (e) => keys.cancelled.push(e.defaultPrevented));
      close.closest('.dl-chip')!.addEventListener('keydown', () => (keys.chip += 1));
    });
    await page.keyboard.press('Enter');
    expect(await page.evaluate(() => window.__keys)).toEqual({ cancelled: [true], chip: 0 });
    await page.waitForSelector('.dl-chip-name:text-is("file-1.zip")', { state: 'detached' });
    expect(await page.$$eval('.dl-chip-name', (els) => els.map((e) => e.textContent))).toEqual(['file-2.zip', 'file-3.zip']);

    await page.focus('.dl-chip-close >> nth=0');
    await page.keyboard.press(' ');
    await page.waitForSelector('.dl-chip-name:text-is("file-2.zip")', { state: 'detached' });

    await page.hover('.dl-chip');
    await page.click('.dl-chip-close');
    await page.waitForSelector('.dl-shelf', { state: 'detached' });
    // Closing the last chip opens nothing: a negative check needs time.
    await page.waitForTimeout(100);
    expect(await created(page)).toEqual([]);

    // Dismissed ids stay out when the list comes again.
    await emit(page, 'downloads-changed');
    await wait_for_calls(page, 'get_downloads', 2);
    // The dismissed ones must not come back: a negative check needs time.
    await page.waitForTimeout(100);
    expect(await page.$$('.dl-shelf')).toHaveLength(0);
    await page.context().close();
  });
});

describe('crash banner', () => {
  const UNCLEAN = { value: { outcome: 'unclean', version: '1.0.0-preview.13' } };
  const LEAD = 'Parvello did not close properly last time.';
  const KEPT = 'Your tabs were kept and are open again - nothing was lost.';

  it.each([
    ['restored', WINDOW, `${LEAD} ${KEPT}`],
    ['fresh', WINDOW, LEAD],
    ['staged', { value: { ...WINDOW.value, kind: 'window' } }, LEAD],
    ['existing', WINDOW, LEAD],
    ['private', { value: { ...WINDOW.value, isPrivate: true } }, LEAD],
  ] as const)('after "%s" says only what happened to this window', async (ready, info, text) => {
    const page = await chrome({ previous_run: UNCLEAN, window_info: info, browser_ui_ready: { value: ready } });
    await wait_for_calls(page, 'get_tabs', 2);
    await page.waitForSelector('.crash-banner');
    await expect.poll(() => page.textContent('.crash-banner-text'), { timeout: WAIT_LIMIT_MS }).toBe(text);
    expect(await page.textContent('.crash-banner-text strong')).toBe(LEAD);
    expect(await page.getAttribute('.crash-banner', 'role')).toBe('status');
    expect(await page.getAttribute('.crash-banner-close', 'aria-label')).toBe('Dismiss');
    expect(await page.textContent('.crash-banner .mf-button-quiet')).toBe('Open history');
    await page.context().close();
  });

  it('"Open history" closes the banner and opens the history route; the cross only closes', async () => {
    const page = await chrome({ previous_run: UNCLEAN, browser_ui_ready: { value: 'restored' } });
    await page.click('.crash-banner .mf-button-quiet');
    await page.waitForSelector('.crash-banner', { state: 'detached' });
    await wait_for_calls(page, 'open_stored_address');
    expect(await created(page)).toEqual([{ url: 'parvello//history' }]);
    await page.context().close();

    const other = await chrome({ previous_run: UNCLEAN });
    await other.click('.crash-banner-close');
    await other.waitForSelector('.crash-banner', { state: 'detached' });
    expect(await created(other)).toEqual([]);
    await other.context().close();
  });

  it('shows nothing after a clean or unknown end, and logs a failed read as "crash state:"', async () => {
    for (const outcome of ['clean', 'unknown']) {
      const page = await chrome({ previous_run: { value: { outcome, version: null } }, browser_ui_ready: { value: 'fresh' } });
      await wait_for_calls(page, 'get_tabs', 2);
      // No banner may show: a negative check needs time.
      await page.waitForTimeout(100);
      expect(await page.$$('.crash-banner')).toHaveLength(0);
      await page.context().close();
    }
    const page = await open(suite.browser, suite.served, {
      answers: {
        window_info: WINDOW,
        bui_complete: { value: true },
        browser_ui_ready: { value: 'fresh' },
        previous_run: { fail: 'run state unavailable' },
      },
    });
    const lines: string[] = [];
    page.on('console', (m) => m.type() === 'error' && lines.push(m.text()));
    await page.reload();
    await wait_for_calls(page, 'get_tabs', 2);
    await expect.poll(() => lines, { timeout: WAIT_LIMIT_MS }).toContain('crash state: run state unavailable');
    expect(await page.$$('.crash-banner')).toHaveLength(0);
    await page.context().close();
  });
});
