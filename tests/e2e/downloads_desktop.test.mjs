// The Downloads page on the real browser under a real window manager
// (openbox), with real clicks and keys, downloading from a local server that
// sends its files slowly into a download folder on a small ext4 disk (which
// hands a new file the inode number just freed):
//   - a live Cancel, with a link put at the download's name, takes what the
//     download wrote and leaves the link and the file it names;
//   - a live Cancel, with the user's file put into the download's folder,
//     takes what the download wrote and leaves that file and its folder;
//   - a live Cancel, with the download's folder moved away and a link to a
//     folder of the user's put at its name, holding a file of the name the
//     download writes, takes what the download wrote and leaves that file;
//   - downloads a run left running (the browser killed) come back failed,
//     "the transfer was interrupted"; the user deletes what one wrote and
//     saves a file under its name with the same inode number; Remove and
//     "Clear list" take the downloads' own folders and leave the user's files;
//   - "Show in folder" on a desktop without a file manager says why on the
//     page, and the message moves nothing under the pointer: a click where a
//     row's Remove button was removes that row.
//   - "Clear list" takes the downloads that ended and leaves a running one
//     listed, whose Cancel then ends it.
//   - a running row offers no Remove (it would leave the row as it is);
//     cancelled, its Remove takes it.
// The session bus is a private one with nothing on it, as scripts/run starts
// when the desktop has none. Mounting the disk needs root, as the suites run
// here and in CI. Usage: node --experimental-websocket --test
// downloads_desktop.test.mjs with PARVELLO_EXE and PARVELLO_ARTIFACTS_DIR.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { createServer } from 'node:http';
import { existsSync, lstatSync, mkdirSync, readdirSync, readFileSync, renameSync, rmSync, statSync, symlinkSync,
  unlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { desktop_suite, AT_REST, PAST_FIRST_RUN, wait_until, frame_drawn, screen_image, element_on_screen } from './harness.mjs';

const NO_FILE_MANAGER = 'no file manager is available to show the file';

let bus, folder, server, main;

// A session bus that serves no file manager, nor anything else.
async function start_private_bus(dir) {
  const socket = join(dir, 'bus');
  writeFileSync(join(dir, 'bus.conf'), `<busconfig><type>session</type><listen>unix:path=${socket}</listen>` +
    '<auth>EXTERNAL</auth><policy context="default"><allow send_destination="*" eavesdrop="true"/>' +
    '<allow eavesdrop="true"/><allow own="*"/></policy></busconfig>');
  const child = spawn('dbus-daemon', ['--nofork', `--config-file=${join(dir, 'bus.conf')}`], { stdio: 'ignore' });
  let ended = null;
  child.on('exit', (code) => (ended = `dbus-daemon ended with code ${code}`));
  child.on('error', (e) => (ended = `dbus-daemon did not start: ${e.message}`));
  await wait_until('the private bus', async () => (ended ? new Error(ended) : existsSync(socket) || null));
  return { address: `unix:path=${socket}`, stop: () => child.kill('SIGTERM') };
}

// A small ext4 disk in an image file, mounted at `at`.
function inode_reusing_disk(dir, at) {
  const image = join(dir, 'disk.img');
  execFileSync('truncate', ['-s', '16M', image]);
  execFileSync('mkfs.ext4', ['-q', '-F', '-N', '128', image], { stdio: 'ignore' });
  mkdirSync(at, { recursive: true });
  execFileSync('mount', ['-o', 'loop', image, at]);
  return { unmount: () => execFileSync('umount', [at]) };
}

// A page that is one big link to a file, and the files: an .iso is sent
// 32 KiB every 100 ms, so its download runs for minutes unless it is
// cancelled; any other file at once.
async function start_file_server() {
  const size = 64 << 20;
  const http = createServer((req, res) => {
    const file = req.url.match(/^\/files\/([a-z]+\.[a-z]+)$/)?.[1];
    if (file?.endsWith('.iso')) {
      res.writeHead(200, { 'content-type': 'application/octet-stream', 'content-length': size,
        'content-disposition': `attachment; filename="${file}"` });
      const timer = setInterval(() => res.write(Buffer.alloc(32768, 120)), 100);
      res.on('close', () => clearInterval(timer));
      return;
    }
    if (file) {
      res.writeHead(200, { 'content-type': 'application/octet-stream', 'content-disposition': `attachment; filename="${file}"` });
      res.end(`the content of ${file}`);
      return;
    }
    const name = req.url.replace(/^\/get\//, '');
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
    res.end(`<!doctype html><title>Get ${name}</title><style>html,body,a{margin:0;height:100%}a{display:block}</style>` +
      `<a href="/files/${name}" download>Download ${name}</a>`);
  });
  await new Promise((r) => http.listen(0, '127.0.0.2', r));
  const base = `http://127.0.0.2:${http.address().port}`;
  return { base, close: () => { http.closeAllConnections(); return new Promise((r) => http.close(r)); } };
}

// The download folder is the small disk, mounted in the suite's folder; the
// browser's session bus is the private one. Both run before the browser
// starts and go once it has stopped.
const suite = desktop_suite({
  window_manager: true,
  settings: ({ root }) => ({ ...PAST_FIRST_RUN, download_dir: join(root, 'Downloads') }),
  prepare: async (s) => {
    folder = join(s.root, 'Downloads');
    const disk = inode_reusing_disk(s.root, folder);
    s.after(() => disk.unmount());
    bus = await start_private_bus(s.root);
    s.after(() => bus.stop());
  },
  env: () => ({ DBUS_SESSION_BUS_ADDRESS: bus.address }),
});
const { until, windows } = suite;
const { xdotool, geometry } = windows;

suite.before(async () => {
  main = suite.chrome;
  server = await start_file_server();
});
suite.after(() => server?.close());

const call = async (command, args) => {
  const { ok, value } = await suite.call(main, command, args);
  assert.equal(ok, true, `${command}: ${JSON.stringify(value)}`);
  return value;
};
const shot = (t, name) => t.diagnostic(`screen: ${suite.shot(name)}`);

// The main window's place on the screen.
const main_window = () => until('the main window on the screen', async () => windows.main());

// Where the middle of the element `selector` names is on the screen.
const on_screen = (selector) => element_on_screen(until, main, selector, async () => geometry(await main_window()));

// A real click at a place on the screen, or in the middle of the element `selector` names.
async function click(selector) {
  const { x, y } = typeof selector === 'string' ? await on_screen(selector) : selector;
  xdotool('mousemove', x, y);
  xdotool('click', 1);
}

// Waits until the display shows the element `selector` names: its middle
// is no longer the page's plain background.
async function shown(selector) {
  await frame_drawn(main, suite.browser);
  // Where it is is read again at each look: the page may still move it (a
  // row that ends and loses its progress, a notice coming above the page).
  return until(`${selector} on the display`, async () => {
    const { x, y } = await on_screen(selector);
    return screen_image(suite.display.display).pixel(x, y).some((v) => v < 235) ? { x, y } : null;
  });
}

// The Downloads page's row of `file`: its state, failure line and buttons.
const row_of = (file) => main.eval(`(() => {
  const row = [...document.querySelectorAll('.dl-row')].find((r) => r.querySelector('.store-row-title')?.textContent === ${JSON.stringify(file)});
  return row ? { state: row.dataset.state, failure: row.querySelector('.dl-failure')?.textContent ?? null,
    badge: row.querySelector('.mf-badge')?.textContent ?? null, progress: !!row.querySelector('.dl-progress-text'),
    buttons: [...row.querySelectorAll('.dl-buttons button')].map((b) => b.getAttribute('aria-label')) } : null;
})()`);
const row_is = (file, want) => until(`the ${file} row ${JSON.stringify(want)}`, async () => {
  const row = await row_of(file);
  return row && Object.entries(want).every(([k, v]) => JSON.stringify(row[k]) === JSON.stringify(v)) ? row : null;
});

// What the download folder holds: names, and below a folder its content.
const folder_entries = () => readdirSync(folder).filter((n) => n !== 'lost+found').sort().flatMap((name) => {
  const p = join(folder, name);
  return lstatSync(p).isDirectory() ? [`${name}/`, ...readdirSync(p).sort().map((n) => `${name}/${n}`)] : [name];
});

// Opens the page that links to `file` in a new tab and clicks its link, as
// a user would, once the page is on the screen.
async function download(file) {
  const url = `${server.base}/get/${file}`;
  await call('create_tab', { url });
  const page = await suite.loaded_page(url);
  try {
    await frame_drawn(page, suite.browser);
  } finally {
    page.close();
  }
  const before = (await call('get_downloads')).length;
  // The content view fills the window below the chrome: its lower half is the link.
  const g = geometry(await main_window());
  xdotool('mousemove', g.X + Math.round(g.WIDTH / 2), g.Y + g.HEIGHT - 120);
  xdotool('click', 1);
  await until(`a record of ${file}`, async () => {
    const list = await call('get_downloads');
    return list.length > before && list.some((d) => d.fileName === file) ? true : null;
  });
}

// The Downloads page in a new, active tab.
async function open_downloads_page() {
  const tab = await call('create_tab', { url: 'parvello//downloads' });
  await until('the Downloads page', async () => {
    if (await main.eval(`!!document.querySelector('.dl-page')`)) return true;
    const tabs = await call('get_tabs');
    return new Error(`opened ${JSON.stringify(tab)}; the tabs: ${JSON.stringify(tabs.map(({ id, active, target }) => ({ id, active, target })))}`);
  });
}

test('a live Cancel with a link put at the download\'s name leaves the link and its file', async (t) => {
  await download('alpha.iso');
  await open_downloads_page();
  await row_is('alpha.iso', { state: 'running', progress: true });
  const written = await until('the download writing', async () =>
    folder_entries().find((e) => e.startsWith('alpha.iso') && e.endsWith('alpha.iso.download')) ?? null);
  assert.equal(existsSync(join(folder, 'alpha.iso')), false);
  // Someone puts a link to the user's letter at the download's name.
  writeFileSync(join(suite.root, 'letter.txt'), 'the user\'s');
  symlinkSync(join(suite.root, 'letter.txt'), join(folder, 'alpha.iso'));
  await shown('[aria-label="Cancel alpha.iso"]');
  shot(t, 'e2e-downloads-running');
  await click('[aria-label="Cancel alpha.iso"]');
  await row_is('alpha.iso', { state: 'cancelled', badge: 'Cancelled' });
  // The engine deletes what it wrote on its own, maybe before the browser
  // takes the folder after the row shows the cancel.
  await until('what the download wrote gone, with its folder', async () =>
    (existsSync(join(folder, written)) || folder_entries().length > 1 ? null : true));
  assert.equal(lstatSync(join(folder, 'alpha.iso'), { throwIfNoEntry: false })?.isSymbolicLink(), true, 'the link stays');
  assert.equal(readFileSync(join(suite.root, 'letter.txt'), 'utf8'), 'the user\'s');
  assert.deepEqual(folder_entries(), ['alpha.iso']);
  assert.match(written, /^alpha\.iso\.parvello-part-[0-9a-f]{12}\/alpha\.iso\.download$/, 'written in a folder of its own');
  await shown('.dl-row[data-state=cancelled] .mf-badge');
  shot(t, 'e2e-downloads-cancel-beside-a-link');
  await click('[aria-label="Remove alpha.iso from this list"]');
  await until('the row gone', async () => ((await row_of('alpha.iso')) ? null : true));
  unlinkSync(join(folder, 'alpha.iso'));
});

test('a live Cancel leaves the user\'s file put into the download\'s folder, and the folder with it', async (t) => {
  await download('delta.iso');
  await open_downloads_page();
  await row_is('delta.iso', { state: 'running', progress: true });
  const written = await until('the download writing', async () =>
    folder_entries().find((e) => e.startsWith('delta.iso.parvello-part-') && e.endsWith('/delta.iso.download')) ?? null);
  const part = join(folder, written.split('/')[0]);
  // The user saves notes into the folder the download is written into.
  writeFileSync(join(part, 'notes.txt'), 'the user\'s notes');
  await shown('[aria-label="Cancel delta.iso"]');
  await click('[aria-label="Cancel delta.iso"]');
  await row_is('delta.iso', { state: 'cancelled', badge: 'Cancelled' });
  // What the download wrote goes; the notes stay, and their folder.
  await until('what the download wrote gone', async () => (existsSync(join(folder, written)) ? null : true));
  await until('the browser saying it kept the folder', async () =>
    suite.browser.log().includes(`[DOWNLOAD] kept ${part}: it holds files the browser did not write`) || null);
  assert.deepEqual(folder_entries(), [`${written.split('/')[0]}/`, `${written.split('/')[0]}/notes.txt`]);
  assert.equal(readFileSync(join(part, 'notes.txt'), 'utf8'), 'the user\'s notes');
  await shown('.dl-row[data-state=cancelled] .mf-badge');
  shot(t, 'e2e-downloads-cancel-keeps-the-users-file');
  await click('[aria-label="Remove delta.iso from this list"]');
  await until('the row gone', async () => ((await row_of('delta.iso')) ? null : true));
  assert.equal(readFileSync(join(part, 'notes.txt'), 'utf8'), 'the user\'s notes', 'Remove leaves it too');
  rmSync(part, { recursive: true });
});

test('downloads a killed run left running come back interrupted; with the inode reused, Remove and Clear list leave the user\'s files', async (t) => {
  for (const file of ['beta.iso', 'gamma.iso']) await download(file);
  const written = {};
  for (const file of ['beta.iso', 'gamma.iso']) {
    written[file] = await until(`${file} written`, async () => {
      const entry = folder_entries().find((e) => e.startsWith(`${file}.parvello-part-`) && e.endsWith(`/${file}.download`));
      return entry && statSync(join(folder, entry)).size > 0 ? join(folder, entry) : null;
    });
  }
  // Written to downloads.json at a progress tick.
  await until('the progress kept', async () => {
    const items = JSON.parse(readFileSync(join(suite.data, 'downloads.json'), 'utf8')).items;
    return items.filter((d) => d.received > 0 && d.state === 'running').length === 2 || null;
  });
  await suite.kill();

  // The user deletes what each download wrote and saves a file under its
  // name, which takes the freed inode number.
  for (const file of ['beta.iso', 'gamma.iso']) {
    const old = statSync(written[file]).ino;
    unlinkSync(written[file]);
    let now = null;
    for (let tries = 0; tries < 16 && now !== old; tries++) {
      rmSync(join(folder, file), { force: true });
      writeFileSync(join(folder, file), `the user's ${file}`);
      now = statSync(join(folder, file)).ino;
    }
    assert.equal(now, old, `${file}: the disk did not reuse the inode number`);
  }

  await suite.start();
  main = suite.chrome;
  // The crash notice comes with the first window; the page is read below it.
  await until('the crash notice', () => main.eval(`!!document.querySelector('.crash-banner') || null`));
  await open_downloads_page();
  for (const file of ['beta.iso', 'gamma.iso']) {
    await row_is(file, { state: 'failed', failure: 'the transfer was interrupted', badge: 'Failed', progress: false,
      buttons: [`Retry ${file}`, `Remove ${file} from this list`] });
  }
  await shown('.dl-row[data-state=failed] .mf-badge');
  shot(t, 'e2e-downloads-interrupted');

  await click('[aria-label="Remove beta.iso from this list"]');
  await until('the beta.iso row gone', async () => ((await row_of('beta.iso')) ? null : true));
  await until('its folder gone', async () =>
    (folder_entries().some((e) => e.startsWith('beta.iso.parvello-part-')) ? null : true));
  await click('.dl-actions .mf-button');
  await until('the list empty', () => main.eval(`!!document.querySelector('.ip-empty') || null`));
  await until('every download folder gone', async () => (folder_entries().length === 2 ? true : null));
  assert.deepEqual(folder_entries(), ['beta.iso', 'gamma.iso']);
  for (const file of ['beta.iso', 'gamma.iso']) assert.equal(readFileSync(join(folder, file), 'utf8'), `the user's ${file}`);
  await shown('.ip-empty-title');
  shot(t, 'e2e-downloads-cleared-user-files-stay');
});

test('"Show in folder" without a file manager says so on the Downloads page, and moves nothing under the pointer', async (t) => {
  for (const file of ['notes.txt', 'report.pdf']) await download(file);
  await open_downloads_page();
  for (const file of ['notes.txt', 'report.pdf']) await row_is(file, { state: 'done' });
  for (const file of ['notes.txt', 'report.pdf']) assert.equal(readFileSync(join(folder, file), 'utf8'), `the content of ${file}`);
  assert.equal(await main.eval(`document.querySelector('.dl-message')?.textContent ?? null`), null);
  await shown('[aria-label="Remove notes.txt from this list"]');
  // The pointer on "Show in folder", the card lifted under it as the control
  // kit's cards are: where the pointer will go next is the lower row's
  // Remove button.
  const show_report = await on_screen('[aria-label="Show report.pdf in folder"]');
  xdotool('mousemove', show_report.x, show_report.y);
  await until('the card lifted and at rest', () => main.eval(`(document.querySelector('.dl-card').matches(':hover') &&
    ${AT_REST}) || null`));
  const remove_notes = await on_screen('[aria-label="Remove notes.txt from this list"]');
  await click(show_report);
  const message = await until('the reason on the page', () =>
    main.eval(`document.querySelector('.dl-message')?.textContent || null`));
  assert.equal(message, NO_FILE_MANAGER);
  assert.ok(existsSync(join(folder, 'report.pdf')));
  await frame_drawn(main, suite.browser);
  shot(t, 'e2e-downloads-reveal-no-file-manager');
  assert.deepEqual(await on_screen('[aria-label="Remove notes.txt from this list"]'), remove_notes);
  // A click where the button was takes that row, and only it.
  await click(remove_notes);
  await until('the notes.txt row gone', async () => ((await row_of('notes.txt')) ? null : true));
  assert.equal((await row_of('report.pdf'))?.state, 'done');
  assert.ok(existsSync(join(folder, 'notes.txt')));
});

test('"Clear list" takes the downloads that ended and leaves a running one listed, to be cancelled', async (t) => {
  await download('memo.txt');
  await download('omega.iso');
  await open_downloads_page();
  await row_is('memo.txt', { state: 'done' });
  await row_is('omega.iso', { state: 'running', progress: true });
  await shown('.dl-actions .mf-button');
  await click('.dl-actions .mf-button');
  await until('the ended row gone', async () => ((await row_of('memo.txt')) ? null : true));
  await row_is('omega.iso', { state: 'running', progress: true });
  assert.deepEqual((await call('get_downloads')).map((d) => d.fileName), ['omega.iso']);
  assert.equal(readFileSync(join(folder, 'memo.txt'), 'utf8'), 'the content of memo.txt', 'its file stays');
  await shown('[aria-label="Cancel omega.iso"]');
  shot(t, 'e2e-downloads-clear-keeps-running');
  await click('[aria-label="Cancel omega.iso"]');
  await row_is('omega.iso', { state: 'cancelled', badge: 'Cancelled' });
  await until('what the download wrote gone', async () =>
    (folder_entries().some((e) => e.startsWith('omega.iso')) ? null : true));
  await click('.dl-actions .mf-button');
  await until('the list empty', () => main.eval(`!!document.querySelector('.ip-empty') || null`));
  unlinkSync(join(folder, 'memo.txt'));
});

test('a running row offers no Remove; once cancelled, Remove takes it', async (t) => {
  await download('note.txt');
  await download('sigma.iso');
  await open_downloads_page();
  await row_is('note.txt', { state: 'done' });
  // Its buttons are only the ones that act: a Remove here would leave the
  // row and the download as they are.
  await row_is('sigma.iso', { state: 'running', progress: true, buttons: ['Pause sigma.iso', 'Cancel sigma.iso'] });
  await shown('[aria-label="Cancel sigma.iso"]');
  await click('[aria-label="Remove note.txt from this list"]');
  await until('the ended row gone', async () => ((await row_of('note.txt')) ? null : true));
  await row_is('sigma.iso', { state: 'running', progress: true });
  assert.deepEqual((await call('get_downloads')).map((d) => d.fileName), ['sigma.iso']);
  assert.ok(folder_entries().some((e) => e.startsWith('sigma.iso.parvello-part-')), 'its folder stays while it runs');
  shot(t, 'e2e-downloads-running-no-remove');
  await click('[aria-label="Cancel sigma.iso"]');
  await row_is('sigma.iso', { state: 'cancelled', badge: 'Cancelled' });
  // Its Remove comes where Cancel was, under the pointer: the pointer goes to
  // the page's corner so the display shows the button itself.
  const g = geometry(await main_window());
  xdotool('mousemove', g.X + 20, g.Y + g.HEIGHT - 20);
  await shown('[aria-label="Remove sigma.iso from this list"]');
  await click('[aria-label="Remove sigma.iso from this list"]');
  await until('the list empty', () => main.eval(`!!document.querySelector('.ip-empty') || null`));
  await until('what the download wrote gone', async () =>
    (folder_entries().some((e) => e.startsWith('sigma.iso')) ? null : true));
  unlinkSync(join(folder, 'note.txt'));
});

test('a live Cancel with the download\'s folder swapped for a link to the user\'s folder leaves the user\'s file', async (t) => {
  await download('kappa.iso');
  await open_downloads_page();
  await row_is('kappa.iso', { state: 'running', progress: true });
  const written = await until('the download writing', async () =>
    folder_entries().find((e) => e.startsWith('kappa.iso.parvello-part-') && e.endsWith('/kappa.iso.download')) ?? null);
  const part = written.split('/')[0];
  // Someone moves the folder away and puts at its name a link to a folder
  // of the user's that holds a file of the name the download writes.
  const moved = join(folder, 'moved');
  renameSync(join(folder, part), moved);
  const theirs = join(suite.root, 'theirs');
  mkdirSync(theirs);
  writeFileSync(join(theirs, 'kappa.iso.download'), 'the user\'s');
  symlinkSync(theirs, join(folder, part));
  await shown('[aria-label="Cancel kappa.iso"]');
  await click('[aria-label="Cancel kappa.iso"]');
  await row_is('kappa.iso', { state: 'cancelled', badge: 'Cancelled' });
  // The engine deletes what it wrote, in the download's own folder.
  await until('what the download wrote gone', async () => (existsSync(join(moved, 'kappa.iso.download')) ? null : true));
  await shown('.dl-row[data-state=cancelled] .mf-badge');
  shot(t, 'e2e-downloads-cancel-swapped-folder');
  assert.equal(readFileSync(join(theirs, 'kappa.iso.download'), 'utf8'), 'the user\'s', 'the user\'s file stays');
  assert.equal(lstatSync(join(folder, part)).isSymbolicLink(), true, 'the link stays');
  unlinkSync(join(folder, part));
  rmSync(moved, { recursive: true });
  rmSync(theirs, { recursive: true });
  await click('.dl-actions .mf-button');
  await until('the list empty', () => main.eval(`!!document.querySelector('.ip-empty') || null`));
});
