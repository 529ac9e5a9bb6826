// The real browser as a user's session starts and ends it: one browser per
// data folder (two HOMEs sharing one runtime folder run side by side; a
// second start on the same data folder hands over and says so on standard
// output, also through a bind mount or another spelling of the folder; from
// another runtime folder it cannot hand over, and says so on standard error
// without writing anything), and SIGTERM, SIGINT and SIGHUP end it as closing
// its last window does (the session saved, the run recorded as clean).
// Usage: node --experimental-websocket --test shell.test.mjs with
// PARVELLO_EXE and PARVELLO_ARTIFACTS_DIR.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { start_display, start_browser, find_chrome_page, call_command, wait_until, screenshot } from './harness.mjs';

const exe = process.env.PARVELLO_EXE;
const artifacts = process.env.PARVELLO_ARTIFACTS_DIR ?? '.';
// One runtime folder for every browser here, as one user's desktop session
// has: what keeps two browsers apart is their data folder alone.
const scratch = mkdtempSync(join(tmpdir(), 'parvello-e2e-shell-'));
const runtime = join(scratch, 'run');
const shared = { XDG_RUNTIME_DIR: runtime };
const data_of = (browser) => join(browser.home, 'config', 'com.tabrinhold.parvello');

let display;

before(async () => {
  assert.ok(exe, 'PARVELLO_EXE names the browser binary');
  mkdirSync(artifacts, { recursive: true });
  mkdirSync(runtime, { recursive: true, mode: 0o700 });
  display = await start_display();
});

after(() => {
  display?.stop();
  rmSync(scratch, { recursive: true, force: true });
});

// Starts the browser with first-run setup done, so `main` shows its tabs.
async function start_ready(home) {
  if (home) return (await start_browser(exe, display.display, shared, { home })).browser;
  const made = mkdtempSync(join(tmpdir(), 'parvello-e2e-'));
  const data = join(made, 'config', 'com.tabrinhold.parvello');
  mkdirSync(data, { recursive: true });
  writeFileSync(join(data, 'settings.json'), '{"bui_complete":true}');
  return (await start_browser(exe, display.display, shared, { home: made })).browser;
}

// A start of the binary as a user runs it in `browser`'s home, to its end:
// its exit code and what it printed on standard output.
function start_again(browser, env = {}) {
  return new Promise((resolve) => {
    const child = spawn(exe, [], {
      env: {
        ...process.env,
        DISPLAY: display.display,
        HOME: browser.home,
        XDG_CONFIG_HOME: join(browser.home, 'config'),
        XDG_RUNTIME_DIR: runtime,
        DBUS_SESSION_BUS_ADDRESS: process.env.DBUS_SESSION_BUS_ADDRESS ?? 'disabled:',
        ...env,
      },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    let out = '';
    let err = '';
    child.stdout.on('data', (d) => (out += d));
    child.stderr.on('data', (d) => (err += d));
    child.on('exit', (code, signal) => resolve({ code, signal, out, err }));
  });
}

// Sends `signal` and waits for the browser to end; how it ended.
async function end_with(browser, signal) {
  const ended = new Promise((resolve) => {
    if (browser.child.exitCode !== null || browser.child.signalCode !== null) {
      resolve({ code: browser.child.exitCode, signal: browser.child.signalCode });
    } else {
      browser.child.on('exit', (code, sig) => resolve({ code, signal: sig }));
    }
  });
  browser.child.kill(signal);
  return ended;
}

test('two starts with two data folders run side by side; a start on the same folder hands over and says so', async (t) => {
  const first = await start_ready();
  let second = null;
  try {
    second = await start_ready();
    // Each is a browser of its own, with its own window.
    assert.equal(first.ended(), null);
    assert.equal(second.ended(), null);
    const chrome_one = await wait_until('the first browser draws main', () => find_chrome_page(first.port, 'main'), first);
    const chrome_two = await wait_until('the second browser draws main', () => find_chrome_page(second.port, 'main'), second);
    chrome_one.close();
    chrome_two.close();
    screenshot(display.display, join(artifacts, 'e2e-shell-two-data-folders'));
    t.diagnostic(`two browsers: pids ${first.child.pid} and ${second.child.pid}`);

    // A third start on the first one's data folder goes to it.
    const handed = await start_again(first);
    assert.equal(handed.code, 0, `exit code; stderr:\n${handed.err}`);
    assert.equal(
      handed.out,
      `Parvello is already running with the data folder ${data_of(first)}; this start was handed over to it.\n`,
    );
    t.diagnostic(`the hand-over line: ${handed.out.trim()}`);
    assert.equal(first.ended(), null);
    assert.equal(second.ended(), null);
  } finally {
    await first.stop();
    await second?.stop();
  }
});

// The browser's own files of a data folder, each with its inode, time and
// bytes: a save replaces a file (a new inode), so any write shows.
const OWN_FILES = ['run.json', 'session.json', 'settings.json', 'bookmarks.json', 'history.json', 'closed.json',
  'downloads.json', 'permissions.json', '.window-state.json'];
function own_files(data) {
  return Object.fromEntries(OWN_FILES.filter((f) => existsSync(join(data, f))).map((f) => {
    const st = statSync(join(data, f));
    return [f, `${st.ino} ${st.mtimeMs} ${readFileSync(join(data, f), 'utf8')}`];
  }));
}

// One writer per data folder, whichever way a second start reaches it: the
// folder bind-mounted elsewhere and the folder named with a trailing slash
// hand over (the same runtime folder); from another runtime folder the start
// cannot reach the running browser, so it says so and ends. None of them
// writes a file of the folder, and the tab and bookmark of the running
// browser are in its files after it ends.
test('a second start on a running browser\'s data folder never writes it, however it names the folder', async (t) => {
  const first = await start_ready();
  const data = data_of(first);
  const mounted = join(scratch, 'mounted-config');
  let bound = false;
  try {
    const chrome = await wait_until('main drawn', () => find_chrome_page(first.port, 'main'), first);
    const url = 'parvello//history';
    assert.equal((await call_command(chrome, 'create_tab', { url }, first)).ok, true);
    assert.equal((await call_command(chrome, 'add_bookmark', { url: 'https://kept.test/', title: 'Kept' }, first)).ok, true);
    await wait_until('the tab saved', async () => existsSync(join(data, 'session.json')) && readFileSync(join(data, 'session.json'), 'utf8').includes(url), first);
    chrome.close();
    const before = own_files(data);

    mkdirSync(mounted, { recursive: true });
    execFileSync('mount', ['--bind', join(first.home, 'config'), mounted]);
    bound = true;
    const other_runtime = join(scratch, 'run-other');
    mkdirSync(other_runtime, { recursive: true, mode: 0o700 });
    const ways = [
      { name: 'a bind mount', env: { XDG_CONFIG_HOME: mounted }, hands_over: true },
      { name: 'a trailing slash', env: { XDG_CONFIG_HOME: `${join(first.home, 'config')}/` }, hands_over: true },
      { name: 'another runtime folder', env: { XDG_RUNTIME_DIR: other_runtime }, hands_over: false },
    ];
    for (const way of ways) {
      const started = Date.now();
      const second = await start_again(first, way.env);
      t.diagnostic(`${way.name}: exit ${second.code} after ${Date.now() - started} ms; out ${JSON.stringify(second.out)}; err ${JSON.stringify(second.err)}`);
      if (way.hands_over) {
        assert.equal(second.code, 0, `${way.name}: ${second.err}`);
        assert.match(second.out, /^Parvello is already running with the data folder .*; this start was handed over to it\.\n$/, way.name);
      } else {
        assert.equal(second.code, 1, `${way.name}: ${second.out}`);
        assert.equal(second.out, '', way.name);
        assert.match(second.err, new RegExp(`Parvello is already running with the data folder ${data.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')} \\(process ${first.child.pid}\\), but it did not take this start \\(.*\\); this start opened and changed nothing\\.\\n`), way.name);
      }
      assert.deepEqual(own_files(data), before, `${way.name} wrote nothing`);
      assert.equal(first.ended(), null, `${way.name}: the first browser runs on`);
    }
    screenshot(display.display, join(artifacts, 'e2e-shell-one-writer'));

    const end = await end_with(first, 'SIGTERM');
    assert.deepEqual(end, { code: 0, signal: null });
    assert.ok(readFileSync(join(data, 'session.json'), 'utf8').includes(url), 'the tab is in the session');
    assert.ok(readFileSync(join(data, 'bookmarks.json'), 'utf8').includes('https://kept.test/'), 'the bookmark is kept');
    assert.equal(JSON.parse(readFileSync(join(data, 'run.json'), 'utf8')).outcome, 'clean');
  } finally {
    if (bound) execFileSync('umount', [mounted]);
    await first.stop();
  }
});

// The session holds a tab opened before the signal, and the next start
// reports a clean run: no crash banner.
for (const signal of ['SIGTERM', 'SIGINT', 'SIGHUP']) {
  test(`${signal} ends the browser in order`, async (t) => {
    let browser = await start_ready();
    let chrome = null;
    try {
      chrome = await wait_until('main drawn', () => find_chrome_page(browser.port, 'main'), browser);
      await wait_until('the first tab', async () => {
        const { ok, value } = await call_command(chrome, 'get_tabs', {}, browser);
        return ok && value.length > 0 ? true : null;
      }, browser);
      const url = 'parvello//history';
      const created = await call_command(chrome, 'create_tab', { url }, browser);
      assert.equal(created.ok, true, JSON.stringify(created.value));
      chrome.close();
      chrome = null;

      const end = await end_with(browser, signal);
      assert.deepEqual(end, { code: 0, signal: null }, `how it ended; output:\n${browser.log()}`);
      const record = JSON.parse(readFileSync(join(data_of(browser), 'run.json'), 'utf8'));
      assert.equal(record.outcome, 'clean');
      assert.ok(existsSync(join(data_of(browser), 'session.json')));
      assert.ok(readFileSync(join(data_of(browser), 'session.json'), 'utf8').includes(url), 'the session holds the tab');

      browser = await start_ready(browser.home);
      chrome = await wait_until('main drawn again', () => find_chrome_page(browser.port, 'main'), browser);
      const previous = await call_command(chrome, 'previous_run', {}, browser);
      assert.equal(previous.value.outcome, 'clean', JSON.stringify(previous.value));
      const tabs = await wait_until('the tabs restored', async () => {
        const { ok, value } = await call_command(chrome, 'get_tabs', {}, browser);
        return ok && value.some((tab) => tab.url === url) ? value : null;
      }, browser);
      t.diagnostic(`restored: ${JSON.stringify(tabs.map((tab) => tab.url))}`);
      assert.equal(await chrome.eval(`!!document.querySelector('.crash-banner')`), false, 'no crash banner');
      if (signal === 'SIGTERM') screenshot(display.display, join(artifacts, 'e2e-shell-after-sigterm'));
    } finally {
      chrome?.close();
      await browser.stop();
    }
  });
}
