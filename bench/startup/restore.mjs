// Start-up restore of one long window, through the real headless tool.
//
// For each size a fresh data folder gets a session.json of one window of that
// many web tabs (every fifth pinned, every seventh muted, a few in a group);
// the tool starts, `main` listens to tabs-changed as the interface does, and
// `browser_ui_ready` restores the window. Reported per size: the time of that
// call, the tool's peak resident size (VmHWM) before and after it, and the
// tabs-changed events the interface received with their bytes, then the time
// and memory each added tab costs between two sizes: about the same for every
// step when both grow linearly.
//
//   node bench/startup/restore.mjs [--sizes 150,1500,15000] [--tool PATH]
import { spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const argv = process.argv.slice(2);
const option = (name, fallback) => {
  const i = argv.indexOf(`--${name}`);
  return i >= 0 ? argv[i + 1] : fallback;
};
const sizes = option('sizes', '150,1500,15000').split(',').map(Number);
const tool = option('tool', new URL('../../build/default/src/parvello-headless', import.meta.url).pathname);

class Tool {
  constructor(data, root) {
    this.waiting = [];
    this.buffer = '';
    this.child = spawn(tool, ['--data-dir', data], {
      stdio: ['pipe', 'pipe', 'ignore'],
      env: { ...process.env, XDG_RUNTIME_DIR: join(root, 'runtime'), XDG_CONFIG_HOME: join(root, 'config') },
    });
    this.exited = new Promise((resolve) => this.child.on('exit', resolve));
    this.child.stdout.setEncoding('utf8');
    this.child.stdout.on('data', (chunk) => {
      this.buffer += chunk;
      let nl;
      while ((nl = this.buffer.indexOf('\n')) >= 0) {
        const line = this.buffer.slice(0, nl);
        this.buffer = this.buffer.slice(nl + 1);
        this.waiting.shift()?.(line);
      }
    });
  }
  // The answer line as text (events can be large: parsed only when needed).
  request_text(op) {
    return new Promise((resolve) => {
      this.waiting.push(resolve);
      this.child.stdin.write(JSON.stringify(op) + '\n');
    });
  }
  async request(op) {
    return JSON.parse(await this.request_text(op));
  }
  invoke(cmd, args = {}) {
    return this.request({ op: 'invoke', webview: 'main', cmd, args });
  }
  // The process's peak resident size so far, in bytes.
  peak_bytes() {
    const status = readFileSync(`/proc/${this.child.pid}/status`, 'utf8');
    return Number(/VmHWM:\s+(\d+) kB/.exec(status)[1]) * 1024;
  }
  async exit() {
    await this.request({ op: 'exit' });
    await this.exited;
  }
}

function session_of(count) {
  const tabs = [];
  for (let i = 0; i < count; ++i) {
    const grouped = i % 50 < 3;
    tabs.push({
      url: `https://site-${i % 997}.example/articles/${i}?ref=restore`,
      title: `Article ${i} on site ${i % 997}`,
      active: i === Math.floor(count / 2),
      pinned: i % 5 === 0,
      muted: i % 7 === 0,
      group_id: grouped ? `g${Math.floor(i / 50)}` : null,
      group_name: grouped ? 'Reading' : null,
      group_color: grouped ? 'blue' : null,
      group_collapsed: false,
    });
  }
  return JSON.stringify({ windows: [{ tabs }] });
}

const mib = (bytes) => (bytes / 1048576).toFixed(1);

async function restore(count) {
  const root = mkdtempSync(join(tmpdir(), 'parvello-restore-'));
  try {
    mkdirSync(join(root, 'runtime'), { mode: 0o700 });
    const data = join(root, 'data');
    mkdirSync(data);
    writeFileSync(join(data, 'settings.json'), '{"bui_complete":true}');
    const session = session_of(count);
    writeFileSync(join(data, 'session.json'), session);
    const app = new Tool(data, root);
    const start = await app.request({ op: 'start' });
    if (!start.ok) throw new Error(`start failed: ${JSON.stringify(start)}`);
    await app.invoke('plugin:event|listen', { event: 'tabs-changed' });
    await app.request_text({ op: 'events' });
    const peak_before = app.peak_bytes();
    const began = process.hrtime.bigint();
    const answer = await app.invoke('browser_ui_ready');
    const ms = Number(process.hrtime.bigint() - began) / 1e6;
    const peak_after = app.peak_bytes();
    if (answer.ok !== 'restored') throw new Error(`browser_ui_ready: ${JSON.stringify(answer)}`);
    const tabs = (await app.invoke('get_tabs')).ok;
    if (!Array.isArray(tabs) || tabs.length !== count) throw new Error(`restored ${tabs?.length} of ${count} tabs`);
    const events_text = await app.request_text({ op: 'events' });
    const events = JSON.parse(events_text).ok.filter((e) => e.event === 'tabs-changed').length;
    await app.exit();
    return { count, ms, peak_before, peak_after, events, event_bytes: events_text.length, session_bytes: session.length };
  } finally {
    rmSync(root, { recursive: true, force: true });
  }
}

const rows = [];
for (const count of sizes) rows.push(await restore(count));

console.log('| tabs | session.json | browser_ui_ready | ms per tab | peak RSS before | peak RSS after | tabs-changed | their bytes |');
console.log('|---:|---:|---:|---:|---:|---:|---:|---:|');
for (const r of rows) {
  console.log(
    `| ${r.count} | ${mib(r.session_bytes)} MiB | ${r.ms.toFixed(0)} ms | ${(r.ms / r.count).toFixed(3)} | ` +
      `${mib(r.peak_before)} MiB | ${mib(r.peak_after)} MiB | ${r.events} | ${mib(r.event_bytes)} MiB |`,
  );
}
// Linear growth: each step adds about the same time and memory per added tab.
for (let i = 1; i < rows.length; ++i) {
  const [a, b] = [rows[i - 1], rows[i]];
  const added = b.count - a.count;
  console.log(
    `${a.count} -> ${b.count} tabs: ${((b.ms - a.ms) / added).toFixed(3)} ms and ` +
      `${((b.peak_after - b.peak_before - (a.peak_after - a.peak_before)) / added / 1024).toFixed(1)} KiB per added tab`,
  );
}
