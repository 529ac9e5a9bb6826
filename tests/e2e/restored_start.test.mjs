// A start that brings the last session back, on the real browser under a
// window manager (openbox), with real keys: with two saved windows, letters
// typed into the first from the moment it maps never land in the second
// window as that one comes up, which leaves the keyboard with the first:
// from the first letter its page takes on, all land there; and a saved page whose script starts
// a download as it loads downloads nothing at the start (its site is asked),
// while the same page at a typed address downloads once. Usage: node
// --experimental-websocket --test restored_start.test.mjs with PARVELLO_EXE
// and PARVELLO_ARTIFACTS_DIR.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { mkdirSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { desktop_suite, PAST_FIRST_RUN, list_targets, attach, frame_drawn } from './harness.mjs';

// The site: two pages whose only field has the keyboard, a page that
// downloads its file as it loads, and the file.
let site, base;
async function start_site() {
  const http = createServer((req, res) => {
    if (req.url === '/file.bin') {
      res.writeHead(200, { 'content-type': 'application/octet-stream',
        'content-disposition': 'attachment; filename="file.bin"' });
      res.end('the file');
      return;
    }
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
    if (req.url.startsWith('/downloads')) {
      res.end('<!doctype html><title>Downloads at load</title><body style="font:28px sans-serif">Here is your file' +
        '<script>addEventListener("load", () => { const a = document.createElement("a"); a.href = "/file.bin";' +
        ' a.download = "file.bin"; document.body.append(a); a.click(); document.title = "Asked for the file"; });' +
        '</script>');
      return;
    }
    const name = req.url.slice(1);
    res.end(`<!doctype html><title>${name}</title><style>input{font:30px sans-serif;width:90%}</style>` +
      `<input id="field" autofocus aria-label="${name}">`);
  });
  await new Promise((r) => http.listen(0, '127.0.0.2', r));
  base = `http://127.0.0.2:${http.address().port}`;
  return { close: () => { http.closeAllConnections(); return new Promise((r) => http.close(r)); } };
}

let folder;
const suite = desktop_suite({
  window_manager: true,
  start: false,
  settings: ({ root }) => ({ ...PAST_FIRST_RUN, download_dir: join(root, 'Downloads') }),
  prepare: async (s) => {
    folder = join(s.root, 'Downloads');
    mkdirSync(folder, { recursive: true });
    site = await start_site();
  },
});
const { until, shot } = suite;
const { xdotool, geometry, visible } = suite.windows;

suite.after(async () => {
  await site?.close();
});

const save_session = (windows) => writeFileSync(join(suite.data, 'session.json'),
  JSON.stringify({ windows: windows.map((urls) => ({ tabs: urls.map((url) => ({ url })) })) }));
// The browser windows on the screen (any window wider than a menu).
const browser_windows = () => visible().filter((id) => geometry(id).WIDTH > 600);
// A DevTools session on the page at `url`, once its document has loaded.
async function loaded_page(url) {
  const target = await until(`the page at ${url}`, async () =>
    (await list_targets(suite.browser.port)).find((x) => x.type === 'page' && x.url === url) ?? null);
  const page = await attach(target);
  await until(`${url} loaded`, () => page.eval(`document.readyState === 'complete' || null`));
  return page;
}
const field_text = (page) => page.eval(`document.getElementById('field').value`);

test('two saved windows: letters typed into the first from the moment it maps all land in it', async (t) => {
  let front, second_page;
  t.after(async () => {
    front?.close();
    second_page?.close();
    await suite.stop();
  });
  const first = `${base}/first`;
  const second = `${base}/second`;
  save_session([[first], [second]]);
  const starting = suite.start();
  const [first_window] = await until('the first window on the screen', async () => {
    const now = browser_windows();
    return now.length > 0 ? now : null;
  });

  // Letters go out one by one, as the user types, for as long as the second
  // window is coming up: until it is on the screen and its page has loaded.
  let typing = true;
  const letters = 'abcdefghijklmnopqrstuvwxyz';
  let typed = '';
  const typist = (async () => {
    while (typing) {
      const letter = letters[typed.length % letters.length];
      xdotool('key', letter);
      typed += letter;
      await new Promise((r) => setImmediate(r));
    }
  })();
  try {
    await starting;
    await until('the second window on the screen', async () => browser_windows().length === 2 || null);
    second_page = await loaded_page(second);
    await until('the second page\'s field focused', () =>
      second_page.eval(`document.activeElement === document.getElementById('field') || null`));
  } finally {
    typing = false;
    await typist;
  }
  assert.ok(typed.length > 0);
  // Once both are up, a word typed now goes where the keyboard is: it shows
  // in one of the two fields.
  front = await loaded_page(first);
  await until('the first page\'s field focused', () =>
    front.eval(`document.activeElement === document.getElementById('field') || null`));
  xdotool('type', '--delay', 30, 'zebra');
  const [mine, theirs] = await until('the word typed in a field', async () => {
    const both = [await field_text(front), await field_text(second_page)];
    return both.some((v) => v.endsWith('zebra')) ? both : null;
  });
  await frame_drawn(suite.chrome, suite.browser);
  shot('restored-start-1-typed-into-the-first');
  assert.equal(theirs, '', 'letters landed in the second window');
  // From the first letter the page took on, every one is there, in order
  // (the letters typed before the window's page was there are not this
  // suite's subject).
  assert.ok(mine.endsWith('zebra') && (typed + 'zebra').endsWith(mine), `typed ${typed}, the first field holds ${mine}`);
  assert.equal(suite.windows.active(), first_window, 'the second window took the keyboard');
});

test('a saved page that downloads as it loads downloads nothing at the start; the same page typed downloads once', async () => {
  const downloads = `${base}/downloads`;
  save_session([[downloads]]);
  await suite.start();
  const restored = await loaded_page(downloads);
  await until('the page asked for its file', () =>
    restored.eval(`document.title === 'Asked for the file' || null`));
  // The page's own download, with no press: its site is asked, and nothing
  // is downloaded.
  const decided = await until('the page\'s download asked about or made', async () => {
    const asked = await suite.chrome.eval(`document.querySelector('.permission-prompt-ask')?.textContent || null`);
    const rows = await suite.ok(suite.chrome, 'get_downloads');
    return asked || rows.length > 0 ? { asked, rows } : null;
  });
  assert.deepEqual(decided.rows, [], 'the start downloaded the file');
  assert.deepEqual(readdirSync(folder), [], 'the start downloaded the file');
  await frame_drawn(suite.chrome, suite.browser);
  shot('restored-start-2-restored-page-asked');
  restored.close();

  // Typed over it, the same page (another address of it) downloads once.
  const typed = `${downloads}?typed`;
  const window_id = await until('the main window', async () => suite.windows.main());
  xdotool('windowactivate', '--sync', window_id);
  xdotool('key', '--clearmodifiers', 'ctrl+l');
  await until('the address field has the keyboard', () => suite.chrome.eval(`(() => {
    const input = document.querySelector('.address-input');
    return !!input && document.hasFocus() && document.activeElement === input || null; })()`));
  xdotool('type', '--delay', '30', typed);
  xdotool('key', 'Return');
  const rows = await until('the typed page\'s download', async () => {
    const now = await suite.ok(suite.chrome, 'get_downloads');
    return now.length > 0 ? now : null;
  });
  assert.equal(rows.length, 1, JSON.stringify(rows));
  assert.equal(rows[0].url, `${base}/file.bin`);
  await frame_drawn(suite.chrome, suite.browser);
  shot('restored-start-3-typed-page-downloaded');
});
