// Start-up side by side: Parvello and Falkon (the same engine), each started
// N times on a fresh virtual display and a fresh home folder. Reports the
// time to the first painted window and the memory (PSS summed over every
// process of the browser) with three local pages open: Falkon gets them on
// its command line, Parvello restores them from a saved session, as a
// returning user's browser does. Parvello loads a restored tab when it is
// first shown, so the measurement activates each one through the interface.
//
//   node --experimental-websocket bench/startup/startup.mjs [--runs N] [--parvello PATH] [--falkon PATH]
import { spawn } from 'node:child_process';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import {
  start_display, start_page_server, free_port, find_chrome_page, list_targets, sleep, CALL_SCRIPT,
} from '../../tests/e2e/harness.mjs';

const argv = process.argv.slice(2);
const option = (name, fallback) => {
  const i = argv.indexOf(`--${name}`);
  return i >= 0 ? argv[i + 1] : fallback;
};
const runs = Number(option('runs', 5));
const parvello = option('parvello', new URL('../../build/default/src/parvello', import.meta.url).pathname);
const falkon = option('falkon', 'falkon');
const settle_ms = Number(option('settle-ms', 4000));

// Whether anything but the black root has been drawn.
function painted(display) {
  const d = execFileSync('xwd', ['-root', '-silent', '-display', display], { maxBuffer: 64 << 20 });
  const start = d.readUInt32BE(0) + d.readUInt32BE(76) * 12;
  for (let i = start; i < d.length; i += 61) if (d[i] !== 0) return true;
  return false;
}

function descendants(root) {
  const children = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(entry));
    } catch {
      // gone
    }
  }
  const out = [];
  const walk = (pid) => {
    out.push(pid);
    for (const c of children.get(pid) ?? []) walk(c);
  };
  walk(root);
  return out;
}

function pss_kib(root) {
  let total = 0;
  for (const pid of descendants(root)) {
    try {
      const m = /^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'));
      if (m) total += Number(m[1]);
    } catch {
      // gone
    }
  }
  return total;
}

async function one_run(name, pages) {
  const display = await start_display();
  const home = mkdtempSync(join(tmpdir(), `startup-${name}-`));
  mkdirSync(join(home, 'run'), { mode: 0o700 });
  const port = await free_port();
  const urls = ['one', 'two', 'three'].map((p) => `${pages.base}/${p}`);
  const env = {
    ...process.env,
    DISPLAY: display.display,
    HOME: home,
    XDG_CONFIG_HOME: join(home, 'config'),
    XDG_DATA_HOME: join(home, 'data'),
    XDG_CACHE_HOME: join(home, 'cache'),
    XDG_RUNTIME_DIR: join(home, 'run'),
    DBUS_SESSION_BUS_ADDRESS: process.env.DBUS_SESSION_BUS_ADDRESS ?? 'disabled:',
  };
  if (process.getuid?.() === 0) env.QTWEBENGINE_DISABLE_SANDBOX = '1';
  let cmd;
  let args = [];
  if (name === 'parvello') {
    cmd = parvello;
    env.QTWEBENGINE_REMOTE_DEBUGGING = `127.0.0.1:${port}`;
    const data = join(env.XDG_CONFIG_HOME, 'com.tabrinhold.parvello');
    mkdirSync(data, { recursive: true });
    const tabs = urls.map((url, i) => ({ url, active: i === urls.length - 1 }));
    writeFileSync(join(data, 'session.json'), JSON.stringify({ windows: [{ tabs }] }));
  } else {
    cmd = falkon;
    args = ['--no-remote', ...urls];
  }
  const t0 = performance.now();
  const child = spawn(cmd, args, { env, stdio: 'ignore' });
  let first_paint = null;
  let note = '';
  try {
    while (performance.now() - t0 < 30000) {
      if (painted(display.display)) {
        first_paint = performance.now() - t0;
        break;
      }
      await sleep(10);
    }
    if (name === 'parvello' && first_paint !== null) note = await show_every_tab(port);
    await sleep(settle_ms);
    if (name === 'parvello' && first_paint !== null && !note) note = await check_pages(port, urls);
    return { first_paint, pss: pss_kib(child.pid), note };
  } finally {
    child.kill('SIGTERM');
    await new Promise((r) => (child.exitCode !== null ? r() : child.once('exit', r)));
    display.stop();
    rmSync(home, { recursive: true, force: true });
  }
}

// Activates every restored tab of the main window, in order.
async function show_every_tab(port) {
  for (let i = 0; i < 100; i++) {
    const chrome = await find_chrome_page(port, 'main').catch(() => null);
    if (chrome) {
      try {
        const [ok, payload] = await chrome.eval(`${CALL_SCRIPT}('get_tabs', {})`);
        if (!ok) return `tabs not shown: ${JSON.parse(payload)}`;
        for (const tab of JSON.parse(payload)) {
          await chrome.eval(`${CALL_SCRIPT}('activate_tab', ${JSON.stringify({ tabId: tab.id })})`);
        }
        return '';
      } finally {
        chrome.close();
      }
    }
    await sleep(100);
  }
  return 'tabs not shown: no chrome page';
}

// Whether the three pages are open as content pages.
async function check_pages(port, urls) {
  try {
    const list = await list_targets(port);
    const open = urls.filter((url) => list.some((t) => t.type === 'page' && t.url === url));
    return open.length === urls.length ? '' : `only ${open.length} of ${urls.length} pages open`;
  } catch (e) {
    return `pages not checked: ${e.message}`;
  }
}

const median = (xs) => {
  const s = xs.filter((x) => x !== null).sort((a, b) => a - b);
  return s.length ? s[Math.floor(s.length / 2)] : null;
};

const pages = await start_page_server();
const results = { parvello: [], falkon: [] };
for (let i = 0; i < runs; i++) {
  // Alternate, so that neither browser always runs on a warmer machine.
  for (const name of i % 2 ? ['falkon', 'parvello'] : ['parvello', 'falkon']) {
    results[name].push(await one_run(name, pages));
  }
}
await pages.close();

console.log(`runs: ${runs} each, settle ${settle_ms} ms after the first paint`);
console.log('browser    first paint (median ms)   PSS (median MiB)   notes');
for (const [name, rs] of Object.entries(results)) {
  const fp = median(rs.map((r) => r.first_paint));
  const pss = median(rs.map((r) => r.pss));
  const notes = [...new Set(rs.map((r) => r.note).filter(Boolean))].join('; ');
  console.log(
    `${name.padEnd(10)} ${String(fp === null ? 'none' : fp.toFixed(0)).padStart(22)} ` +
      `${(pss / 1024).toFixed(1).padStart(18)}   ${notes}`,
  );
}
