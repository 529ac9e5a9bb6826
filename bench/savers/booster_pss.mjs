// Booster on the desktop backend: six local pages (each on its own loopback
// host, so each gets its own renderer), Booster on, and the memory of the
// browser (PSS summed over every process) before and after the saver
// releases the three tabs it does not keep warm. Real time: passes run every
// 30 s and Booster's idle bound is 2 minutes, so a run takes about 3 minutes.
//
//   node --experimental-websocket bench/savers/booster_pss.mjs [--parvello PATH]
import { readFileSync, readdirSync } from 'node:fs';
import { createServer } from 'node:http';
import {
  start_display, start_browser, find_chrome_page, sleep, wait_until, CALL_SCRIPT,
} from '../../tests/e2e/harness.mjs';

const argv = process.argv.slice(2);
const option = (name, fallback) => {
  const i = argv.indexOf(`--${name}`);
  return i >= 0 ? argv[i + 1] : fallback;
};
const parvello = option('parvello', new URL('../../build/default/src/parvello', import.meta.url).pathname);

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

function memory(root) {
  let pss = 0;
  const pids = descendants(root);
  for (const pid of pids) {
    try {
      const m = /^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'));
      if (m) pss += Number(m[1]);
    } catch {
      // gone
    }
  }
  return { pss_mib: (pss / 1024).toFixed(1), processes: pids.length };
}

// A page with some weight: a long document and a painted canvas.
const PAGE = (n) => `<!doctype html><title>Page ${n}</title><body><h1>Page ${n}</h1>
<canvas id="c" width="1600" height="1200"></canvas>
${'<p>' + 'Words to lay out on a local page. '.repeat(40) + '</p>'.repeat(1)}`.repeat(1) +
  `<script>const g = c.getContext('2d'); for (let i = 0; i < 2000; i++) { g.fillStyle = 'hsl(' + (i % 360) + ',70%,60%)';` +
  ` g.fillRect((i * 37) % 1600, (i * 53) % 1200, 40, 40); } window.kept = Array.from({length: 200000}, (_, i) => ({i, s: 'x' + i}));</script></body>`;

async function serve(host, n) {
  const server = createServer((req, res) => {
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
    res.end(PAGE(n));
  });
  await new Promise((r) => server.listen(0, host, r));
  return { url: `http://${host}:${server.address().port}/`, close: () => new Promise((r) => server.close(r)) };
}

async function call(page, command, args) {
  const [ok, payload] = await page.eval(`${CALL_SCRIPT}(${JSON.stringify(command)}, ${JSON.stringify(args ?? {})})`);
  if (!ok) throw new Error(`${command}: ${payload}`);
  return JSON.parse(payload);
}

const display = await start_display();
const sites = await Promise.all(Array.from({ length: 6 }, (_, i) => serve(`127.0.0.${2 + i}`, i + 1)));
const { browser } = await start_browser(parvello, display.display);
try {
  const setup = await wait_until('setup window', () => find_chrome_page(browser.port, 'setup'));
  await setup.eval(`setTimeout(() => ${CALL_SCRIPT}('complete_bui', {}), 200), true`);
  setup.close();
  const chrome = await wait_until('main window', () => find_chrome_page(browser.port, 'main'));
  await wait_until('first tab', async () => ((await call(chrome, 'get_tabs')).length ? true : null));
  for (const site of sites) {
    await call(chrome, 'create_tab', { url: site.url });
    await sleep(1500);
  }
  await wait_until('six pages loaded', async () => {
    const tabs = await call(chrome, 'get_tabs');
    return tabs.filter((t) => t.url.startsWith('http://127.0.0.') && !t.loading).length === 6 ? true : null;
  });
  await call(chrome, 'set_booster', { enabled: true });
  await sleep(5000);
  const pid = browser.child.pid;
  const before = memory(pid);
  console.log(`before: PSS ${before.pss_mib} MiB over ${before.processes} processes, 6 pages live`);
  const started = Date.now();
  const live = async () => (await browser.targets()).filter((t) => t.url.startsWith('http://127.0.0.')).length;
  await wait_until('three releases', async () => ((await live()) <= 3 ? true : null));
  const released_after_s = ((Date.now() - started) / 1000).toFixed(0);
  await sleep(5000);
  const after = memory(pid);
  console.log(`after:  PSS ${after.pss_mib} MiB over ${after.processes} processes, ${await live()} pages live ` +
    `(released ${released_after_s} s after Booster went on)`);
  console.log(`saved:  ${(before.pss_mib - after.pss_mib).toFixed(1)} MiB`);
  chrome.close();
} finally {
  await browser.stop();
  for (const s of sites) await s.close();
  display.stop();
}
