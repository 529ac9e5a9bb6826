// Writes ../chromium-bookmarks.html with Debian's Chromium: a throwaway
// profile filled by the unpacked extension beside this file (as
// make_chromium_bookmarks.sh does), then the bookmark manager's own
// "Export bookmarks", its save dialog answered on a virtual display.
//   node --experimental-websocket tests/data/bookmarks/recipe/export_chromium_bookmarks_html.mjs
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, existsSync, readFileSync, copyFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { start_display, free_port, attach, sleep } from '../../../e2e/harness.mjs';

const here = new URL('.', import.meta.url).pathname;
const target = join(here, '..', 'chromium-bookmarks.html');
const work = mkdtempSync(join(tmpdir(), 'chromium-export-'));
const out = join(work, 'bookmarks.html');
const display = await start_display();
const port = await free_port();
const env = { ...process.env, DISPLAY: display.display, DBUS_SESSION_BUS_ADDRESS: 'disabled:' };
const child = spawn('chromium', ['--no-sandbox', `--user-data-dir=${join(work, 'profile')}`,
  `--disable-extensions-except=${here}`, `--load-extension=${here}`, '--no-first-run', '--password-store=basic',
  `--remote-debugging-port=${port}`, '--window-size=1200,800', 'about:blank'], { env, stdio: 'ignore' });
try {
  const bookmarks = join(work, 'profile', 'Default', 'Bookmarks');
  for (let i = 0; i < 60 && !(existsSync(bookmarks) && readFileSync(bookmarks, 'utf8').includes('nhk')); i++) await sleep(1000);
  const page = (await (await fetch(`http://127.0.0.1:${port}/json/list`)).json()).find((t) => t.type === 'page');
  const manager = await attach(page);
  await manager.send('Page.navigate', { url: 'chrome://bookmarks/' });
  await sleep(3000);
  manager.eval('chrome.bookmarkManagerPrivate.export(), true').catch(() => {});
  await sleep(4000);
  // The save dialog: its name field at the top, "Save" at the bottom right.
  const dialog = execFileSync('xdotool', ['search', '--onlyvisible', '--name', 'Save'], { env }).toString().trim().split('\n').at(-1);
  execFileSync('xdotool', ['windowfocus', '--sync', dialog], { env });
  execFileSync('xdotool', ['mousemove', '500', '26', 'click', '1', 'key', 'ctrl+a'], { env });
  execFileSync('xdotool', ['type', '--delay', '20', out], { env });
  await sleep(500);
  execFileSync('xdotool', ['mousemove', '1074', '795', 'click', '1'], { env });
  for (let i = 0; i < 20 && !existsSync(out); i++) await sleep(500);
  if (!existsSync(out)) throw new Error('Chromium wrote no export');
  copyFileSync(out, target);
  manager.close();
} finally {
  child.kill('SIGTERM');
  await sleep(1000);
  display.stop();
  rmSync(work, { recursive: true, force: true });
}
