// What the browser prints never names a private window's page: a page in a
// private window whose server's certificate the engine refuses (a
// self-signed one, on 127.0.0.9) fails to load, and the browser's standard
// output and error hold neither its host nor its path, where the engine's
// own log would have named the host it refused. Usage: node
// --experimental-websocket --test engine_log.test.mjs with PARVELLO_EXE and
// PARVELLO_ARTIFACTS_DIR.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:https';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { desktop_suite } from './harness.mjs';

const HOST = '127.0.0.9';
const PATH = '/privsecret-receipt-7731';

let server, base;
// The handshakes the server saw fail: the engine refused its certificate.
let refused = 0;

const suite = desktop_suite({
  // A server whose certificate no authority signed.
  prepare: async ({ root }) => {
    const key = join(root, 'key.pem');
    const cert = join(root, 'cert.pem');
    execFileSync('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '1', '-subj', `/CN=${HOST}`,
      '-keyout', key, '-out', cert], { stdio: 'ignore' });
    server = createServer({ key: readFileSync(key), cert: readFileSync(cert) }, (req, res) => {
      res.writeHead(200, { 'content-type': 'text/html' });
      res.end('<title>privsecret</title>privsecret');
    });
    server.on('tlsClientError', () => { refused += 1; });
    await new Promise((r) => server.listen(0, HOST, r));
    base = `https://${HOST}:${server.address().port}`;
  },
});
const { until } = suite;
suite.after(async () => { await new Promise((r) => (server ? server.close(r) : r())); });

const { ok } = suite;

test("a private page the engine refuses for its certificate is named nowhere in the browser's output", async (t) => {
  const label = await ok(suite.chrome, 'create_private_window', {});
  const priv = await suite.chrome_page(label);
  const tab = await until('the private tab', async () => (await ok(priv, 'get_tabs')).find((x) => x.active) ?? null);
  await ok(priv, 'navigate_tab', { tabId: tab.id, url: `${base}${PATH}` });
  // The engine refused the certificate and the load has ended.
  await until('the certificate refused', async () => (refused > 0 || null));
  await until('the load ended', async () =>
    ((await ok(priv, 'get_tabs')).some((x) => x.id === tab.id && !x.loading) || null));
  // Everything it printed, up to its end.
  const browser = suite.browser;
  await suite.stop();
  const output = browser.log();
  t.diagnostic(`the browser printed ${output.length} characters`);
  for (const said of [HOST, PATH, 'privsecret']) {
    assert.equal(output.includes(said), false, `the browser's output holds "${said}"`);
  }
});

