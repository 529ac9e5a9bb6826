// The real browser completes an installed update at start: a copy of the
// binary in a temporary folder, with a pending-update record naming the
// copy's digest, records the update and removes the leftovers. Usage: node
// --experimental-websocket --test update.test.mjs with PARVELLO_EXE.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { copyFileSync, chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { desktop_suite } from './harness.mjs';

const VERSION = '1.0.0-preview.14';
let bin, updates, pending, digest;

// A copy of the binary, and the record an install left beside the data.
function plant_update({ exe, root, data }) {
  bin = join(root, 'bin');
  mkdirSync(bin);
  const copy = join(bin, 'parvello');
  copyFileSync(exe, copy);
  chmodSync(copy, 0o755);
  writeFileSync(join(bin, 'parvello.old'), 'the previous executable');
  digest = createHash('sha256').update(readFileSync(copy)).digest('hex');
  updates = join(data, 'updates');
  mkdirSync(updates, { recursive: true });
  pending = join(updates, `parvello-${VERSION}.new`);
  writeFileSync(pending, 'left by the install');
  writeFileSync(join(updates, 'pending-update.json'), JSON.stringify({
    version: VERSION, sha256: digest, old_path: join(bin, 'parvello.old'), pending_path: pending,
  }));
}

// The daily check stays off (as past any first run): this run never reaches
// the maker's server.
const suite = desktop_suite({ prepare: plant_update, exe: ({ root }) => join(root, 'bin', 'parvello') });

test('a pending update naming the running binary is completed at start', async () => {
  const update = await suite.until('the update recorded', async () => {
    try {
      const recorded = JSON.parse(readFileSync(join(suite.data, 'settings.json'), 'utf8')).update;
      return recorded?.installed_version ? recorded : null;
    } catch {
      return null; // being written
    }
  });
  assert.equal(update.installed_version, VERSION);
  assert.equal(update.installed_sha256, digest);
  assert.equal(existsSync(join(bin, 'parvello.old')), false);
  assert.equal(existsSync(join(updates, 'pending-update.json')), false);
  assert.equal(existsSync(pending), false);
  assert.equal(existsSync(updates), true);
});
