// The vault's page side on the real browser: a login page on 127.0.0.2
// submits, the window's chrome shows the offer to save it (without a
// keyring, with no Save and the reason), and focusing a
// login field gets the browser's answer: with no keyring and nobody signed
// in, no unlock here could open the vault, so no popover covers the form. Then
// the whole round on a signed-in browser with a vault: the vault is
// unlocked by enrolling this device (approved by another client), the offer
// is saved into it, and on a revisit the popover lists the saved login and
// choosing it fills the fields; the toolbar's vault button shows the open
// padlock while the vault is unlocked and the closed one once it is locked.
// Usage: node --experimental-websocket --test vault_pages.test.mjs with
// PARVELLO_EXE, PARVELLO_E2E_EXE (`parvello-e2e`), PARVELLO_CREDENTIAL_TOOL
// (`e2e_credential`) and PARVELLO_ARTIFACTS_DIR.
import { test, describe, before } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { createCipheriv, createECDH, hkdfSync, randomBytes } from 'node:crypto';
import { mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { desktop_suite, AT_REST, PAST_FIRST_RUN, screenshot, sleep, frame_drawn } from './harness.mjs';
import { start_secret_service, start_identity_peers, identity_env, sign_in } from './sign_in_harness.mjs';

const e2e_exe = process.env.PARVELLO_E2E_EXE;

const LOGIN = `<!doctype html><title>Example sign-in</title>
<body style="font:16px sans-serif;margin:40px">
<form id="f" action="/signed-in" method="post" onsubmit="event.preventDefault(); document.title = 'Submitted'">
  <p><input id="user" name="username" autocomplete="username" style="width:260px;font-size:18px"></p>
  <p><input id="pass" name="password" type="password" autocomplete="current-password" style="width:260px;font-size:18px"></p>
  <p><button id="go" type="submit">Sign in</button></p>
</form></body>`;

async function start_site() {
  const server = createServer((req, res) => {
    const body = req.url.startsWith('/login') ? LOGIN : null;
    res.writeHead(body ? 200 : 404, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
    res.end(body ?? '');
  });
  await new Promise((r) => server.listen(0, '127.0.0.2', r));
  const port = server.address().port;
  return { base: `http://127.0.0.2:${port}`, close: () => new Promise((r) => server.close(r)) };
}

// The vault's tables on the hosted backend, as the headless vault suites make them.
const VAULT_SCHEMA = readFileSync(new URL('../murzen/vault_schema.sql', import.meta.url), 'utf8');

// The browser starts signed out (the browser's own build, no keyring); the
// signed-in part starts the end-to-end build again on a fresh data folder,
// against the identity peers with the private Secret Service as its
// credential store.
let display, site, browser, chrome, secrets, peers;
let signed_in_part = false;
const suite = desktop_suite({
  exe: ({ exe }) => (signed_in_part ? e2e_exe : exe),
  env: () => (signed_in_part ? identity_env(peers, secrets) : {}),
});
suite.before(async () => {
  ({ display, browser, chrome } = suite);
  site = await start_site();
  secrets = await start_secret_service();
  peers = await start_identity_peers({ schema_sql: VAULT_SCHEMA });
});
suite.after(async () => {
  await peers?.stop();
  secrets?.stop();
  await site?.close();
});
const { artifacts, until, windows } = suite;

const { ok } = suite;

async function show(path) {
  const tab = await until('an active tab', async () => (await ok(chrome, 'get_tabs')).find((t) => t.active) ?? null);
  await ok(chrome, 'navigate_tab', { tabId: tab.id, url: `${site.base}${path}` });
  const content = await suite.loaded_page(`${site.base}${path}`, { also: `!!document.querySelector('#pass')` });
  await frame_drawn(content, browser);
  return { tab, content };
}

// Real key input through the DevTools protocol: the events are trusted.
async function type_into(content, selector, text) {
  await content.eval(`document.querySelector(${JSON.stringify(selector)}).focus(), true`);
  await content.send('Input.insertText', { text });
}

async function press_enter(content) {
  for (const type of ['keyDown', 'keyUp']) {
    await content.send('Input.dispatchKeyEvent', {
      type, key: 'Enter', code: 'Enter', windowsVirtualKeyCode: 13, nativeVirtualKeyCode: 13, text: type === 'keyDown' ? '\r' : undefined,
    });
  }
}

// The texts of the popover's row labels inside its closed shadow root.
async function popover_labels(content) {
  const { root } = await content.send('DOM.getDocument', { depth: -1, pierce: true });
  const labels = [];
  const walk = (node) => {
    const attrs = node.attributes ?? [];
    for (let i = 0; i < attrs.length; i += 2) {
      if (attrs[i] === 'class' && attrs[i + 1] === 'label') labels.push((node.children ?? []).map((c) => c.nodeValue ?? '').join(''));
    }
    for (const child of [...(node.children ?? []), ...(node.shadowRoots ?? [])]) walk(child);
  };
  walk(root);
  return labels;
}

test('a submitted login reaches the chrome as an offer to save it', async (t) => {
  const { tab, content } = await show('/login');
  await type_into(content, '#user', 'ann@example.test');
  await type_into(content, '#pass', 'correct horse');
  await press_enter(content);
  await until('the page submitted', () => content.eval(`document.title === 'Submitted' || null`));
  const offer = await until('the offer in the chrome', () => chrome.eval(`(() => {
    const s = document.querySelector('.password-save-offer');
    return s ? s.textContent : null; })()`));
  assert.ok(offer.includes('ann@example.test') || offer.includes('Example sign-in'), offer);
  // Without a keyring no login can be saved: the offer has no Save and says why.
  const actions = await until('the offer saying why it cannot save', () => chrome.eval(`(() => {
    const s = document.querySelector('.password-save-offer');
    const why = s?.querySelector('.password-save-error')?.textContent;
    return why ? { why, buttons: [...s.querySelectorAll('button')].map((b) => b.textContent) } : null; })()`));
  assert.deepEqual(actions, {
    why: 'No system keyring is running: signing in and the vault need one.',
    buttons: ['Not now', 'Open Murzen'],
  });
  await sleep(300);
  t.diagnostic(`screenshot: ${screenshot(display.display, join(artifacts, 'e2e-vault-save-offer'))}`);
  assert.equal((await ok(chrome, 'get_tabs')).find((x) => x.id === tab.id).url, `${site.base}/login`);
  content.close();
});

// The answer scripts the browser has run in the page so far, in order: each
// is compiled in the page, so the debugger lists it.
async function answer_scripts(content) {
  const sources = [];
  for (const e of content.events().filter((x) => x.method === 'Debugger.scriptParsed')) {
    const { scriptSource } = await content.send('Debugger.getScriptSource', { scriptId: e.params.scriptId });
    if (scriptSource.includes('__parvelloCandidates(')) sources.push(scriptSource);
  }
  return sources;
}

test('with no keyring and nobody signed in, a focused login field shows no popover', async (t) => {
  const { content } = await show('/login?again');
  await content.send('Debugger.enable');
  for (const id of ['user', 'pass']) {
    const before = (await answer_scripts(content)).length;
    await content.eval(`document.querySelector('#${id}').focus(), true`);
    const answers = await until(`the browser's answer for #${id}`, async () => {
      const found = await answer_scripts(content);
      return found.length > before ? found : null;
    });
    assert.equal(answers.at(-1), 'window.__parvelloCandidates && window.__parvelloCandidates([], false, true);');
    assert.deepEqual(await popover_labels(content), [], `no popover over the form for #${id}`);
  }
  await content.send('Debugger.disable');
  t.diagnostic(`screenshot: ${screenshot(display.display, join(artifacts, 'e2e-vault-no-popover-without-keyring'))}`);
  content.close();
});

// What the vault's other client does, which the browser never does itself:
// make the vault (a vault key sealed under a fresh access key) and approve
// a device (the access key wrapped for the device's public key). Sealed
// values here take the 12-byte-nonce ChaCha20-Poly1305 form the browser
// reads.
function seal(key, plaintext, associated_data) {
  const nonce = randomBytes(12);
  const cipher = createCipheriv('chacha20-poly1305', key, nonce, { authTagLength: 16 });
  cipher.setAAD(Buffer.from(associated_data), { plaintextLength: plaintext.length });
  const sealed = Buffer.concat([cipher.update(plaintext), cipher.final()]);
  return Buffer.concat([nonce, sealed, cipher.getAuthTag()]);
}

function wrap_access_key(access_key, device_public_key, device_id) {
  const ephemeral = createECDH('prime256v1');
  const point = ephemeral.generateKeys();
  const shared = ephemeral.computeSecret(device_public_key);
  const wrapping = Buffer.from(hkdfSync('sha256', shared, point, 'murzen:device-ak:v1', 32));
  return Buffer.concat([Buffer.from([2]), point, seal(wrapping, access_key, `murzen:device-ak:v1:${device_id}`)]);
}

const bytea = (bytes) => `decode('${bytes.toString('hex')}', 'hex')`;

// The popover's candidate row whose label is `label`, by its node id in
// the pierced document (its shadow root is closed to page scripts).
async function popover_row(content, label) {
  const { root } = await content.send('DOM.getDocument', { depth: -1, pierce: true });
  let found = null;
  const walk = (node) => {
    if (found) return;
    const attrs = node.attributes ?? [];
    const is_row = node.nodeName === 'BUTTON' && attrs.some((a, i) => i % 2 === 0 && a === 'class' && attrs[i + 1] === 'row');
    if (is_row && (node.children ?? []).some((c) => (c.children ?? []).map((t) => t.nodeValue ?? '').join('') === label)) {
      found = node.nodeId;
      return;
    }
    for (const child of [...(node.children ?? []), ...(node.shadowRoots ?? [])]) walk(child);
  };
  walk(root);
  return found;
}

// A real (trusted) click in the middle of a node.
async function click_node(content, node_id) {
  const { model } = await content.send('DOM.getBoxModel', { nodeId: node_id });
  const [x1, y1, , , x3, y3] = model.content;
  const x = (x1 + x3) / 2;
  const y = (y1 + y3) / 2;
  await content.send('Input.dispatchMouseEvent', { type: 'mouseMoved', x, y });
  await content.send('Input.dispatchMouseEvent', { type: 'mousePressed', x, y, button: 'left', clickCount: 1 });
  await content.send('Input.dispatchMouseEvent', { type: 'mouseReleased', x, y, button: 'left', clickCount: 1 });
}

describe('signed in, with a vault', () => {
  const VAULT_ID = 'e2e-vault-1';
  const access_key = randomBytes(32);
  let session;

  before(async () => {
    assert.ok(e2e_exe, 'PARVELLO_E2E_EXE names the end-to-end build of the browser');
    // One browser at a time on the display: the signed-out one ends here,
    // and the end-to-end build starts on a fresh data folder and signs in.
    await suite.stop();
    rmSync(suite.data, { recursive: true, force: true });
    mkdirSync(suite.data, { recursive: true });
    writeFileSync(join(suite.data, 'settings.json'), JSON.stringify(PAST_FIRST_RUN));
    signed_in_part = true;
    await suite.start();
    ({ browser, chrome } = suite);
    ({ session } = await sign_in({ browser, chrome, secrets }));
    const owner = peers.user.id;
    const vault_key = randomBytes(32);
    peers.backend.sql(`insert into public.murzen_vaults (id, owner_id, wrapped_vault_key) values ` +
      `('${VAULT_ID}', '${owner}', ${bytea(seal(access_key, vault_key, `murzen:vault:${VAULT_ID}`))});`);
  });

  test('the device enrolls, is approved by the other client, and the vault unlocks', async () => {
    const begun = await ok(chrome, 'vault_begin_enrollment');
    assert.equal(begun.status, 'notEnrolled', JSON.stringify(begun));
    // The device row the browser wrote, as the signed-in user reads it.
    const answer = await fetch(`${peers.backend.base_url}/rest/v1/murzen_devices?select=id,public_key,status`, {
      headers: { authorization: `Bearer ${session.access_token}`, apikey: peers.endpoints.apiKey },
    });
    const rows = await answer.json();
    assert.equal(rows.length, 1, JSON.stringify(rows));
    assert.equal(rows[0].status, 'pending');
    const device_public_key = Buffer.from(rows[0].public_key.replace(/^\\x/, ''), 'hex');
    peers.backend.sql(`update public.murzen_devices set status = 'active', wrapped_ak = ` +
      `${bytea(wrap_access_key(access_key, device_public_key, rows[0].id))} where id = '${rows[0].id}';`);
    const polled = await until('the vault unlocked', async () => {
      const value = await ok(chrome, 'vault_poll_enrollment');
      return value.status === 'unlocked' ? value : null;
    });
    assert.deepEqual(polled.items ?? [], []);
  });

  test('a submitted login is offered, saved into the vault, and filled on a revisit', async (t) => {
    // Submit: the chrome offers to save the login; Save stores it.
    const first = await show('/login');
    await type_into(first.content, '#user', 'ann@example.test');
    await type_into(first.content, '#pass', 'correct horse');
    await press_enter(first.content);
    await until('the page submitted', () => first.content.eval(`document.title === 'Submitted' || null`));
    await until('the offer in the chrome', () => chrome.eval(`!!document.querySelector('.password-save-offer') || null`));
    await chrome.eval(`document.querySelector('.password-save-offer .password-save-primary').click(), true`);
    await until('the offer gone after saving', () => chrome.eval(`!document.querySelector('.password-save-offer') || null`));
    // Saving adds the item's summary only; its sealed record, which reveal
    // and fill open, comes with the next sync.
    const synced = await ok(chrome, 'vault_sync');
    assert.equal(synced.status, 'unlocked', JSON.stringify(synced));
    const items = await ok(chrome, 'vault_search', { query: '' });
    assert.equal(items.length, 1, JSON.stringify(items));
    const [item] = items;
    assert.equal(item.username, 'ann@example.test');
    assert.deepEqual(item.hosts, ['127.0.0.2']);
    assert.equal(await ok(chrome, 'vault_reveal', { itemId: item.id, field: 'password' }), 'correct horse');
    first.content.close();

    // Revisit: each focused login field lists the saved login; choosing it
    // fills that field.
    const { content } = await show('/login?again');
    const label = item.title || 'Untitled';
    const fields = [['#user', 'ann@example.test'], ['#pass', 'correct horse']];
    for (const [selector, value] of fields) {
      await content.eval(`document.querySelector(${JSON.stringify(selector)}).focus(), true`);
      await until(`the popover's candidate for ${selector}`, () => popover_row(content, label));
      assert.deepEqual(await popover_labels(content), [label]);
      if (selector === '#user') {
        await sleep(300);
        t.diagnostic(`screenshot: ${screenshot(display.display, join(artifacts, 'e2e-vault-popover'))}`);
      }
      // A new document walk: node ids of an earlier one no longer hold.
      await click_node(content, await popover_row(content, label));
      await until(`${selector} filled`, () =>
        content.eval(`document.querySelector(${JSON.stringify(selector)}).value === ${JSON.stringify(value)} || null`));
    }
    // The popover is gone once chosen.
    assert.deepEqual(await popover_labels(content), []);
    assert.equal(await content.eval(`document.querySelector('#user').value`), 'ann@example.test');
    await sleep(300);
    t.diagnostic(`screenshot: ${screenshot(display.display, join(artifacts, 'e2e-vault-filled'))}`);
    content.close();
  });

  // The toolbar's vault button shows the vault as the window last learned
  // it: the open padlock while the panel finds it unlocked, the closed one
  // once it is locked, with real clicks (xdotool) on the button and the
  // panel's lock.
  test('the vault button shows an open padlock only while the vault is unlocked', async (t) => {
    const look = () => chrome.eval(`document.querySelector('[aria-controls="vault-sidebar"] svg[data-vault-look]')?.getAttribute('data-vault-look') ?? null`);
    // At rest and drawn: the picture shows what the page holds.
    const at_rest = async () => {
      await until('the chrome at rest', () =>
        chrome.eval(`${AT_REST} || null`));
      await frame_drawn(chrome, browser);
    };
    // The button's icon is the panel heading's.
    const same_as_heading = async () => assert.equal(
      await chrome.eval(`document.querySelector('[aria-controls="vault-sidebar"] svg').innerHTML`),
      await chrome.eval(`document.querySelector('.vault-sidebar-icon svg').innerHTML`));
    const click = async (what, selector) => {
      const [x, y, ratio] = await until(what, () => chrome.eval(`(() => {
        const r = document.querySelector(${JSON.stringify(selector)})?.getBoundingClientRect();
        return r && r.width > 0 ? [r.left + r.width / 2, r.top + r.height / 2, devicePixelRatio] : null; })()`));
      const g = windows.geometry(windows.visible()[0]);
      windows.xdotool('mousemove', Math.round(g.X + x * ratio), Math.round(g.Y + y * ratio), 'click', '1');
    };
    await click('the vault button', '[aria-controls="vault-sidebar"]');
    await until('the unlocked vault in the panel', () => chrome.eval(`!!document.querySelector('.vault-search') || null`));
    await until('the open padlock', async () => ((await look()) === 'unlocked' ? true : null));
    await same_as_heading();
    await at_rest();
    t.diagnostic(`screenshot: ${screenshot(display.display, join(artifacts, 'e2e-vault-button-unlocked'))}`);
    await click('the lock button', '.vault-identity [aria-label="Lock the vault"]');
    await until('the locked notice', () =>
      chrome.eval(`document.querySelector('.vault-notice h3')?.textContent === 'Your vault is locked' || null`));
    assert.equal(await look(), 'locked');
    await same_as_heading();
    await at_rest();
    t.diagnostic(`screenshot: ${screenshot(display.display, join(artifacts, 'e2e-vault-button-locked'))}`);
  });
});
