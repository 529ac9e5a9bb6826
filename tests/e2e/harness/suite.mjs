// The fixture a desktop suite starts from, as the interface's page suites
// have theirs: a folder of its own, a virtual display, the page server, the
// real browser past its first run and its main window's interface page, the
// window tools and pictures, and one teardown that fails the suite when the
// browser ended before it was stopped.
import { before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { wait_until, check_running } from './limits.mjs';
import { start_display, start_window_manager, shot_taker } from './display.mjs';
import { start_page_server } from './servers.mjs';
import { start_browser } from './browser.mjs';
import { find_chrome_page, call_command, loaded_page } from './devtools.mjs';
import { window_tools } from './windows.mjs';

// Where the browser keeps its data under XDG_CONFIG_HOME.
export const DATA_FOLDER_NAME = 'com.tabrinhold.parvello';

// The settings of a browser whose first run is done and which checks for
// no update on its own.
export const PAST_FIRST_RUN = Object.freeze({ bui_complete: true, update: { auto_check: false } });

// Registers the suite's `before` and `after` and answers the suite, whose
// members are set once `before` has run:
//   exe, artifacts      PARVELLO_EXE and PARVELLO_ARTIFACTS_DIR
//   root                a folder of the suite's own, removed at the end
//   config, data        the browser's XDG_CONFIG_HOME and data folder in it
//   display, pages      start_display's and start_page_server's
//   browser, chrome     start_browser's, and the `main` window's interface page
//   windows, shot       window_tools and shot_taker on the suite's display
//   call(page, command, args)   a command through an interface page: { ok, value }
//   ok(page, command, args)     the same command, failing the test unless it
//                               succeeded; answers its value
//   until(what, fn)     wait_until, failing at once when the browser has ended;
//                       a wait that runs out names a picture of the screen
//                       and gives the browser's last output
//   chrome_page(label)  a window's interface page, once it has drawn
//   loaded_page(url, options)   a DevTools session on the page at `url`,
//                       once its own document is there (devtools.mjs's
//                       loaded_page, waiting with `until`)
//   start(), stop()     start the browser (again, in the same data folder) or stop it
//   kill()              end it as a crash does, leaving its data folder as it was
//   before(fn)          the suite's own set-up, run in order once the browser
//                       has started (node:test runs the file's own `before`
//                       hooks beside this one, not after it)
//   after(fn)           the suite's own teardown, run once the browser has
//                       stopped and before the folder goes (last added, first run)
//
// Options:
//   settings        the settings file the browser starts with (past its
//                   first run by default), or a function of the suite
//                   answering it; null starts it with none, so the first
//                   run shows and `chrome` is not looked for
//   env             more of the browser's environment: an object, or a
//                   function of the suite answering one, called before each start
//   window_manager  run openbox on the display, as on a user's desktop
//   display_size    the screen's size, '1280x800' by default
//   key_repeat      a key held down repeats (off by default: a loaded
//                   machine can make xdotool's typed keys repeat)
//   exe             the binary to start, or a function of the suite
//                   answering it (PARVELLO_EXE by default)
//   cwd             the folder the browser starts in, or a function of the
//                   suite answering it
//   prepare         async (suite) => …, run once the folders and the display
//                   exist, before the browser starts (to plant files, start
//                   peers)
//   start           false: the suite starts the browser itself with start()
export function desktop_suite({
  exe,
  settings = PAST_FIRST_RUN,
  env = {},
  window_manager = false,
  display_size,
  key_repeat = false,
  cwd,
  prepare,
  start = true,
} = {}) {
  const pages_to_close = [];
  const setups = [];
  const teardowns = [];
  let wm = null;
  const suite = {
    exe: process.env.PARVELLO_EXE,
    artifacts: process.env.PARVELLO_ARTIFACTS_DIR ?? '.',
    root: null,
    config: null,
    data: null,
    display: null,
    pages: null,
    browser: null,
    chrome: null,
    windows: window_tools(() => ({ ...process.env, DISPLAY: suite.display.display }), () => suite.browser),
    shot: null,
    call: (page, command, args) => call_command(page, command, args, suite.browser),
    async ok(page, command, args) {
      const answer = await suite.call(page, command, args);
      assert.equal(answer.ok, true, `${command}: ${JSON.stringify(answer.value)}`);
      return answer.value;
    },
    until: (what, fn) => wait_until(what, fn, suite.browser).catch((e) => {
      throw timed_out(e, what);
    }),
    check_running: () => check_running(suite.browser),
    async chrome_page(label) {
      const page = await wait_until(`the ${label} window's interface page`, () => find_chrome_page(suite.browser.port, label), suite.browser);
      pages_to_close.push(page);
      return page;
    },
    loaded_page: (url, options) => loaded_page(suite.browser, url, { until: suite.until, ...options }),
    async start() {
      const extra = typeof env === 'function' ? await env(suite) : env;
      const binary = typeof exe === 'function' ? exe(suite) : exe ?? suite.exe;
      ({ browser: suite.browser } = await start_browser(binary, suite.display.display, { XDG_CONFIG_HOME: suite.config, ...extra }, { cwd: typeof cwd === 'function' ? cwd(suite) : cwd }));
      if (settings !== null) suite.chrome = await suite.chrome_page('main');
      return suite.browser;
    },
    // Stops the browser and answers how it had ended if it ended on its own.
    async stop() {
      return let_go((browser) => browser.stop());
    },
    async kill() {
      return let_go(async (browser) => {
        await browser.kill();
        rmSync(browser.home, { recursive: true, force: true });
      });
    },
    before: (fn) => setups.push(fn),
    after: (fn) => teardowns.push(fn),
  };
  // Ends the browser with `end` and forgets it and its pages; answers how it
  // had ended if it ended on its own.
  async function let_go(end) {
    const ended = suite.browser?.ended() ?? null;
    while (pages_to_close.length > 0) pages_to_close.pop().close();
    if (suite.browser) await end(suite.browser);
    suite.browser = null;
    suite.chrome = null;
    return ended;
  }
  suite.shot = shot_taker(suite.artifacts, () => suite.display);

  // A wait that ran out on a running browser says what the screen showed and
  // what the browser printed last: a failure in CI is read from its output.
  function timed_out(error, what) {
    const browser = suite.browser;
    if (!browser || browser.ended() || !suite.display) return error;
    let picture = '';
    try {
      picture = `; the screen: ${suite.shot(`timed-out-${what.replace(/[^A-Za-z0-9]+/g, '-').slice(0, 60)}`)}`;
    } catch (e) {
      picture = `; no picture of the screen: ${e.message}`;
    }
    error.message += `${picture}; the browser is running${browser.last_output()}`;
    return error;
  }

  before(async () => {
    assert.ok(suite.exe, 'PARVELLO_EXE names the browser binary');
    mkdirSync(suite.artifacts, { recursive: true });
    suite.root = mkdtempSync(join(tmpdir(), 'parvello-e2e-suite-'));
    suite.config = join(suite.root, 'config');
    suite.data = join(suite.config, DATA_FOLDER_NAME);
    mkdirSync(suite.data, { recursive: true });
    suite.display = await start_display({ ...(display_size ? { size: display_size } : {}), key_repeat });
    if (window_manager) wm = await start_window_manager(suite.display.display);
    suite.pages = await start_page_server();
    if (prepare) await prepare(suite);
    // Written after `prepare`, which may mount a disk of its own on the folder.
    if (settings !== null) {
      const written = typeof settings === 'function' ? settings(suite) : settings;
      writeFileSync(join(suite.data, 'settings.json'), JSON.stringify(written));
    }
    if (start) await suite.start();
    for (const setup of setups) await setup();
  });

  after(async () => {
    const ended = await suite.stop();
    try {
      while (teardowns.length > 0) await teardowns.pop()();
    } finally {
      await suite.pages?.close();
      wm?.stop();
      suite.display?.stop();
      if (suite.root) rmSync(suite.root, { recursive: true, force: true });
    }
    if (ended) throw new Error(`the browser ended before the suite stopped it: ${ended}`);
  });

  return suite;
}
