// The PDF bar and the update chip in the chrome, with the stand-in bridge;
// and the chrome with every notice of its own at once (screenshots).
import { describe, expect, it } from 'vitest';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import {
  ARTIFACTS,
  SETTINGS,
  WINDOW,
  calls,
  emit,
  open,
  page_suite,
  picture_ready,
  release,
  set_answer,
  tab,
  wait_for_calls,
  type Answer,
  type OpenOptions,
} from './harness';

const suite = page_suite();

const PDF_TAB = tab('tab-1', { active: true, pdf: true, title: 'Quarterly report.pdf', url: 'https://example.test/report.pdf' });

function chrome(answers: Record<string, Answer>, options: OpenOptions = {}): Promise<Page> {
  return open(suite.browser, suite.served, {
    ...options,
    answers: {
      window_info: WINDOW,
      get_browser_settings: SETTINGS(),
      bui_complete: { value: true },
      get_tabs: { value: [PDF_TAB] },
      ...answers,
    },
  });
}

const of = async (page: Page, command: string) => (await calls(page)).filter((c) => c.command === command);
const level = (page: Page) => page.locator('.pdf-bar-zoom');

describe('PDF bar', () => {
  it('shows "-" until get_zoom answers, then follows the zoom buttons', async () => {
    const page = await chrome({ get_zoom: { hold: true }, zoom_window: { value: 1.1 } });
    await page.waitForSelector('.pdf-bar');
    expect(await page.textContent('.pdf-bar-name')).toBe('Quarterly report.pdf');
    expect(await page.getAttribute('.pdf-bar-name', 'title')).toBe('Quarterly report.pdf');
    await wait_for_calls(page, 'get_zoom');
    expect(await level(page).textContent()).toBe('-');
    expect(await level(page).getAttribute('aria-label')).toBe('Zoom level');
    await release(page, 'get_zoom', 1);
    await page.waitForSelector('.pdf-bar-zoom:text-is("100%")');
    expect(await level(page).getAttribute('aria-label')).toBe('Zoom level 100%');

    await page.click('.pdf-bar [aria-label="Zoom in"]');
    await page.waitForSelector('.pdf-bar-zoom:text-is("110%")');
    expect(await level(page).getAttribute('aria-label')).toBe('Zoom level 110%');
    await set_answer(page, 'zoom_window', { value: 1 });
    await level(page).click();
    await page.waitForSelector('.pdf-bar-zoom:text-is("100%")');
    await set_answer(page, 'zoom_window', { value: 0.91 });
    await page.click('.pdf-bar [aria-label="Zoom out"]');
    await page.waitForSelector('.pdf-bar-zoom:text-is("91%")');
    expect((await of(page, 'zoom_window')).map((c) => c.args)).toEqual([{ direction: 'in' }, { direction: 'reset' }, { direction: 'out' }]);

    await page.click('.pdf-bar [aria-label="Print"]');
    await wait_for_calls(page, 'print_tab');
    expect((await of(page, 'print_tab'))[0].args).toEqual({ tabId: 'tab-1' });
    await page.context().close();
  });

  it('reads the zoom again on a zoom shortcut and keeps only the newest answer', async () => {
    const page = await chrome({ get_zoom: { value: 1 }, zoom_window: { value: 1.1 } });
    await page.waitForSelector('.pdf-bar-zoom:text-is("100%")');
    await set_answer(page, 'get_zoom', { value: 1.1 });
    await emit(page, 'shortcut', 'zoom-in');
    await page.waitForSelector('.pdf-bar-zoom:text-is("110%")');
    expect(await of(page, 'get_zoom')).toHaveLength(2);
    expect((await of(page, 'zoom_window')).map((c) => c.args)).toEqual([{ direction: 'in' }]);

    // Two reads in flight: the older one answers last and is dropped.
    await set_answer(page, 'get_zoom', { hold: true });
    await emit(page, 'shortcut', 'zoom-out');
    await emit(page, 'shortcut', 'zoom-reset');
    await wait_for_calls(page, 'get_zoom', 4);
    await page.evaluate(() => {
      const held = window.__standIn.held;
      held.splice(held.length - 1, 1)[0].resolve(1.5);
    });
    await page.waitForSelector('.pdf-bar-zoom:text-is("150%")');
    await release(page, 'get_zoom', 0.5);
    // The older answer must be dropped: a negative check needs time.
    await page.waitForTimeout(100);
    expect(await level(page).textContent()).toBe('150%');
    await page.context().close();
  });

  it('goes with the PDF tab and reads the zoom anew when it comes back', async () => {
    const page = await chrome({ get_zoom: { value: 1.25 } });
    await page.waitForSelector('.pdf-bar-zoom:text-is("125%")');
    const other = tab('tab-2', { active: true });
    await emit(page, 'tabs-changed', [{ ...PDF_TAB, active: false }, other]);
    await page.waitForSelector('.pdf-bar', { state: 'detached' });
    // An answer for a bar that has gone changes nothing.
    await set_answer(page, 'get_zoom', { hold: true });
    await emit(page, 'tabs-changed', [PDF_TAB, { ...other, active: false }]);
    await wait_for_calls(page, 'get_zoom', 2);
    expect(await level(page).textContent()).toBe('-');
    await emit(page, 'tabs-changed', [{ ...PDF_TAB, active: false }, other]);
    await page.waitForSelector('.pdf-bar', { state: 'detached' });
    await release(page, 'get_zoom', 2);
    // The answer for a gone bar must change nothing: a negative check needs time.
    await page.waitForTimeout(100);
    expect(await page.$$('.pdf-bar')).toHaveLength(0);
    await page.context().close();
  });
});

const STATE = (status: Record<string, unknown>, checking = false) => ({
  value: { currentVersion: '1.0.0-preview.13', channel: 'stable', autoCheck: true, checking, lastChecked: null, status },
});
const AVAILABLE = (signed: boolean, installable = true) => ({
  kind: 'available',
  version: '1.0.0-preview.14',
  notes: '',
  released: null,
  reboot: false,
  signed,
  installable,
});
const NO_TAB = { get_tabs: { value: [tab('tab-1', { active: true })] } };
const chip_button = '.chrome-update-button';

describe('update chip', () => {
  it('reads the state only once its listener stands, and hides without an update', async () => {
    const page = await chrome({ ...NO_TAB, get_update_state: STATE({ kind: 'upToDate' }) });
    await wait_for_calls(page, 'get_update_state');
    const order = (await calls(page)).map((c) => (c.command === 'listen' ? `listen:${c.args.event}` : c.command));
    expect(order.indexOf('listen:update-changed')).toBeGreaterThanOrEqual(0);
    expect(order.indexOf('listen:update-changed')).toBeLessThan(order.indexOf('get_update_state'));
    // No chip may show without an update: a negative check needs time.
    await page.waitForTimeout(100);
    expect(await page.$$('.chrome-update')).toHaveLength(0);

    await set_answer(page, 'get_update_state', STATE(AVAILABLE(true), true));
    await emit(page, 'update-changed');
    await page.waitForSelector('.chrome-update');
    // The chip comes first in the toolbar's end group.
    // The first control of the end group, in its place there.
    expect(await page.$eval('.toolbar-end', (el) => el.firstElementChild?.firstElementChild?.className)).toBe('chrome-update');
    expect(await page.isDisabled(chip_button)).toBe(true);
    await page.context().close();
  });

  it('opens the Settings page for an unsigned update instead of installing', async () => {
    const page = await chrome({ ...NO_TAB, get_update_state: STATE(AVAILABLE(false)) });
    await page.waitForSelector(`${chip_button}:has-text("Update available")`);
    expect(await page.textContent('.chrome-update .mf-tooltip')).toBe('Parvello 1.0.0-preview.14 is available. Open update details.');
    expect(await page.textContent('.chrome-update [role="status"]')).toBe('Parvello 1.0.0-preview.14 is available.');
    await page.click(chip_button);
    await wait_for_calls(page, 'open_stored_address');
    expect((await of(page, 'open_stored_address')).map((c) => c.args)).toEqual([{ url: 'parvello//settings' }]);
    expect(await of(page, 'install_update')).toHaveLength(0);
    await page.context().close();
  });

  it('installs once for two fast clicks, and keeps a failure until the next attempt', async () => {
    const page = await chrome({ ...NO_TAB, get_update_state: STATE(AVAILABLE(true)), install_update: { hold: true } });
    await page.waitForSelector(`${chip_button}:has-text("Update & restart")`);
    expect(await page.textContent('.chrome-update .mf-tooltip')).toBe(
      'Install Parvello 1.0.0-preview.14. Parvello will restart; save unfinished work first.',
    );
    // Two clicks before the chip draws again.
    await page.$eval(chip_button, (b) => {
      (b as HTMLButtonElement).click();
      (b as HTMLButtonElement).click();
    });
    await wait_for_calls(page, 'install_update');
    await page.waitForSelector(`${chip_button}:has-text("Updating…")`);
    expect(await page.getAttribute('.chrome-update', 'aria-busy')).toBe('true');
    expect(await page.isDisabled(chip_button)).toBe(true);
    expect(await page.textContent('.chrome-update [role="status"]')).toBe('Downloading, verifying and installing the update.');
    // A change during the installation keeps "Updating…".
    await emit(page, 'update-changed');
    await wait_for_calls(page, 'get_update_state', 2);
    // The chip must keep "Updating…": a negative check needs time.
    await page.waitForTimeout(50);
    expect(await page.textContent(chip_button)).toBe('Updating…');
    expect(await of(page, 'install_update')).toHaveLength(1);

    await page.evaluate(() => window.__standIn.fail_held('install_update', 'the artifact has no signature'));
    await page.waitForSelector(`${chip_button}:has-text("Retry update")`);
    expect(await page.textContent('.chrome-update .mf-tooltip')).toBe('the artifact has no signature');
    expect(await page.textContent('.chrome-update [role="alert"]')).toBe('Update failed: the artifact has no signature');
    expect(await page.getAttribute('.chrome-update', 'aria-busy')).toBeNull();

    // Clicking again starts a new installation, which clears the failure.
    await page.click(chip_button);
    await wait_for_calls(page, 'install_update', 2);
    await page.waitForSelector(`${chip_button}:has-text("Updating…")`);
    await page.evaluate(() => window.__standIn.fail_held('install_update', 'the release artifact is unsigned'));
    await page.waitForSelector(`${chip_button}:has-text("Retry update")`);

    // No update reported any more: the failure stays on the chip.
    await set_answer(page, 'get_update_state', STATE({ kind: 'upToDate' }));
    await emit(page, 'update-changed');
    await wait_for_calls(page, 'get_update_state', 3);
    // The failure must stay on the chip: a negative check needs time.
    await page.waitForTimeout(100);
    expect(await page.textContent(chip_button)).toBe('Retry update');
    expect(await page.textContent('.chrome-update [role="alert"]')).toBe('Update failed: the release artifact is unsigned');
    await page.context().close();
  });
});

describe('screenshots', () => {
  it.each(['light', 'dark'] as const)('the chrome with the shelf, crash banner, PDF bar and update chip (%s)', async (theme) => {
    mkdirSync(ARTIFACTS, { recursive: true });
    const now = Date.now();
    const page = await chrome(
      {
        get_tabs: { value: [tab('tab-0', { title: 'Release notes' }), PDF_TAB] },
        get_zoom: { value: 1.1 },
        previous_run: { value: { outcome: 'unclean', version: null } },
        browser_ui_ready: { value: 'restored' },
        get_update_state: STATE(AVAILABLE(true)),
        get_downloads: {
          value: [
            {
              id: 1,
              url: 'https://files.example.test/dataset-2026.tar.gz',
              fileName: 'dataset-2026.tar.gz',
              path: '',
              startedAt: now - 20_000,
              finishedAt: null,
              state: 'running',
              received: 48 * 1024 * 1024,
              total: 128 * 1024 * 1024,
              speed: 4 * 1024 * 1024,
              failure: null,
            },
            {
              id: 2,
              url: 'https://files.example.test/slides.pdf',
              fileName: 'slides.pdf',
              path: '',
              startedAt: now - 30_000,
              finishedAt: now + 600_000,
              state: 'done',
              received: 3 * 1024 * 1024,
              total: 3 * 1024 * 1024,
              speed: null,
              failure: null,
            },
            {
              id: 3,
              url: 'https://files.example.test/setup.bin',
              fileName: 'setup.bin',
              path: '',
              startedAt: now - 30_000,
              finishedAt: now + 600_000,
              state: 'failed',
              received: null,
              total: null,
              speed: null,
              failure: 'Network error',
            },
          ],
        },
      },
      { storage: { 'parvello-theme': theme }, width: 1280, height: 360 },
    );
    await page.waitForSelector('.crash-banner-text:has-text("nothing was lost")');
    await page.waitForSelector('.pdf-bar-zoom:text-is("110%")');
    await page.waitForSelector('.dl-shelf-more');
    await page.waitForSelector('.chrome-update');
    await picture_ready(page);
    await page.screenshot({ path: join(ARTIFACTS, `ui-chrome-notices-${theme}.png`) });
    await page.context().close();
  });
});
