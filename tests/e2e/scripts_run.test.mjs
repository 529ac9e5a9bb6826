// scripts/run as a user starts it, with the build and the browser stood in
// for: a `cmake` on the PATH that notes its arguments and, when it builds,
// talks as ninja does (and puts the browser in place, or fails like a
// compiler), and a browser binary that notes the session bus it was given
// and whether the Secret Service is on it. The real script, the real
// dbus-daemon, gnome-keyring-daemon and virtual display. Usage: node --test
// scripts_run.test.mjs
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import { chmodSync, copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { xwd_image } from './xwd_png.mjs';
import { wait_until } from './harness.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');

// A copy of scripts/run in a tree of its own, beside stand-ins. Without
// `built`, the browser is not there yet: the stand-in build puts it there
// (a first start).
function stand_in_tree({ built = true } = {}) {
  const dir = mkdtempSync(join(tmpdir(), 'parvello-run-'));
  mkdirSync(join(dir, 'scripts'));
  mkdirSync(join(dir, 'bin'));
  mkdirSync(join(dir, 'build', 'default', 'src'), { recursive: true });
  copyFileSync(join(root, 'scripts', 'run'), join(dir, 'scripts', 'run'));
  // What the printed way to look at the screen runs.
  mkdirSync(join(dir, 'tests', 'e2e'), { recursive: true });
  copyFileSync(join(root, 'tests', 'e2e', 'xwd_png.mjs'), join(dir, 'tests', 'e2e', 'xwd_png.mjs'));
  const script = (path, text) => {
    writeFileSync(path, `#!/usr/bin/env bash\n${text}\n`);
    chmodSync(path, 0o755);
  };
  script(join(dir, 'scripts', 'setup'), 'exit 0');
  const browser = join(dir, 'build', 'default', 'src', 'parvello');
  // What ninja says while it builds: its status lines with the compiler's
  // own lines between them; a failed step as ninja and a compiler say it.
  script(join(dir, 'bin', 'cmake'), `printf '%s\\n' "$*" >> ${join(dir, 'cmake.log')}
[ "$1" = --build ] || exit 0
echo '[1/3] Building CXX object src/a.cpp.o'
echo 'src/a.cpp:1:1: warning: a compiler note nobody needs'
echo '[2/3] Building CXX object src/b.cpp.o'
if [ -n "\${STAND_IN_BUILD_FAILS:-}" ]; then
  echo 'FAILED: src/b.cpp.o'
  echo "src/b.cpp:7:3: error: expected ';' before '}' token"
  echo 'ninja: build stopped: subcommand failed.'
  exit 1
fi
echo '[3/3] Linking CXX executable src/parvello'
cp ${join(dir, 'browser.stand-in')} ${browser}`);
  script(join(dir, 'browser.stand-in'), `
{
  echo "bus=\${DBUS_SESSION_BUS_ADDRESS:-}"
  if dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \\
       string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'; then echo secrets=yes; else echo secrets=no; fi
} > ${join(dir, 'browser.log')}
# With a marker asked for: show a window of one colour in the top-left
# corner and stay until the marker file appears.
if [ -n "\${STAND_IN_WAIT:-}" ]; then
  python3 -c "import tkinter; r = tkinter.Tk(); r.geometry('200x200+0+0'); r.configure(bg='#1e90ff'); r.mainloop()" &
  window=$!
  for _ in $(seq 600); do [ -e "$STAND_IN_WAIT" ] && break; sleep 0.1; done
  kill $window
fi`);
  if (built) {
    copyFileSync(join(dir, 'browser.stand-in'), browser);
    chmodSync(browser, 0o755);
  }
  return dir;
}

function run(dir, env) {
  const base = { ...process.env, PATH: `${join(dir, 'bin')}:${process.env.PATH}` };
  delete base.DBUS_SESSION_BUS_ADDRESS;
  const out = execFileSync(join(dir, 'scripts', 'run'), [], { env: { ...base, ...env }, stdio: ['ignore', 'pipe', 'pipe'] });
  return {
    out: out.toString(),
    cmake: readFileSync(join(dir, 'cmake.log'), 'utf8').trim().split('\n'),
    browser: Object.fromEntries(readFileSync(join(dir, 'browser.log'), 'utf8').trim().split('\n')
      .map((l) => [l.slice(0, l.indexOf('=')), l.slice(l.indexOf('=') + 1)])),
  };
}

test('scripts/run builds only the browser, then starts it', () => {
  const dir = stand_in_tree();
  try {
    const { cmake } = run(dir, { DISPLAY: ':0', DBUS_SESSION_BUS_ADDRESS: 'disabled:' });
    const builds = cmake.filter((l) => l.startsWith('--build'));
    assert.equal(builds.length, 1, cmake.join('\n'));
    assert.match(builds[0], /(^| )--target parvello$/, 'the one target the browser is');
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

const cores = Number(execFileSync('nproc').toString().trim());
const PROGRESS = 'run: building the browser: ';

test('a first start says how long its build takes here, shows the build in one line and keeps the compiler quiet', () => {
  const dir = stand_in_tree({ built: false });
  try {
    const { out, cmake } = run(dir, { DISPLAY: ':0', DBUS_SESSION_BUS_ADDRESS: 'disabled:' });
    const lines = out.split('\n');
    const estimate = lines[0].match(/^run: the first build compiles the browser: about (\d+) minutes on this machine's (\d+) cores\. Later starts rebuild only what changed and take seconds\.$/);
    assert.ok(estimate, `the first line says how long: ${JSON.stringify(out)}`);
    assert.equal(Number(estimate[2]), cores);
    assert.ok(Number(estimate[1]) > 0);
    assert.ok(cmake.some((l) => l.startsWith('--build') && l.includes(`-j ${cores}`)), cmake.join('\n'));
    // The progress is one line, written over in place; the compiler's own
    // lines never show.
    assert.equal(lines[1], `\r${PROGRESS}1/3 steps (33%)\r${PROGRESS}2/3 steps (66%)\r${PROGRESS}3/3 steps (100%)`);
    assert.doesNotMatch(out, /warning|Building CXX|Linking/);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

test('a later start says nothing of a first build', () => {
  const dir = stand_in_tree();
  try {
    const { out } = run(dir, { DISPLAY: ':0', DBUS_SESSION_BUS_ADDRESS: 'disabled:' });
    assert.doesNotMatch(out, /first build/);
    assert.match(out, /^\rrun: building the browser: 1\/3 steps \(33%\)\r/);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

test('a failed build shows what the compiler said and starts nothing', () => {
  const dir = stand_in_tree({ built: false });
  try {
    const env = { ...process.env, PATH: `${join(dir, 'bin')}:${process.env.PATH}`, DISPLAY: ':0',
      DBUS_SESSION_BUS_ADDRESS: 'disabled:', STAND_IN_BUILD_FAILS: '1' };
    const ran = spawnSync(join(dir, 'scripts', 'run'), [], { env, encoding: 'utf8' });
    assert.notEqual(ran.status, 0, 'the run fails');
    assert.match(ran.stderr, /run: the build failed; what it said:\n/);
    assert.match(ran.stderr, /FAILED: src\/b\.cpp\.o\n/);
    assert.match(ran.stderr, /src\/b\.cpp:7:3: error: expected ';' before '}' token\n/);
    assert.match(ran.stderr, /warning: a compiler note nobody needs/, 'the whole log, the notes too');
    assert.doesNotMatch(ran.stderr, /\[\d+\/\d+\]/, 'without the status lines');
    assert.equal(existsSync(join(dir, 'browser.log')), false, 'no browser started');
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

// With a display, a session bus the user has is kept; without one (a desktop
// without D-Bus, a remote X server) the browser gets the private bus with
// the keyring on it, as it does without a display.
const BUS_CASES = [
  { name: 'a display and no session bus', env: { DISPLAY: ':0' }, private_bus: true },
  { name: 'a display and a session bus', env: { DISPLAY: ':0', DBUS_SESSION_BUS_ADDRESS: 'disabled:' }, private_bus: false },
];

for (const c of BUS_CASES) {
  test(`scripts/run with ${c.name}`, () => {
    const dir = stand_in_tree();
    try {
      const { browser } = run(dir, c.env);
      if (c.private_bus) {
        assert.match(browser.bus, /^unix:path=/, 'a private bus');
        assert.equal(browser.secrets, 'yes', 'the keyring serves the Secret Service on it');
      } else {
        assert.equal(browser.bus, c.env.DBUS_SESSION_BUS_ADDRESS, 'the bus as given');
      }
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });
}

test('without a display, scripts/run says how to picture its virtual screen, and the picture shows it', async () => {
  const dir = stand_in_tree();
  const done = join(dir, 'done');
  const env = { ...process.env, PATH: `${join(dir, 'bin')}:${process.env.PATH}`, STAND_IN_WAIT: done };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const child = spawn(join(dir, 'scripts', 'run'), [], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '';
  child.stdout.on('data', (d) => (out += d));
  const ended = new Promise((r) => child.on('exit', r));
  try {
    const look = await wait_until('the way to look at the screen', async () =>
      out.match(/to look at it: (.*)\n/)?.[1] ?? null);
    assert.match(look, /> screen\.png$/, look);
    const picture = join(dir, 'screen.xwd');
    // The command as printed, with its picture kept as the window dump it
    // converts (decoded here pixel by pixel).
    const dump = look.replace(/^node \S+ < (\S+) > screen\.png$/, '$1');
    assert.notEqual(dump, look, `the command converts one file: ${look}`);
    execFileSync('bash', ['-c', look.replace(/> screen\.png$/, `> ${join(dir, 'screen.png')}`)]);
    assert.ok(existsSync(join(dir, 'screen.png')), 'the picture is written');
    // The stand-in's blue window in the top-left corner shows in it.
    await wait_until('the window in the picture', async () => {
      copyFileSync(dump, picture);
      const p = xwd_image(readFileSync(picture)).pixel(100, 100);
      return p[0] === 30 && p[1] === 144 && p[2] === 255 ? true : new Error(`pixel ${p}`);
    });
  } finally {
    writeFileSync(done, '');
    assert.equal(await ended, 0, 'scripts/run ends as the browser does');
    rmSync(dir, { recursive: true, force: true });
  }
});
