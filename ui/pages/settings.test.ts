// The Settings page drawn by the chrome for a tab on the settings route, on
// the stand-in bridge.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { ARTIFACTS, NO_PROFILE, SIGNED_OUT, WAIT_LIMIT_MS, WHATS_NEW, WINDOW, calls, emit, launch, open, picture_ready, set_answer, tab, wait_for_calls, type Answer, type Served, serve } from './harness';
import type { Args, Json } from '../src/bridge/bridge';
import { SETTING_CONTROLS, SETTING_SWITCHES, type CommandArgs } from '../src/bridge/commands';
import { SETTINGS_TEXTS } from '../src/pages/settings/texts';
import SETTINGS_VIEW from '../../src/store/testdata/settings_view.json';

let browser: Browser;
let served: Served;

beforeAll(async () => {
  [browser, served] = await Promise.all([launch(), serve()]);
  mkdirSync(join(ARTIFACTS, 'settings'), { recursive: true });
});
afterAll(async () => {
  await browser?.close();
  await served?.close();
});

// The view of a fresh profile (the Store's golden test file) with a homepage.
const SETTINGS = { ...SETTINGS_VIEW, homepage: 'start.example' };

const UPDATE = (status: Record<string, unknown> = { kind: 'unknown' }, extra: Record<string, unknown> = {}) => ({
  currentVersion: '1.0.0-preview.13',
  channel: 'preview',
  autoCheck: true,
  checking: false,
  lastChecked: null,
  status,
  ...extra,
});

const SETTINGS_TAB = tab('tab-1', { active: true, url: 'parvello//settings', target: { kind: 'internal', route: 'settings' } });

async function settings_page(
  answers: Record<string, Answer> = {},
  options: { width?: number; height?: number; color_scheme?: 'light' | 'dark'; window?: Answer } = {},
): Promise<Page> {
  const page = await open(browser, served, {
    width: options.width ?? 1280,
    height: options.height ?? 900,
    color_scheme: options.color_scheme,
    reduced_motion: true,
    answers: {
      window_info: options.window ?? WINDOW,
      bui_complete: { value: true },
      get_tabs: { value: [SETTINGS_TAB] },
      get_browser_settings: { value: SETTINGS },
      get_download_dir: { value: null },
      permission_sites: { value: [] },
      get_update_state: { value: UPDATE() },
      account_status: SIGNED_OUT,
      whats_new_state: WHATS_NEW(false),
      ...answers,
    },
  });
  await page.waitForSelector('#settings-appearance');
  return page;
}

// The page renders in microtasks after an input: two frames later the
// search's own re-render is drawn too.
const drawn = (page: Page) =>
  page.evaluate(() => new Promise<void>((r) => requestAnimationFrame(() => requestAnimationFrame(() => r()))));
const search = async (page: Page, text: string) => {
  await page.fill('.settings-search input[type=search]', text);
  await drawn(page);
};
// The page's start-up is over: the settings arrived, the page's own reads are
// made and the chrome reported its observed size, which comes a frame or more
// after the first draw.
const settled = async (page: Page) => {
  await page.waitForSelector('#settings-browsing input.ip-input:not([disabled])');
  for (const command of ['get_download_dir', 'permission_sites']) await wait_for_calls(page, command);
  await wait_for_calls(page, 'set_chrome_height', 2);
};
const visible_ids = (page: Page) =>
  page.$$eval('.ip-settings-sections > section[id]', (s: HTMLElement[]) => s.filter((x) => !x.hidden).map((x) => x.id));
const nav_labels = (page: Page) => page.$$eval('.ip-nav-item', (b) => b.map((x) => x.textContent));
const page_calls = async (page: Page, prefix: string[]) =>
  (await calls(page)).filter((c) => prefix.some((p) => c.command.startsWith(p)));
// A switch's accessible label, as the page draws it.
const switch_label = (key: (typeof SETTING_SWITCHES)[number]['key']) => {
  const texts: { label: string; switch?: string } = SETTINGS_TEXTS.switches[key];
  return texts.switch ?? texts.label;
};
const switch_in = (page: Page, section: string, key: (typeof SETTING_SWITCHES)[number]['key']) =>
  page.locator(`#settings-${section}`).getByLabel(switch_label(key), { exact: true });

describe('settings page', () => {
  it('reads four things at once, listens to three events, and draws the sections in table order', async () => {
    const page = await settings_page({ get_browser_settings: { hold: true } });
    await wait_for_calls(page, 'get_update_state');
    const names = (await calls(page)).map((c) => c.command);
    for (const read of ['get_browser_settings', 'get_download_dir', 'permission_sites', 'get_update_state']) {
      expect(names).toContain(read);
    }
    const listened = (await calls(page)).filter((c) => c.command === 'listen').map((c) => c.args.event);
    expect(listened).toContain('permission-changed');
    expect(listened).toContain('update-changed');
    // The chrome's own and the page's.
    await expect.poll(async () => (await calls(page)).filter((c) => c.command === 'listen' && c.args.event === 'settings-changed').length, { timeout: WAIT_LIMIT_MS }).toBe(2);
    expect(await page.$$eval('.ip-settings-sections > section[id]', (s) => s.map((x) => x.id))).toEqual([
      'settings-appearance',
      'settings-browsing',
      'settings-performance',
      'settings-booster',
      'settings-autofill',
      'settings-downloads',
      'settings-pages',
      'settings-permissions',
      'settings-privacy',
      'settings-velmoray',
      'settings-account',
      'settings-about',
    ]);
    // Before the settings arrive: controls disabled, reading hints.
    expect(await page.isDisabled('#settings-browsing input.ip-input')).toBe(true);
    expect(await page.isDisabled('#settings-performance input[type=checkbox] >> nth=0')).toBe(true);
    const performance_switches = SETTING_SWITCHES.filter((row) => row.section === 'performance').length;
    expect(performance_switches).toBeGreaterThan(0);
    expect(await page.locator('#settings-performance .ip-row-hint', { hasText: 'Reading the setting…' }).count()).toBe(performance_switches);
    await page.evaluate(() => window.__standIn.release('get_browser_settings', null));
    await page.context().close();
  });

  it.each<[string, string[], string]>([
    ['homepage', ['settings-browsing'], '1 matching section'],
    ['memory', ['settings-performance', 'settings-permissions'], '2 matching sections'],
    ['zzzz', [], '0 matching sections'],
  ])('searching %j', async (text, ids, status) => {
    const page = await settings_page();
    await page.waitForSelector('#settings-browsing input.ip-input:not([disabled])');
    await search(page, text);
    expect(await visible_ids(page)).toEqual(ids);
    expect(await page.textContent('.settings-search [aria-live]')).toBe(status);
    if (ids.length === 0) {
      expect(await nav_labels(page)).toEqual([]);
      expect(await page.textContent('.ip-settings-empty')).toContain('No settings found');
      await page.getByRole('button', { name: 'Show all settings' }).click();
      expect(await visible_ids(page)).toHaveLength(12);
      expect(await page.textContent('.settings-search [aria-live]')).toBe('All settings');
    } else {
      expect(await page.getAttribute('.ip-nav-item-active', 'aria-current')).toBe('true');
      expect(await page.textContent('.ip-nav-item-active')).toBe(
        text === 'homepage' ? 'Browsing' : 'Performance',
      );
    }
    await page.context().close();
  });

  it('Escape clears the search and goes no further', async () => {
    const page = await settings_page();
    await settled(page);
    await search(page, 'velmoray');
    const earlier = await calls(page);
    await page.press('.settings-search input[type=search]', 'Escape');
    await drawn(page);
    expect(await page.inputValue('.settings-search input[type=search]')).toBe('');
    expect(await visible_ids(page)).toHaveLength(12);
    // Nothing the key sent (the chrome's Escape stops the tab or closes the
    // find bar): only start-up calls, one of which a busy machine may deliver
    // late, follow it.
    const started = new Set(earlier.map((c) => c.command));
    const after = (await calls(page)).slice(earlier.length).map((c) => c.command);
    expect(after.filter((c) => !started.has(c))).toEqual([]);
    await page.context().close();
  });

  it('sends the homepage trimmed on Enter and on blur, blank as null, and shows the stored value', async () => {
    const page = await settings_page({ set_homepage: { value: { ...SETTINGS, homepage: 'example.test' } } });
    const field = '#settings-browsing input.ip-input';
    await page.waitForSelector(`${field}:not([disabled])`);
    expect(await page.inputValue(field)).toBe('start.example');
    await page.fill(field, '  example.test ');
    await page.press(field, 'Enter');
    await wait_for_calls(page, 'set_homepage');
    expect(await page.inputValue(field)).toBe('example.test');
    await set_answer(page, 'set_homepage', { value: { ...SETTINGS, homepage: null } });
    await page.fill(field, '   ');
    await page.click('#settings-browsing .ip-section-title');
    await wait_for_calls(page, 'set_homepage', 2);
    expect((await page_calls(page, ['set_homepage'])).map((c) => c.args)).toEqual([{ homepage: 'example.test' }, { homepage: null }]);
    expect(await page.inputValue(field)).toBe('');
    expect(await page.getAttribute(field, 'placeholder')).toBe('New Tab page');
    await page.context().close();
  });

  it('shows a stored zoom of 1 as 100% and sends a choice as a number', async () => {
    const page = await settings_page({ set_default_zoom: { value: { ...SETTINGS, defaultZoom: 1.25 } } });
    const select = page.getByLabel('Default page zoom');
    await page.waitForSelector('#settings-appearance select:not([disabled])');
    expect(await select.evaluate((s: HTMLSelectElement) => s.selectedOptions[0].textContent)).toBe('100%');
    await select.selectOption({ label: '125%' });
    await wait_for_calls(page, 'set_default_zoom');
    expect((await page_calls(page, ['set_default_zoom']))[0].args).toEqual({ zoom: 1.25 });
    expect(await select.evaluate((s: HTMLSelectElement) => s.selectedOptions[0].textContent)).toBe('125%');
    await page.context().close();
  });

  it('counts and lists every site, badges only its differing records, and re-reads on permission-changed only', async () => {
    const records = (origin: string) =>
      origin === 'https://a.test'
        ? [
            { kind: 'camera', label: 'Camera', state: 'allow', defaultState: 'ask' },
            { kind: 'geolocation', label: 'Location', state: 'block', defaultState: 'ask' },
            { kind: 'microphone', label: 'Microphone', state: 'ask', defaultState: 'ask' },
          ]
        : [{ kind: 'notifications', label: 'Notifications', state: 'ask', defaultState: 'ask' }];
    const page = await settings_page({ permission_sites: { value: ['https://a.test', 'https://b.test'] } });
    // The stand-in answers one value per command; answer by origin through a hook.
    await page.evaluate((table: Record<string, Json[]>) => {
      const b = window.__parvelloBridge!;
      const original = b.invoke.bind(b);
      b.invoke = (command: string, args?: Args) =>
        command === 'site_permissions'
          ? original(command, args).then(() => table[(args as CommandArgs['site_permissions']).origin])
          : original(command, args);
    }, { 'https://a.test': records('https://a.test'), 'https://b.test': records('https://b.test') });
    await emit(page, 'permission-changed');
    await page.waitForSelector('.ip-site >> nth=1');
    await page.waitForFunction(() => document.querySelectorAll('.ip-site-decisions .mf-badge').length === 2);
    expect(await page.textContent('#settings-permissions .ip-row-hint')).toBe('2 sites with a decision that differs from the default.');
    expect(await page.$$eval('.ip-site-origin', (o) => o.map((x) => x.textContent))).toEqual(['https://a.test', 'https://b.test']);
    const badges = await page.$$eval('.ip-site-decisions .mf-badge', (b) => b.map((x) => [x.textContent, x.className]));
    expect(badges).toEqual([
      ['Camera: Allowed', 'mf-badge mf-badge-success'],
      ['Location: Blocked', 'mf-badge mf-badge-warning'],
    ]);
    expect(await page.$$eval('.ip-site:nth-child(2) .mf-badge', (b) => b.length)).toBe(0);
    await page.screenshot({ path: join(ARTIFACTS, 'settings', 'settings-sites.png') });
    await page.context().close();
  });

  it('draws every setting in the section it names', async () => {
    const page = await settings_page();
    await settled(page);
    for (const row of SETTING_SWITCHES) {
      expect(await switch_in(page, row.section, row.key).count(), row.key).toBe(1);
    }
    for (const row of SETTING_CONTROLS) {
      const label = SETTINGS_TEXTS.controls[row.key].label;
      expect(await page.locator(`#settings-${row.section} .ip-row-label`, { hasText: label }).count(), row.key).toBe(1);
    }
    await page.context().close();
  });

  it('shows a switch that is on by default as off when the view has it off', async () => {
    const on_by_default = SETTING_SWITCHES.filter((row) => row.fallback);
    expect(on_by_default.length).toBeGreaterThan(0);
    const all_off = { ...SETTINGS, ...Object.fromEntries(on_by_default.map((row) => [row.key, false])) };
    const page = await settings_page({ get_browser_settings: { value: all_off } });
    await settled(page);
    for (const row of on_by_default) {
      expect(await switch_in(page, row.section, row.key).isChecked(), row.key).toBe(false);
    }
    // And on, where the view has it on.
    await emit(page, 'settings-changed', SETTINGS);
    for (const row of on_by_default) {
      await expect.poll(() => switch_in(page, row.section, row.key).isChecked(), { timeout: WAIT_LIMIT_MS }).toBe(true);
    }
    await page.context().close();
  });

  it('follows the view settings-changed carries without asking again, keeping text being typed', async () => {
    const page = await settings_page();
    await settled(page);
    const bar = switch_in(page, 'appearance', 'showBookmarksBar');
    expect(await bar.isChecked()).toBe(false);
    const reads = (await page_calls(page, ['get_browser_settings'])).length;
    // The bookmark bar toggled elsewhere (its shortcut, another window).
    await emit(page, 'settings-changed', { ...SETTINGS, showBookmarksBar: true });
    await expect.poll(() => bar.isChecked(), { timeout: WAIT_LIMIT_MS }).toBe(true);
    // A homepage being typed stays while another setting changes, and
    // follows a homepage changed elsewhere.
    const field = '#settings-browsing input.ip-input';
    await page.fill(field, 'half-typed');
    await emit(page, 'settings-changed', { ...SETTINGS, showBookmarksBar: false });
    await expect.poll(() => bar.isChecked(), { timeout: WAIT_LIMIT_MS }).toBe(false);
    expect(await page.inputValue(field)).toBe('half-typed');
    await emit(page, 'settings-changed', { ...SETTINGS, homepage: 'elsewhere.example' });
    await expect.poll(() => page.inputValue(field), { timeout: WAIT_LIMIT_MS }).toBe('elsewhere.example');
    expect((await page_calls(page, ['get_browser_settings'])).length).toBe(reads);
    await page.context().close();
  });

  it('a change that cannot be saved shows the stored value and says why in its row', async () => {
    const reason = 'could not save /home/ada/.config/com.tabrinhold.parvello/settings.json: No space left on device';
    const page = await settings_page({ set_memory_saver: { fail: reason } });
    await settled(page);
    const memory = switch_in(page, 'performance', 'memorySaver');
    await memory.click();
    await wait_for_calls(page, 'set_memory_saver');
    const why = page.locator('#settings-performance .ip-row-unsaved[role=alert]');
    await why.waitFor();
    expect(await why.textContent()).toBe(`This setting can't be saved: ${reason}`);
    expect(await memory.isChecked()).toBe(false);
    // Only the row acted on tells.
    expect(await page.locator('.ip-row-unsaved').count()).toBe(1);
    await picture_ready(page);
    await page.locator('#settings-performance').screenshot({ path: join(ARTIFACTS, 'settings', 'settings-unsaved.png') });
    // A change that is kept clears it.
    await set_answer(page, 'set_memory_saver', { value: { ...SETTINGS, memorySaver: true } });
    await memory.click();
    await why.waitFor({ state: 'detached' });
    expect(await memory.isChecked()).toBe(true);
    // The download folder's row tells the same way.
    await set_answer(page, 'clear_download_dir', { fail: reason });
    await set_answer(page, 'pick_download_dir', { value: '/home/ada/Incoming' });
    await page.getByRole('button', { name: 'Choose folder…' }).click();
    await page.getByRole('button', { name: 'Use default' }).click();
    await page.locator('#settings-downloads .ip-row-unsaved').waitFor();
    expect(await page.textContent('#settings-downloads .ip-row-hint')).toBe('/home/ada/Incoming');
    await page.context().close();
  });

  it('disables "Install <v>" for an unsigned release and says why', async () => {
    const page = await settings_page({
      get_update_state: { value: UPDATE({ kind: 'available', version: '1.1.0', notes: null, released: '2026-11-02', signed: false, installable: true, reboot: false }) },
    });
    const install = page.getByRole('button', { name: 'Install 1.1.0' });
    await install.waitFor();
    expect(await install.isDisabled()).toBe(true);
    expect(await page.textContent('.up-status')).toContain('That build is not signed, so this browser will not install it.');
    expect(await page.getByRole('button', { name: 'Skip 1.1.0' }).isDisabled()).toBe(false);
    await page.context().close();
  });

  it('shows a failed update action under the status until the next action', async () => {
    const page = await settings_page({ check_for_updates: { fail: 'the update service is unreachable' } });
    await page.getByRole('button', { name: 'Check for updates' }).click();
    await page.waitForSelector('.up-error');
    expect(await page.textContent('.up-notes.up-error')).toBe('the update service is unreachable');
    await set_answer(page, 'set_update_auto_check', { value: UPDATE({ kind: 'unknown' }, { autoCheck: false }) });
    await page.click('#settings-about .mf-switch');
    await wait_for_calls(page, 'set_update_auto_check');
    await page.waitForSelector('.up-error', { state: 'detached' });
    expect((await page_calls(page, ['set_update_auto_check']))[0].args).toEqual({ enabled: false });
    await page.context().close();
  });

  it('shows a failed first read of the update state in the placeholder row', async () => {
    const page = await settings_page({ get_update_state: { fail: 'update runtime not ready' } });
    await page.getByText('update runtime not ready').waitFor();
    expect(await page.$('.up-status')).toBeNull();
    await page.context().close();
  });

  it('in a private window the theme hint says so and the theme choices write nothing', async () => {
    const page = await settings_page({}, { window: { value: { ...WINDOW.value, isPrivate: true } } });
    await page.getByText('Private windows always use the dark theme.').waitFor();
    await page.getByRole('group', { name: 'Theme' }).getByRole('button', { name: 'Light' }).click();
    // Nothing may be written: a negative check needs time.
    await page.waitForTimeout(100);
    expect(await page.evaluate(() => localStorage.getItem('parvello-theme'))).toBeNull();
    expect(await page.getAttribute('html', 'data-theme')).toBe('dark');
    await page.context().close();
  });

  it('marks the section scrolled into the band as active', async () => {
    const page = await settings_page();
    // The scroll is measured on the finished layout.
    await settled(page);
    await picture_ready(page);
    await page.evaluate(() => {
      const section = document.getElementById('settings-performance') as HTMLElement;
      const scroller = document.querySelector('.ip-page') as HTMLElement;
      // The section's top just above the band (20% to 30% of the viewport's
      // height), so that it alone covers the band.
      scroller.scrollTop += section.getBoundingClientRect().top - window.innerHeight * 0.18;
    });
    await page.waitForFunction(() => document.querySelector('.ip-nav-item-active')?.textContent === 'Performance');
    expect(await page.getAttribute('.ip-nav-item-active', 'aria-current')).toBe('true');
    await page.context().close();
  });

  it('says in the account card when no system keyring can be reached', async () => {
    const page = await settings_page({
      account_status: { fail: 'The system credential store is unavailable: no Secret Service is reachable on the session bus' },
    });
    await page.getByText('Unavailable', { exact: true }).waitFor();
    expect(await page.textContent('#settings-account')).toContain('No system keyring is running: signing in and the vault need one.');
    expect(await page.textContent('#settings-account')).not.toContain('Checking');
    await page.context().close();
  });

  it('reads the account store and the What’s New state', async () => {
    const page = await settings_page({
      account_status: {
        value: {
          signedIn: true,
          userId: null,
          email: 'ada@example.test',
          expiresAt: null,
          profile: { ...NO_PROFILE, displayName: 'Ada', ulmPlus: true, organizationId: 'o1', organizationName: 'Analytical', role: 'Owner' },
        },
      },
      whats_new_state: WHATS_NEW(true),
    });
    await page.getByText('Connected', { exact: true }).waitFor();
    expect(await page.textContent('#settings-account')).toContain('Ada');
    expect(await page.textContent('#settings-account')).toContain('Ulm Plus');
    expect(await page.textContent('.ip-account-message')).toBe('This Corvanta ID is managed by Analytical. Organization role: Owner.');
    await page.locator('#settings-about .mf-badge-accent', { hasText: 'New' }).waitFor();
    await page.getByRole('button', { name: 'Read notes' }).click();
    await wait_for_calls(page, 'open_stored_address');
    expect((await page_calls(page, ['open_stored_address']))[0].args).toEqual({ url: 'parvello//whatsnew' });
    await page.context().close();
  });

  it('says in the Velmoray hint that no filter list is loaded yet and when the next try is', async () => {
    const next = Date.UTC(2099, 0, 1, 10, 5);
    const activity = { blocked: 0, domains: [], cosmeticRules: 0, networkCountsAvailable: true, listsLoaded: false, nextListTry: next };
    const page = await settings_page({ velmoray_activity: { value: activity } });
    const at = await page.evaluate((ms) => new Date(ms).toLocaleTimeString(undefined, { hour: '2-digit', minute: '2-digit' }), next);
    const hint = '#settings-velmoray .ip-section-hint';
    await page.waitForFunction(
      ([h, t]) => document.querySelector(h)?.textContent?.endsWith(t) === true,
      [hint, `No filter list loaded yet · next try at ${at}.`] as const,
    );
    expect(await page.textContent(hint)).not.toContain('Lists update automatically each day.');
    // Once a list is loaded (the chrome's next ask, within 5 s), the daily promise is back.
    await set_answer(page, 'velmoray_activity', { value: { ...activity, listsLoaded: true } });
    await page.waitForFunction((h) => document.querySelector(h)?.textContent?.endsWith('Lists update automatically each day.') === true, hint);
    await page.context().close();
  });

  it.each([
    ['light', 1280],
    ['dark', 1280],
    ['light', 960],
    ['dark', 960],
  ] as const)('draws in the %s theme at %i px (screenshots)', async (scheme, width) => {
    const page = await settings_page(
      {
        permission_sites: { value: ['https://maps.example'] },
        site_permissions: { value: [{ kind: 'geolocation', label: 'Location', state: 'allow', defaultState: 'ask' }] },
        get_update_state: { value: UPDATE({ kind: 'available', version: '1.1.0', notes: null, released: '2026-11-02', signed: true, installable: true, reboot: true }) },
      },
      { width, color_scheme: scheme },
    );
    await settled(page);
    await picture_ready(page);
    const name = width === 960 ? `settings-60rem-${scheme}` : `settings-wide-${scheme}`;
    await page.screenshot({ path: join(ARTIFACTS, 'settings', `${name}.png`) });
    await page.evaluate(() => {
      const scroller = document.querySelector('.ip-page') as HTMLElement;
      scroller.scrollTop = scroller.scrollHeight;
    });
    await drawn(page);
    await picture_ready(page);
    await page.screenshot({ path: join(ARTIFACTS, 'settings', `${name}-end.png`) });
    if (width === 1280) {
      await search(page, 'memory');
      await page.evaluate(() => ((document.querySelector('.ip-page') as HTMLElement).scrollTop = 0));
      await drawn(page);
      await picture_ready(page);
      await page.screenshot({ path: join(ARTIFACTS, 'settings', `settings-memory-${scheme}.png`) });
    }
    await page.context().close();
  });
});
