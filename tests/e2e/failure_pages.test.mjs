// Loads that fail show the browser's own failure page, never the engine's,
// on the real browser under a window manager (openbox), driven with real
// clicks and keys. Every host off this machine is reached only through a
// stand-in proxy on 127.0.0.3 that refuses everything: an https address
// gets its tunnel refused, any other address a 502 with no page. The vault
// panel's "Open Corvanta ID" opens the sign-in service's page, which cannot
// be reached, and a typed address gets the proxy's bare 502.
// Usage: node --experimental-websocket --test failure_pages.test.mjs with
// PARVELLO_EXE, PARVELLO_CREDENTIAL_TOOL (`e2e_credential`) and
// PARVELLO_ARTIFACTS_DIR.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { desktop_suite, AT_REST, start_refusing_proxy, element_on_screen, list_targets, frame_drawn } from './harness.mjs';
import { start_secret_service } from './sign_in_harness.mjs';

let proxy, secrets;
// What reached the stand-in.
const outside = [];

const suite = desktop_suite({
  window_manager: true,
  prepare: async () => {
    proxy = await start_refusing_proxy(outside);
    secrets = await start_secret_service();
  },
  // A credential store that answers, so the vault panel can say nobody is
  // signed in.
  env: () => ({ QTWEBENGINE_CHROMIUM_FLAGS: proxy.flags, ...secrets.env }),
});
suite.after(async () => {
  secrets?.stop();
  await proxy?.close();
});
const { until, shot } = suite;
const { xdotool, geometry, main: main_window } = suite.windows;
const chrome = () => suite.chrome;

// Commands through the main window's interface page.
const ok = (command, args) => suite.ok(chrome(), command, args);
const active = async () => (await ok('get_tabs')).find((t) => t.active);

// A real click in the middle of the chrome's element `selector`, once the
// chrome is at rest (a panel slides in).
async function click(selector) {
  await until('the chrome at rest', () => chrome().eval(`${AT_REST} || null`));
  const window = await until('the main window on the screen', async () => main_window());
  const { x, y } = await element_on_screen(until, chrome(), selector, async () => geometry(window));
  xdotool('mousemove', x, y, 'click', '1');
}

// The failure page the window draws for its active tab: its title, the
// paragraph under it, the alert's title and body, and the failed address.
const failure_page = () => chrome().eval(`(() => {
  const text = (s) => document.querySelector(s)?.textContent.trim() ?? null;
  const title = text('.ip-title');
  return title === null ? null : {
    title, detail: text('.ip-description'), alert: text('.mf-alert strong'), body: text('.mf-alert div > span'),
    address: text('.ip-section-hint') };
})()`);

// The tab's failure page, once its target failed, with a picture of it;
// and no page of the engine's left for it.
async function failure_shown(url, picture) {
  const tab = await until(`${url} failed`, async () => {
    const now = await active();
    return now?.url === url && now.target?.kind === 'failed' ? now : null;
  });
  const page = await until('the failure page drawn', failure_page);
  await until('the chrome at rest', () => chrome().eval(`${AT_REST} || null`));
  await frame_drawn(chrome(), suite.browser);
  shot(picture);
  const engine_pages = (await list_targets(suite.browser.port)).filter((t) => t.type === 'page' && !t.url.startsWith('parvello'));
  assert.deepEqual(engine_pages.map((t) => t.url), [], 'a content page stayed for the failed tab');
  return { tab, page };
}

test('the vault panel\'s "Open Corvanta ID" with the sign-in service out of reach shows Could not connect', async () => {
  await click('[aria-controls="vault-sidebar"]');
  await until('the panel asks to sign in', () =>
    chrome().eval(`document.querySelector('.vault-notice h3')?.textContent === 'Sign in to Corvanta ID' || null`));
  await click('.vault-notice .mf-button-solid');
  const { tab, page } = await failure_shown('https://id.corvanta.com/id/vault', 'failure-open-corvanta-id');
  assert.equal(tab.target.reason, 'offline');
  assert.deepEqual(page, {
    title: 'Could not connect', detail: 'The site could not be reached.', alert: 'What you can try',
    body: 'Check your connection and try again.', address: 'https://id.corvanta.com/id/vault' });
  assert.ok(outside.includes('CONNECT id.corvanta.com:443'), JSON.stringify(outside));
});

test('a typed address the proxy answers with a bare 502 shows The site did not respond correctly', async () => {
  xdotool('key', 'ctrl+l');
  await until('the address field focused', () => chrome().eval(
    `document.activeElement?.classList.contains('address-input') || null`));
  xdotool('type', '--delay', '20', 'http://shop.example/');
  await until('the address typed', () => chrome().eval(
    `document.querySelector('.address-input')?.value === 'http://shop.example/' || null`));
  xdotool('key', 'Return');
  const { tab, page } = await failure_shown('http://shop.example/', 'failure-bare-502');
  assert.equal(tab.target.reason, 'servererror');
  assert.deepEqual(page, {
    title: 'The site did not respond correctly', detail: 'The server returned a response the browser could not use.',
    alert: 'Details', body: 'The server returned a response the browser could not use.', address: 'http://shop.example/' });
  assert.ok(outside.includes('GET http://shop.example/'), JSON.stringify(outside));
});
