// Downloads whose connection drops part-way, on the real browser under a
// real window manager (openbox), with real clicks: a local server cuts every
// file's connection at 8 MiB of 50 and answers the engine's own resumption
// (a Range request from the byte it had), as start_dropping_file_server
// describes. Whatever the engine does with a download, it is one row and
// one folder of its own:
//   - the first download of a fresh profile, before the default download
//     folder exists, is written into a folder of its own like any other;
//     resumed by the engine it stays one row, and Cancel takes it;
//   - a download the engine cannot resume ends failed, "the connection was
//     lost", and holds nothing running (the savers wait only for downloads
//     that run); Remove takes its folder;
//   - one whose resumption completes is done, the whole file at its name;
//     Clear list leaves the file;
//   - one whose tab is closed while it runs goes on and ends done;
//   - one whose resumption is answered with another file (the server's
//     file was replaced) ends with its record saying what was written;
//   - Retry on a failed row downloads the address again, as a new row,
//     and leaves no empty tab behind.
// The browser downloads into its default folder, Downloads in its home.
// Usage: node --experimental-websocket --test download_drops.test.mjs with
// PARVELLO_EXE and PARVELLO_ARTIFACTS_DIR.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, lstatSync, readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { desktop_suite, PAST_FIRST_RUN, start_dropping_file_server, frame_drawn, screen_image, element_on_screen } from './harness.mjs';

const CUT = 8 << 20;
let server, main;

const suite = desktop_suite({
  window_manager: true,
  settings: { ...PAST_FIRST_RUN, memory_saver: true },
});
const { until, windows } = suite;
const { xdotool, geometry } = windows;

suite.before(async () => {
  main = suite.chrome;
  server = await start_dropping_file_server({ cut: CUT });
});
suite.after(() => server?.close());

// The default download folder: Downloads in the browser's home.
const folder = () => join(suite.browser.home, 'Downloads');

const call = async (command, args) => {
  const { ok, value } = await suite.call(main, command, args);
  assert.equal(ok, true, `${command}: ${JSON.stringify(value)}`);
  return value;
};
const shot = (t, name) => t.diagnostic(`screen: ${suite.shot(name)}`);
const main_window = () => until('the main window on the screen', async () => windows.main());

// Where the middle of the element `selector` names is on the screen.
const on_screen = (selector) => element_on_screen(until, main, selector, async () => geometry(await main_window()));

// Waits until the display shows the element `selector` names (its middle is
// no longer the page's plain background); answers where it is.
async function shown(selector) {
  await frame_drawn(main, suite.browser);
  // Where it is is read again at each look: the page may still move it (a
  // row that ends and loses its progress, a notice coming above the page).
  return until(`${selector} on the display`, async () => {
    const { x, y } = await on_screen(selector);
    return screen_image(suite.display.display).pixel(x, y).some((v) => v < 235) ? { x, y } : null;
  });
}

// A real click in the middle of the element `selector` names, once the display shows it.
// The pointer then goes to the window's corner: a button that takes the
// clicked one's place (Remove after Cancel) is drawn as it is, not hovered.
async function click(selector) {
  const { x, y } = await shown(selector);
  xdotool('mousemove', x, y);
  xdotool('click', 1);
  const g = geometry(await main_window());
  xdotool('mousemove', g.X + 20, g.Y + g.HEIGHT - 20);
}

// What the download folder holds: names, and below a folder its content.
const folder_entries = () => (existsSync(folder()) ? readdirSync(folder()).sort().flatMap((name) => {
  const p = join(folder(), name);
  return lstatSync(p).isDirectory() ? [`${name}/`, ...readdirSync(p).sort().map((n) => `${name}/${n}`)] : [name];
}) : []);
const own_folders = () => folder_entries().filter((e) => /\.parvello-part-[0-9a-f]{12}\/$/.test(e));

// The Downloads page's rows: file name, state, failure line and buttons.
const rows = () => main.eval(`[...document.querySelectorAll('.dl-row')].map((r) => ({
  file: r.querySelector('.store-row-title')?.textContent, state: r.dataset.state,
  failure: r.querySelector('.dl-failure')?.textContent ?? null,
  buttons: [...r.querySelectorAll('.dl-buttons button')].map((b) => b.getAttribute('aria-label')) }))`);

// The records of `file`, as the backend lists them.
const records_of = async (file) => (await call('get_downloads')).filter((d) => d.fileName === file);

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
  const g = geometry(await main_window());
  xdotool('mousemove', g.X + Math.round(g.WIDTH / 2), g.Y + g.HEIGHT - 120);
  xdotool('click', 1);
  await until(`a record of ${file}`, async () => ((await records_of(file)).length > 0 ? true : null));
}

async function open_downloads_page() {
  await call('create_tab', { url: 'parvello//downloads' });
  await until('the Downloads page', () => main.eval(`!!document.querySelector('.dl-page') || null`));
}

// Resumptions the engine asked the server for: Range requests for `file`.
const resumptions = (file) => server.requests.filter((r) => r.name === file && r.range !== null);

test('the first download of a fresh profile, resumed by the engine, is one row in a folder of its own; Cancel takes it', async (t) => {
  assert.equal(existsSync(folder()), false, 'the default download folder does not exist yet');
  await download('once-first.bin');
  await until('the engine resuming it', async () => (resumptions('once-first.bin').length > 0 ? true : null));
  assert.deepEqual(resumptions('once-first.bin').map((r) => r.range), [`bytes=${CUT}-`]);
  // Past the cut, the resumed transfer writes on.
  const records = await until('the resumed download past the cut', async () => {
    const list = await records_of('once-first.bin');
    return list.some((d) => d.received > CUT) ? list : null;
  });
  assert.equal(records.length, 1, JSON.stringify(records));
  assert.equal(records[0].state, 'running');
  const entries = folder_entries();
  assert.equal(entries.length, 2, JSON.stringify(entries));
  assert.match(entries[0], /^once-first\.bin\.parvello-part-[0-9a-f]{12}\/$/);
  assert.equal(entries[1], `${entries[0]}once-first.bin.download`);

  await open_downloads_page();
  await until('one running row', async () => {
    const list = await rows();
    return list.length === 1 && list[0].state === 'running' ? true : null;
  });
  await shown('.dl-row[data-state=running] .mf-badge');
  shot(t, 'e2e-download-drops-resumed');
  await click('[aria-label="Cancel once-first.bin"]');
  await until('the row cancelled', async () => ((await rows())[0]?.state === 'cancelled' ? true : null));
  assert.deepEqual(await rows(), [{ file: 'once-first.bin', state: 'cancelled', failure: null,
    buttons: ['Retry once-first.bin', 'Remove once-first.bin from this list'] }]);
  await until('what it wrote gone', async () => (folder_entries().length === 0 ? true : null));
  await click('[aria-label="Remove once-first.bin from this list"]');
  await until('the list empty', async () => ((await rows()).length === 0 ? true : null));
});

test('a download the engine cannot resume fails, "the connection was lost", and holds nothing; Remove takes its folder', async (t) => {
  await download('lost-iso.bin');
  const [record] = await until('the download ended', async () => {
    const list = await records_of('lost-iso.bin');
    return list.length > 1 || list.some((d) => d.state !== 'running') ? list : null;
  });
  const list = await records_of('lost-iso.bin');
  assert.equal(list.length, 1, JSON.stringify(list));
  assert.equal(record.state, 'failed');
  assert.equal(record.failure, 'the connection was lost');
  t.diagnostic(`the engine resumed it ${resumptions('lost-iso.bin').length} times`);
  assert.ok(resumptions('lost-iso.bin').length > 0, 'the engine resumed it');
  assert.ok(resumptions('lost-iso.bin').every((r) => r.range === `bytes=${CUT}-`));
  // Nothing runs: the savers, which wait for a running or paused download, do not wait.
  assert.deepEqual((await call('get_downloads')).filter((d) => d.state === 'running' || d.state === 'paused'), []);
  assert.ok(own_folders().length <= 1, JSON.stringify(folder_entries()));

  await open_downloads_page();
  await until('the failed row', async () => {
    const shown = await rows();
    return shown.length === 1 && shown[0].state === 'failed' ? true : null;
  });
  assert.deepEqual(await rows(), [{ file: 'lost-iso.bin', state: 'failed', failure: 'the connection was lost',
    buttons: ['Retry lost-iso.bin', 'Remove lost-iso.bin from this list'] }]);
  await shown('.dl-row[data-state=failed] .mf-badge');
  shot(t, 'e2e-download-drops-lost');
  await click('[aria-label="Remove lost-iso.bin from this list"]');
  await until('the list empty', async () => ((await rows()).length === 0 ? true : null));
  await until('its folder gone', async () => (folder_entries().length === 0 ? true : null));
});

test('a download whose resumption completes is done, the whole file at its name; Clear list leaves it', async (t) => {
  await download('whole-disk.bin');
  await until('the download done', async () => ((await records_of('whole-disk.bin')).some((d) => d.state === 'done') ? true : null));
  const list = await records_of('whole-disk.bin');
  assert.equal(list.length, 1, JSON.stringify(list));
  assert.equal(list[0].path, join(folder(), 'whole-disk.bin'));
  assert.deepEqual(resumptions('whole-disk.bin').map((r) => r.range), [`bytes=${CUT}-`]);
  // The record says done as the file leaves its folder.
  await until('the file at its name, its folder gone', async () =>
    (JSON.stringify(folder_entries()) === '["whole-disk.bin"]' ? true : null));
  assert.equal(statSync(join(folder(), 'whole-disk.bin')).size, server.bytes.length);
  assert.ok(readFileSync(join(folder(), 'whole-disk.bin')).equals(server.bytes), 'the file is whole, in order');

  await open_downloads_page();
  await until('the done row', async () => ((await rows())[0]?.state === 'done' ? true : null));
  await shown('.dl-row[data-state=done] .mf-badge');
  shot(t, 'e2e-download-drops-whole');
  await click('.dl-actions .mf-button');
  await until('the list empty', async () => ((await rows()).length === 0 ? true : null));
  assert.deepEqual(folder_entries(), ['whole-disk.bin']);
});

test('a download whose tab is closed while it runs goes on and ends done', async (t) => {
  await download('slow-tab.bin');
  const tab = (await call('get_tabs')).find((x) => x.active);
  assert.equal(tab?.url, `${server.base}/get/slow-tab.bin`);
  assert.equal((await records_of('slow-tab.bin'))[0].state, 'running');
  xdotool('key', 'ctrl+w');
  await until('its tab closed', async () => ((await call('get_tabs')).some((x) => x.id === tab.id) ? null : true));
  await until('the download done', async () => ((await records_of('slow-tab.bin'))[0].state === 'done' ? true : null));
  await until('the file at its name, its folder gone', async () =>
    (JSON.stringify(folder_entries()) === '["slow-tab.bin","whole-disk.bin"]' ? true : null));
  assert.ok(readFileSync(join(folder(), 'slow-tab.bin')).equals(server.bytes), 'the file is whole, in order');
  await open_downloads_page();
  await shown('.dl-row[data-state=done] .mf-badge');
  shot(t, 'e2e-download-drops-tab-closed');
});

test('a download whose resumption is answered with another file records the bytes written', async (t) => {
  await download('changed-file.bin');
  await until('the download ended', async () =>
    ((await records_of('changed-file.bin')).some((d) => d.state !== 'running') ? true : null));
  assert.deepEqual(resumptions('changed-file.bin').map((r) => r.range), [`bytes=${CUT}-`]);
  const [record, ...more] = await records_of('changed-file.bin');
  assert.deepEqual(more, []);
  assert.equal(record.state, 'done', JSON.stringify(record));
  await until('the file at its name', async () => (existsSync(record.path) && own_folders().length === 0 ? true : null));
  // The file is the other one, whole; the record counts its bytes, not the
  // size the first answer announced.
  assert.ok(readFileSync(record.path).equals(server.changed), 'the file is the second answer\'s');
  assert.equal(record.received, server.changed.length, JSON.stringify(record));
  assert.equal(record.total, server.changed.length, JSON.stringify(record));
  await open_downloads_page();
  await shown('.dl-row[data-state=done] .mf-badge');
  shot(t, 'e2e-download-drops-changed');
});

test('Retry on a failed row downloads again as a new row and leaves no empty tab', async (t) => {
  await download('lost-retry.bin');
  await until('the download failed', async () =>
    ((await records_of('lost-retry.bin')).some((d) => d.state === 'failed') ? true : null));
  await open_downloads_page();
  await until('the failed row', async () =>
    ((await rows()).some((r) => r.file === 'lost-retry.bin' && r.state === 'failed') ? true : null));
  const before = await call('get_tabs');
  // The button's icon is a ring, blank at its middle: the row's badge tells
  // that the row is on the display.
  await shown('.dl-row[data-state=failed] .mf-badge');
  const retry = await on_screen('[aria-label="Retry lost-retry.bin"]');
  xdotool('mousemove', retry.x, retry.y);
  xdotool('click', 1);
  await until('a second record of the address', async () =>
    ((await records_of('lost-retry.bin')).length === 2 ? true : null));
  // The tab the retry opened has shown nothing: it goes once the download starts.
  const after = await until('the tabs as before the retry', async () => {
    const tabs = await call('get_tabs');
    return tabs.length === before.length ? tabs : null;
  });
  assert.deepEqual(after.map((x) => x.id), before.map((x) => x.id));
  assert.equal(after.find((x) => x.active)?.id, before.find((x) => x.active)?.id);
  await shown('.dl-row .mf-badge');
  shot(t, 'e2e-download-drops-retry');
});
