// The Bookmarks and Downloads pages on the real browser, in two windows: a
// folder typed, a bookmark dragged onto it and another renamed in one window
// reach bookmarks.json and the other window's page without a reload; a
// throttled file from a local server runs, pauses, resumes and lands in the
// chosen download folder. Usage: node --experimental-websocket --test
// bookmarks_page.test.mjs with PARVELLO_EXE and PARVELLO_ARTIFACTS_DIR.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { randomBytes } from 'node:crypto';
import { existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { desktop_suite, PAST_FIRST_RUN, screenshot, sleep } from './harness.mjs';

// The file the server sends: 3 MiB, 64 KiB every 100 ms (about 5 s in all).
const FILE = randomBytes(3 << 20);
const CHUNK = 64 << 10;

// Past the first run, with a download folder of the user's choosing.
const suite = desktop_suite({
  settings: ({ root }) => ({ ...PAST_FIRST_RUN, download_dir: join(root, 'chosen downloads') }),
  prepare: ({ root }) => mkdirSync(join(root, 'chosen downloads')),
});
const { artifacts, until, chrome_page } = suite;
let data, download_dir, display, files, browser, main, second;

const { ok: call } = suite;
const bookmarks_file = () => JSON.parse(readFileSync(join(data, 'bookmarks.json'), 'utf8'));
const downloads_file = () => JSON.parse(readFileSync(join(data, 'downloads.json'), 'utf8'));

// A throttled attachment on 127.0.0.2 (the browser refuses 127.0.0.1 itself).
// Each response stops at half the file until the suite releases it, so a
// pause or a cancel finds the download running however busy the machine is.
async function start_file_server() {
  const gate = { open: false, waiting: [] };
  const server = createServer(async (req, res) => {
    if (!req.url.startsWith('/file.bin')) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, {
      'content-type': 'application/octet-stream',
      'content-length': FILE.length,
      'content-disposition': 'attachment; filename="parvello-e2e.bin"',
    });
    let closed = false;
    res.on('close', () => (closed = true));
    for (let at = 0; at < FILE.length && !closed; at += CHUNK) {
      if (at === FILE.length / 2 && !gate.open) {
        await new Promise((r) => {
          gate.waiting.push(r);
          res.once('close', r);
        });
        if (closed) break;
      }
      if (!res.write(FILE.subarray(at, at + CHUNK))) await new Promise((r) => res.once('drain', r));
      await sleep(100);
    }
    res.end();
  });
  await new Promise((r) => server.listen(0, '127.0.0.2', r));
  return {
    url: `http://127.0.0.2:${server.address().port}/file.bin`,
    close: () => new Promise((r) => server.close(r)),
    // The held responses and those to come run to their end.
    release: () => {
      gate.open = true;
      for (const r of gate.waiting.splice(0)) r();
    },
    // The responses from now on stop at the half again.
    hold: () => (gate.open = false),
  };
}

// A real click at the middle of the first element matching `selector`.
async function click(page, selector) {
  const box = await until(`${selector} on screen`, () =>
    page.eval(`(() => { const e = document.querySelector(${JSON.stringify(selector)});
      if (!e || e.disabled) return null; const r = e.getBoundingClientRect();
      return r.width > 0 ? { x: r.left + r.width / 2, y: r.top + r.height / 2 } : null; })()`),
  );
  for (const type of ['mouseMoved', 'mousePressed', 'mouseReleased']) {
    await page.send('Input.dispatchMouseEvent', { type, x: box.x, y: box.y, button: 'left', clickCount: 1 });
  }
}

// One window's interface as it draws, from its own engine (the windows overlap on the display).
async function capture(page, name) {
  const { data: png } = await page.send('Page.captureScreenshot', { format: 'png' });
  const path = join(artifacts, `${name}.png`);
  writeFileSync(path, Buffer.from(png, 'base64'));
  return path;
}

async function type_and_enter(page, input_name, text) {
  await until(`${input_name} focused`, () => page.eval(`document.activeElement?.getAttribute('aria-label') === ${JSON.stringify(input_name)} || null`));
  await page.send('Input.insertText', { text });
  const key = { key: 'Enter', code: 'Enter', windowsVirtualKeyCode: 13, nativeVirtualKeyCode: 13 };
  await page.send('Input.dispatchKeyEvent', { type: 'keyDown', text: '\r', ...key });
  await page.send('Input.dispatchKeyEvent', { type: 'keyUp', ...key });
}

// What a Bookmarks page lists: folder rows as "name (count)", then bookmark titles.
const listed = (page) =>
  page.eval(`[...document.querySelectorAll('.bm-list > li')].map((r) => r.classList.contains('bm-folder-row')
    ? r.querySelector('.store-row-title').textContent + ' (' + r.querySelector('.bm-folder-count').textContent + ')'
    : r.querySelector('.store-row-title')?.textContent)`);

async function show_route(page, route) {
  const tabs = await until('a tab', async () => {
    const list = await call(page, 'get_tabs');
    return list.length ? list : null;
  });
  const active = tabs.find((t) => t.active) ?? tabs[0];
  await call(page, 'navigate_tab', { tabId: active.id, url: `parvello//${route}` });
}

suite.before(async () => {
  ({ data, display, browser, chrome: main } = suite);
  download_dir = join(suite.root, 'chosen downloads');
  files = await start_file_server();
  for (const [title, url] of [['Alpha', 'https://alpha.test/'], ['Beta', 'https://beta.test/'], ['Gamma', 'https://gamma.test/']]) {
    await call(main, 'add_bookmark', { url, title });
  }
  await show_route(main, 'bookmarks');
  const label = await call(main, 'create_window');
  second = await chrome_page(label);
  await show_route(second, 'bookmarks');
  for (const page of [main, second]) {
    await until('three bookmarks listed', async () => ((await listed(page)).length === 3 ? true : null));
  }
});

suite.after(() => files?.close());

test('a typed folder, a drag into it and an inline rename reach the file and the other window', async (t) => {
  // Set in the other window's document: still there at the end, so it was never reloaded.
  await second.eval('window.__sameDocument = true');

  await click(main, '.bm-toolbar .mf-button');
  await type_and_enter(main, 'New folder name', 'Reading');
  const folder = await until('folder saved', async () => bookmarks_file().folders.find((f) => f.name === 'Reading') ?? null);
  assert.equal(folder.parent ?? null, null);
  await until('folder row', async () => ((await listed(main))[0] === 'Reading (0 pages)' ? true : null));

  // The drag as the engine sends it: one DataTransfer from dragstart to drop.
  const dropped = await main.eval(`(() => {
    const rows = [...document.querySelectorAll('.bm-list > li')];
    const source = rows.find((r) => r.querySelector('.store-row-title')?.textContent === 'Alpha');
    const target = rows.find((r) => r.classList.contains('bm-folder-row'));
    if (!source || !target) return 'rows missing';
    const box = target.getBoundingClientRect();
    const at = { clientX: box.left + 40, clientY: box.top + box.height / 2 };
    const data = new DataTransfer();
    const fire = (el, type) => el.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: data, ...at }));
    fire(source, 'dragstart');
    fire(target, 'dragover');
    fire(target, 'drop');
    fire(source, 'dragend');
    return data.getData('text/plain');
  })()`);
  assert.match(dropped, /^\d+$/);
  // The rows settle before the next click, so it lands where it was aimed.
  await until('Alpha moved', async () => (JSON.stringify(await listed(main)) === '["Reading (1 page)","Beta","Gamma"]' ? true : null));

  await click(main, '[aria-label="Rename Beta"]');
  await until('title selected', () => main.eval(`(() => { const e = document.activeElement;
    return e?.getAttribute('aria-label') === 'Bookmark name' && e.selectionEnd - e.selectionStart === 4 || null; })()`));
  await type_and_enter(main, 'Bookmark name', 'Beta, renamed');

  const saved = await until('bookmarks.json holds the changes', async () => {
    const file = bookmarks_file();
    const alpha = file.items.find((b) => b.url === 'https://alpha.test/');
    const beta = file.items.find((b) => b.url === 'https://beta.test/');
    return alpha?.folder === folder.id && beta?.title === 'Beta, renamed' ? file : null;
  });
  t.diagnostic(`bookmarks.json: ${JSON.stringify(saved)}`);
  assert.equal(saved.items.length, 3);
  assert.equal(String(saved.items.find((b) => b.url === 'https://alpha.test/').id), dropped);

  const expected = ['Reading (1 page)', 'Beta, renamed', 'Gamma'];
  await until('main lists the changes', async () => (JSON.stringify(await listed(main)) === JSON.stringify(expected) ? true : null));
  await until('the other window lists them', async () => {
    const now = await listed(second);
    return JSON.stringify(now) === JSON.stringify(expected) ? true : new Error(JSON.stringify(now));
  });
  assert.equal(await second.eval('window.__sameDocument === true'), true);
  await click(second, '.bm-folder-row .store-row-main');
  await until('the folder in the other window', async () => {
    const crumbs = await second.eval(`[...document.querySelectorAll('.bm-trail .bm-crumb')].map((c) => c.textContent)`);
    return JSON.stringify(crumbs) === '["All bookmarks","Reading"]' && (await listed(second))[0] === 'Alpha' ? true : null;
  });
  await sleep(400);
  t.diagnostic(`screenshots: ${await capture(main, 'e2e-bookmarks-main')}, ${await capture(second, 'e2e-bookmarks-second-window')}`);
  t.diagnostic(`screen: ${screenshot(display.display, join(artifacts, 'e2e-bookmarks-screen'))}`);
});

test('a throttled download runs with a bar, pauses, resumes and lands in the chosen folder', async (t) => {
  await show_route(second, 'downloads');
  await until('downloads page', () => second.eval(`!!document.querySelector('.dl-page') || null`));
  await call(main, 'create_tab', { url: files.url });

  const running = await until('a running row with a bar', () =>
    second.eval(`(() => { const row = document.querySelector('.dl-row[data-state=running]');
      const bar = row?.querySelector('.dl-progress-track[role=progressbar]');
      if (!bar || !row.querySelector('.dl-pause') || !(Number(bar.getAttribute('aria-valuenow')) > 0)) return null;
      return { now: Number(bar.getAttribute('aria-valuenow')), max: Number(bar.getAttribute('aria-valuemax')),
               width: row.querySelector('.dl-progress-fill').style.width, badge: row.querySelector('.mf-badge').textContent,
               text: row.querySelector('.dl-progress-text').textContent }; })()`),
  );
  t.diagnostic(`running: ${JSON.stringify(running)}`);
  assert.equal(running.max, FILE.length);
  assert.ok(running.now > 0 && running.now < FILE.length, JSON.stringify(running));
  assert.equal(running.badge, 'Downloading');
  t.diagnostic(`screenshot: ${await capture(second, 'e2e-downloads-running')}`);

  await click(second, '.dl-row[data-state=running] .dl-pause');
  // Short of "Paused", the failure says what the row and the page's message showed.
  await until('"Paused"', () =>
    second.eval(`(() => { const row = document.querySelector('.dl-row');
      const badge = row?.querySelector('.mf-badge')?.textContent;
      if (badge === 'Paused') return true;
      const buttons = [...(row?.querySelectorAll('.dl-buttons button') ?? [])].map((b) => b.className).join(' ');
      return JSON.stringify({ badge, buttons, message: document.querySelector('.dl-message')?.textContent ?? null,
        progress: row?.querySelector('.dl-progress-text')?.textContent ?? null }); })()`).then((r) =>
      r === true ? true : new Error(`${r}; downloads.json: ${JSON.stringify(downloads_file().items ?? null)}`)),
  );
  const paused = await until('downloads.json paused', async () => downloads_file().items?.find((d) => d.state === 'paused') ?? null);
  t.diagnostic(`downloads.json while paused: ${JSON.stringify(paused)}`);
  assert.equal(await second.eval(`!!document.querySelector('.dl-row .dl-resume')`), true);
  t.diagnostic(`screenshot: ${await capture(second, 'e2e-downloads-paused')}`);

  files.release();
  await click(second, '.dl-row .dl-resume');
  await until('"Done"', () => second.eval(`document.querySelector('.dl-row .mf-badge')?.textContent === 'Done' || null`));
  const done = await until('downloads.json done', async () => downloads_file().items?.find((d) => d.state === 'done') ?? null);
  t.diagnostic(`downloads.json when done: ${JSON.stringify(done)}`);
  assert.equal(done.path, join(download_dir, 'parvello-e2e.bin'));
  assert.deepEqual(readdirSync(download_dir), ['parvello-e2e.bin']);
  assert.ok(existsSync(done.path));
  assert.ok(readFileSync(done.path).equals(FILE), 'the saved file equals the one served');
  assert.equal(await second.eval(`!!document.querySelector('.dl-row > button.store-row-main') && !!document.querySelector('.dl-row .dl-show')`), true);
  await sleep(300);
  t.diagnostic(`screenshot: ${await capture(second, 'e2e-downloads-done')}`);
});

test('a cancelled download leaves no partial file behind', async (t) => {
  files.hold();
  await call(main, 'create_tab', { url: files.url });
  await until('a second running row', () =>
    second.eval(`document.querySelectorAll('.dl-row[data-state=running] .dl-cancel').length === 1 || null`),
  );
  let seen;
  const running = await until('downloads.json running', async () => {
    seen = downloads_file().items;
    return seen?.find((d) => d.state === 'running' && d.received > 0) ?? null;
  }).catch((e) => {
    t.diagnostic(`downloads.json when the wait ended: ${JSON.stringify(seen)}`);
    throw e;
  });
  await click(second, '.dl-row[data-state=running] .dl-cancel');
  await until('"Cancelled"', () => second.eval(`document.querySelector('.dl-row[data-state=cancelled] .mf-badge')?.textContent === 'Cancelled' || null`));
  const cancelled = await until('downloads.json cancelled', async () => downloads_file().items?.find((d) => d.id === running.id && d.state === 'cancelled') ?? null);
  t.diagnostic(`downloads.json when cancelled: ${JSON.stringify(cancelled)}`);
  // Only the finished file stays in the folder: the cancelled one's bytes are gone.
  await until('no partial file', async () => (readdirSync(download_dir).length === 1 ? true : null));
  assert.deepEqual(readdirSync(download_dir), ['parvello-e2e.bin']);
  assert.ok(readFileSync(join(download_dir, 'parvello-e2e.bin')).equals(FILE), 'the finished file is untouched');
});
