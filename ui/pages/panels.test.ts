// The Deck, the vault panel and the save offer, the find bar and the
// permission prompt, in Chromium with the stand-in bridge.
import { beforeAll, describe, expect, it } from 'vitest';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import {
  ARTIFACTS,
  SETTINGS,
  WHATS_NEW,
  WINDOW,
  animations_ended,
  calls,
  chrome_at_rest,
  emit,
  emit_off_contract,
  hold_clock,
  open,
  page_suite,
  picture_ready,
  release,
  set_answer,
  tab,
  wait_for_calls,
  type Answer,
} from './harness';

// The Deck is closing, or already gone when its closing ended before this look.
const deck_closing_or_gone = (page: Page) =>
  page.waitForFunction(() => {
    const deck = document.querySelector('aside#browser-side-panel');
    return !deck || deck.classList.contains('is-closing');
  });

const suite = page_suite();
const SHOTS = join(ARTIFACTS, 'panels');

beforeAll(async () => {
  mkdirSync(SHOTS, { recursive: true });
});

// The page's transitions run at a tenth of their speed, so the frames an
// animation reports do not depend on how busy the machine is.
const SLOW = 0.1;

const of = async (page: Page, command: string) => (await calls(page)).filter((c) => c.command === command);
const widths = async (page: Page) => (await of(page, 'set_panel_width')).map((c) => c.args.width as number);
const heights = async (page: Page) => (await of(page, 'set_find_height')).map((c) => c.args.height as number);
// A run of reports has ended: while one runs, every animation frame brings a
// report of `command`, so three frames without one mean it is over (and its
// last report, made as the frames stop, is in).
const reports_stopped = (page: Page, command: string) =>
  page.evaluate(
    (c) =>
      new Promise<void>((done) => {
        const count = () => window.__standIn.calls.filter((x) => x.command === c).length;
        let last = count();
        let still = 0;
        const frame = () => {
          const now = count();
          still = now === last ? still + 1 : 0;
          last = now;
          if (still >= 3) done();
          else requestAnimationFrame(frame);
        };
        requestAnimationFrame(frame);
      }),
    command,
  );
const last_width_is = (page: Page, width: number) =>
  page.waitForFunction(
    (w) => window.__standIn.calls.filter((c) => c.command === 'set_panel_width').at(-1)?.args.width === w,
    width,
  );

const SITE = {
  origin: 'https://example.test',
  records: [
    { kind: 'camera', label: 'Camera', state: 'allow', defaultState: 'ask' },
    { kind: 'geolocation', label: 'Location', state: 'ask', defaultState: 'ask' },
  ],
};

async function chrome(answers: Record<string, Answer> = {}, extra: Parameters<typeof open>[2] = {}) {
  const page = await open(suite.browser, suite.served, {
    ...extra,
    answers: {
      window_info: WINDOW,
      bui_complete: { value: true },
      get_browser_settings: SETTINGS(),
      get_tabs: { value: [tab('tab-1', { active: true }), tab('tab-2')] },
      tab_site_permissions: { value: SITE },
      velmoray_activity: { value: { blocked: 3, domains: [], cosmeticRules: 0, networkCountsAvailable: true, listsLoaded: true, nextListTry: null } },
      ...answers,
    },
  });
  await page.waitForSelector('.toolbar-end');
  return page;
}

const deck_toggle = '[aria-controls="browser-side-panel"]';
const vault_toggle = '[aria-controls="vault-sidebar"]';
const section = (title: string) => `details.side-panel-section:has(> summary:text-is("${title}"))`;

async function open_find_from_deck(page: Page) {
  await page.click(deck_toggle);
  await page.click('.side-panel-item:has-text("Find in page")');
  await page.waitForSelector('.findbar-input');
}

describe('Deck', () => {
  it('sends its full width on every frame while open, then falling widths and 0 when closing', async () => {
    const page = await chrome({}, { animation_rate: SLOW });
    await page.click(deck_toggle);
    await page.waitForSelector('aside#browser-side-panel:not(.is-closing)');
    expect(await page.getAttribute(deck_toggle, 'aria-label')).toBe('Close Deck');
    expect(await page.getAttribute(deck_toggle, 'aria-expanded')).toBe('true');
    // Frame loop for 1500 ms, then once more: judged once it has ended.
    await reports_stopped(page, 'set_panel_width');
    const open_widths = await widths(page);
    expect(open_widths.length).toBeGreaterThanOrEqual(10);
    expect(new Set(open_widths)).toEqual(new Set([272]));

    // The closing panel's state is taken as it changes: on a loaded machine
    // its closing can have ended, and the panel gone, before a later look.
    await page.$eval('aside#browser-side-panel', (panel) => {
      const seen = window as unknown as { __closing: { hidden: string | null; inert: boolean } | null };
      seen.__closing = null;
      new MutationObserver(() => {
        if (panel.classList.contains('is-closing')) {
          seen.__closing ??= { hidden: panel.getAttribute('aria-hidden'), inert: (panel as HTMLElement & { inert: boolean }).inert };
        }
      }).observe(panel, { attributes: true });
    });
    await page.click(deck_toggle);
    await page.waitForFunction(() => (window as unknown as { __closing: unknown }).__closing !== null);
    expect(await page.evaluate(() => (window as unknown as { __closing: unknown }).__closing)).toEqual({ hidden: 'true', inert: true });
    await last_width_is(page, 0);
    await page.waitForSelector('aside#browser-side-panel', { state: 'detached' });
    const closing = (await widths(page)).slice(open_widths.length);
    expect(closing.at(-1)).toBe(0);
    const falling = closing.slice(0, -1);
    expect(falling.filter((w) => w > 0 && w < 272).length).toBeGreaterThanOrEqual(5);
    for (let i = 1; i < falling.length; i++) expect(falling[i]).toBeLessThanOrEqual(falling[i - 1]);
    await page.context().close();
  });

  it('keeps the Deck width last when it opens while the vault panel closes', async () => {
    const page = await chrome();
    await page.click(vault_toggle);
    await last_width_is(page, 352);
    await reports_stopped(page, 'set_panel_width');
    const before = (await widths(page)).length;
    await page.click(deck_toggle);
    await page.waitForSelector('aside#vault-sidebar', { state: 'detached' });
    await reports_stopped(page, 'set_panel_width');
    const after = (await widths(page)).slice(before);
    expect(after).toContain(0); // the vault panel's end
    expect(after.at(-1)).toBe(272);
    expect(await page.getAttribute(vault_toggle, 'aria-expanded')).toBe('false');
    await page.context().close();
  });

  it('closes on Escape before the address field or the find field sees it', async () => {
    const page = await chrome({ get_tabs: { value: [tab('tab-1', { active: true, loading: true })] } });
    await open_find_from_deck(page);
    // The Deck's "Find in page" leaves the Deck open.
    expect(await page.isVisible('aside#browser-side-panel:not(.is-closing)')).toBe(true);
    await page.keyboard.press('Escape'); // in the find field
    await deck_closing_or_gone(page);
    expect(await page.evaluate(() => document.activeElement?.getAttribute('aria-controls'))).toBe('browser-side-panel');
    expect(await page.isVisible('.findbar-dock:not(.is-closing)')).toBe(true);

    await page.click(deck_toggle);
    await page.waitForSelector('aside#browser-side-panel:not(.is-closing)');
    await page.click('.address-display');
    await page.waitForSelector('.address-input:focus');
    await page.keyboard.press('Escape'); // in the address field
    await deck_closing_or_gone(page);
    expect(await page.evaluate(() => document.activeElement?.getAttribute('aria-controls'))).toBe('browser-side-panel');

    // Neither field may act on the key: a negative check needs time.
    await page.waitForTimeout(200);
    const names = (await calls(page)).map((c) => c.command);
    expect(names).not.toContain('stop_tab');
    expect(names).not.toContain('find_close');
    expect(await page.isVisible('.findbar-dock:not(.is-closing)')).toBe(true);
    await page.context().close();
  });

  it('shows only the browser sections on an internal page', async () => {
    const page = await chrome({
      get_tabs: { value: [tab('tab-1', { active: true, url: 'parvello//history', target: { kind: 'internal', route: 'history' } })] },
    });
    await page.click(deck_toggle);
    await page.waitForSelector('.deck-context-kind');
    expect(await page.$$eval('.side-panel-label', (els) => els.map((e) => e.textContent))).toEqual(['Everyday tools', 'More browser tools']);
    expect(await page.textContent('.deck-context-kind')).toBe('Browser page');
    expect(await of(page, 'tab_site_permissions')).toEqual([]);
    await page.context().close();
  });

  it('sets a site permission, takes the answer, and closes its sections on a tab switch', async () => {
    const page = await chrome();
    await page.click(deck_toggle);
    await page.click(`${section('This site')} > summary`);
    await page.waitForSelector('.side-panel-choice');
    expect(await page.textContent(`${section('This site')} .side-panel-item-note`)).toBe('Set');
    const blocked = [{ kind: 'camera', label: 'Camera', state: 'block', defaultState: 'ask' }, SITE.records[1]];
    await set_answer(page, 'set_site_permission', { value: blocked });
    await page.click('.side-panel-item-choice:has-text("Camera") .side-panel-choice:text-is("Block")');
    const [sent] = await wait_for_calls(page, 'set_site_permission');
    expect(sent.args).toEqual({ origin: 'https://example.test', kind: 'camera', state: 'block' });
    await page.waitForSelector('.side-panel-item-choice:has-text("Camera") .side-panel-choice.is-active:text-is("Block")');
    expect(await page.getAttribute('.side-panel-item-choice:has-text("Camera") .side-panel-choice:text-is("Allow")', 'title')).toBe(
      'Camera: Blocked',
    );

    await page.click('.side-panel-item:has-text("Reset for this site")');
    expect((await wait_for_calls(page, 'reset_site_permissions'))[0].args).toEqual({ origin: 'https://example.test' });

    // A summary of an always-open section does not close it.
    await page.click(`${section('On this page')} > summary`);
    expect(await page.getAttribute(section('On this page'), 'open')).toBe('');

    await emit(page, 'tabs-changed', [tab('tab-1'), tab('tab-2', { active: true })]);
    await page.waitForFunction(() => document.querySelector('.deck-context-title')?.textContent === 'Page tab-2');
    expect(await page.getAttribute(section('This site'), 'open')).toBeNull();
    expect(await page.getAttribute(section('Everyday tools'), 'open')).toBe('');
    await page.context().close();
  });

  it('runs its tools: routes, Murzen, and the What\'s New note follows the seen event', async () => {
    const page = await chrome({ whats_new_state: WHATS_NEW(true) });
    await page.click(deck_toggle);
    await page.click(`${section('More browser tools')} > summary`);
    await page.waitForSelector('.side-panel-item:has-text("What\'s New") .side-panel-item-note');
    await page.click('.side-panel-item:has-text("History")');
    expect((await wait_for_calls(page, 'open_stored_address'))[0].args).toEqual({ url: 'parvello//history' });
    expect(await page.isVisible('aside#browser-side-panel:not(.is-closing)')).toBe(true);

    await set_answer(page, 'whats_new_state', WHATS_NEW(false));
    await page.evaluate(() => window.dispatchEvent(new Event('parvello:whats-new-seen')));
    await page.waitForSelector('.side-panel-item:has-text("What\'s New") .side-panel-item-note', { state: 'detached' });

    await page.click('.side-panel-item:has-text("Murzen")');
    await page.waitForSelector('aside#vault-sidebar');
    await deck_closing_or_gone(page);
    await page.context().close();
  });

  it('asks for no activity or site permissions of its own: it shows the chrome\'s answers', async () => {
    const page = await chrome({}, { clock: true });
    await wait_for_calls(page, 'velmoray_activity');
    await wait_for_calls(page, 'tab_site_permissions');
    // The asks are counted: from here only the test moves the page's time
    // (a loaded machine may have let the window's 5 s ask come already).
    await hold_clock(page);
    const activity = (await of(page, 'velmoray_activity')).length;
    const permissions = (await of(page, 'tab_site_permissions')).length;
    await page.click(deck_toggle);
    await page.waitForSelector('.side-panel-item:has-text("Velmoray is on") .side-panel-item-note:text-is("3 blocked")');
    await page.waitForSelector(`${section('This site')}`);
    expect(await of(page, 'velmoray_activity')).toHaveLength(activity);
    expect(await of(page, 'tab_site_permissions')).toHaveLength(permissions);
    // One ask every 5 s for the whole window, the Deck open or not.
    await page.clock.runFor(5000);
    await wait_for_calls(page, 'velmoray_activity', activity + 1);
    await page.clock.runFor(5000);
    await wait_for_calls(page, 'velmoray_activity', activity + 2);
    expect(await of(page, 'velmoray_activity')).toHaveLength(activity + 2);
    expect(await of(page, 'tab_site_permissions')).toHaveLength(permissions);
    await page.context().close();
  });

  it('its ad-blocking switch, when the setting cannot be saved, keeps the state and the window says why', async () => {
    const reason = 'could not save /home/ada/.config/com.tabrinhold.parvello/settings.json: No space left on device';
    const page = await chrome({ set_velmoray: { fail: reason } });
    await page.click(deck_toggle);
    await page.click('.side-panel-item:has-text("Velmoray is on")');
    expect((await wait_for_calls(page, 'set_velmoray'))[0].args).toEqual({ enabled: false });
    const notice = page.locator('.settings-notice[role=alert]');
    await notice.waitFor();
    expect(await notice.textContent()).toBe(`Settings can't be saved: ${reason}`);
    await page.waitForSelector('.side-panel-item:has-text("Velmoray is on")');
    await page.context().close();
  });

  it('says, like the shield, that no filter list is loaded yet and when the next try is', async () => {
    // The next try is ahead of the page's clock, so it is told by its time.
    const next = Date.UTC(2099, 0, 1, 10, 5);
    const page = await chrome(
      {
        velmoray_activity: {
          value: { blocked: 0, domains: [], cosmeticRules: 0, networkCountsAvailable: true, listsLoaded: false, nextListTry: next },
        },
      },
      { timezone: 'UTC', locale: 'en-GB', height: 600 },
    );
    await page.waitForSelector('.velmoray-count:text-is("No list yet")');
    await page.click(deck_toggle);
    const note = '.side-panel-item:has-text("Velmoray is on") .side-panel-item-note';
    await page.waitForSelector(`${note}:text-is("No list yet · next try at 10:05")`);
    await last_width_is(page, 272);
    await page.screenshot({ path: join(SHOTS, 'deck-no-filter-list.png') });
    await page.context().close();
  });

  it('lies over the content in a narrow window and still reports its width', async () => {
    const page = await chrome({}, { width: 640 });
    await page.click(deck_toggle);
    await last_width_is(page, 272);
    expect(await page.$eval('aside#browser-side-panel', (e) => getComputedStyle(e).position)).toBe('absolute');
    await page.context().close();
  });
});

const UNLOCKED = {
  status: 'unlocked',
  email: 'ana@example.test',
  deviceLabel: 'Desk',
  pairingCode: null,
  items: [
    {
      id: 'i1',
      itemType: 'login',
      title: 'Example mail',
      urls: ['https://mail.example.test/'],
      domains: ['mail.example.test'],
      hosts: ['mail.example.test'],
      fieldKinds: ['username', 'password'],
      username: 'ana',
      revision: 1,
    },
    {
      id: 'i2',
      itemType: 'login',
      title: '',
      urls: ['https://shop.example.test/'],
      domains: ['shop.example.test'],
      hosts: ['shop.example.test'],
      fieldKinds: ['password'],
      username: null,
      revision: 1,
    },
  ],
  autoLockMinutes: 15,
  locksAt: null,
  error: null,
  unreadableItems: 0,
  unreadableReason: null,
};
const PAIRING = (code: string) => ({ ...UNLOCKED, status: 'notEnrolled', items: [], pairingCode: code });

describe('vault panel', () => {
  it('draws the pairing code in six boxes and drops the old code\'s poll after "New code"', async () => {
    const page = await chrome({ vault_snapshot: { value: PAIRING('012345') }, vault_poll_enrollment: { hold: true } });
    await page.click(vault_toggle);
    await page.waitForSelector('.vault-code');
    expect(await page.$$eval('.vault-code span', (els) => els.map((e) => e.textContent))).toEqual(['0', '1', '2', '3', '4', '5']);
    expect(await page.getAttribute('.vault-code', 'aria-label')).toBe('Pairing code 012345');
    await wait_for_calls(page, 'vault_poll_enrollment');

    await set_answer(page, 'vault_snapshot', { value: PAIRING('987654') });
    await set_answer(page, 'vault_restart_enrollment', { value: PAIRING('987654') });
    await page.click('.vault-notice button:text-is("New code")');
    await page.waitForSelector('.vault-code[aria-label="Pairing code 987654"]');
    await page.waitForSelector('.vault-message:text-is("A new code is ready. The previous one no longer works.")');
    await wait_for_calls(page, 'vault_poll_enrollment', 2);
    // The old code's poll answers late: ignored.
    await release(page, 'vault_poll_enrollment', UNLOCKED);
    // The late answer must change nothing: a negative check needs time.
    await page.waitForTimeout(200);
    expect(await page.isVisible('.vault-code[aria-label="Pairing code 987654"]')).toBe(true);
    expect(await page.isVisible('.vault-search')).toBe(false);
    await page.context().close();
  });

  it('hides a revealed password after 30 seconds, and polls only while mounted', async () => {
    const page = await chrome(
      { vault_snapshot: { value: UNLOCKED }, vault_search: { value: UNLOCKED.items }, vault_reveal: { value: 'hunter2-secret' } },
      { clock: true },
    );
    await page.click(vault_toggle);
    await page.waitForSelector('.vault-item');
    expect(await page.$$eval('.vault-item-title', (els) => els.map((e) => e.textContent))).toEqual(['Example mail', 'Untitled']);
    expect(await page.$$eval('.vault-item-sub', (els) => els.map((e) => e.textContent))).toEqual(['ana', 'shop.example.test']);
    expect((await of(page, 'vault_search'))[0].args).toEqual({ query: '' });

    // The 30 s are counted from the reveal: from here only the test moves the page's time.
    await hold_clock(page);
    await page.click('.vault-item >> nth=0 >> [aria-label="Reveal the password"]');
    await page.waitForSelector('.vault-secret:text-is("hunter2-secret")');
    expect((await of(page, 'vault_reveal'))[0].args).toEqual({ itemId: 'i1', field: 'password' });
    await page.clock.runFor(29000);
    expect(await page.isVisible('.vault-secret')).toBe(true);
    await page.clock.runFor(1000);
    await page.waitForSelector('.vault-secret', { state: 'detached' });

    await page.fill('.vault-search input', 'mail');
    // The search runs in an effect, after the next frame of the held clock.
    await page.clock.runFor(100);
    await page.waitForFunction(() =>
      window.__standIn.calls.some((c) => c.command === 'vault_search' && c.args.query === 'mail'),
    );
    expect((await of(page, 'vault_touch')).length).toBeGreaterThanOrEqual(1);

    const reads = (await of(page, 'vault_snapshot')).length;
    await page.clock.runFor(5000);
    expect((await of(page, 'vault_snapshot')).length).toBe(reads + 1);
    await page.click(vault_toggle);
    await page.clock.runFor(1600);
    await page.waitForSelector('aside#vault-sidebar', { state: 'detached' });
    const closed = (await of(page, 'vault_snapshot')).length;
    await page.clock.runFor(15000);
    expect((await of(page, 'vault_snapshot')).length).toBe(closed);
    await page.context().close();
  });

  it('says why the form saved nothing when the answer is signed out', async () => {
    const page = await chrome({ vault_snapshot: { value: UNLOCKED }, vault_search: { value: UNLOCKED.items } });
    await page.click(vault_toggle);
    await page.click('.vault-add');
    await page.fill('.vault-add-form label:has-text("Name") input', 'Bank');
    await page.fill('.vault-add-form input[type=password]', 'pw');
    await set_answer(page, 'vault_add_item', { value: { ...UNLOCKED, status: 'signedOut', items: [] } });
    await set_answer(page, 'vault_snapshot', { value: { ...UNLOCKED, status: 'signedOut', items: [] } });
    await page.click('.vault-add-form button[type=submit]');
    await page.waitForSelector('.vault-message:text-is("Sign in to Corvanta ID to save this login.")');
    expect(await page.isVisible('.vault-notice h3:text-is("Sign in to Corvanta ID")')).toBe(true);
    await page.context().close();
  });

  it('says that the system keyring is missing instead of checking for ever', async () => {
    const missing = 'The system credential store is unavailable: no Secret Service is reachable on the session bus';
    const page = await chrome({ vault_snapshot: { fail: missing } });
    await page.click(vault_toggle);
    await page.waitForSelector('.vault-keyring-missing .vault-notice h3:text-is("No system keyring")');
    expect(await page.isVisible('.vault-panel-loading')).toBe(false);
    await set_answer(page, 'vault_snapshot', { value: { ...UNLOCKED, status: 'signedOut', items: [] } });
    await page.click('.vault-keyring-missing button:text-is("Try again")');
    await page.waitForSelector('.vault-notice h3:text-is("Sign in to Corvanta ID")');
    await page.context().close();
  });

  it('shows the notices and the fixed text of a failed action', async () => {
    const page = await chrome({ vault_snapshot: { value: { ...UNLOCKED, status: 'locked', items: [] } }, vault_unlock: { fail: 'device key missing' } });
    await page.click(vault_toggle);
    await page.waitForSelector('.vault-notice h3:text-is("Your vault is locked")');
    await page.click('.vault-notice button:text-is("Unlock")');
    await page.waitForSelector('.vault-message:text-is("Could not unlock the vault.")');
    await page.context().close();
  });
});

// The toolbar's vault button, and the panel's heading, show the vault as it
// is known: a key before anything is known and where there is no vault to
// open, a closed padlock when locked, an open one only while unlocked. It
// asks nothing while the panel is closed, except to check an unlocked vault
// when it is due to lock.
describe('vault button', () => {
  const look = (page: Page, selector: string) => page.getAttribute(`${selector} svg[data-vault-look]`, 'data-vault-look');
  const button_shows = (page: Page, want: string) =>
    page.waitForFunction(
      ([s, w]) => document.querySelector(`${s} svg[data-vault-look]`)?.getAttribute('data-vault-look') === w,
      [vault_toggle, want] as const,
    );

  it.each([
    ['signedOut', 'none'],
    ['noVault', 'none'],
    ['notEnrolled', 'none'],
    ['unavailable', 'none'],
    ['locked', 'locked'],
    ['unlocked', 'unlocked'],
  ])('shows a vault that is %s as %s', async (status, want) => {
    const page = await chrome({ vault_snapshot: { value: { ...UNLOCKED, status, items: [] } }, vault_search: { value: [] } });
    expect(await look(page, vault_toggle)).toBe('none');
    expect(await of(page, 'vault_snapshot')).toHaveLength(0);
    await page.click(vault_toggle);
    await wait_for_calls(page, 'vault_snapshot');
    await button_shows(page, want);
    expect(await look(page, '.vault-sidebar-icon')).toBe(want);
    // The button's picture is the heading's: the same icon, drawn.
    const drawn = (selector: string) => page.$eval(`${selector} svg`, (svg) => svg.innerHTML);
    expect(await drawn(vault_toggle)).toBe(await drawn('.vault-sidebar-icon'));
    await page.context().close();
  });

  it('keeps what it learned once the panel closes, and checks an unlocked vault when it is due to lock', async () => {
    const page = await chrome({ vault_search: { value: UNLOCKED.items } }, { clock: true });
    await hold_clock(page);
    // From here only the test moves the page's time.
    const now_s = Math.floor((await page.evaluate(() => Date.now())) / 1000);
    await set_answer(page, 'vault_snapshot', { value: { ...UNLOCKED, locksAt: now_s + 60 } });
    await page.click(vault_toggle);
    await button_shows(page, 'unlocked');
    await page.click(vault_toggle);
    await page.clock.runFor(1600);
    await page.waitForSelector('aside#vault-sidebar', { state: 'detached' });
    expect(await look(page, vault_toggle)).toBe('unlocked');
    const closed = (await of(page, 'vault_snapshot')).length;
    await set_answer(page, 'vault_snapshot', { value: { ...UNLOCKED, status: 'locked', items: [], locksAt: null } });
    // Due 60 s after the panel's read, less the 1.6 s of its closing.
    await page.clock.runFor(57000);
    expect((await of(page, 'vault_snapshot')).length).toBe(closed);
    await page.clock.runFor(2000);
    await button_shows(page, 'locked');
    expect((await of(page, 'vault_snapshot')).length).toBe(closed + 1);
    await page.clock.runFor(60000);
    expect((await of(page, 'vault_snapshot')).length).toBe(closed + 1);
    await page.context().close();
  });
});

describe('save offer', () => {
  const OFFER = { tabId: 'tab-2', url: 'https://shop.example.test/login', title: 'Shop', username: 'ana', password: 'S3cret-pa55-xyz' };

  it('shows a background tab\'s offer once that tab is active, and grows the chrome', async () => {
    const page = await chrome();
    await chrome_at_rest(page);
    const before = (await of(page, 'set_chrome_height')).at(-1)!.args.height as number;
    await emit(page, 'password-save-offer', OFFER);
    // A background tab's offer must not show: a negative check needs time.
    await page.waitForTimeout(100);
    expect(await page.isVisible('.password-save-offer')).toBe(false);
    await emit(page, 'tabs-changed', [tab('tab-1'), tab('tab-2', { active: true })]);
    await page.waitForSelector('.password-save-offer');
    expect(await page.textContent('.password-save-copy')).toContain('https://shop.example.test/login · ana');
    await page.waitForFunction(
      (h) => Number(window.__standIn.calls.filter((c) => c.command === 'set_chrome_height').at(-1)?.args.height) > h,
      before,
    );
    await page.context().close();
  });

  it('leaves no trace of the password after a failed save', async () => {
    const page = await chrome({
      vault_add_item: { fail: 'Unlock your vault before saving a login.' },
      get_tabs: { value: [tab('tab-2', { active: true })] },
    });
    const console_lines: string[] = [];
    page.on('console', (m) => console_lines.push(m.text()));
    await emit(page, 'password-save-offer', OFFER);
    await page.click('.password-save-primary');
    // The command's own reason, not a fixed sentence.
    await page.waitForSelector('.password-save-error:text-is("Unlock your vault before saving a login.")');
    expect((await of(page, 'vault_add_item'))[0].args).toEqual({
      title: 'Shop',
      username: 'ana',
      password: OFFER.password,
      url: OFFER.url,
    });
    const traces = await page.evaluate((secret) => {
      const storage = [localStorage, sessionStorage].flatMap((s) => Object.keys(s).map((k) => `${k}=${s.getItem(k)}`));
      const attributes = [...document.querySelectorAll('*')].flatMap((e) => [...e.attributes].map((a) => a.value));
      return {
        dom: document.documentElement.outerHTML.includes(secret),
        storage: storage.some((s) => s.includes(secret)),
        attributes: attributes.some((v) => v.includes(secret)),
        url: location.href.includes(secret),
      };
    }, OFFER.password);
    expect(traces).toEqual({ dom: false, storage: false, attributes: false, url: false });
    expect(console_lines.some((l) => l.includes(OFFER.password))).toBe(false);
    expect(console_lines.some((l) => l.includes('vault_add_item'))).toBe(true);

    await page.click('.password-save-offer button:text-is("Not now")');
    await page.waitForSelector('.password-save-offer', { state: 'detached' });
    await page.context().close();
  });

  it('keeps the offer with the reason when the answer says nothing was saved, and offers no second save', async () => {
    // The vault's state could not be read when the offer came: Save is offered.
    const page = await chrome({
      vault_add_item: { value: { ...UNLOCKED, status: 'signedOut', items: [] } },
      get_tabs: { value: [tab('tab-2', { active: true })] },
    });
    await emit(page, 'password-save-offer', OFFER);
    await page.click('.password-save-primary');
    await page.waitForSelector('.password-save-error:text-is("Sign in to Corvanta ID to save this login.")');
    expect(await page.isVisible('.password-save-primary')).toBe(false);
    expect(await of(page, 'vault_add_item')).toHaveLength(1);
    // A newer offer once the vault is unlocked: a snapshot of the unlocked vault is a save, and the offer goes.
    await set_answer(page, 'vault_snapshot', { value: UNLOCKED });
    await set_answer(page, 'vault_add_item', { value: UNLOCKED });
    await emit(page, 'password-save-offer', { ...OFFER, username: 'bo' });
    await page.click('.password-save-primary');
    await page.waitForSelector('.password-save-offer', { state: 'detached' });
    expect(await of(page, 'vault_add_item')).toHaveLength(2);
    await page.context().close();
  });

  it('offers no Save while no keyring runs, nobody is signed in or the account has no vault, and says why', async () => {
    const page = await chrome({
      vault_snapshot: {
        fail: 'The system credential store is unavailable: Couldn\'t access platform secure storage: no Secret Service is reachable',
      },
      get_tabs: { value: [tab('tab-2', { active: true })] },
    });
    const why = async (text: string) => {
      await page.waitForSelector(`.password-save-error:text-is("${text}")`);
      expect(await page.isVisible('.password-save-primary')).toBe(false);
      expect(await page.textContent('.password-save-actions')).toBe('Not nowOpen Murzen');
    };
    await emit(page, 'password-save-offer', OFFER);
    await why('No system keyring is running: signing in and the vault need one.');
    await set_answer(page, 'vault_snapshot', { value: { ...UNLOCKED, status: 'signedOut', email: null, items: [], locksAt: null } });
    await emit(page, 'password-save-offer', { ...OFFER, username: 'al' });
    await why('Sign in to Corvanta ID to save this login.');
    // Each offer reads the vault's state afresh.
    await set_answer(page, 'vault_snapshot', { value: { ...UNLOCKED, status: 'noVault', items: [], locksAt: null } });
    await emit(page, 'password-save-offer', { ...OFFER, username: 'bo' });
    await why('You do not have a vault yet. Create it on Corvanta ID to save logins.');
    // "Open Murzen" leads to the panel, whose notice offers the way to a vault.
    await page.click('.password-save-offer button:text-is("Open Murzen")');
    await page.waitForSelector('.vault-notice h3:text-is("You do not have a vault yet")');
    // A locked vault can be unlocked in the panel first: Save is offered.
    await set_answer(page, 'vault_snapshot', { value: { ...UNLOCKED, status: 'locked', items: [], locksAt: null } });
    await emit(page, 'password-save-offer', { ...OFFER, username: 'cy' });
    await page.waitForSelector('.password-save-primary');
    expect(await page.isVisible('.password-save-error')).toBe(false);
    expect(await of(page, 'vault_add_item')).toHaveLength(0);
    await page.context().close();
  });

  it('drops the offer after 120 seconds, a newer offer restarting the time', async () => {
    const page = await chrome({ get_tabs: { value: [tab('tab-2', { active: true })] } }, { clock: true });
    await emit(page, 'password-save-offer', OFFER);
    await page.waitForSelector('.password-save-offer');
    await page.clock.runFor(100000);
    await emit(page, 'password-save-offer', { ...OFFER, username: 'bo' });
    await page.clock.runFor(100000);
    expect(await page.textContent('.password-save-copy')).toContain('· bo');
    await page.clock.runFor(20000);
    await page.waitForSelector('.password-save-offer', { state: 'detached' });
    // An offer without a text tabId is ignored.
    await emit_off_contract(page, 'password-save-offer', { ...OFFER, tabId: 2 });
    await page.clock.runFor(100);
    expect(await page.isVisible('.password-save-offer')).toBe(false);
    await page.context().close();
  });
});

const FOUND = (extra: Record<string, unknown> = {}) => ({
  value: { support: 'supported', query: 'abc', case_sensitive: false, match_count: 5, current_match: 2, open: true, ...extra },
});

describe('find bar', () => {
  it('sends one search 120 ms after the last key and shows the count texts', async () => {
    const page = await chrome({ find_status: FOUND({ match_count: 0, current_match: 0, query: '' }), find_search: FOUND() }, { clock: true });
    await open_find_from_deck(page);
    expect((await of(page, 'find_open'))[0].args).toEqual({ query: '' });
    await wait_for_calls(page, 'find_status');
    await page.clock.runFor(200); // the opening's own search, of ""
    expect((await of(page, 'find_search')).map((c) => c.args)).toEqual([{ query: '', caseSensitive: false }]);

    // From here the page's time moves only when the test says so.
    await hold_clock(page, 2000);
    await page.focus('.findbar-input');
    await page.keyboard.type('abc');
    await page.clock.runFor(119);
    expect(await of(page, 'find_search')).toHaveLength(1);
    await page.clock.runFor(1);
    expect((await of(page, 'find_search')).map((c) => c.args.query)).toEqual(['', 'abc']);
    await page.clock.resume();
    await page.waitForSelector('.findbar-count:text-is("2 / 5")');
    expect(await page.isEnabled('[aria-label="Next match"]')).toBe(true);

    await page.keyboard.press('Enter');
    await page.keyboard.press('Shift+Enter');
    expect((await calls(page)).map((c) => c.command).filter((c) => c === 'find_next' || c === 'find_previous')).toEqual([
      'find_next',
      'find_previous',
    ]);

    await emit(page, 'find-changed', FOUND({ support: 'unavailable' }).value);
    await page.waitForSelector('.findbar-count:text-is("Page not responding")');
    expect(await page.isEnabled('[aria-label="Next match"]')).toBe(false);

    // A tab switch reads the state again.
    const statuses = (await of(page, 'find_status')).length;
    await emit(page, 'tabs-changed', [tab('tab-1'), tab('tab-2', { active: true })]);
    await wait_for_calls(page, 'find_status', statuses + 1);

    // The Deck, still open, takes the first Escape; the next one closes the
    // bar as soon as the Deck shows it is closing, with no frame between
    // (the page's time stands still while the keys go in).
    await hold_clock(page);
    await page.focus('.findbar-input');
    await page.keyboard.press('Escape');
    await deck_closing_or_gone(page);
    expect(await of(page, 'find_close')).toEqual([]);
    await page.focus('.findbar-input');
    await page.keyboard.press('Escape');
    await page.clock.resume();
    await wait_for_calls(page, 'find_close');
    // Closing, or already gone when the closing ended before this look.
    await page.waitForFunction(() => {
      const dock = document.querySelector('.findbar-dock');
      return !dock || dock.classList.contains('is-closing');
    });
    await page.context().close();
  });

  it('reports the dock height: 46 on every frame, then 0 after closing', async () => {
    const page = await chrome({ find_status: FOUND(), find_search: FOUND() });
    await open_find_from_deck(page);
    await page.waitForFunction(() =>
      window.__standIn.calls.some((c) => c.command === 'set_find_height' && c.args.height === 46),
    );
    await reports_stopped(page, 'set_find_height');
    const open_heights = await heights(page);
    expect(new Set(open_heights)).toEqual(new Set([46]));
    await page.click('[aria-label="Close find"]');
    await page.waitForSelector('.findbar-dock', { state: 'detached' });
    expect((await heights(page)).at(-1)).toBe(0);
    await page.context().close();
  });
});

// Asked by the tab on the screen: a tab's prompts show only with their tab.
const PROMPT = (id: number, extra: Record<string, unknown> = {}) => ({
  id,
  tabId: 'tab-1',
  origin: `https://site${id}.example.test`,
  topLevelOrigin: `https://site${id}.example.test`,
  thirdParty: false,
  kinds: ['camera', 'microphone'],
  phrases: ['use your camera', 'use your microphone'],
  ...extra,
});

describe('permission prompt', () => {
  it('shows the first of two prompts, answers it and reads the list again', async () => {
    const page = await chrome({ permission_prompts: { value: [PROMPT(1), PROMPT(2, { thirdParty: true, topLevelOrigin: '' })] } });
    await page.waitForSelector('.permission-prompt');
    expect(await page.textContent('.permission-prompt-ask')).toBe(
      'https://site1.example.test wants to use your camera and use your microphone',
    );
    expect(await page.$$eval('.permission-prompt-context', (els) => els.map((e) => e.textContent))).toEqual(['1 more request waiting']);

    const reads = (await of(page, 'permission_prompts')).length;
    await set_answer(page, 'permission_prompts', { value: [PROMPT(2, { thirdParty: true, topLevelOrigin: '' })] });
    await set_answer(page, 'answer_permission', { fail: 'that request is no longer waiting' });
    await page.click('.permission-prompt button:text-is("Allow once")');
    await wait_for_calls(page, 'permission_prompts', reads + 1);
    const order = (await calls(page)).map((c) => c.command);
    expect(order.lastIndexOf('permission_prompts')).toBeGreaterThan(order.indexOf('answer_permission'));
    expect((await of(page, 'answer_permission'))[0].args).toEqual({ id: 1, answer: 'allow_once' });
    await page.waitForSelector('.permission-prompt-origin:text-is("https://site2.example.test")');
    expect(await page.$$eval('.permission-prompt-context', (els) => els.map((e) => e.textContent))).toEqual(['Embedded content']);

    await set_answer(page, 'permission_prompts', { value: [] });
    await emit(page, 'permission-changed');
    await page.waitForSelector('.permission-prompt', { state: 'detached' });
    await page.context().close();
  });
});

describe('screenshots', () => {
  it.each(['light', 'dark'] as const)('draws the panels and bars in the %s theme', async (theme) => {
    const page = await chrome(
      {
        vault_snapshot: { value: UNLOCKED },
        vault_search: { value: UNLOCKED.items },
        vault_reveal: { value: 'hunter2-secret' },
        find_status: FOUND(),
        find_search: FOUND(),
        permission_prompts: { value: [PROMPT(1), PROMPT(2)] },
      },
      { color_scheme: theme, height: 640 },
    );
    await page.click(deck_toggle);
    await page.click(`${section('This site')} > summary`);
    await page.$eval(section('This site'), (e) => e.scrollIntoView());
    await picture_ready(page);
    await page.screenshot({ path: join(SHOTS, `deck-this-site-${theme}.png`) });

    await page.click(vault_toggle);
    // The Deck closes as the vault panel opens, moving it: a click waits until it stands still.
    await animations_ended(page);
    await page.click('.vault-item >> nth=0 >> [aria-label="Reveal the password"]');
    await page.waitForSelector('.vault-secret');
    await picture_ready(page);
    await page.screenshot({ path: join(SHOTS, `vault-revealed-${theme}.png`) });

    await page.click(vault_toggle);
    await open_find_from_deck(page);
    await page.click(deck_toggle);
    await page.click('.findbar-input');
    await page.keyboard.type('abc');
    await page.waitForSelector('.findbar-count:text-is("2 / 5")');
    await emit(page, 'password-save-offer', {
      tabId: 'tab-1',
      url: 'https://example.test/login',
      title: 'Example',
      username: 'ana',
      password: 'x',
    });
    await page.waitForSelector('.password-save-offer');
    await picture_ready(page);
    await page.screenshot({ path: join(SHOTS, `find-prompt-offer-${theme}.png`) });
    await page.context().close();
  });
});
