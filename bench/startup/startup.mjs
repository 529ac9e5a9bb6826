// Start-up side by side: Parvello and Falkon (both on Qt WebEngine), each started
// N times on a fresh virtual display and a fresh home folder, alternating.
//
// Per run:
// - the window's first frame, and the first frame whose tab strip and toolbar
//   look as they do once settled (Parvello: the strip with its restored tabs;
//   Falkon: its toolbar), both from the process's start;
// - PSS by process kind with three pages shown. Parvello restores the three
//   pages from a saved session and activates each; Falkon opens the first from
//   its command line and the others as a user does: a new tab, the address
//   typed, Enter. Each browser's pages are counted before the memory is read.
//
// With --same-drawing both draw in software (each by default draws as it
// chooses: Parvello in software where OpenGL is only a software rasterizer,
// Falkon with OpenGL); the mode each used is printed either way.
//
//   node --experimental-websocket bench/startup/startup.mjs [--runs N] [--same-drawing] [--parvello PATH] [--falkon PATH]
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';
import { start_display, start_page_server, free_port, find_chrome_page, list_targets, sleep, CALL_SCRIPT } from '../../tests/e2e/harness.mjs';
import { watch_start } from './screen_frames.mjs';
import { descendants, pss_by_kind } from './processes.mjs';

const argv = process.argv.slice(2);
const option = (name, fallback) => {
  const i = argv.indexOf(`--${name}`);
  return i >= 0 ? argv[i + 1] : fallback;
};
const runs = Number(option('runs', 7));
const parvello = option('parvello', new URL('../../build/default/src/parvello', import.meta.url).pathname);
const falkon = option('falkon', 'falkon');
// How long a start is watched; the last frame is what "drawn" is judged by.
const watch_ms = Number(option('watch-ms', 5000));
const settle_ms = Number(option('settle-ms', 3000));
const same_drawing = argv.includes('--same-drawing');

function home_env(display) {
  const home = mkdtempSync(join(tmpdir(), 'startup-'));
  mkdirSync(join(home, 'run'), { mode: 0o700 });
  const env = {
    ...process.env,
    DISPLAY: display,
    HOME: home,
    XDG_CONFIG_HOME: join(home, 'config'),
    XDG_DATA_HOME: join(home, 'data'),
    XDG_CACHE_HOME: join(home, 'cache'),
    XDG_RUNTIME_DIR: join(home, 'run'),
    DBUS_SESSION_BUS_ADDRESS: process.env.DBUS_SESSION_BUS_ADDRESS ?? 'disabled:',
  };
  if (process.getuid?.() === 0) env.QTWEBENGINE_DISABLE_SANDBOX = '1';
  if (same_drawing) {
    // Qt Quick, which draws both browsers' web views, in software; the
    // engine then composites pages in software too.
    env.QT_QUICK_BACKEND = 'software';
  }
  return { home, env };
}

// How many of `urls` are open as pages.
async function pages_shown(port, urls) {
  try {
    const list = await list_targets(port);
    return urls.filter((url) => list.some((t) => t.type === 'page' && t.url === url)).length;
  } catch {
    return 0;
  }
}

// Activates every restored tab of Parvello's main window, in order, so each loads.
async function show_every_tab(port) {
  for (let i = 0; i < 100; i++) {
    const chrome = await find_chrome_page(port, 'main').catch(() => null);
    if (chrome) {
      try {
        const [ok, payload] = await chrome.eval(`${CALL_SCRIPT}('get_tabs', {})`);
        if (!ok) return;
        for (const tab of JSON.parse(payload)) {
          await chrome.eval(`${CALL_SCRIPT}('activate_tab', ${JSON.stringify({ tabId: tab.id })})`);
        }
        return;
      } finally {
        chrome.close();
      }
    }
    await sleep(100);
  }
}

// Opens each of `urls` in Falkon as a person would: Ctrl+T, the address, Enter.
async function open_falkon_tabs(display, urls) {
  const xdotool = (...args) => execFileSync('xdotool', args, { env: { ...process.env, DISPLAY: display } });
  xdotool('mousemove', '640', '400'); // no window manager: the keyboard goes where the pointer is
  for (const url of urls) {
    xdotool('key', '--clearmodifiers', 'ctrl+t');
    await sleep(700);
    xdotool('type', '--delay', '15', url);
    xdotool('key', 'Return');
    await sleep(700);
  }
}

// How the engine composited: in software when its renderers were told so.
function drawing_of(root) {
  for (const pid of descendants(root)) {
    let cmdline = '';
    try {
      cmdline = readFileSync(`/proc/${pid}/cmdline`, 'utf8');
    } catch {
      continue;
    }
    if (!cmdline.includes('--type=renderer')) continue;
    return cmdline.includes('--disable-gpu-compositing') ? 'software' : 'OpenGL';
  }
  return 'unknown';
}

async function one_run(name, pages) {
  const fbdir = mkdtempSync(join(tmpdir(), 'startup-screen-'));
  const display = await start_display({ fbdir });
  const { home, env } = home_env(display.display);
  const port = await free_port();
  env.QTWEBENGINE_REMOTE_DEBUGGING = `127.0.0.1:${port}`;
  const urls = ['one', 'two', 'three'].map((p) => `${pages.base}/${p}`);
  let cmd = parvello;
  let args = [];
  if (name === 'parvello') {
    const data = join(env.XDG_CONFIG_HOME, 'com.tabrinhold.parvello');
    mkdirSync(data, { recursive: true });
    const tabs = urls.map((url, i) => ({ url, active: i === urls.length - 1 }));
    writeFileSync(join(data, 'session.json'), JSON.stringify({ windows: [{ tabs }] }));
    // A returning user: first-run setup is behind them.
    writeFileSync(join(data, 'settings.json'), JSON.stringify({ bui_complete: true }));
  } else {
    cmd = falkon;
    args = ['--no-remote', urls[0]];
  }
  const t0 = performance.now();
  const child = spawn(cmd, args, { env, stdio: 'ignore' });
  try {
    const start = await watch_start(fbdir, t0, watch_ms);
    if (name === 'parvello') await show_every_tab(port);
    else await open_falkon_tabs(display.display, urls.slice(1));
    await sleep(settle_ms);
    const shown = await pages_shown(port, urls);
    const pss = pss_by_kind(child.pid, { first_renderer_is_interface: name === 'parvello' });
    return { ...start, shown, pss, drawing: drawing_of(child.pid) };
  } finally {
    child.kill('SIGTERM');
    await new Promise((r) => (child.exitCode !== null ? r() : child.once('exit', r)));
    display.stop();
    rmSync(home, { recursive: true, force: true });
    rmSync(fbdir, { recursive: true, force: true });
  }
}

const median = (xs) => {
  const s = xs.filter((x) => x !== null && x !== undefined).sort((a, b) => a - b);
  return s.length ? s[Math.floor(s.length / 2)] : null;
};
const ms = (x) => (x === null ? 'none' : x.toFixed(0));
const mib = (kib) => (kib === null ? 'none' : (kib / 1024).toFixed(1));
const ratio = (a, b) => (a === null || b === null || b === 0 ? 'n/a' : (a / b).toFixed(2));

const load_before = loadavg();
const pages = await start_page_server();
const results = { parvello: [], falkon: [] };
for (let i = 0; i < runs; i++) {
  // Alternate, so that neither browser always runs on a warmer machine.
  for (const name of i % 2 ? ['falkon', 'parvello'] : ['parvello', 'falkon']) results[name].push(await one_run(name, pages));
}
await pages.close();
const load_after = loadavg();

const KINDS = ['total', 'browser', 'gpu', 'interface', 'pages', 'other'];
const summary = {};
for (const [name, rs] of Object.entries(results)) {
  summary[name] = {
    window_frame: median(rs.map((r) => r.window_frame)),
    chrome_drawn: median(rs.map((r) => r.chrome_drawn)),
    shown: rs.map((r) => r.shown),
    drawing: [...new Set(rs.map((r) => r.drawing))].join(', '),
    renderers: median(rs.map((r) => r.pss.renderers)),
    ...Object.fromEntries(KINDS.map((k) => [k, median(rs.map((r) => r.pss[k]))])),
  };
}

console.log(`${same_drawing ? 'same drawing (software for both)' : 'each drawing as it chooses'}: parvello ${summary.parvello.drawing}; falkon ${summary.falkon.drawing}`);
console.log(`medians of ${runs} runs each; load average ${load_before.map((x) => x.toFixed(2)).join(' ')} before, ${load_after.map((x) => x.toFixed(2)).join(' ')} after`);
console.log('                          parvello     falkon   ratio');
const row = (label, key, format) =>
  console.log(`${label.padEnd(24)} ${format(summary.parvello[key]).padStart(9)} ${format(summary.falkon[key]).padStart(10)} ${ratio(summary.parvello[key], summary.falkon[key]).padStart(7)}`);
row('window first frame, ms', 'window_frame', ms);
row('chrome drawn, ms', 'chrome_drawn', ms);
row('PSS total, MiB', 'total', mib);
row('  browser process', 'browser', mib);
row('  GPU process', 'gpu', mib);
row('  interface renderer', 'interface', mib);
row('  page renderers', 'pages', mib);
row('  zygotes and services', 'other', mib);
row('renderer processes', 'renderers', (x) => String(x ?? 'none'));
for (const name of ['parvello', 'falkon']) {
  const shown = summary[name].shown;
  const short = shown.filter((n) => n !== 3).length;
  console.log(`${name}: pages shown per run ${shown.join(' ')}${short ? ` (${short} run(s) short of 3: their memory is not comparable)` : ''}`);
  // PSS is shared memory split between the processes that map it: a run
  // beside other instances of the same engine reads lower, so each run shows.
  console.log(`${name}: PSS total per run, MiB ${results[name].map((r) => mib(r.pss.total)).join(' ')}`);
  console.log(`${name}: chrome drawn per run, ms ${results[name].map((r) => ms(r.chrome_drawn ?? null)).join(' ')}`);
}
