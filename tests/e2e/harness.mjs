// Runs the real browser on its own virtual display with the DevTools
// protocol on 127.0.0.1, and serves local pages to it.
import { spawn, execFileSync } from 'node:child_process';
import { createServer } from 'node:http';
import { mkdtempSync, rmSync, readFileSync, writeFileSync, mkdirSync } from 'node:fs';
import { createServer as netServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { encode_png, xwd_image, xwd_to_png } from './xwd_png.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Every limit of the harness bounds a hang, never the speed of the machine:
// on a busy machine a step may take long, and a limit only stops a run that
// would otherwise never end. One bound for all of them.
export const HANG_LIMIT_MS = 120000;

export function free_port() {
  return new Promise((resolve) => {
    const s = netServer();
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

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

// Printed by the engine when its DevTools endpoint could not take its port:
// whatever answers there is not this browser.
const DEVTOOLS_NOT_STARTED = 'Cannot start http server for devtools';

// Pages with known titles, one per path ("/one" … "/three"). They are served
// from 127.0.0.2: the browser refuses to navigate to "localhost", "127.0.0.1"
// and "[::1]" themselves, but any other loopback address is an ordinary site.
export async function start_page_server() {
  const server = createServer((req, res) => {
    const name = req.url.replace(/^\//, '').replace(/[^a-z]/g, '') || 'index';
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
    res.end(`<!doctype html><title>Page ${name}</title><h1>${name}</h1><p>A local test page.</p>`);
  });
  await new Promise((r) => server.listen(0, '127.0.0.2', r));
  const base = `http://127.0.0.2:${server.address().port}`;
  return { base, close: () => new Promise((r) => server.close(r)) };
}

// The server keeps its screen in `<fbdir>/Xvfb_screen0`, a window dump of
// the very memory it shows (a folder of its own unless `fbdir` is given). The
// screenshots below read that file: asking the server for the root window's
// image (`xwd -root`) can answer with what lies under a window that has just
// been mapped or resized (a popup, a dialog), as if it were not there.
const frame_dirs = new Map();

// Rejects when Xvfb cannot start: a suite that cannot show the browser
// fails, it never skips (CI always has Xvfb).
export async function start_display({ fbdir, size = '1280x800' } = {}) {
  const own_dir = fbdir ? null : mkdtempSync(join(tmpdir(), 'parvello-e2e-screen-'));
  const dir = fbdir ?? own_dir;
  const child = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', `${size}x24`, '-nolisten', 'tcp', '-fbdir', dir], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  const number = await new Promise((resolve, reject) => {
    let text = '';
    child.stdio[3].on('data', (d) => {
      text += d;
      if (text.includes('\n')) resolve(text.trim());
    });
    child.on('error', (e) => reject(new Error(`Xvfb did not start (scripts/setup installs it): ${e.message}`)));
    child.on('exit', () => reject(new Error('Xvfb ended before it opened a display')));
  });
  const display = `:${number}`;
  frame_dirs.set(display, dir);
  return {
    display,
    stop: () => {
      child.kill('SIGTERM');
      frame_dirs.delete(display);
      if (own_dir) child.once('exit', () => rmSync(own_dir, { recursive: true, force: true }));
    },
  };
}

// A window manager (openbox) on `display`, as on a user's desktop: it
// stacks, focuses and places windows. Resolves once it has taken the screen.
export async function start_window_manager(display) {
  const child = spawn('openbox', ['--sm-disable'], { env: { ...process.env, DISPLAY: display }, stdio: 'ignore' });
  let ended = null;
  child.on('exit', (code) => (ended = `openbox ended with code ${code}`));
  child.on('error', (e) => (ended = `openbox did not start: ${e.message}`));
  for (const end = Date.now() + HANG_LIMIT_MS; Date.now() < end; ) {
    if (ended) throw new Error(ended);
    try {
      const text = execFileSync('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], { env: { ...process.env, DISPLAY: display } });
      if (text.toString().includes('window id')) return { stop: () => child.kill('SIGTERM') };
    } catch {
      // the display is not answering yet
    }
    await sleep(50);
  }
  child.kill('SIGTERM');
  throw new Error(`openbox did not take the screen within ${HANG_LIMIT_MS / 1000} s`);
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
    targets: () => list_targets(port),
    // null while running (or once stopped here); otherwise how it ended and
    // what it printed last.
    ended: () => (exited === null || stopping ? null : `${describe_end(exited)}${log_tail(log)}`),
    async stop() {
      stopping = true;
      if (exited === null) {
        child.kill('SIGTERM');
        for (let i = 0; i < 50 && exited === null; i++) await sleep(100);
        if (exited === null) child.kill('SIGKILL');
      }
      rmSync(home, { recursive: true, force: true });
    },
    // Ends it the way a crash does and keeps its home for the next start.
    async kill() {
      stopping = true;
      if (exited === null) child.kill('SIGKILL');
      for (let i = 0; i < 50 && exited === null; i++) await sleep(100);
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
    if (log.includes(DEVTOOLS_NOT_STARTED)) {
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

// The targets the browser's DevTools endpoint lists.
export async function list_targets(port) {
  const res = await fetch(`http://127.0.0.1:${port}/json/list`);
  return res.json();
}

// The first drawn interface page whose window label `wanted` accepts, its
// web channel hooked for CALL_SCRIPT, as { page, label }; null while there
// is none yet.
async function chrome_page_where(port, wanted) {
  const chromes = (await list_targets(port)).filter((t) => t.type === 'page' && t.url.startsWith('parvello-app://'));
  for (const target of chromes) {
    const page = await attach(target);
    try {
      const ready = await page.eval(
        `!!(window.qt && qt.webChannelTransport && document.getElementById('root')?.children.length)`);
      if (ready) await page.eval(`${CALL_SCRIPT}('plugin:event|listen', {event: 'e2e'})`);
      const label = ready ? await page.eval('window.__e2e.label') : null;
      if (typeof label === 'string' && wanted(label)) return { page, label };
    } catch {
      // not drawn or not connected yet
    }
    page.close();
  }
  return null;
}

// The interface page of the window labelled `label`, once it has drawn and
// its web channel is hooked for CALL_SCRIPT; null while there is none yet.
export async function find_chrome_page(port, label) {
  return (await chrome_page_where(port, (l) => l === label))?.page ?? null;
}

// The interface page of a window whose label is not among `known`, as
// { page, label }; null while there is none yet.
export const new_chrome_page = (port, known) => chrome_page_where(port, (l) => !known.includes(l));

// One DevTools-protocol session on a page target.
export async function attach(target) {
  const ws = new WebSocket(target.webSocketDebuggerUrl);
  await new Promise((resolve, reject) => {
    ws.onopen = resolve;
    // An Error, not the event: wait_until takes anything else for an answer.
    ws.onerror = (e) => reject(new Error(`no DevTools connection to ${target.url}: ${e.message ?? e.type}`));
  });
  let next = 1;
  const waiting = new Map();
  // Events of the domains a suite enabled, in order.
  const events = [];
  ws.onmessage = (m) => {
    const msg = JSON.parse(m.data);
    if (msg.method) events.push(msg);
    const w = waiting.get(msg.id);
    if (!w) return;
    waiting.delete(msg.id);
    if (msg.error) w.reject(new Error(msg.error.message));
    else w.resolve(msg.result);
  };
  // Every call is bounded, so a page that never answers fails the step
  // instead of hanging the whole run. The bound is above the page's own
  // (CALL_SCRIPT's), so a command that never answers says so.
  const send = (method, params = {}, limit_ms = HANG_LIMIT_MS + 30000) =>
    new Promise((resolve, reject) => {
      const id = next++;
      const timer = setTimeout(() => {
        waiting.delete(id);
        reject(new Error(`${method}: no answer within ${limit_ms} ms`));
      }, limit_ms);
      waiting.set(id, {
        resolve: (v) => (clearTimeout(timer), resolve(v)),
        reject: (e) => (clearTimeout(timer), reject(e)),
      });
      ws.send(JSON.stringify({ id, method, params }));
    });
  return {
    send,
    events: () => events,
    async eval(expression) {
      const r = await send('Runtime.evaluate', { expression, awaitPromise: true, returnByValue: true });
      if (r.exceptionDetails) throw new Error(r.exceptionDetails.exception?.description ?? 'script failed');
      return r.result.value;
    },
    close: () => ws.close(),
  };
}

// Calls a command through the chrome page's web channel, as the interface
// does, and answers [ok, payload]. Install it only once the interface has
// drawn: the interface sets the transport's handler when it connects, and
// this wraps that handler.
export const CALL_SCRIPT = `(async (command, args) => {
  const t = qt.webChannelTransport;
  if (!window.__e2e) {
    window.__e2e = { n: 900000, answers: new Map(), info: null };
    const prev = t.onmessage;
    t.onmessage = (m) => {
      const d = JSON.parse(m.data);
      if (d.type === 1 && d.object === 'parvello' && window.__e2e.info &&
          d.signal === window.__e2e.info.answered) window.__e2e.answers.set(d.args[0], [d.args[1], d.args[2]]);
      if (d.type === 10 && d.id === window.__e2e.init_id) window.__e2e.label =
        d.data.parvello.properties.find((x) => x[1] === 'windowLabel')[3];
      if (d.type === 10 && d.id === window.__e2e.init_id) window.__e2e.info = {
        invoke: d.data.parvello.methods.find((x) => x[0] === 'invoke')[1],
        answered: d.data.parvello.signals.find((x) => x[0] === 'answered')[1] };
      if (prev && !(d.type === 10 && d.id >= 900000)) prev(m);
    };
    window.__e2e.init_id = window.__e2e.n++;
    t.send(JSON.stringify({ type: 3, id: window.__e2e.init_id }));
    for (const end = Date.now() + ${HANG_LIMIT_MS}; Date.now() < end && !window.__e2e.info; )
      await new Promise((r) => setTimeout(r, 20));
    if (!window.__e2e.info) { delete window.__e2e; throw new Error('the web channel did not describe its objects'); }
    t.send(JSON.stringify({ type: 7, object: 'parvello', signal: window.__e2e.info.answered }));
  }
  const id = window.__e2e.n++;
  t.send(JSON.stringify({ type: 6, object: 'parvello', id, method: window.__e2e.info.invoke,
                          args: [id, command, JSON.stringify(args || {})] }));
  for (const end = Date.now() + ${HANG_LIMIT_MS}; Date.now() < end && !window.__e2e.answers.has(id); )
    await new Promise((r) => setTimeout(r, 20));
  return window.__e2e.answers.get(id) ?? [false, '"no answer"'];
})`;

// The screen as the server shows it: its framebuffer file for a display
// started here, else the root window's image.
const screen_dump = (display) => {
  const dir = frame_dirs.get(display);
  if (dir) return readFileSync(join(dir, 'Xvfb_screen0'));
  return execFileSync('xwd', ['-root', '-silent', '-display', display], { maxBuffer: 64 << 20 });
};

// The whole screen as a PNG, converted here (xwd_png.mjs).
export function screenshot(display, path_without_extension) {
  writeFileSync(`${path_without_extension}.png`, xwd_to_png(screen_dump(display)));
  return `${path_without_extension}.png`;
}

// A suite's picture taker: `shot(name)` writes the screen of the display
// `display_of()` answers to `artifacts`/name.png and answers its path;
// without an artifact folder it takes none and answers null.
export function shot_taker(artifacts, display_of) {
  return (name) => {
    if (!artifacts) return null;
    mkdirSync(artifacts, { recursive: true });
    return screenshot(display_of().display, join(artifacts, name));
  };
}

// The whole screen as it is now: its size and pixel(x, y) as [r, g, b].
export const screen_image = (display) => xwd_image(screen_dump(display));

// Whether the screen inside `g` (a window's X, Y, WIDTH and HEIGHT) shows
// something drawn: many colours and hardly any black (a dialog that draws
// nothing is a black box).
export function drawn_in(display, g) {
  const image = screen_image(display);
  const colours = new Set();
  let samples = 0;
  let black = 0;
  for (let y = g.Y + 8; y < g.Y + g.HEIGHT - 8; y += 3) {
    for (let x = g.X + 8; x < g.X + g.WIDTH - 8; x += 3) {
      const p = image.pixel(x, y);
      colours.add(p.join(','));
      samples++;
      if (p[0] + p[1] + p[2] === 0) black++;
    }
  }
  return { colours: colours.size, black: black / samples };
}

// The display's clipboard as another X client reads it (Tk's selection
// request), or '' when nothing owns it.
export function read_clipboard(display) {
  try {
    return execFileSync('python3', ['-c', 'import tkinter, sys; r = tkinter.Tk(); sys.stdout.write(r.clipboard_get())'], {
      env: { ...process.env, DISPLAY: display },
      timeout: HANG_LIMIT_MS,
      stdio: ['ignore', 'pipe', 'ignore'],
    }).toString();
  } catch {
    return '';
  }
}

// The desktop's windows as a suite reaches them with xdotool and xprop, on
// the display of `env_of()`: `xdotool(...args)` (its output), the active
// window, the visible window of a title, the top of the window manager's
// stacking order, and a window's X, Y, WIDTH and HEIGHT. Every call first
// fails when `browser_of()` has ended. Both are getters, as a suite sets its
// display and browser once it has started them.
export function window_tools(env_of, browser_of = () => null) {
  const xdotool = (...args) => {
    check_running(browser_of());
    return execFileSync('xdotool', args.map(String), { env: env_of() }).toString().trim();
  };
  const active = () => {
    try {
      return xdotool('getactivewindow');
    } catch {
      return null;
    }
  };
  const named = (title) => {
    try {
      return xdotool('search', '--onlyvisible', '--name', `^${title}$`).split('\n').filter(Boolean)[0] ?? null;
    } catch {
      return null; // none yet: xdotool fails when nothing matches
    }
  };
  const topmost = () => {
    const text = execFileSync('xprop', ['-root', '_NET_CLIENT_LIST_STACKING'], { env: env_of() }).toString();
    const ids = text.slice(text.indexOf('#') + 1).split(',').map((v) => Number(v.trim()));
    return String(ids[ids.length - 1]);
  };
  const geometry = (id) => Object.fromEntries(xdotool('getwindowgeometry', '--shell', id).split('\n')
    .filter((l) => l.includes('=')).map((l) => l.split('=')).map(([k, v]) => [k, Number(v)]));
  return { xdotool, active, named, topmost, geometry };
}

// The browser's data folder `data` on a small disk of its own (a 2 MiB tmpfs)
// that a suite fills up to see saves fail. The web engine's storage (engine/
// and profiles/) sits on a larger tmpfs: the engine writes, replaces and
// deletes its files there on its own schedule, and a block it freed on the
// small disk would let a save the suite means to fail go through. Mounting
// needs root, as the suites run here and in CI. `fill()` takes every free
// block; `unmount()` undoes what was mounted.
export function small_data_disk(data) {
  const mounted = [];
  const mount = (size, at) => {
    mkdirSync(at, { recursive: true });
    execFileSync('mount', ['-t', 'tmpfs', '-o', `size=${size}`, 'tmpfs', at]);
    mounted.push(at);
  };
  const unmount = () => {
    while (mounted.length > 0) execFileSync('umount', [mounted.pop()]);
  };
  try {
    mount('2m', data);
    for (const engine_store of ['engine', 'profiles']) mount('256m', join(data, engine_store));
  } catch (e) {
    unmount();
    throw e;
  }
  const fill = () => {
    try {
      execFileSync('dd', ['if=/dev/zero', `of=${join(data, 'fill')}`, 'bs=4k'], { stdio: 'ignore' });
    } catch {
      // dd ends with an error once the disk is full, which is the point.
    }
  };
  return { fill, unmount };
}

// Fails at once when `browser` (start_browser's) has ended: a suite's steps
// must not wait out their limits on a browser that is gone.
export function check_running(browser) {
  const ended = browser?.ended();
  if (ended) throw new Error(`the browser ended during the run: ${ended}`);
}

// A command through `page`'s bridge; answers { ok, value } with the value parsed.
export async function call_command(page, command, args, browser) {
  check_running(browser);
  const [ok, payload] = await page.eval(`${CALL_SCRIPT}(${JSON.stringify(command)}, ${JSON.stringify(args ?? {})})`);
  return { ok, value: JSON.parse(payload) };
}

// Polls `fn` until it gives a truthy value (not an Error) and answers it;
// fails with the last error once the limit has passed, or at once when
// `browser` is given and has ended. The limit bounds a hang: a caller's
// `limit_ms` below the harness's bound is raised to it, so a busy machine
// only makes the step slower.
export async function wait_until(what, fn, limit_ms = HANG_LIMIT_MS, browser = null) {
  const end = Date.now() + Math.max(limit_ms, HANG_LIMIT_MS);
  let last;
  while (Date.now() < end) {
    check_running(browser);
    last = await fn().catch((e) => (e instanceof Error ? e : new Error(String(e?.message ?? e))));
    if (last && !(last instanceof Error)) return last;
    await sleep(100);
  }
  throw new Error(`${what}: ${last instanceof Error ? last.message : 'not within the time'}`);
}

// Waits until the engine has drawn frames of `page`'s current document. The
// engine drops the input meant for a new document until it has shown a frame
// of it, so a test clicks or types into a page that has loaded only after
// this, as a person does once they see it.
export function frame_drawn(page, browser = null) {
  return wait_until('a frame of the page drawn', () => page.eval(`new Promise((done) => {
    requestAnimationFrame(() => requestAnimationFrame(() => done(true)));
    setTimeout(() => done(null), 1000);
  })`), HANG_LIMIT_MS, browser);
}

// A one-page PDF (600 x 300 points) that shows `lines` (a text or a list of
// them) in Helvetica `size` points high, in the colour `rgb` (0 to 1 each),
// with no title of its own: the engine's viewer names it by its file name.
export function pdf_document(lines, { size = 64, rgb = [1, 0, 0] } = {}) {
  const list = [].concat(lines);
  const step = Math.round(size * 1.3);
  const shown = list.map((line, i) => `${i ? `0 -${step} Td ` : ''}(${line}) Tj`).join(' ');
  const stream = `BT /F1 ${size} Tf ${rgb.join(' ')} rg 30 ${160 + Math.round(((list.length - 1) * step) / 2)} Td ${shown} ET`;
  const objects = [
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 300] /Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >>',
    '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>',
    `<< /Length ${stream.length} >>\nstream\n${stream}\nendstream`,
  ];
  let pdf = '%PDF-1.4\n';
  const offsets = objects.map((body, i) => {
    const at = pdf.length;
    pdf += `${i + 1} 0 obj\n${body}\nendobj\n`;
    return at;
  });
  const xref = pdf.length;
  pdf += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  pdf += offsets.map((at) => `${String(at).padStart(10, '0')} 00000 n \n`).join('');
  pdf += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return Buffer.from(pdf, 'latin1');
}

export { sleep, encode_png };
