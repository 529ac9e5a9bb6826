// The first-run flow in the setup window, on the stand-in bridge.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { ARTIFACTS, SETTINGS as SETTINGS_VIEW, calls, commands, launch, open, picture_ready, set_answer, wait_for_calls, type Answer, type Served, serve } from './harness';

let browser: Browser;
let served: Served;

beforeAll(async () => {
  [browser, served] = await Promise.all([launch(), serve()]);
});
afterAll(async () => {
  await browser?.close();
  await served?.close();
});

// The whole settings view of the stand-in, with the choices the flow offers.
const SETTINGS = {
  ...SETTINGS_VIEW().value,
  searchEngine: 'google',
  searchEngines: [
    { label: 'Google', value: 'google' },
    { label: 'DuckDuckGo', value: 'duckDuckGo' },
    { label: 'Bing', value: 'bing' },
    { label: 'Brave', value: 'brave' },
  ],
  startupOptions: [
    { label: 'Reopen previous tabs', value: 'restore' },
    { label: 'New Tab page', value: 'newTab' },
  ],
};

async function setup(answers: Record<string, Answer> = {}, extra: Parameters<typeof open>[2] = {}): Promise<Page> {
  const page = await open(browser, served, {
    label: 'setup',
    width: 900,
    height: 660,
    answers: { get_browser_settings: { value: SETTINGS }, ...answers },
    ...extra,
  });
  await page.waitForSelector('.bui-root');
  return page;
}

const button = (page: Page, name: string) => page.getByRole('button', { name, exact: true });
const option = (page: Page, group: string, name: string) =>
  page.getByRole('group', { name: group, exact: true }).getByRole('button', { name, exact: true });

async function to_essentials(page: Page) {
  await button(page, 'Let’s get oriented').click();
  await button(page, 'Next').click();
  await button(page, 'Next').click();
  await button(page, 'Make it yours').click();
  await page.waitForSelector('.bui-essentials');
}

describe('first-run flow', () => {
  it('draws the flow and calls none of the chrome commands', async () => {
    const page = await setup();
    await page.waitForSelector('.bui-welcome');
    // No chrome command may be called: a negative check needs time.
    await page.waitForTimeout(200);
    const names = await commands(page);
    for (const chrome_only of ['window_info', 'get_tabs', 'bui_complete', 'browser_ui_ready', 'set_chrome_height']) {
      expect(names).not.toContain(chrome_only);
    }
    expect(names).toEqual(['get_browser_settings']);
    expect(await page.$('.browser-shell')).toBeNull();
    expect(await page.$('.window-button')).toBeNull();
    expect(await page.getAttribute('.bui-progress', 'aria-label')).toBe('Setup step 1 of 4');
    expect(await page.$$eval('.bui-progress-dot', (d) => d.map((x) => x.classList.contains('is-active')))).toEqual([
      true,
      false,
      false,
      false,
    ]);
    expect(await page.getAttribute('.bui-content', 'aria-live')).toBe('polite');
    expect(await page.textContent('.bui-welcome h1')).toContain('A calmer way to');
    expect(await page.textContent('.bui-bottom')).toBe('Made for curious minds.Parvello · BUI');
    await page.context().close();
  });

  it('"Skip setup" on the welcome step finishes at once and writes no setting', async () => {
    const page = await setup({ complete_bui: { hold: true } });
    await wait_for_calls(page, 'get_browser_settings');
    await button(page, 'Skip setup').click();
    await wait_for_calls(page, 'complete_bui');
    expect(await commands(page)).toEqual(['get_browser_settings', 'complete_bui']);
    // Busy until the window goes.
    expect(await button(page, 'Skip setup').isDisabled()).toBe(true);
    await page.context().close();
  });

  it('with the settings unreadable, appearance, import and finishing still work', async () => {
    const page = await setup({ get_browser_settings: { fail: 'settings lock poisoned' }, pick_bookmarks_file: { value: 3 } });
    await to_essentials(page);
    expect(await page.textContent('.bui-error')).toBe('Could not load browser settings.');
    expect(await page.getAttribute('.bui-error', 'role')).toBe('alert');
    expect(await option(page, 'Search engine', 'Google').count()).toBe(0);
    expect(await page.locator('[aria-label="Startup behavior"] .bui-option').count()).toBe(0);
    await option(page, 'Appearance', 'Dark').click();
    expect(await page.evaluate(() => localStorage.getItem('parvello-theme'))).toBe('dark');
    expect(await page.getAttribute('html', 'data-theme')).toBe('dark');
    expect(await option(page, 'Appearance', 'Dark').getAttribute('aria-pressed')).toBe('true');
    await button(page, 'Import').click();
    await page.getByText('3 bookmarks added.').waitFor();
    await button(page, 'Continue').click();
    await button(page, 'Open Parvello').click();
    await wait_for_calls(page, 'complete_bui');
    expect(await commands(page)).toEqual(['get_browser_settings', 'pick_bookmarks_file', 'complete_bui']);
    await page.context().close();
  });

  it('compares a startup choice with the newest settings', async () => {
    const page = await setup({ set_search_engine: { value: { ...SETTINGS, searchEngine: 'bing', startup: 'newTab' } } });
    await to_essentials(page);
    await option(page, 'Search engine', 'Bing').click();
    await wait_for_calls(page, 'set_search_engine');
    await page.waitForSelector('.bui-option.is-selected >> text=New Tab page');
    await option(page, 'Startup behavior', 'New Tab page').click();
    await option(page, 'Search engine', 'Bing').click();
    // The choices equal to the newest settings write nothing: a negative check needs time.
    await page.waitForTimeout(100);
    const logged = (await calls(page)).filter((c) => c.command.startsWith('set_'));
    expect(logged).toEqual([{ command: 'set_search_engine', args: { engine: 'bing' } }]);
    const selected = option(page, 'Search engine', 'Bing');
    expect(await selected.getAttribute('aria-pressed')).toBe('true');
    expect(await selected.getAttribute('class')).toContain('is-selected');
    await page.context().close();
  });

  it('disables the engine and startup options while a change runs, never the appearance or import', async () => {
    const page = await setup({ set_startup: { hold: true } });
    await to_essentials(page);
    await option(page, 'Startup behavior', 'New Tab page').click();
    await wait_for_calls(page, 'set_startup');
    expect(await option(page, 'Search engine', 'Brave').isDisabled()).toBe(true);
    expect(await option(page, 'Appearance', 'Light').isDisabled()).toBe(false);
    expect(await button(page, 'Import').isDisabled()).toBe(false);
    expect(await button(page, 'Skip setup').isDisabled()).toBe(true);
    await page.evaluate(() => window.__standIn.fail_held('set_startup', 'disk full'));
    await page.getByText('Could not save that setting.').waitFor();
    expect(await option(page, 'Search engine', 'Brave').isDisabled()).toBe(false);
    await page.context().close();
  });

  it('shows the import count, 0 included, and keeps the note when the dialog is cancelled', async () => {
    const page = await setup({ pick_bookmarks_file: { value: 0 } });
    await to_essentials(page);
    expect(await page.textContent('.bui-import-copy p')).toBe('Optionally import bookmarks from another browser.');
    await button(page, 'Import').click();
    await page.getByText('0 bookmarks added.').waitFor();
    await set_answer(page, 'pick_bookmarks_file', { value: null });
    await button(page, 'Import').click();
    await wait_for_calls(page, 'pick_bookmarks_file', 2);
    // The cancelled dialog keeps the note: a negative check needs time.
    await page.waitForTimeout(100);
    expect(await page.textContent('.bui-import-copy p')).toBe('0 bookmarks added.');
    await set_answer(page, 'pick_bookmarks_file', { value: 1 });
    await button(page, 'Import').click();
    await page.getByText('1 bookmark added.').waitFor();
    await page.context().close();
  });

  it('a failed finish shows its text and gives the buttons back', async () => {
    const page = await setup({ complete_bui: { fail: 'main window is unavailable' } });
    await wait_for_calls(page, 'get_browser_settings');
    await button(page, 'Skip setup').click();
    await page.getByText('Could not finish setup.').waitFor();
    expect(await button(page, 'Skip setup').isDisabled()).toBe(false);
    await button(page, 'Skip setup').click();
    await wait_for_calls(page, 'complete_bui', 2);
    await page.context().close();
  });

  it('a finish that could not be saved says so, and the next click closes the window', async () => {
    const page = await setup({
      complete_bui: { fail: 'could not save /d/settings.json: No space left on device' },
      bui_complete: { value: true },
    });
    await wait_for_calls(page, 'get_browser_settings');
    await button(page, 'Skip setup').click();
    await page.getByText('Your choices could not be saved, so setup will show again the next time Parvello starts.', { exact: false }).waitFor();
    expect(await commands(page)).toEqual(['get_browser_settings', 'complete_bui', 'bui_complete']);
    await button(page, 'Skip setup').click();
    await wait_for_calls(page, 'window:close');
    expect((await commands(page)).filter((c) => c === 'complete_bui')).toHaveLength(1);
    await page.context().close();
  });

  it('goes back from essentials to the third card, and from ready to essentials with its choices kept', async () => {
    const page = await setup({ pick_bookmarks_file: { value: 5 } });
    await to_essentials(page);
    await option(page, 'Appearance', 'Light').click();
    await button(page, 'Import').click();
    await page.getByText('5 bookmarks added.').waitFor();
    await button(page, 'Back').click();
    await button(page, 'Make it yours').waitFor();
    expect(await page.getAttribute('.bui-tour-pips', 'aria-label')).toBe('Tour 3 of 3');
    expect(await page.getAttribute('[aria-label="Show tour 3"]', 'aria-current')).toBe('step');
    await page.getByRole('button', { name: 'Show tour 1' }).click();
    expect(await page.textContent('.bui-tour-number')).toBe('01 / TABS');
    expect(await button(page, 'Back').count()).toBe(0);
    await page.getByRole('button', { name: 'Show tour 3' }).click();
    await button(page, 'Make it yours').click();
    await button(page, 'Continue').click();
    expect(await page.getAttribute('.bui-progress', 'aria-label')).toBe('Setup step 4 of 4');
    await button(page, 'Back').click();
    await page.waitForSelector('.bui-essentials');
    expect(await page.textContent('.bui-import-copy p')).toBe('5 bookmarks added.');
    expect(await option(page, 'Appearance', 'Light').getAttribute('aria-pressed')).toBe('true');
    await page.context().close();
  });

  it.each([
    ['light', 900, 660],
    ['light', 760, 600],
    ['dark', 900, 660],
    ['dark', 760, 600],
  ] as const)('draws every step in the %s theme at %i×%i, all of it in view (screenshots)', async (theme, width, height) => {
    const dir = join(ARTIFACTS, 'first_run');
    mkdirSync(dir, { recursive: true });
    const page = await setup({ pick_bookmarks_file: { value: 12 } }, { width, height, storage: { 'parvello-theme': theme } });
    const shot = async (step: string) => {
      // The step is judged once its fonts are in and its entrance has ended.
      await picture_ready(page);
      const overflow = await page.evaluate(() => {
        const c = document.querySelector('.bui-content') as HTMLElement;
        return c.scrollHeight - c.clientHeight;
      });
      await page.screenshot({ path: join(dir, `${step}-${theme}-${width}x${height}.png`) });
      expect(overflow, `${step} needs no scrolling`).toBeLessThanOrEqual(0);
    };
    await shot('1-welcome');
    await button(page, 'Let’s get oriented').click();
    await shot('2-tour');
    await button(page, 'Next').click();
    await button(page, 'Next').click();
    await button(page, 'Make it yours').click();
    await option(page, 'Search engine', 'DuckDuckGo').waitFor();
    await button(page, 'Import').click();
    await page.getByText('12 bookmarks added.').waitFor();
    await shot('3-essentials');
    await button(page, 'Continue').click();
    await shot('4-ready');
    await page.context().close();
  });
});
