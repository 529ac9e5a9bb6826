// A page's link opened in a new tab whose answer is a download, on the real
// browser under a window manager (openbox), clicked with the real mouse
// (xdotool; a left click on a link that opens a new tab, and a middle click
// on one through a redirect): the new tab never shows the link's or the
// file's address (neither in the field nor in the tab strip), and shows a
// blank page once the download has begun; the session file never holds the
// address, also while the answer is held back by the server, and no start
// downloads anything by itself: not after a kill while the answer was held,
// not after two ordinary restarts, and not after a kill during a download
// that runs. The page's own link in its tab, or an address typed over the
// page, downloads and leaves the tab at the page. An address typed into a
// New Tab page shows at once, and the session may hold it while its answer
// is held; killed then, the next start loads it by itself, refuses the
// file, and shows a blank page. Usage: node --experimental-websocket --test
// tab_downloads.test.mjs with PARVELLO_EXE and PARVELLO_ARTIFACTS_DIR.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { existsSync, mkdirSync, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { desktop_suite, PAST_FIRST_RUN, frame_drawn } from './harness.mjs';

// The site: a page that is one big link to its file, opening it in a new tab
// (`/get/again.bin`), in a new tab through a redirect (`?redirect`) or in the
// same tab (`?same`), and the files. `again.bin` is answered at once unless
// the site holds its answers; `slow.bin` runs for minutes, 16 KiB every 100 ms.
let site, base, holds = false;
const held = [];
const requests = [];
// The late files' requests the server has answered.
const answered = [];
const LATE_MS = 6000;
const links = (file, how) => `<!doctype html><title>Get ${file}</title>` +
  '<style>html,body,a{margin:0;height:100%}a{display:block;font:30px sans-serif;background:rgb(225,235,255)}</style>' +
  (how === 'same' ? `<a id="link" href="/files/${file}">Get ${file} here</a>`
    : `<a id="link" href="${how === 'redirect' ? '/redirect' : ''}/files/${file}" target="_blank">Get ${file} in a new tab</a>`);
async function start_site() {
  const http = createServer((req, res) => {
    requests.push(req.url);
    const file = req.url.match(/^\/files\/([a-z]+\.bin)$/)?.[1];
    if (file === 'slow.bin') {
      res.writeHead(200, { 'content-type': 'application/octet-stream', 'content-length': 64 << 20,
        'content-disposition': 'attachment; filename="slow.bin"' });
      const timer = setInterval(() => res.write(Buffer.alloc(16384, 120)), 100);
      res.on('close', () => clearInterval(timer));
      return;
    }
    if (file) {
      const answer = () => {
        res.writeHead(200, { 'content-type': 'application/octet-stream',
          'content-disposition': `attachment; filename="${file}"` });
        res.end(`the content of ${file}`);
      };
      if (holds) held.push(answer);
      else answer();
      return;
    }
    // A file answered late (the server thinks for a while first): long
    // enough that the engine has named the address before the answer.
    const late = req.url.match(/^\/slowdl\/([a-z]+\.bin)$/)?.[1];
    if (late) {
      const timer = setTimeout(() => {
        res.writeHead(200, { 'content-type': 'application/octet-stream',
          'content-disposition': `attachment; filename="${late}"` });
        res.end(`the content of ${late}`, () => answered.push(req.url));
      }, LATE_MS);
      res.on('close', () => clearTimeout(timer));
      return;
    }
    const moved = req.url.match(/^\/redirect(\/files\/[a-z]+\.bin)$/)?.[1];
    if (moved) {
      res.writeHead(302, { location: moved });
      res.end();
      return;
    }
    const [, page, how] = req.url.match(/^\/get\/([a-z]+\.bin)(?:\?([a-z]+))?$/) ?? [];
    res.writeHead(page ? 200 : 404, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
    res.end(page ? links(page, how) : 'no such page');
  });
  await new Promise((r) => http.listen(0, '127.0.0.2', r));
  base = `http://127.0.0.2:${http.address().port}`;
  return { close: () => { http.closeAllConnections(); return new Promise((r) => http.close(r)); } };
}
const let_go = () => {
  holds = false;
  while (held.length > 0) held.shift()();
};

let folder;
const suite = desktop_suite({
  window_manager: true,
  settings: ({ root }) => ({ ...PAST_FIRST_RUN, download_dir: join(root, 'Downloads') }),
  prepare: async (s) => {
    folder = join(s.root, 'Downloads');
    mkdirSync(folder, { recursive: true });
  },
});
const { until, shot } = suite;
const { xdotool, geometry, main } = suite.windows;

suite.before(async () => {
  site = await start_site();
});
suite.after(async () => {
  let_go();
  await site?.close();
});

// Commands through the main window's interface page.
const ok = (command, args) => suite.ok(suite.chrome, command, args);
const tabs = () => ok('get_tabs');
const session_file = () => {
  const path = join(suite.data, 'session.json');
  return existsSync(path) ? readFileSync(path, 'utf8') : '';
};
const files = () => readdirSync(folder).sort();
const file_requests = (file) => requests.filter((r) => r === `/files/${file}`).length;

// From now on, whether the interface has shown the text as a tab's address
// or name: in the toolbar (the address field), the tab strip (titles,
// labels, tooltips) or the window's title, checked on every change of the
// interface's page.
async function watch_for(text) {
  await suite.chrome.eval(`(() => {
    window.__seen = window.__seen || {};
    const t = ${JSON.stringify(text)};
    const look = () => {
      const shown = [...document.querySelectorAll('.toolbar, [role="tablist"]')].map((e) => e.outerHTML).join('') + document.title;
      if (shown.includes(t)) window.__seen[t] = true;
    };
    look();
    new MutationObserver(look).observe(document.documentElement,
      { subtree: true, childList: true, attributes: true, characterData: true });
    return true;
  })()`);
}
const seen = (text) => suite.chrome.eval(`!!(window.__seen && window.__seen[${JSON.stringify(text)}])`);

// The page with the link to `file` (`how` it opens, see the site) in the
// active tab, loaded and drawn.
async function links_page(file, how = null) {
  const url = `${base}/get/${file}${how ? `?${how}` : ''}`;
  const tab = (await tabs()).find((t) => t.active);
  await ok('navigate_tab', { tabId: tab.id, url });
  const page = await suite.loaded_page(url);
  await frame_drawn(page, suite.browser);
  await until('the tab loaded', async () => !(await tabs()).find((t) => t.active).loading || null);
  return page;
}

// A real click (`button` 2: the middle one) in the middle of the page's link:
// the content view sits 8 px in from the window's left and bottom edges.
async function click_link(page, button = 1) {
  const spot = await page.eval(`(() => { const r = document.getElementById('link').getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2, inner_height: innerHeight, ratio: devicePixelRatio }; })()`);
  const window_id = await until('the main window', async () => main());
  const g = geometry(window_id);
  xdotool('mousemove', Math.round(g.X + 8 + spot.x * spot.ratio),
    Math.round(g.Y + g.HEIGHT - 8 - (spot.inner_height - spot.y) * spot.ratio));
  xdotool('click', button);
}

// The user types `address` into the address field and presses Return.
async function type_address(address) {
  const window_id = await until('the main window', async () => main());
  xdotool('windowactivate', '--sync', window_id);
  xdotool('key', '--clearmodifiers', 'ctrl+l');
  await until('the address field has the keyboard', () => suite.chrome.eval(`(() => {
    const input = document.querySelector('.address-input');
    return !!input && document.hasFocus() && document.activeElement === input || null; })()`));
  xdotool('type', '--delay', '30', address);
  xdotool('key', 'Return');
}

// Waits until the interface's tab strip shows what get_tabs says: no tab
// loading, and the active tab under its title. The strip heard the last change.
const strip_at_rest = () => until('the tab strip at rest', async () => {
  const active = (await tabs()).find((x) => x.active);
  return suite.chrome.eval(`(() => {
    const title = document.querySelector('[role="tablist"] .tab-active .tab-title');
    return document.querySelectorAll('[role="tablist"] [aria-busy="true"]').length === 0 &&
      title?.textContent === ${JSON.stringify(active?.title ?? '')} || null; })()`);
});

// The browser started again on the same data folder: its first window's
// tabs once the restored active tab has loaded.
async function started_again() {
  await suite.start();
  return until('the restored tabs loaded', async () => {
    const now = await tabs();
    return now.length > 0 && !now.some((t) => t.active && t.loading) ? now : null;
  });
}

test('a link whose answer is a download: its new tab never shows the file\'s address, and no start downloads it again', async (t) => {
  t.after(let_go);
  const file = 'again.bin';
  const address = `${base}/files/${file}`;

  // The answer held back: the new tab waits for it, without the address.
  let page = await links_page(file);
  await watch_for(address);
  holds = true;
  await click_link(page);
  page.close();
  await until('the held request', async () => held.length > 0 || null);
  const waiting = await until('the new tab', async () => ((await tabs()).length === 2 ? await tabs() : null));
  await frame_drawn(suite.chrome, suite.browser);
  shot('tab-downloads-1-answer-held');
  t.diagnostic(`while held: ${JSON.stringify(waiting.map((x) => ({ url: x.url, title: x.title, loading: x.loading })))}`);
  assert.equal(waiting.find((x) => x.active).url, '', 'the page\'s address shows only once its document commits');
  assert.equal(await seen(address), false, 'the interface never showed the file\'s address');
  await until('the session written with the page', async () => session_file().includes('/get/again.bin') || null);
  assert.ok(!session_file().includes(address), `the session holds the file's address: ${session_file()}`);

  // Killed while the answer was still held: the next start downloads nothing.
  await suite.kill();
  let_go();
  const before = file_requests(file);
  let restored = await started_again();
  t.diagnostic(`after the kill: ${JSON.stringify(restored.map((x) => x.url))}`);
  assert.deepEqual(restored.map((x) => x.url), [`${base}/get/${file}`]);
  assert.equal(file_requests(file), before, 'the start asked for the file');
  assert.deepEqual(files(), []);

  // Answered at once, through a redirect, to a middle click: the download
  // begins, and the tab opened for it behind the page shows a blank page.
  page = await links_page(file, 'redirect');
  await watch_for(address);
  await watch_for('/redirect/');
  const links_tab = (await tabs()).find((x) => x.active);
  await click_link(page, 2);
  await until('the file downloaded', async () => (files().includes(file) ? true : null));
  const after = await until('the new tab blank', async () => {
    const now = await tabs();
    const opened = now.find((x) => x.id !== links_tab.id);
    return now.length === 2 && opened?.url === 'about:blank' && !opened.loading ? now : null;
  });
  await ok('activate_tab', { tabId: after.find((x) => x.id !== links_tab.id).id });
  await strip_at_rest();
  await frame_drawn(suite.chrome, suite.browser);
  shot('tab-downloads-2-downloaded');
  assert.equal(after.find((x) => x.id !== links_tab.id).title, 'about:blank');
  assert.equal(after.find((x) => x.id === links_tab.id).url, `${base}/get/${file}?redirect`);
  assert.equal(await seen(address), false, 'the interface never showed the file\'s address');
  assert.equal(await seen('/redirect/'), false, 'the interface never showed the link\'s address');
  assert.ok(!session_file().includes('/files/') && !session_file().includes('/redirect/'),
    `the session holds the link's or the file's address: ${session_file()}`);

  // The page's own link to the file, in its tab: the download begins, and
  // the tab stays at the page.
  await ok('activate_tab', { tabId: links_tab.id });
  page.close();
  page = await links_page(file, 'same');
  const downloaded = files();
  await click_link(page);
  page.close();
  await until('the file downloaded again', async () => (files().length > downloaded.length ? true : null));
  const stayed = await until('the tab at its page', async () => {
    const now = (await tabs()).find((x) => x.active);
    return !now.loading ? now : null;
  });
  assert.equal(stayed.url, `${base}/get/${file}?same`);
  assert.equal(await seen(address), false, 'the interface never showed the file\'s address');
  assert.ok(!session_file().includes('/files/'), `the session holds the file's address: ${session_file()}`);

  // Two ordinary restarts: neither downloads anything.
  const on_disk = files();
  for (const round of [1, 2]) {
    await suite.stop();
    assert.ok(!session_file().includes('/files/'), `the session holds the file's address: ${session_file()}`);
    const asked = file_requests(file);
    restored = await started_again();
    t.diagnostic(`restart ${round}: ${JSON.stringify(restored.map((x) => x.url))}`);
    assert.equal(file_requests(file), asked, `restart ${round} asked for the file`);
    assert.deepEqual(files(), on_disk, `restart ${round} downloaded`);
  }
  await strip_at_rest();
  await frame_drawn(suite.chrome, suite.browser);
  shot('tab-downloads-3-restarted');
});

test('killed during a download its link opened: the next start downloads nothing', async (t) => {
  const file = 'slow.bin';
  const page = await links_page(file);
  await click_link(page);
  page.close();
  await until('the download running', async () => (files().some((f) => f.startsWith(file)) ? true : null));
  await until('the new tab blank', async () => ((await tabs()).find((x) => x.active).url === 'about:blank' || null));
  assert.ok(!session_file().includes(`/files/${file}`), `the session holds the file's address: ${session_file()}`);
  await suite.kill();
  const asked = file_requests(file);
  const on_disk = files();
  const restored = await started_again();
  t.diagnostic(`after the kill: ${JSON.stringify(restored.map((x) => x.url))}; files ${JSON.stringify(on_disk)}`);
  assert.equal(file_requests(file), asked, 'the start asked for the file');
  assert.deepEqual(files().filter((f) => !on_disk.includes(f)), [], 'the start downloaded');
  await frame_drawn(suite.chrome, suite.browser);
  shot('tab-downloads-4-killed-during-the-download');
});

test('a typed address whose answer is a download: over a page the page stays; typed into a New Tab page and killed while its answer is held, the next start refuses the file', async (t) => {
  t.after(let_go);
  const file = 'typed.bin';
  const address = `${base}/files/${file}`;

  // Over the page on screen: the download begins and the tab stays at the page.
  const page = await links_page(file);
  page.close();
  const downloaded = files();
  await type_address(address);
  await until('the typed file downloaded', async () => (files().length > downloaded.length ? true : null));
  const stayed = await until('the tab back at its page', async () => {
    const now = (await tabs()).find((x) => x.active);
    return !now.loading && now.url !== address ? now : null;
  });
  assert.equal(stayed.url, `${base}/get/${file}`);
  await until('the session written with the page', async () =>
    (session_file().includes(`/get/${file}`) && !session_file().includes(address)) || null);

  await ok('create_tab', {});
  holds = true;
  await type_address(address);
  await until('the held request', async () => held.length > 0 || null);
  const typed = (await tabs()).find((x) => x.active);
  assert.equal(typed.url, address, 'what the user typed shows at once');
  await frame_drawn(suite.chrome, suite.browser);
  shot('tab-downloads-5-typed-answer-held');
  await until('the session written with the typed address', async () => session_file().includes(address) || null);

  await suite.kill();
  let_go();
  const before = files();
  const asked = file_requests(file);
  await suite.start();
  // The start loads the tab's kept address by itself; its answer is a file,
  // which it refuses: the tab shows a blank page and nothing is downloaded.
  await until('the restored tab asked for its address', async () => (file_requests(file) > asked ? true : null));
  const restored = await until('the restored tab blank', async () => {
    const now = await tabs();
    return now.some((x) => x.url === 'about:blank') && !now.some((x) => x.loading) ? now : null;
  });
  t.diagnostic(`after the kill: ${JSON.stringify(restored.map((x) => x.url))}; files ${JSON.stringify(files())}`);
  assert.deepEqual(files(), before, 'the start downloaded the file');
  assert.ok(!session_file().includes(address), `the session still holds the address: ${session_file()}`);
  await strip_at_rest();
  await frame_drawn(suite.chrome, suite.browser);
  shot('tab-downloads-6-typed-refused-at-start');
});

// The user's keys on the main window.
async function keys(...combo) {
  const window_id = await until('the main window', async () => main());
  xdotool('windowactivate', '--sync', window_id);
  xdotool('key', '--clearmodifiers', ...combo);
}
const closed_file = () => {
  const path = join(suite.data, 'closed.json');
  return existsSync(path) ? readFileSync(path, 'utf8') : '';
};
const answers = (path) => answered.filter((r) => r === path).length;

// Waits until the server has answered `path` more than `before` times and
// no tab is loading: the load had its answer, and the browser settled.
async function answered_and_settled(path, before) {
  await until(`the server answered ${path}`, async () => (answers(path) > before ? true : null));
  return until('the tabs settled', async () => {
    const now = await tabs();
    return now.some((x) => x.loading) ? null : now;
  });
}

// The refused answer ends the load before the tab lets the address go: the
// strip's state is read until it has.
async function no_tab_names(address) {
  await until('no tab names the file', async () => {
    const now = await tabs();
    return now.some((x) => x.url === address) ? new Error(`a tab still names the file: ${JSON.stringify(now)}`) : true;
  });
}

test('an address typed into a New Tab page whose answer comes late: a start after a kill, and Ctrl+Shift+T after Ctrl+W, download nothing', async (t) => {
  const path = '/slowdl/late.bin';
  const address = `${base}${path}`;
  const none_downloaded = async (what) => {
    assert.deepEqual(files().filter((f) => f.startsWith('late')), [], `${what} downloaded the file`);
    const records = await ok('get_downloads');
    assert.ok(!JSON.stringify(records).includes(path), `${what} left a download record: ${JSON.stringify(records)}`);
  };

  // Typed into a New Tab page; killed once the session holds the address,
  // before the late answer.
  await keys('ctrl+t');
  await until('the New Tab page', async () => ((await tabs()).length >= 2 ? true : null));
  await type_address(address);
  await until('the session written with the typed address', async () => session_file().includes(address) || null);
  await suite.kill();
  const before = answers(path);
  await suite.start();
  let now = await answered_and_settled(path, before);
  await strip_at_rest();
  await frame_drawn(suite.chrome, suite.browser);
  shot('tab-downloads-7-late-answer-after-kill');
  t.diagnostic(`after the kill: ${JSON.stringify(now.map((x) => ({ url: x.url, title: x.title })))}`);
  await none_downloaded('the start');
  await no_tab_names(address);
  await until('the session without the file', async () => !session_file().includes(address) || null);

  // Typed again, the tab closed with Ctrl+W while its answer is awaited,
  // then reopened with Ctrl+Shift+T.
  const count = (await tabs()).length;
  await keys('ctrl+t');
  await until('the New Tab page', async () => ((await tabs()).length > count ? true : null));
  const asked = requests.filter((r) => r === path).length;
  await type_address(address);
  await until('the request sent', async () => (requests.filter((r) => r === path).length > asked ? true : null));
  await keys('ctrl+w');
  await until('the closed list holds the typed address', async () => closed_file().includes(address) || null);
  const closed_answers = answers(path);
  await keys('ctrl+shift+t');
  await until('the tab reopened', async () =>
    (requests.filter((r) => r === path).length > asked + 1 ? true : null));
  now = await answered_and_settled(path, closed_answers);
  await strip_at_rest();
  await frame_drawn(suite.chrome, suite.browser);
  shot('tab-downloads-8-late-answer-reopened');
  t.diagnostic(`after the reopen: ${JSON.stringify(now.map((x) => ({ url: x.url, title: x.title })))}`);
  await none_downloaded('the reopen');
  await no_tab_names(address);
});
