// The account page and the vault button on the real browser, with real
// clicks (xdotool) under openbox: the end-to-end build, a private Secret
// Service as its credential store, and an identity service on 127.0.0.2
// whose sign-in page waits for the user (it never redirects). A sign-in
// opens its own tab, so the account page goes; clicked back, the page still
// says a sign-in is under way and offers its Cancel, which ends it. With no
// vault to open (nobody signed in) the vault button shows no padlock.
// Usage: node --experimental-websocket --test account_pending.test.mjs with
// PARVELLO_EXE (`parvello-e2e`), PARVELLO_CREDENTIAL_TOOL (`e2e_credential`)
// and PARVELLO_ARTIFACTS_DIR.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { desktop_suite, AT_REST, frame_drawn } from './harness.mjs';
import { start_secret_service, identity_env, SIGN_IN_SERVICE, PENDING_ENTRY } from './sign_in_harness.mjs';

let secrets, identity;
const requests = [];

// A sign-in page that waits: what the identity service shows before the
// user has signed in.
async function start_waiting_identity() {
  const server = createServer((req, res) => {
    requests.push(req.url);
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
    res.end('<!doctype html><title>Corvanta ID sign-in</title><body style="font:18px sans-serif;margin:40px">' +
      '<h1>Sign in to Corvanta ID</h1><p>Waiting for you.</p>');
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.2', resolve));
  return { origin: `http://127.0.0.2:${server.address().port}`, stop: () => new Promise((r) => server.close(r)) };
}

const suite = desktop_suite({
  window_manager: true,
  prepare: async () => {
    secrets = await start_secret_service();
    identity = await start_waiting_identity();
  },
  // The backend's port refuses: nothing here asks it anything.
  env: () => identity_env({ endpoints: { identity: identity.origin, backend: 'http://127.0.0.1:9', apiKey: 'e2e-key' } }, secrets),
});
suite.after(async () => {
  await identity?.stop();
  secrets?.stop();
});
const { until, shot, windows } = suite;
const chrome = () => suite.chrome;

// A real click in the middle of the chrome's element that `find` (a
// function's source, run in the page) gives.
async function click(what, find) {
  const centre = await until(what, () => chrome().eval(`(() => {
    const e = (${find})();
    const r = e?.getBoundingClientRect();
    return r && r.width > 0 ? [r.left + r.width / 2, r.top + r.height / 2, devicePixelRatio] : null; })()`));
  const [x, y, ratio] = centre;
  // The browser's one window (the frameless window's chrome page covers it
  // from its top-left corner).
  const g = windows.geometry(windows.visible()[0]);
  windows.xdotool('mousemove', Math.round(g.X + x * ratio), Math.round(g.Y + y * ratio), 'click', '1');
}

const query = (selector) => `() => document.querySelector(${JSON.stringify(selector)})`;
const tab_titled = (title) =>
  `() => [...document.querySelectorAll('.tab-title')].find((e) => e.textContent === ${JSON.stringify(title)})`;
const look_of_vault_button = () =>
  chrome().eval(`document.querySelector('[aria-controls="vault-sidebar"] svg[data-vault-look]')?.getAttribute('data-vault-look') ?? null`);
// At rest and drawn: a click lands where the element stays, and a picture
// shows what the page holds.
const settled = async () => {
  await until('the chrome at rest', () => chrome().eval(`${AT_REST} || null`));
  await frame_drawn(chrome(), suite.browser);
};

test('with nobody signed in, the vault button shows no padlock, before and after the panel has looked', async () => {
  assert.equal(await until('the vault button', look_of_vault_button), 'none');
  await click('the vault button', query('[aria-controls="vault-sidebar"]'));
  await until('the panel says why there is no vault', () =>
    chrome().eval(`document.querySelector('.vault-notice h3')?.textContent === 'Sign in to Corvanta ID' || null`));
  assert.equal(await look_of_vault_button(), 'none');
  assert.equal(await chrome().eval(`document.querySelector('.vault-sidebar-icon svg').getAttribute('data-vault-look')`), 'none');
  await settled();
  shot('vault-button-signed-out');
  await click('the vault button', query('[aria-controls="vault-sidebar"]'));
  await until('the panel closed', () => chrome().eval(`!document.querySelector('aside#vault-sidebar') || null`));
  assert.equal(await look_of_vault_button(), 'none');
});

test('a sign-in under way shows again, with its Cancel, when its tab is chosen again', async (t) => {
  await click('the account button', query('.toolbar-account-button'));
  await until('the account page', () => chrome().eval(`!!document.querySelector('.account-signed-out') || null`));
  // Clicked where it rests, once the page's entrance has ended.
  await settled();
  await click('"Sign in with Corvanta ID"', query('.account-signed-out .mf-button-solid'));
  // The sign-in's own tab, in front, at the identity service's page.
  await until('the sign-in page asked for', async () => {
    if (requests.some((u) => u.startsWith('/auth/connect/login?'))) return true;
    const message = await chrome().eval(`document.querySelector('.account-message')?.textContent ?? ''`);
    return new Error(`the account page says "${message}"; asked for: ${JSON.stringify(requests)}`);
  });
  await until('the account page gone', () => chrome().eval(`!document.querySelector('.account-page-section') || null`));
  assert.notEqual(secrets.read(SIGN_IN_SERVICE, PENDING_ENTRY), null, 'the sign-in is pending');

  await settled();
  await click('the account tab', tab_titled('Corvanta ID'));
  await until('the account page again', () => chrome().eval(`!!document.querySelector('.account-signed-out') || null`));
  const shown = await chrome().eval(`(() => ({
    sign_in_disabled: document.querySelector('.account-signed-out .mf-button-solid').disabled,
    cancel: document.querySelector('.account-signed-out .mf-button-outline')?.textContent ?? null,
    message: document.querySelector('.account-message')?.textContent ?? null,
  }))()`);
  assert.deepEqual(shown, { sign_in_disabled: true, cancel: 'Cancel', message: 'Corvanta ID is opening in a new Parvello tab.' });
  await settled();
  t.diagnostic(`picture: ${shot('account-sign-in-pending')}`);

  await click('Cancel', query('.account-signed-out .mf-button-outline'));
  await until('"Sign-in cancelled."', () =>
    chrome().eval(`document.querySelector('.account-message')?.textContent === 'Sign-in cancelled.' || null`));
  assert.equal(await chrome().eval(`document.querySelector('.account-signed-out .mf-button-solid').disabled`), false);
  assert.equal(await chrome().eval(`!!document.querySelector('.account-signed-out .mf-button-outline')`), false);
  assert.equal(secrets.read(SIGN_IN_SERVICE, PENDING_ENTRY), null, 'the pending sign-in is gone');
  await settled();
  t.diagnostic(`picture: ${shot('account-sign-in-cancelled')}`);
});
