// The toolbar and the Downloads list keep their controls under the pointer,
// on the real browser under openbox with real clicks (xdotool): a second
// click where the star was takes the bookmark away again (it never lands on
// the ad-blocking shield), the shield and the star stay put while the count
// grows to 1000 and while a download starts and finishes (its chip comes and
// goes only while the pointer is off the toolbar), and a click on an older row's Remove
// button removes that row though a newer download finished meanwhile. An
// auto-hiding chrome folds away once the pointer leaves it for a web page. A
// 400 x 300 popup shows every control or its overflow tray, and nothing is
// cut; Escape and Enter close and open its tray from the More tools button,
// whose tip covers none of the window buttons. Usage: node
// --experimental-websocket --test toolbar_places.test.mjs
// with PARVELLO_EXE and PARVELLO_ARTIFACTS_DIR.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { copyFileSync, mkdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { desktop_suite, AT_REST, find_chrome_page, frame_drawn } from './harness.mjs';

const DATA = join(dirname(fileURLToPath(import.meta.url)), '..', 'data', 'adblock');

// A page with ad images EasyList blocks (`/ads/banners/*$image`): none at
// first, a thousand more when the page adds them.
const ADS_PAGE = `<!doctype html><title>Ads page</title><h1>Ads</h1><div id="ads"></div><script>
  window.add_ads = (n) => { for (let i = 0; i < n; i++) { const img = new Image(); img.src = '/ads/banners/b' + i + '.png'; document.getElementById('ads').append(img); } };
</script>`;
const OPENER = `<!doctype html><title>Opener</title>
<button id="open" style="position:fixed;left:40px;top:40px;width:240px;height:80px"
  onclick="window.open('/small', 'small', 'width=400,height=300')">Open a small window</button>`;

let browser, chrome, server, base;
// Each download's response waits for this before its last part.
let finish_download = () => undefined;

// Fresh cached lists, so the shield counts.
const suite = desktop_suite({
  window_manager: true,
  prepare: ({ data }) => {
    mkdirSync(join(data, 'velmoray'), { recursive: true });
    copyFileSync(join(DATA, 'easylist-20260714.txt'), join(data, 'velmoray', 'easylist.txt'));
    copyFileSync(join(DATA, 'easyprivacy-20260714.txt'), join(data, 'velmoray', 'easyprivacy.txt'));
  },
});
const { until } = suite;
const call = async (page, command, args) => {
  const { ok, value } = await suite.call(page, command, args);
  assert.equal(ok, true, `${command}: ${JSON.stringify(value)}`);
  return value;
};
const { xdotool } = suite.windows;

// The browser windows on the screen, with their client boxes.
const windows = () => suite.windows.visible().map((id) => suite.windows.geometry(id));
// The screen origin of the window whose chrome page is `page`.
async function origin_of(page) {
  const [w, h] = await page.eval('[innerWidth, innerHeight]');
  const match = windows().find((g) => g.WIDTH === w && g.HEIGHT === h);
  assert.ok(match, `a window of ${w} x ${h} on the screen`);
  return match;
}
// The box of the first element of `selector` in a chrome page, or null.
const box = (page, selector) => page.eval(`(() => {
  const e = document.querySelector(${JSON.stringify(selector)});
  if (!e) return null;
  const r = e.getBoundingClientRect();
  return { x: r.x, y: r.y, width: r.width, height: r.height };
})()`);
// A real click (or a rest of the pointer) at the middle of a box of a chrome page.
async function point_at(page, b, click = true) {
  const g = await origin_of(page);
  const args = ['mousemove', String(Math.round(g.X + b.x + b.width / 2)), String(Math.round(g.Y + b.y + b.height / 2))];
  xdotool(...(click ? [...args, 'click', '1'] : args));
}
const text_of = (page, selector) => page.eval(`document.querySelector(${JSON.stringify(selector)})?.textContent ?? null`);
// Nothing in the page moves (the page's entrance has ended); endless ones do not count.
const at_rest = (page) => until('the page at rest', () => page.eval(`${AT_REST} || null`));
// A picture of the screen once the page has drawn what it holds.
async function shot(t, page, name) {
  await frame_drawn(page, browser);
  t.diagnostic(`screenshot: ${suite.shot(name)}`);
}

suite.before(async () => {
  ({ browser, chrome } = suite);
  server = createServer((req, res) => {
    if (req.url === '/ads') return res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' }).end(ADS_PAGE);
    if (req.url === '/opener') return res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' }).end(OPENER);
    if (req.url.startsWith('/file-')) {
      res.writeHead(200, {
        'content-type': 'application/octet-stream',
        'content-disposition': `attachment; filename="${req.url.slice(1)}.bin"`,
        'content-length': String(256 * 1024),
      });
      res.write(Buffer.alloc(128 * 1024, 1));
      finish_download = () => res.end(Buffer.alloc(128 * 1024, 2));
      return;
    }
    const name = req.url.replace(/[^a-z]/g, '') || 'index';
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' }).end(`<!doctype html><title>Page ${name}</title><h1>${name}</h1>`);
  });
  await new Promise((r) => server.listen(0, '127.0.0.2', r));
  base = `http://127.0.0.2:${server.address().port}`;
});

suite.after(async () => {
  finish_download();
  await new Promise((r) => (server ? server.close(r) : r()));
});

const active_tab = async () => (await call(chrome, 'get_tabs')).find((x) => x.active);
const places = async () => ({ shield: await box(chrome, '.velmoray-indicator'), star: await box(chrome, '.bookmark-star') });

test('a second click on the star takes the bookmark away; the count grows under a shield that stays', async (t) => {
  const tab = await until('first tab', active_tab);
  await call(chrome, 'create_bookmark_folder', { name: 'Reading', parent: null });
  await call(chrome, 'navigate_tab', { tabId: tab.id, url: `${base}/ads` });
  const content = await suite.loaded_page(`${base}/ads`, { title: 'Ads page' });
  try {
    await until('the count 0 and the folder picker', async () =>
      (await text_of(chrome, '.velmoray-count')) === '0' && (await box(chrome, '.bookmark-folder-pick')) ? true : null);
    const at_rest = await places();

    // Click the star, then click again where it was.
    await point_at(chrome, at_rest.star);
    await until('bookmarked', async () => ((await call(chrome, 'get_bookmarks')).length === 1 ? true : null));
    await until('the star filled', () => chrome.eval(`!!document.querySelector('.bookmark-star.is-bookmarked') || null`));
    await shot(t, chrome, 'e2e-toolbar-starred');
    assert.deepEqual(await places(), at_rest, 'the star and the shield stay where they were');
    await point_at(chrome, at_rest.star);
    await until('the bookmark taken away', async () => ((await call(chrome, 'get_bookmarks')).length === 0 ? true : null));
    assert.equal((await call(chrome, 'get_browser_settings')).velmoray, true, 'ad blocking is still on');

    // The page asks for a thousand ads; the shield counts them in place.
    await content.eval('add_ads(1000), true');
    await until('the count 1000', async () => ((await text_of(chrome, '.velmoray-count')) === '1000' ? true : null));
    await shot(t, chrome, 'e2e-toolbar-count-1000');
    assert.deepEqual(await places(), at_rest);
  } finally {
    content.close();
  }
});

test('a download moves no control under the pointer as it starts and finishes', async (t) => {
  const tab = await active_tab();
  const before_download = await places();
  // The pointer rests on the star while a download starts: the chip waits.
  await point_at(chrome, before_download.star, false);
  await call(chrome, 'navigate_tab', { tabId: tab.id, url: `${base}/file-one` });
  await until('the download running', async () =>
    ((await call(chrome, 'get_downloads')).some((d) => d.fileName === 'file-one.bin' && d.state === 'running') ? true : null));
  await frame_drawn(chrome, browser);
  assert.equal(await box(chrome, '.dl-shelf'), null, 'no chip while the pointer rests on the toolbar');
  assert.deepEqual(await places(), before_download);
  await shot(t, chrome, 'e2e-toolbar-download-waits');
  // The pointer goes into the page: the chip shows.
  const g = await origin_of(chrome);
  xdotool('mousemove', String(g.X + 500), String(g.Y + 500));
  await until('a running chip', async () => ((await text_of(chrome, '.dl-chip-name')) === 'file-one.bin' ? true : null));

  // Back on the star, the download finishes: nothing moves.
  const running = { ...(await places()), chip: await box(chrome, '.dl-chip') };
  await point_at(chrome, running.star, false);
  finish_download();
  await until('done on the shelf', async () => ((await text_of(chrome, '.dl-chip-detail')) === 'Done' ? true : null));
  assert.deepEqual({ ...(await places()), chip: await box(chrome, '.dl-chip') }, running);

  // Past its 8 s, while the pointer rests on the star, the chip stays.
  const [record] = (await call(chrome, 'get_downloads')).filter((d) => d.fileName === 'file-one.bin');
  await until('9 s past the finish', async () => (Date.now() - record.finishedAt > 9000 ? true : null));
  assert.equal(await text_of(chrome, '.dl-chip-name'), 'file-one.bin');
  assert.deepEqual({ ...(await places()), chip: await box(chrome, '.dl-chip') }, running);
  await shot(t, chrome, 'e2e-toolbar-chip-held');
  // The pointer goes into the page: the chip leaves.
  xdotool('mousemove', String(g.X + 500), String(g.Y + 500));
  await until('the shelf empty', async () => ((await box(chrome, '.dl-shelf')) === null ? true : null));
});

test('a click on an older row removes it though a newer download finished meanwhile', async (t) => {
  const web = await active_tab();
  await call(chrome, 'navigate_tab', { tabId: web.id, url: `${base}/file-two` });
  await until('the second download running', async () =>
    ((await call(chrome, 'get_downloads')).some((d) => d.fileName === 'file-two.bin' && d.state === 'running') ? true : null));
  await call(chrome, 'create_tab', { url: 'parvello//downloads' });
  await until('two rows', async () => ((await chrome.eval(`document.querySelectorAll('.dl-row').length`)) === 2 ? true : null));
  await until('the progress drawn', () => chrome.eval(`!!document.querySelector('.dl-progress') || null`));
  await at_rest(chrome);
  const older = (await call(chrome, 'get_downloads')).find((d) => d.fileName === 'file-one.bin');
  const remove_button = `.dl-row:nth-child(2) [aria-label="Remove file-one.bin from this list"]`;
  assert.ok(await box(chrome, remove_button), 'the older row has its remove button');
  // The pointer rests on it (the card under it rises a little, as cards do).
  await point_at(chrome, await box(chrome, remove_button), false);
  await until('the button under the pointer', () => chrome.eval(`document.querySelector(${JSON.stringify(remove_button)}).matches(':hover') || null`));
  await frame_drawn(chrome, browser);
  await at_rest(chrome);
  const remove = await box(chrome, remove_button);
  await shot(t, chrome, 'e2e-downloads-running');

  finish_download();
  await until('the newer row done', async () =>
    ((await text_of(chrome, '.dl-row:nth-child(1) .mf-badge')) === 'Done' ? true : null));
  await at_rest(chrome);
  await shot(t, chrome, 'e2e-downloads-finished');
  assert.deepEqual(await box(chrome, remove_button), remove);
  xdotool('click', '1');
  await until('the older row removed', async () => {
    const list = await call(chrome, 'get_downloads');
    return list.some((d) => d.id === older.id) ? null : list;
  });
  assert.ok((await call(chrome, 'get_downloads')).some((d) => d.fileName === 'file-two.bin'), 'the newer download is kept');
});

test('an auto-hiding chrome folds away once the pointer leaves it for the page', async (t) => {
  const ads = (await call(chrome, 'get_tabs')).find((x) => x.url === `${base}/ads`);
  await call(chrome, 'focus_tab', { tabId: ads.id });
  await call(chrome, 'set_chrome_behaviour', { behaviour: 'autoHide' });
  const folded = () => chrome.eval(`document.querySelector('.chrome-track')?.classList.contains('is-collapsed') ?? null`);
  try {
    const g = await origin_of(chrome);
    xdotool('mousemove', String(g.X + 500), String(g.Y + 400));
    await until('the chrome folded', async () => ((await folded()) === true ? true : null));
    // The top edge brings it back; the web page below takes it away again.
    xdotool('mousemove', String(g.X + 500), String(g.Y + 2));
    await until('the chrome unfolded', async () => ((await folded()) === false ? true : null));
    xdotool('mousemove', String(g.X + 500), String(g.Y + 400));
    await until('the chrome folded again', async () => ((await folded()) === true ? true : null));
    await at_rest(chrome);
    assert.equal(await chrome.eval(`document.querySelector('.chrome-region').getBoundingClientRect().height`), 6, 'only the reveal strip is left');
    await shot(t, chrome, 'e2e-toolbar-autohide-folded');
  } finally {
    await call(chrome, 'set_chrome_behaviour', { behaviour: 'always' });
  }
});

test('a 400 x 300 popup shows every control or its overflow tray, nothing is cut, and the tray answers the keyboard', async (t) => {
  await call(chrome, 'create_tab', { url: `${base}/opener` });
  const content = await suite.loaded_page(`${base}/opener`, { title: 'Opener' });
  let popup;
  try {
    // A real click on the page's button opens the popup.
    const g = await origin_of(chrome);
    const chrome_height = await chrome.eval(`document.querySelector('.chrome-region').getBoundingClientRect().height`);
    xdotool('mousemove', String(g.X + 8 + 160), String(Math.round(g.Y + chrome_height + 8 + 80)), 'click', '1');
    for (let n = 2; !popup && n < 6; n++) popup = await find_chrome_page(browser.port, `window-${n}`);
    popup ??= await until('the popup', async () => {
      for (let n = 2; n < 6; n++) {
        const p = await find_chrome_page(browser.port, `window-${n}`);
        if (p) return p;
      }
      return null;
    });
    assert.deepEqual(await popup.eval('[innerWidth, innerHeight]'), [400, 300]);
    await until('the shield drawn', () => popup.eval(`document.querySelector('.velmoray-count') !== null || null`));
    await at_rest(popup);
    await shot(t, popup, 'e2e-popup-400x300');
    assert.deepEqual(await cut_controls(popup), []);
    assert.deepEqual(await box(popup, '.content-frame'), { x: 8, y: 96, width: 384, height: 196 });

    const more = await box(popup, '.toolbar-overflow-button');
    assert.ok(more, 'an overflow button');
    await point_at(popup, more);
    await until('the tray open', () => popup.eval(`!!document.querySelector('.toolbar-overflow.is-open') || null`));
    await at_rest(popup);
    assert.deepEqual(await cut_controls(popup), []);
    const shown = await popup.eval(`[...document.querySelectorAll('.chrome-region [aria-label]')]
      .filter((e) => e.getBoundingClientRect().width > 0 && getComputedStyle(e).visibility !== 'hidden').map((e) => e.getAttribute('aria-label'))`);
    for (const name of ['Back', 'Forward', 'Home', 'Reload', 'Bookmark this page', 'Toggle theme', 'Murzen', 'Open Deck', 'Close']) {
      assert.ok(shown.includes(name), `${name} is shown`);
    }
    assert.ok(shown.some((n) => n.startsWith('Velmoray on')), 'the shield is shown');
    await shot(t, popup, 'e2e-popup-400x300-tray');

    // From the keyboard, which the click left on the More tools button:
    // Escape closes the tray and keeps the keyboard there, and Enter opens
    // it again, every time. Its tip stays clear of the window buttons.
    for (let round = 0; round < 3; round++) {
      xdotool('key', 'Escape');
      await until(`round ${round}: the tray closed`, () => popup.eval(`!document.querySelector('.toolbar-overflow.is-open') || null`));
      assert.equal(await popup.eval(`document.activeElement?.getAttribute('aria-label') ?? null`), 'More tools');
      xdotool('key', 'Return');
      await until(`round ${round}: the tray open again`, () => popup.eval(`!!document.querySelector('.toolbar-overflow.is-open') || null`));
    }
    await at_rest(popup);
    const covered = await popup.eval(`(() => {
      const tip = document.querySelector('.toolbar-overflow-button + .mf-tooltip').getBoundingClientRect();
      return [...document.querySelectorAll('.window-button')].filter((b) => {
        const r = b.getBoundingClientRect();
        return tip.left < r.right && tip.right > r.left && tip.top < r.bottom && tip.bottom > r.top;
      }).map((b) => b.getAttribute('aria-label'));
    })()`);
    assert.deepEqual(covered, [], 'window buttons under the More tools tip');
    await shot(t, popup, 'e2e-popup-400x300-tray-keyboard');
  } finally {
    content.close();
    popup?.close();
  }
});

// Every drawn control of a chrome page that lies outside its window or is
// clipped by a box around it.
const cut_controls = (page) => page.eval(`(() => {
  const cut = [];
  const width = document.documentElement.clientWidth;
  const height = innerHeight;
  for (const el of document.querySelectorAll('.chrome-region button, .chrome-region select, .chrome-region [role="button"], .chrome-region img')) {
    const r = el.getBoundingClientRect();
    if (r.width === 0 || getComputedStyle(el).visibility === 'hidden') continue;
    const name = el.getAttribute('aria-label') ?? el.className;
    if (r.left < -0.5 || r.top < -0.5 || r.right > width + 0.5 || r.bottom > height + 0.5) cut.push(name + ' outside the window');
    for (let a = el.parentElement; a; a = a.parentElement) {
      const s = getComputedStyle(a);
      if (s.overflowX === 'visible' && s.overflowY === 'visible') continue;
      const c = a.getBoundingClientRect();
      if (r.left < c.left - 0.5 || r.top < c.top - 0.5 || r.right > c.right + 0.5 || r.bottom > c.bottom + 0.5) cut.push(name + ' cut by ' + a.className);
    }
  }
  if (document.documentElement.scrollWidth > width) cut.push('the page is ' + document.documentElement.scrollWidth + ' px wide');
  return cut;
})()`);
