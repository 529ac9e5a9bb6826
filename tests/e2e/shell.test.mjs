// The real browser as a user's session starts and ends it: one browser per
// data folder (two HOMEs sharing one runtime folder run side by side, and
// never write one engine folder, even through a planted link; a
// second start on the same data folder hands over and says so on standard
// output, also through a bind mount or another spelling of the folder; from
// another runtime folder it cannot hand over, and says so on standard error
// without writing anything), and SIGTERM, SIGINT and SIGHUP end it as closing
// its last window does (the session saved, the run recorded as clean).
// Usage: node --experimental-websocket --test shell.test.mjs with
// PARVELLO_EXE and PARVELLO_ARTIFACTS_DIR.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, lstatSync, mkdirSync, readdirSync, readFileSync, readlinkSync, rmSync, statSync, symlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { desktop_suite, PAST_FIRST_RUN, DATA_FOLDER_NAME, start_browser, find_chrome_page, wait_until, screenshot } from './harness.mjs';

// One runtime folder for every browser here, as one user's desktop session
// has: what keeps two browsers apart is their data folder alone. Each case
// starts the browser itself, on a fresh data folder.
let runtime;
const shared = () => ({ XDG_RUNTIME_DIR: runtime });
const suite = desktop_suite({
  start: false,
  prepare: ({ root }) => {
    runtime = join(root, 'run');
    mkdirSync(runtime, { recursive: true, mode: 0o700 });
  },
  env: shared,
});
const { artifacts, until } = suite;
const call = (command, args) => suite.call(suite.chrome, command, args);

// A data folder with first-run setup done, so `main` shows its tabs.
function fresh_data(data) {
  rmSync(data, { recursive: true, force: true });
  mkdirSync(data, { recursive: true });
  writeFileSync(join(data, 'settings.json'), JSON.stringify(PAST_FIRST_RUN));
}

// The suite's browser, started on a fresh data folder.
async function start_fresh() {
  fresh_data(suite.data);
  return suite.start();
}

// A start of the binary as a user runs it beside the suite's browser (its
// home, its data folder), to its end: its exit code and what it printed on
// standard output.
function start_again(env = {}) {
  return new Promise((resolve) => {
    const child = spawn(suite.exe, [], {
      env: {
        ...process.env,
        DISPLAY: suite.display.display,
        HOME: suite.browser.home,
        XDG_CONFIG_HOME: suite.config,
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

// The first browser is the suite's; the second, on a data folder of its
// own beside it, is started here. The second's engine folder `profiles` is
// a link to the first's: the second sets the link aside and keeps its pages'
// storage in a folder of its own, so the two never write one folder.
test('two starts with two data folders run side by side; a start on the same folder hands over and says so', async (t) => {
  const first = await start_fresh();
  let second = null;
  try {
    const config = join(suite.root, 'second-config');
    const second_data = join(config, DATA_FOLDER_NAME);
    fresh_data(second_data);
    const first_profiles = join(suite.data, 'profiles');
    mkdirSync(first_profiles, { recursive: true });
    symlinkSync(first_profiles, join(second_data, 'profiles'));
    ({ browser: second } = await start_browser(suite.exe, suite.display.display, { ...shared(), XDG_CONFIG_HOME: config }));
    // Each is a browser of its own, with its own window.
    assert.equal(first.ended(), null);
    assert.equal(second.ended(), null);
    const chrome_two = await wait_until('the second browser draws main', () => find_chrome_page(second.port, 'main'), second);
    const page = await suite.call(chrome_two, 'create_tab', { url: `${suite.pages.base}/` });
    assert.equal(page.ok, true, JSON.stringify(page.value));
    chrome_two.close();
    const own = join(second_data, 'profiles', 'default');
    await wait_until('the second browser keeps its pages\' storage', async () => (existsSync(own) && readdirSync(own).length > 0 ? true : null), second);
    assert.ok(lstatSync(join(second_data, 'profiles')).isDirectory(), 'profiles is a folder of the second data folder');
    assert.equal(readlinkSync(join(second_data, 'profiles.set-aside-link')), first_profiles, 'the link is kept, set aside');
    const open_in_first = readdirSync(`/proc/${second.child.pid}/fd`)
      .map((fd) => { try { return readlinkSync(`/proc/${second.child.pid}/fd/${fd}`); } catch { return ''; } })
      .filter((file) => file.startsWith(`${first_profiles}/`));
    assert.deepEqual(open_in_first, [], 'the second browser holds no file of the first one\'s engine folder');
    screenshot(suite.display.display, join(artifacts, 'e2e-shell-two-data-folders'));
    t.diagnostic(`two browsers: pids ${first.child.pid} and ${second.child.pid}`);

    // A third start on the first one's data folder goes to it.
    const handed = await start_again();
    assert.equal(handed.code, 0, `exit code; stderr:\n${handed.err}`);
    assert.equal(
      handed.out,
      `Parvello is already running with the data folder ${suite.data}; this start was handed over to it.\n`,
    );
    t.diagnostic(`the hand-over line: ${handed.out.trim()}`);
    assert.equal(first.ended(), null);
    assert.equal(second.ended(), null);
  } finally {
    await suite.stop();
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
  const first = await start_fresh();
  const { data } = suite;
  const mounted = join(suite.root, 'mounted-config');
  let bound = false;
  try {
    const url = 'parvello//history';
    assert.equal((await call('create_tab', { url })).ok, true);
    assert.equal((await call('add_bookmark', { url: 'https://kept.test/', title: 'Kept' })).ok, true);
    await until('the tab saved', async () => existsSync(join(data, 'session.json')) && readFileSync(join(data, 'session.json'), 'utf8').includes(url));
    const before = own_files(data);

    mkdirSync(mounted, { recursive: true });
    execFileSync('mount', ['--bind', suite.config, mounted]);
    bound = true;
    const other_runtime = join(suite.root, 'run-other');
    mkdirSync(other_runtime, { recursive: true, mode: 0o700 });
    const ways = [
      { name: 'a bind mount', env: { XDG_CONFIG_HOME: mounted }, hands_over: true },
      { name: 'a trailing slash', env: { XDG_CONFIG_HOME: `${suite.config}/` }, hands_over: true },
      { name: 'another runtime folder', env: { XDG_RUNTIME_DIR: other_runtime }, hands_over: false },
    ];
    for (const way of ways) {
      const started = Date.now();
      const second = await start_again(way.env);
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
    screenshot(suite.display.display, join(artifacts, 'e2e-shell-one-writer'));

    const end = await end_with(first, 'SIGTERM');
    assert.deepEqual(end, { code: 0, signal: null });
    assert.ok(readFileSync(join(data, 'session.json'), 'utf8').includes(url), 'the tab is in the session');
    assert.ok(readFileSync(join(data, 'bookmarks.json'), 'utf8').includes('https://kept.test/'), 'the bookmark is kept');
    assert.equal(JSON.parse(readFileSync(join(data, 'run.json'), 'utf8')).outcome, 'clean');
  } finally {
    if (bound) execFileSync('umount', [mounted]);
    await suite.stop();
  }
});

// The session holds a tab opened before the signal, and the next start
// reports a clean run: no crash banner.
for (const signal of ['SIGTERM', 'SIGINT', 'SIGHUP']) {
  test(`${signal} ends the browser in order`, async (t) => {
    const browser = await start_fresh();
    const { data } = suite;
    try {
      await until('the first tab', async () => {
        const { ok, value } = await call('get_tabs');
        return ok && value.length > 0 ? true : null;
      });
      const url = 'parvello//history';
      const created = await call('create_tab', { url });
      assert.equal(created.ok, true, JSON.stringify(created.value));

      const end = await end_with(browser, signal);
      assert.deepEqual(end, { code: 0, signal: null }, `how it ended; output:\n${browser.log()}`);
      const record = JSON.parse(readFileSync(join(data, 'run.json'), 'utf8'));
      assert.equal(record.outcome, 'clean');
      assert.ok(existsSync(join(data, 'session.json')));
      assert.ok(readFileSync(join(data, 'session.json'), 'utf8').includes(url), 'the session holds the tab');

      // Started again in the same data folder.
      await suite.stop();
      await suite.start();
      const previous = await call('previous_run');
      assert.equal(previous.value.outcome, 'clean', JSON.stringify(previous.value));
      const tabs = await until('the tabs restored', async () => {
        const { ok, value } = await call('get_tabs');
        return ok && value.some((tab) => tab.url === url) ? value : null;
      });
      t.diagnostic(`restored: ${JSON.stringify(tabs.map((tab) => tab.url))}`);
      assert.equal(await suite.chrome.eval(`!!document.querySelector('.crash-banner')`), false, 'no crash banner');
      if (signal === 'SIGTERM') screenshot(suite.display.display, join(artifacts, 'e2e-shell-after-sigterm'));
    } finally {
      await suite.stop();
    }
  });
}

// A page whose script never returns, closed: its tab goes, and SIGTERM
// still ends the browser in order, the other tabs in the session.
test('SIGTERM after a frozen tab was closed ends the browser in order', async (t) => {
  const browser = await start_fresh();
  const { data } = suite;
  try {
    // The frozen page is the only one of its site, in a process of its own.
    const kept = 'parvello//history';
    const frozen_url = `${suite.pages.base}/?frozen`;
    await suite.ok(suite.chrome, 'create_tab', { url: kept });
    const made = await suite.ok(suite.chrome, 'create_tab', { url: frozen_url });
    const frozen = await suite.loaded_page(frozen_url);
    await frozen.eval(`setTimeout(() => { for (;;) {} }, 0), true`);
    frozen.close();
    await suite.ok(suite.chrome, 'close_tab', { tabId: made.id });
    await until('the frozen tab gone', async () =>
      (await suite.ok(suite.chrome, 'get_tabs')).some((tab) => tab.id === made.id) ? null : true);

    const end = await end_with(browser, 'SIGTERM');
    t.diagnostic(`output:\n${browser.last_output()}`);
    assert.deepEqual(end, { code: 0, signal: null }, `how it ended; output:\n${browser.log()}`);
    const session = readFileSync(join(data, 'session.json'), 'utf8');
    assert.ok(session.includes(kept), 'the session holds the other tab');
    assert.ok(!session.includes(frozen_url), 'the session holds no closed tab');
    assert.equal(JSON.parse(readFileSync(join(data, 'run.json'), 'utf8')).outcome, 'clean');
  } finally {
    await suite.stop();
  }
});
