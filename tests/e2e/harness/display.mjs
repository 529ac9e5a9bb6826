// The virtual display a suite shows the browser on, its window manager,
// and what the screen shows.
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, readFileSync, writeFileSync, mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { xwd_image, xwd_to_png } from '../xwd_png.mjs';
import { HANG_LIMIT_MS, sleep } from './limits.mjs';

// The server keeps its screen in `<fbdir>/Xvfb_screen0`, a window dump of
// the very memory it shows (a folder of its own unless `fbdir` is given). The
// screenshots below read that file: asking the server for the root window's
// image (`xwd -root`) can answer with what lies under a window that has just
// been mapped or resized (a popup, a dialog), as if it were not there.
const frame_dirs = new Map();

// Rejects when Xvfb cannot start: a suite that cannot show the browser
// fails, it never skips (CI always has Xvfb).
//
// A key held down repeats only where a suite asks for it (`key_repeat`):
// xdotool lets go of each key it types after its delay, and on a loaded
// machine that can come later than the server's repeat delay, which then
// types the key twice.
export async function start_display({ fbdir, size = '1280x800', key_repeat = false } = {}) {
  const own_dir = fbdir ? null : mkdtempSync(join(tmpdir(), 'parvello-e2e-screen-'));
  const dir = fbdir ?? own_dir;
  const args = ['-displayfd', '3', '-screen', '0', `${size}x24`, '-nolisten', 'tcp', '-fbdir', dir, key_repeat ? 'r' : '-r'];
  const child = spawn('Xvfb', args, {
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

// One start of openbox on `display`: its stop once it has taken the screen,
// or why it ended before.
async function start_openbox(display) {
  const child = spawn('openbox', ['--sm-disable'], { env: { ...process.env, DISPLAY: display }, stdio: ['ignore', 'ignore', 'pipe'] });
  let said = '';
  child.stderr.on('data', (d) => (said += d));
  let ended = null;
  // 'close' comes once its output is read too, so what it said is whole.
  child.on('close', (code, signal) => (ended = `openbox ended with ${signal ?? `code ${code}`}${said.trim() ? `: ${said.trim()}` : ''}`));
  child.on('error', (e) => (ended = `openbox did not start: ${e.message}`));
  for (const end = Date.now() + HANG_LIMIT_MS; Date.now() < end; ) {
    if (ended) return { ended };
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

// A window manager (openbox) on `display`, as on a user's desktop: it
// stacks, focuses and places windows. Resolves once it has taken the screen.
// On a loaded machine openbox has ended at its start now and then, before
// taking the screen and without a word; another start takes it.
export async function start_window_manager(display) {
  const reasons = [];
  for (let tries = 0; tries < 3; tries++) {
    const started = await start_openbox(display);
    if (started.stop) return started;
    reasons.push(started.ended);
  }
  throw new Error(reasons.join('; '));
}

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
