// The account sign-in in the real browser: the end-to-end build against the
// identity service (oauth2-mock-server, PKCE S256) and the hosted backend
// (PostgreSQL 15 + PostgREST), its credential store a private Secret Service
// (gnome-keyring on its own session bus). The authorize page opens in a tab,
// the service's 302 to `parvello://auth/callback` is taken in by the
// browser and never shown, the session lands in the keyring, and the
// interface shows the account. Usage: node --experimental-websocket --test
// sign_in.test.mjs with PARVELLO_EXE (`parvello-e2e`),
// PARVELLO_CREDENTIAL_TOOL (`e2e_credential`) and PARVELLO_ARTIFACTS_DIR.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { desktop_suite, screenshot, sleep, list_targets } from './harness.mjs';
import {
  start_secret_service, start_identity_peers, identity_env, sign_in, SIGN_IN_SERVICE, SESSION_ENTRY, PENDING_ENTRY,
} from './sign_in_harness.mjs';

let display, secrets, peers, signed_in;
const suite = desktop_suite({
  prepare: async () => {
    secrets = await start_secret_service();
    peers = await start_identity_peers();
  },
  env: () => identity_env(peers, secrets),
});
suite.before(() => ({ display } = suite));
suite.after(async () => {
  await peers?.stop();
  secrets?.stop();
});
const { artifacts, until } = suite;
const call = (command, args) => suite.call(suite.chrome, command, args);

const SIGNED_OUT = { signedIn: false, userId: null, email: null, expiresAt: null, profile: null };

// The toolbar's account button as the interface draws it.
const account_button = () =>
  suite.chrome.eval(`(() => {
    const b = document.querySelector('.toolbar-account-button');
    if (!b) return null;
    return { label: b.getAttribute('aria-label'),
             connected: !!b.querySelector('.toolbar-account-status.is-connected') };
  })()`);

test('signed out at the start: no session in the keyring, the toolbar offers the sign-in', async () => {
  assert.equal(secrets.read(SIGN_IN_SERVICE, SESSION_ENTRY), null);
  const status = await call('account_status');
  assert.deepEqual(status, { ok: true, value: SIGNED_OUT });
  const button = await until('the account button', account_button);
  assert.deepEqual(button, { label: 'Sign in with Corvanta ID', connected: false });
});

test('sign-in: the authorize page in a tab, its redirect taken in, the session in the keyring', async () => {
  const tabs_before = (await call('get_tabs')).value.length;
  const started = Math.floor(Date.now() / 1000);
  signed_in = await sign_in({ browser: suite.browser, chrome: suite.chrome, secrets });
  const user = peers.user;

  // The stored session: compact, members in their order; the access token
  // is the identity service's JWT for the user.
  const { session, session_text } = signed_in;
  assert.match(session_text,
    /^\{"access_token":"[^"]+","refresh_token":"[^"]+","expires_at":\d+,"user":\{"id":"[^"]+","email":"[^"]+"\}\}$/);
  assert.deepEqual(session.user, { id: user.id, email: user.email });
  const claims = JSON.parse(Buffer.from(session.access_token.split('.')[1], 'base64url').toString());
  assert.equal(claims.sub, user.id);
  // oauth2-mock-server's tokens last an hour.
  assert.ok(session.expires_at >= started + 3600 && session.expires_at <= Math.ceil(Date.now() / 1000) + 3600,
    `expires_at ${session.expires_at}`);
  // The pending sign-in was used up by the callback.
  assert.equal(secrets.read(SIGN_IN_SERVICE, PENDING_ENTRY), null);

  // The authorize page opened as a new tab of `main`. The service answered
  // it at once with the redirect to the callback, which the browser took in:
  // no page ever showed the callback address, and the tab, which never
  // showed the authorize page, names neither address.
  const tabs = (await call('get_tabs')).value;
  assert.equal(tabs.length, tabs_before + 1);
  const opened = tabs[tabs.length - 1];
  assert.equal(opened.url, 'about:blank', JSON.stringify(opened));
  assert.equal(opened.title, 'about:blank', JSON.stringify(opened));
  const pages = (await list_targets(suite.browser.port)).filter((t) => t.type === 'page');
  assert.equal(pages.some((t) => t.url.startsWith('parvello:')), false, JSON.stringify(pages.map((t) => t.url)));

  // account_status: signed in, with the profile PostgREST gave for that
  // user under row security, asked with the API key and the access token.
  assert.deepEqual(signed_in.status, {
    signedIn: true,
    userId: user.id,
    email: user.email,
    expiresAt: session.expires_at,
    profile: {
      displayName: user.display_name,
      avatarUrl: null,
      country: user.country,
      ulmPlus: false,
      deactivated: false,
      organizationName: user.organization_name,
      organizationLogoUrl: null,
      role: user.org_role,
      organizationId: user.organization,
    },
  });
  const profile_request = peers.backend.requests().find((r) => r.url.startsWith('/rest/v1/profiles?'));
  assert.ok(profile_request, 'the profile was asked of the backend');
  assert.equal(profile_request.url, `/rest/v1/profiles?id=eq.${user.id}` +
    '&select=display_name%2Cavatar_url%2Ccountry%2Culm_plus%2Cdeactivated%2Corganization%2Corg_role&limit=1');
  assert.equal(profile_request.headers.apikey, peers.endpoints.apiKey);
  assert.equal(profile_request.headers.authorization, `Bearer ${session.access_token}`);
});

test('the interface shows the account signed in', async (t) => {
  assert.ok(signed_in, 'the sign-in step completed');
  // The interface reads the account status again on the sign-in result.
  await until('the toolbar shows the account', async () => (await account_button())?.connected);
  assert.deepEqual(await account_button(), { label: 'Corvanta ID account', connected: true });
  // The settings page's account section names the user and the
  // organization, from the same answer.
  const tabs = (await call('get_tabs')).value;
  const active = tabs.find((tab) => tab.active) ?? tabs[tabs.length - 1];
  assert.deepEqual(await call('navigate_tab', { tabId: active.id, url: 'parvello//settings' }), { ok: true, value: null });
  const section = `document.querySelector('#settings-account')`;
  await until('the account section names the user', () =>
    suite.chrome.eval(`!!${section} && ${section}.innerText.includes(${JSON.stringify(peers.user.display_name)}) &&
                     ${section}.innerText.includes(${JSON.stringify(peers.user.organization_name)})`));
  await suite.chrome.eval(`${section}.scrollIntoView({ block: 'start' }), true`);
  await sleep(800);
  const file = screenshot(display.display, join(artifacts, 'e2e-sign-in-signed-in'));
  t.diagnostic(`screenshot: ${file}`);
});

test('no token, code or session text reached the browser log', async () => {
  assert.ok(signed_in, 'the sign-in step completed');
  const log = suite.browser.log();
  for (const secret of [signed_in.session.access_token, signed_in.session.refresh_token, signed_in.session_text]) {
    assert.equal(log.includes(secret), false);
  }
  // The callback address carries the code; the authorize address in the
  // navigation lines names it only encoded, as its redirect target.
  assert.equal(log.includes('parvello://auth/callback'), false, 'no callback address in the log');
});

test('sign-out deletes the stored session', async () => {
  assert.deepEqual(await call('sign_out'), { ok: true, value: null });
  assert.equal(secrets.read(SIGN_IN_SERVICE, SESSION_ENTRY), null);
  assert.deepEqual(await call('account_status'), { ok: true, value: SIGNED_OUT });
});
