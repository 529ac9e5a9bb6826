// Saves under faults, through the real headless tool.
//
// crash: N trials of a stream of changing commands (bookmarks added and
// removed, settings, tabs opened and closed) killed with SIGKILL at a random
// moment; after each kill every JSON file of the data folder must parse and
// every change whose answer came back must be there after a restart.
//
// full-disk: the data folder on a 64 KiB tmpfs (needs root): 120
// add_bookmark calls on the full disk, what the interface would show, what a
// restart finds, then a read-only remount.
//
// window-state: start and exit with a window-state file of 100,000 entries.
//
//   node bench/saves/saves.mjs [crash|full-disk|window-state|all] [--trials N] [--kill-ms MS] [--tool PATH] [--seed S]
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const argv = process.argv.slice(2);
const option = (name, fallback) => {
  const i = argv.indexOf(`--${name}`);
  return i >= 0 ? argv[i + 1] : fallback;
};
const mode = argv[0] && !argv[0].startsWith('--') ? argv[0] : 'all';
const trials = Number(option('trials', 300));
// The kill comes at a random moment within this many ms of sending the stream.
const kill_ms = Number(option('kill-ms', 1500));
const tool = option('tool', new URL('../../build/default/src/parvello-headless', import.meta.url).pathname);
let seed = Number(option('seed', 12345));
const random = () => {
  // xorshift32: the same run for the same seed.
  seed ^= seed << 13;
  seed >>>= 0;
  seed ^= seed >>> 17;
  seed ^= seed << 5;
  seed >>>= 0;
  return seed / 4294967296;
};

class Tool {
  constructor(data, root) {
    this.answers = [];
    this.waiting = [];
    this.buffer = '';
    this.child = spawn(tool, ['--data-dir', data], {
      stdio: ['pipe', 'pipe', 'ignore'],
      env: { ...process.env, XDG_RUNTIME_DIR: join(root, 'runtime'), XDG_CONFIG_HOME: join(root, 'config') },
    });
    this.exited = new Promise((resolve) => this.child.on('exit', resolve));
    // Every answer the process wrote before it died is read before `closed`.
    this.closed = new Promise((resolve) => this.child.stdout.on('close', resolve));
    this.child.stdin.on('error', () => {});
    this.child.stdout.on('data', (chunk) => {
      this.buffer += chunk;
      let nl;
      while ((nl = this.buffer.indexOf('\n')) >= 0) {
        const line = JSON.parse(this.buffer.slice(0, nl));
        this.buffer = this.buffer.slice(nl + 1);
        this.answers.push(line);
        this.waiting.shift()?.(line);
      }
    });
  }
  send(op) {
    this.child.stdin.write(JSON.stringify(op) + '\n');
  }
  request(op) {
    return new Promise((resolve) => {
      this.waiting.push(resolve);
      this.send(op);
    });
  }
  invoke(cmd, args = {}) {
    return this.request({ op: 'invoke', webview: 'main', cmd, args });
  }
  async kill() {
    this.child.kill('SIGKILL');
    await Promise.all([this.exited, this.closed]);
  }
  async exit() {
    await this.request({ op: 'exit' });
    await this.exited;
  }
}

function json_files_parse(dir) {
  const bad = [];
  for (const name of readdirSync(dir)) {
    if (!name.endsWith('.json')) continue;
    try {
      JSON.parse(readFileSync(join(dir, name), 'utf8'));
    } catch (e) {
      bad.push(`${name}: ${e.message}`);
    }
  }
  return bad;
}

async function crash() {
  const root = mkdtempSync(join(tmpdir(), 'parvello-crash-'));
  mkdirSync(join(root, 'runtime'), { mode: 0o700 });
  let data;
  let commands = 0;
  let answered = 0;
  let losses = 0;
  let unparsable = 0;
  let next_url = 0;
  let zoom_step = 0;
  // What the data folder must hold: bookmarks by url, removed urls, the zoom.
  let present;
  let removed;
  let zoom;
  const started = Date.now();
  for (let trial = 0; trial < trials; ++trial) {
    if (trial % 25 === 0) {
      data = join(root, `data-${trial}`);
      mkdirSync(data);
      writeFileSync(join(data, 'settings.json'), '{"bui_complete":true}');
      present = new Map();
      removed = new Set();
      zoom = 1;
    }
    const app = new Tool(data, root);
    const start = await app.request({ op: 'start' });
    if (!start.ok) throw new Error(`start failed: ${JSON.stringify(start)}`);
    // The stream: sent all at once, answered in order, killed part-way.
    const sent = [];
    const count = 100 + Math.floor(random() * 200);
    const ids = [...present.values()];
    for (let i = 0; i < count; ++i) {
      const r = random();
      let op;
      if (r < 0.5 || ids.length === 0) {
        const url = `https://site-${next_url++}.example/`;
        op = { kind: 'add', url, cmd: 'add_bookmark', args: { url, title: `page ${next_url}` } };
      } else if (r < 0.65) {
        const id = ids.splice(Math.floor(random() * ids.length), 1)[0];
        op = { kind: 'remove', id, cmd: 'remove_bookmark', args: { id } };
      } else if (r < 0.85) {
        const value = 0.25 + ((zoom_step++ % 400) + 1) / 100;
        op = { kind: 'zoom', value, cmd: 'set_default_zoom', args: { zoom: value } };
      } else {
        op = { kind: 'tab', cmd: 'create_tab', args: { url: `https://tab-${i}.example/` } };
      }
      sent.push(op);
    }
    const before = app.answers.length;
    for (const op of sent) app.send({ op: 'invoke', webview: 'main', cmd: op.cmd, args: op.args });
    await new Promise((r) => setTimeout(r, random() * kill_ms));
    await app.kill();
    const got = app.answers.slice(before);
    commands += sent.length;
    answered += got.length;
    // What the answers promise.
    let last_zoom_answered = zoom;
    for (let i = 0; i < got.length; ++i) {
      const op = sent[i];
      if (!('ok' in got[i])) continue;
      if (op.kind === 'add') present.set(op.url, got[i].ok.id);
      if (op.kind === 'remove' && got[i].ok === true) {
        for (const [url, id] of present) if (id === op.id) { present.delete(url); removed.add(url); }
      }
      if (op.kind === 'zoom') last_zoom_answered = op.value;
    }
    const in_flight = sent[got.length];
    // After the kill: every file parses, and a restart finds every answered change.
    const bad = json_files_parse(data);
    unparsable += bad.length;
    if (bad.length) console.log(`trial ${trial}: ${bad.join('; ')}`);
    const check = new Tool(data, root);
    await check.request({ op: 'start' });
    const bookmarks = (await check.invoke('get_bookmarks')).ok ?? [];
    const settings = (await check.invoke('get_browser_settings')).ok ?? {};
    await check.exit();
    const urls = new Map(bookmarks.map((b) => [b.url, b.id]));
    for (const [url, id] of present) {
      // The change in flight at the kill may or may not have landed.
      if (in_flight?.kind === 'remove' && in_flight.id === id) continue;
      if (!urls.has(url)) {
        ++losses;
        console.log(`trial ${trial}: answered bookmark ${url} lost`);
      }
    }
    for (const url of removed) {
      if (urls.has(url)) {
        ++losses;
        console.log(`trial ${trial}: answered removal of ${url} undone`);
      }
    }
    const zoom_ok =
      settings.defaultZoom === last_zoom_answered || (in_flight?.kind === 'zoom' && settings.defaultZoom === in_flight.value);
    if (!zoom_ok) {
      ++losses;
      console.log(`trial ${trial}: zoom ${settings.defaultZoom}, answered ${last_zoom_answered}`);
    }
    // The in-flight change may have landed: take the folder's word for it.
    if (in_flight?.kind === 'add' && urls.has(in_flight.url)) present.set(in_flight.url, urls.get(in_flight.url));
    if (in_flight?.kind === 'remove') {
      for (const [url, id] of present) if (id === in_flight.id && !urls.has(url)) { present.delete(url); removed.add(url); }
    }
    zoom = settings.defaultZoom;
  }
  rmSync(root, { recursive: true, force: true });
  console.log(
    `crash consistency: ${trials} trials, ${commands} commands sent, ${answered} answered, ` +
      `${losses} answered changes lost, ${unparsable} unparsable files, ${((Date.now() - started) / 1000).toFixed(1)} s`,
  );
  return losses + unparsable;
}

async function full_disk() {
  if (process.getuid?.() !== 0) {
    console.log('full disk: skipped, mounting a tmpfs needs root');
    return 0;
  }
  const root = mkdtempSync(join(tmpdir(), 'parvello-disk-'));
  mkdirSync(join(root, 'runtime'), { mode: 0o700 });
  const data = join(root, 'data');
  mkdirSync(data);
  execFileSync('mount', ['-t', 'tmpfs', '-o', 'size=64k', 'tmpfs', data]);
  try {
    writeFileSync(join(data, 'settings.json'), '{"bui_complete":true}');
    let app = new Tool(data, root);
    await app.request({ op: 'start' });
    let ok = 0;
    let errors = new Set();
    for (let i = 0; i < 120; ++i) {
      const a = await app.invoke('add_bookmark', { url: `https://page-${i}.example/some/longer/path/${'x'.repeat(300)}`, title: `Page ${i}` });
      if ('ok' in a) ++ok;
      else errors.add(a.err.replace(/\d+/g, 'N'));
    }
    const listing = await app.invoke('get_bookmarks');
    if (!listing.ok) throw new Error(`get_bookmarks: ${JSON.stringify(listing).slice(0, 300)}`);
    const shown = listing.ok.length;
    await app.request({ op: 'log' });
    await app.exit();
    app = new Tool(data, root);
    const restarted = await app.request({ op: 'start' });
    const listed = await app.invoke('get_bookmarks');
    const after_restart = listed.ok ? listed.ok.length : `none (${JSON.stringify(restarted)} ${JSON.stringify(listed)})`;
    await app.exit();
    const leftovers = readdirSync(data).filter((n) => n.includes('.tmp') || n.includes('.corrupt-'));
    console.log(
      `full disk (64 KiB tmpfs): 120 add_bookmark, ${ok} answered ok, ${120 - ok} answered an error, ` +
        `interface showed ${shown}, restart found ${after_restart}, leftovers ${leftovers.length}`,
    );
    for (const e of errors) console.log(`  error: ${e}`);
    // Read-only: a settings change.
    app = new Tool(data, root);
    await app.request({ op: 'start' });
    execFileSync('mount', ['-o', 'remount,ro', data]);
    const ro = await app.invoke('set_booster', { enabled: true });
    const shown_booster = (await app.invoke('get_browser_settings')).ok.booster;
    execFileSync('mount', ['-o', 'remount,rw', data]);
    await app.exit();
    app = new Tool(data, root);
    await app.request({ op: 'start' });
    const restart_booster = (await app.invoke('get_browser_settings')).ok.booster;
    await app.exit();
    console.log(
      `read-only folder: set_booster answered ${JSON.stringify(ro).slice(0, 160)}, interface shows booster=${shown_booster}, ` +
        `restart finds booster=${restart_booster}`,
    );
  } finally {
    execFileSync('umount', ['-l', data]);
    rmSync(root, { recursive: true, force: true });
  }
  return 0;
}

// The exit of a program whose window-state file holds 100,000 entries.
async function window_state_exit() {
  const root = mkdtempSync(join(tmpdir(), 'parvello-ws-'));
  mkdirSync(join(root, 'runtime'), { mode: 0o700 });
  const data = join(root, 'data');
  mkdirSync(data);
  writeFileSync(join(data, 'settings.json'), '{"bui_complete":true}');
  const entry = (i) =>
    `  "window-${i}": {\n    "width": 1100,\n    "height": 720,\n    "x": 10,\n    "y": 20,\n    "prev_x": 10,\n` +
    `    "prev_y": 20,\n    "maximized": false,\n    "visible": true,\n    "decorated": true,\n    "fullscreen": false\n  }`;
  const entries = [];
  for (let i = 0; i < 100000; ++i) entries.push(entry(i));
  writeFileSync(join(data, '.window-state.json'), `{\n${entries.join(',\n')}\n}`);
  const app = new Tool(data, root);
  const t0 = Date.now();
  await app.request({ op: 'start' });
  const t1 = Date.now();
  await app.exit();
  const t2 = Date.now();
  const kept = JSON.parse(readFileSync(join(data, '.window-state.json'), 'utf8'));
  console.log(
    `window state, 100,000 entries: start ${t1 - t0} ms, exit ${t2 - t1} ms, ${Object.keys(kept).length} entries written`,
  );
  rmSync(root, { recursive: true, force: true });
  return 0;
}

let failures = 0;
if (mode === 'crash' || mode === 'all') failures += await crash();
if (mode === 'full-disk' || mode === 'all') failures += await full_disk();
if (mode === 'window-state' || mode === 'all') failures += await window_state_exit();
process.exit(failures ? 1 : 0);
