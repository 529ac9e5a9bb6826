// The account page drawn by the chrome for a tab on the account route, and
// the account status store behind it, on the stand-in bridge.
import { beforeAll, describe, expect, it } from 'vitest';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { ARTIFACTS, NO_PROFILE, SETTINGS, SIGNED_OUT, WINDOW, calls, emit, open, page_suite, set_answer, tab, wait_for_calls, type Answer } from './harness';

const suite = page_suite();
const SHOTS = join(ARTIFACTS, 'account');

const AVATAR = `<svg xmlns="http://www.w3.org/2000/svg" width="76" height="76"><rect width="76" height="76" fill="#7aa2ff"/><circle cx="38" cy="30" r="14" fill="#fff"/><rect x="14" y="50" width="48" height="30" rx="15" fill="#fff"/></svg>`;
const LOGO = `<svg xmlns="http://www.w3.org/2000/svg" width="34" height="34"><rect width="34" height="34" rx="8" fill="#176238"/><path d="M9 24 17 9l8 15z" fill="#fff"/></svg>`;

beforeAll(async () => {
  suite.served.extra.set('/avatar.svg', { type: 'image/svg+xml', body: AVATAR });
  suite.served.extra.set('/logo.svg', { type: 'image/svg+xml', body: LOGO });
  mkdirSync(SHOTS, { recursive: true });
});

const signed_in = (profile: Record<string, unknown> | null = {}, extra: Record<string, unknown> = {}) => ({
  value: { signedIn: true, userId: 'u-1', email: 'ana@example.test', expiresAt: 1893456000000, profile: profile && { ...NO_PROFILE, ...profile }, ...extra },
});
const FULL_PROFILE = {
  displayName: 'Ana Lindqvist',
  avatarUrl: '/avatar.svg',
  country: 'Sweden',
  ulmPlus: true,
  deactivated: false,
  organizationId: 'org-7',
  organizationName: 'Nordhavn Studio',
  organizationLogoUrl: '/logo.svg',
  role: 'Admin',
};

const ACCOUNT_TAB = tab('tab-1', { active: true, url: 'parvello//account', target: { kind: 'internal', route: 'account' } });

async function account_page(
  answers: Record<string, Answer> = {},
  options: { label?: string; color_scheme?: 'light' | 'dark'; width?: number } = {},
): Promise<Page> {
  const page = await open(suite.browser, suite.served, {
    label: options.label,
    width: options.width ?? 1100,
    height: 900,
    color_scheme: options.color_scheme,
    reduced_motion: true,
    answers: {
      window_info: WINDOW,
      bui_complete: { value: true },
      get_browser_settings: SETTINGS(),
      get_tabs: { value: [ACCOUNT_TAB] },
      account_status: SIGNED_OUT,
      ...answers,
    },
  });
  await page.waitForSelector('.account-page-section');
  return page;
}

const count = async (page: Page, command: string) => (await calls(page)).filter((c) => c.command === command).length;
const message = (page: Page) => page.textContent('.account-message');
const wait_message = (page: Page, text: string) =>
  page.waitForFunction((t) => document.querySelector('.account-message')?.textContent === t, text);
const sign_in_button = '.account-signed-out .mf-button-solid';

describe('account status store', () => {
  it('asks once after a sign-in result when signed out, twice when signed in', async () => {
    const page = await account_page();
    await page.waitForSelector('.account-signed-out');
    const listens = (await calls(page)).filter((c) => c.command === 'listen' && c.args.event === 'corvanta-id-auth-result');
    expect(listens).toHaveLength(2); // the store's and the page's
    const before = await count(page, 'account_status');
    expect(before).toBe(1);

    await emit(page, 'corvanta-id-auth-result', { success: false, message: '' });
    await wait_message(page, 'Sign-in could not be completed. Please try again.');
    await wait_for_calls(page, 'account_status', before + 1);
    // No further ask may come: a negative check needs time.
    await page.waitForTimeout(150);
    expect(await count(page, 'account_status')).toBe(before + 1);

    await set_answer(page, 'account_status', signed_in({ displayName: 'Ana' }));
    await emit(page, 'corvanta-id-auth-result', { success: true, message: '' });
    await wait_message(page, 'Signed in successfully.');
    await wait_for_calls(page, 'account_status', before + 3);
    // No further ask may come: a negative check needs time.
    await page.waitForTimeout(150);
    expect(await count(page, 'account_status')).toBe(before + 3);
    expect(await page.textContent('.account-name')).toBe('Ana');
    await page.context().close();
  });

  it('keeps the last status when every request fails: the page keeps checking', async () => {
    const page = await account_page({ account_status: { fail: 'System clock is not available.' } });
    await wait_for_calls(page, 'account_status');
    // The failure must not replace the checking line: a negative check needs time.
    await page.waitForTimeout(150);
    expect(await page.textContent('.account-loading')).toBe('Checking your Corvanta ID session…');
    await page.context().close();
  });
});

describe('account page', () => {
  it('shows "Account details refreshed." only when the refresh succeeded', async () => {
    const page = await account_page({ account_status: signed_in({ displayName: 'Ana' }) });
    const lines: string[] = [];
    page.on('console', (m) => m.type() === 'error' && lines.push(m.text()));
    await page.waitForSelector('.account-profile-card');
    const refresh = page.locator('.account-actions .mf-button', { hasText: 'Refresh details' });

    await set_answer(page, 'account_status', { fail: 'System clock is not available.' });
    await refresh.click();
    await wait_message(page, 'Could not refresh account details.');
    expect(lines).toContain('Could not refresh Corvanta ID account status: System clock is not available.');
    expect(await page.textContent('.account-name')).toBe('Ana'); // the last status stays

    await set_answer(page, 'account_status', signed_in({ displayName: 'Ana B.' }));
    await refresh.click();
    await wait_message(page, 'Account details refreshed.');
    expect(await page.textContent('.account-name')).toBe('Ana B.');
    await page.context().close();
  });

  it('stays busy after a failed cancel, shows fixed texts for backend failures', async () => {
    const page = await account_page({ cancel_login: { fail: 'Could not cancel Corvanta ID sign-in.' } });
    await page.click(sign_in_button);
    expect(await message(page)).toBe('Corvanta ID is opening in a new Parvello tab.');
    await wait_for_calls(page, 'begin_login');
    expect(await page.isDisabled(sign_in_button)).toBe(true);

    await page.click('.account-signed-out .mf-button-outline');
    await wait_message(page, 'Could not cancel sign-in.');
    expect(await page.isDisabled(sign_in_button)).toBe(true);
    expect(await page.isVisible('.account-signed-out .mf-button-outline')).toBe(true);

    await set_answer(page, 'cancel_login', { value: null });
    await page.click('.account-signed-out .mf-button-outline');
    await wait_message(page, 'Sign-in cancelled.');
    expect(await page.isEnabled(sign_in_button)).toBe(true);
    expect(await page.locator('.account-signed-out .mf-button-outline').count()).toBe(0);

    await set_answer(page, 'begin_login', { fail: 'Corvanta ID login URL is invalid' });
    await page.click(sign_in_button);
    await wait_message(page, 'Could not start Corvanta ID sign-in.');
    expect(await page.isEnabled(sign_in_button)).toBe(true);
    await page.context().close();
  });

  it('manages and signs out, refreshing the store after a sign-out either way', async () => {
    const page = await account_page({
      account_status: signed_in({ displayName: 'Ana' }),
      open_corvanta_id_home: { fail: 'Could not open Corvanta ID in Parvello.' },
      sign_out: { fail: 'Could not sign out of Corvanta ID.' },
    });
    await page.waitForSelector('.account-profile-card');
    await page.click('.account-actions .mf-button:has-text("Manage account")');
    await wait_message(page, 'Could not open Corvanta ID.');

    const before = await count(page, 'account_status');
    await page.click('.account-actions .mf-button:has-text("Sign out")');
    await wait_message(page, 'Could not sign out.');
    expect(await count(page, 'account_status')).toBe(before + 1);
    expect(await page.isEnabled('.account-actions .mf-button:has-text("Sign out")')).toBe(true);

    await set_answer(page, 'sign_out', { value: null });
    await set_answer(page, 'account_status', SIGNED_OUT);
    await page.click('.account-actions .mf-button:has-text("Sign out")');
    await wait_message(page, 'Signed out on this device.');
    await page.waitForSelector('.account-signed-out');
    await page.context().close();
  });

  it.each<[string, Record<string, unknown> | null, Record<string, unknown>, { name: string; org: boolean; account: string; plus: boolean }]>([
    ['no profile', null, {}, { name: 'ana@example.test', org: false, account: 'Active', plus: false }],
    ['an organisation name without id', { displayName: 'Ana', organizationName: 'Nordhavn' }, {}, { name: 'Ana', org: false, account: 'Active', plus: false }],
    ['neither name nor e-mail, deactivated', { deactivated: true }, { email: null }, { name: 'Corvanta ID', org: false, account: 'Deactivated', plus: false }],
    ['the whole profile', FULL_PROFILE, {}, { name: 'Ana Lindqvist', org: true, account: 'Active', plus: true }],
  ])('signed in with %s', async (_, profile, extra, want) => {
    const page = await account_page({ account_status: signed_in(profile, extra) });
    await page.waitForSelector('.account-profile-card');
    expect(await page.textContent('.account-name')).toBe(want.name);
    expect(await page.locator('.account-organization').count()).toBe(want.org ? 1 : 0);
    expect(await page.locator('.account-managed').count()).toBe(want.org ? 1 : 0);
    expect(await page.locator('.account-avatar-badge').count()).toBe(want.plus ? 1 : 0);
    const facts = await page.$$eval('.account-fact-copy', (f) => f.map((x) => x.textContent));
    expect(facts).toContain(`Account${want.account}`);
    if (want.org) {
      expect(await page.textContent('.account-managed')).toBe('This Corvanta ID is managed by Nordhavn Studio.');
      for (const img of ['.account-avatar > img', '.account-organization-logo']) {
        expect(await page.getAttribute(img, 'referrerpolicy')).toBe('no-referrer');
      }
    }
    await page.context().close();
  });

  // The sign-in opens its own tab, so the account page goes while the
  // sign-in goes on; shown again, it still says a sign-in is under way and
  // offers its Cancel, until the result or a cancel ends it.
  it('shows a sign-in under way again when its tab comes back, with its Cancel', async () => {
    const page = await account_page();
    await page.click(sign_in_button);
    await wait_for_calls(page, 'begin_login');
    const sign_in_tab = tab('tab-2', { active: true, url: 'https://id.test/auth/connect/login' });
    const away = [{ ...ACCOUNT_TAB, active: false }, sign_in_tab];
    const back = [ACCOUNT_TAB, { ...sign_in_tab, active: false }];
    await emit(page, 'tabs-changed', away);
    await page.waitForSelector('.account-page-section', { state: 'detached' });
    await emit(page, 'tabs-changed', back);
    await page.waitForSelector('.account-signed-out');
    expect(await page.isDisabled(sign_in_button)).toBe(true);
    expect(await message(page)).toBe('Corvanta ID is opening in a new Parvello tab.');
    await page.click('.account-signed-out .mf-button-outline');
    await wait_message(page, 'Sign-in cancelled.');
    expect(await page.isEnabled(sign_in_button)).toBe(true);
    expect(await count(page, 'cancel_login')).toBe(1);

    // Ended by its result while the page is away: back, it is over.
    await page.click(sign_in_button);
    await wait_for_calls(page, 'begin_login', 2);
    await emit(page, 'tabs-changed', away);
    await page.waitForSelector('.account-page-section', { state: 'detached' });
    await emit(page, 'corvanta-id-auth-result', { success: false, message: 'The sign-in window was closed.' });
    await emit(page, 'tabs-changed', back);
    await page.waitForSelector('.account-signed-out');
    await page.waitForFunction((s) => !(document.querySelector(s) as HTMLButtonElement | null)?.disabled, sign_in_button);
    expect(await page.locator('.account-signed-out .mf-button-outline').count()).toBe(0);
    await page.context().close();
  });

  it('ends its busy state on the sign-in result in a window-3 page too', async () => {
    const page = await account_page({}, { label: 'window-3' });
    await page.click(sign_in_button);
    await wait_for_calls(page, 'begin_login');
    expect(await page.isDisabled(sign_in_button)).toBe(true);
    await emit(page, 'corvanta-id-auth-result', { success: false, message: 'The sign-in window was closed.' });
    await wait_message(page, 'The sign-in window was closed.');
    expect(await page.isEnabled(sign_in_button)).toBe(true);
    await page.context().close();
  });

  it('draws a display name as text', async () => {
    const name = '<img src=x onerror=window.__pwned=1>';
    const page = await account_page({ account_status: signed_in({ displayName: name, organizationId: 'o', organizationName: name, role: name }) });
    await page.waitForSelector('.account-profile-card');
    // No markup of the name may run its handler: a negative check needs time.
    await page.waitForTimeout(200);
    expect(await page.textContent('.account-name')).toBe(name);
    expect(await page.locator('.account-profile-card img:not([src="/avatar.svg"])').count()).toBe(0);
    expect(await page.evaluate(() => window.__pwned)).toBeUndefined();
    await page.context().close();
  });

  it('leaves its listener when the tab shows another page', async () => {
    const page = await account_page();
    await page.waitForSelector('.account-signed-out');
    await emit(page, 'tabs-changed', [tab('tab-1', { active: true })]);
    await page.waitForSelector('.account-page-section', { state: 'detached' });
    await page.waitForFunction(() =>
      window.__standIn.calls.some((c) => c.command === 'unlisten' && c.args.event === 'corvanta-id-auth-result'),
    );
    expect(await page.evaluate(() => window.__standIn.listening('corvanta-id-auth-result'))).toBe(true); // the store's
    await page.context().close();
  });
});

describe('account page without a system keyring', () => {
  it('says what is missing and what still works, and reads again on "Try again"', async () => {
    const missing = 'The system credential store is unavailable: no Secret Service is reachable on the session bus';
    const page = await account_page({ account_status: { fail: missing } });
    await page.waitForSelector('.account-keyring-missing h2:text-is("No system keyring")');
    expect(await page.textContent('.account-keyring-missing')).toContain('bookmarks, history and downloads work as usual');
    await page.screenshot({ path: join(SHOTS, 'account-no-keyring-light.png') });
    const dark = await account_page({ account_status: { fail: missing } }, { color_scheme: 'dark' });
    await dark.waitForSelector('.account-keyring-missing');
    await dark.screenshot({ path: join(SHOTS, 'account-no-keyring-dark.png') });
    await dark.context().close();
    await set_answer(page, 'account_status', SIGNED_OUT);
    await page.click('.account-keyring-missing .mf-button:has-text("Try again")');
    await page.waitForSelector('.account-signed-out:not(.account-keyring-missing)');
    await page.context().close();
  });
});

describe('account page screenshots', () => {
  it.each(['light', 'dark'] as const)('%s', async (scheme) => {
    const out = await account_page({}, { color_scheme: scheme });
    await out.waitForSelector('.account-signed-out');
    await out.screenshot({ path: join(SHOTS, `account-signed-out-${scheme}.png`) });
    await out.context().close();

    const page = await account_page({ account_status: signed_in(FULL_PROFILE) }, { color_scheme: scheme });
    await page.waitForSelector('.account-organization');
    await page.waitForFunction(() => [...document.querySelectorAll('.account-profile-card img')].every((i) => (i as HTMLImageElement).complete));
    await page.click('.account-actions .mf-button:has-text("Refresh details")');
    await wait_message(page, 'Account details refreshed.');
    await page.mouse.move(1090, 890);
    await page.screenshot({ path: join(SHOTS, `account-signed-in-${scheme}.png`), fullPage: true });
    await page.context().close();
  });
});
