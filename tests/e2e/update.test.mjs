// The real browser completes an installed update at start: a copy of the
// binary in a temporary folder, with a pending-update record naming the
// copy's digest, records the update and removes the leftovers. Usage: node
// --experimental-websocket --test update.test.mjs with PARVELLO_EXE.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { copyFileSync, chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { start_display, start_browser, sleep } from './harness.mjs';

const exe = process.env.PARVELLO_EXE;
const root = mkdtempSync(join(tmpdir(), 'parvello-e2e-update-'));
let display, browser;

after(async () => {
  await browser?.stop();
  display?.stop();
  rmSync(root, { recursive: true, force: true });
});

test('a pending update naming the running binary is completed at start', async () => {
  assert.ok(exe, 'PARVELLO_EXE names the browser binary');
  const bin = join(root, 'bin');
  mkdirSync(bin);
  const copy = join(bin, 'parvello');
  copyFileSync(exe, copy);
  chmodSync(copy, 0o755);
  writeFileSync(join(bin, 'parvello.old'), 'the previous executable');
  const digest = createHash('sha256').update(readFileSync(copy)).digest('hex');

  const config = join(root, 'config');
  const data = join(config, 'com.tabrinhold.parvello');
  const updates = join(data, 'updates');
  mkdirSync(updates, { recursive: true });
  // The daily check stays off: this run never reaches the maker's server.
  writeFileSync(join(data, 'settings.json'), '{"update":{"auto_check":false}}');
  const pending = join(updates, 'parvello-1.0.0-preview.14.new');
  writeFileSync(pending, 'left by the install');
  writeFileSync(join(updates, 'pending-update.json'), JSON.stringify({
    version: '1.0.0-preview.14', sha256: digest, old_path: join(bin, 'parvello.old'), pending_path: pending,
  }));

  display = await start_display();
  const started = await start_browser(copy, display.display, { XDG_CONFIG_HOME: config });
  browser = started.browser;
  assert.equal(started.unavailable, undefined, `the browser showed no window: ${started.unavailable}`);

  let update = null;
  for (let i = 0; i < 100 && !update?.installed_version; i++) {
    try {
      update = JSON.parse(readFileSync(join(data, 'settings.json'), 'utf8')).update;
    } catch {
      // being written
    }
    if (!update?.installed_version) await sleep(100);
  }
  assert.equal(update?.installed_version, '1.0.0-preview.14');
  assert.equal(update?.installed_sha256, digest);
  assert.equal(existsSync(join(bin, 'parvello.old')), false);
  assert.equal(existsSync(join(updates, 'pending-update.json')), false);
  assert.equal(existsSync(pending), false);
  assert.equal(existsSync(updates), true);
});
