// The real browser as a child process in a home of its own, with its
// DevTools endpoint on 127.0.0.1.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, mkdirSync, readFileSync, readdirSync, readlinkSync } from 'node:fs';
import { createServer as netServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { HANG_LIMIT_MS, sleep } from './limits.mjs';
import { list_targets } from './devtools.mjs';

// A port for a browser's DevTools endpoint: below the kernel's range for
// outgoing connections (32768 and up), so no connection of another suite's
// takes it between this check and the browser's bind, picked at random so
// two suites starting at once rarely try the same one.
function devtools_port() {
  return new Promise((resolve) => {
    const attempt = () => {
      const port = 20000 + Math.floor(Math.random() * 12000);
      const s = netServer();
      s.once('error', attempt);
      s.listen(port, '127.0.0.1', () => s.close(() => resolve(port)));
    };
    attempt();
  });
}

// Said when the browser's DevTools endpoint could not take its port:
// whatever answers there is not this browser. The engine prints no line for
// it (its log says nothing short of fatal), so the port's listening socket
// is looked for among the browser's own.
const DEVTOOLS_NOT_STARTED = 'Cannot start http server for devtools';

// The inode of the socket listening on 127.0.0.1:`port`, or null.
function listener_on(port) {
  const local = `0100007F:${port.toString(16).toUpperCase().padStart(4, '0')}`;
  for (const line of readFileSync('/proc/net/tcp', 'utf8').split('\n').slice(1)) {
    const f = line.trim().split(/\s+/);
    // 0A: listening.
    if (f[1] === local && f[3] === '0A') return f[9];
  }
  return null;
}

// Whether process `pid` holds the socket `inode`.
function has_socket(pid, inode) {
  try {
    return readdirSync(`/proc/${pid}/fd`).some((fd) => {
      try {
        return readlinkSync(`/proc/${pid}/fd/${fd}`) === `socket:[${inode}]`;
      } catch {
        return false;
      }
    });
  } catch {
    return false; // gone meanwhile
  }
}

// Whether process `pid` or one it started holds the socket `inode`.
function holds_socket(pid, inode) {
  if (has_socket(pid, inode)) return true;
  const children = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(entry));
    } catch {
      // gone meanwhile
    }
  }
  for (const queue = [...(children.get(pid) ?? [])]; queue.length > 0; ) {
    const p = queue.pop();
    if (has_socket(p, inode)) return true;
    queue.push(...(children.get(p) ?? []));
  }
  return false;
}

// The last lines the browser printed, for a failure message.
const log_tail = (log) => {
  const lines = log.trim().split('\n').slice(-20).join('\n');
  return lines ? `; its last output:\n${lines}` : '; it printed nothing';
};

// How a child process ended: "exit code 1", "signal SIGSEGV", or the error
// that kept it from starting.
const describe_end = (end) =>
  end.error ? `could not start: ${end.error}` : end.signal ? `signal ${end.signal}` : `exit code ${end.code}`;

// The browser, started in a fresh data directory. Resolves once its first
// page target (the chrome) is listed. Rejects when the binary ends, crashes
// or lists no page within 120 s: a browser that shows no window is a failure,
// never a reason to skip. `ended()` tells, later, whether (and how) it has
// ended without being stopped. With `home` (an earlier run's, after its
// `kill`), the browser starts again in that home; with `cwd`, in that folder
// (where a file dialog opens).
export async function start_browser(exe, display, extra_env = {}, { home: reused, cwd } = {}) {
  // A fresh browser whose endpoint lost its port to another program starts
  // again on another; a browser started again in a kept home does not, since
  // its first start would already have left its mark there (a run record).
  for (let tries = reused ? 1 : 3; ; tries--) {
    try {
      return await launch_browser(exe, display, extra_env, reused, cwd);
    } catch (e) {
      if (tries <= 1 || !e.message.includes(DEVTOOLS_NOT_STARTED)) throw e;
    }
  }
}

async function launch_browser(exe, display, extra_env, reused, cwd) {
  const home = reused ?? mkdtempSync(join(tmpdir(), 'parvello-e2e-'));
  const runtime = join(home, 'run');
  mkdirSync(runtime, { recursive: true, mode: 0o700 });
  const port = await devtools_port();
  let log = '';
  const child = spawn(exe, [], {
    cwd,
    env: {
      ...process.env,
      DISPLAY: display,
      HOME: home,
      XDG_CONFIG_HOME: join(home, 'config'),
      XDG_DATA_HOME: join(home, 'data'),
      XDG_CACHE_HOME: join(home, 'cache'),
      XDG_RUNTIME_DIR: runtime,
      QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`,
      // No session bus on a bare virtual display: Qt would wait for one.
      DBUS_SESSION_BUS_ADDRESS: process.env.DBUS_SESSION_BUS_ADDRESS ?? 'disabled:',
      ...extra_env,
    },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  child.stdout.on('data', (d) => (log += d));
  child.stderr.on('data', (d) => (log += d));
  let exited = null;
  let stopping = false;
  child.on('exit', (code, signal) => (exited ??= { code, signal }));
  child.on('error', (e) => (exited ??= { error: e.message }));
  const browser = {
    child,
    home,
    port,
    log: () => log,
    // What it printed last, for a failure message.
    last_output: () => log_tail(log),
    targets: () => list_targets(port),
    // null while running (or once stopped here); otherwise how it ended and
    // what it printed last.
    ended: () => (exited === null || stopping ? null : `${describe_end(exited)}${log_tail(log)}`),
    async stop() {
      stopping = true;
      // An orderly end writes its last saves first: it is waited for up to
      // the hang bound, however busy the machine, and only a browser that
      // hangs is killed.
      if (exited === null) {
        child.kill('SIGTERM');
        for (const end = Date.now() + HANG_LIMIT_MS; exited === null && Date.now() < end; ) await sleep(100);
        if (exited === null) child.kill('SIGKILL');
      }
      rmSync(home, { recursive: true, force: true });
    },
    // Ends it the way a crash does and keeps its home for the next start.
    async kill() {
      stopping = true;
      if (exited === null) child.kill('SIGKILL');
      for (const end = Date.now() + HANG_LIMIT_MS; exited === null && Date.now() < end; ) await sleep(100);
    },
  };
  // The bound is for a browser that hangs, not a measure of speed: a busy
  // machine may take long to show the first window.
  for (const end = Date.now() + HANG_LIMIT_MS; Date.now() < end; ) {
    if (exited !== null) {
      const ended = browser.ended();
      await browser.stop();
      throw new Error(`the browser ended before it opened a window: ${ended}`);
    }
    const listener = listener_on(port);
    if (listener !== null && !holds_socket(child.pid, listener)) {
      const output = log_tail(log);
      await (reused ? browser.kill() : browser.stop());
      throw new Error(`${DEVTOOLS_NOT_STARTED} on port ${port}${output}`);
    }
    try {
      const list = await browser.targets();
      if (list.some((t) => t.type === 'page')) return { browser };
    } catch {
      // not listening yet
    }
    await sleep(100);
  }
  const output = log_tail(log);
  await browser.stop();
  throw new Error(`the browser opened no window within ${HANG_LIMIT_MS / 1000} s${output}`);
}
