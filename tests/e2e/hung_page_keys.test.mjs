// A hung page holds no keys hostage, on the real browser under openbox with
// real keys and clicks (xdotool): in a page whose script never returns,
// Ctrl+1 (which a page may take for itself) and then Ctrl+W, and a click on
// another tab: Ctrl+W closes the hung tab, and nothing typed for the hung
// page acts later on the tab the user went to. Usage: node
// --experimental-websocket --test hung_page_keys.test.mjs with PARVELLO_EXE
// and PARVELLO_ARTIFACTS_DIR.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { desktop_suite, frame_drawn } from './harness.mjs';

// A field that fills the page, so a click anywhere in the page finds it;
// the page counts the presses of a mouse button that reach it.
const FIELD_PAGE = (title) => `<!doctype html><title>${title}</title><body style="margin:0">` +
  '<input id="f" style="position:absolute;inset:0;width:100%;height:100%;font-size:24px;border:0"></body>' +
  '<script>window.presses = 0; addEventListener("mousedown", () => window.presses++, true);</script>';

// Green and Blue on one site, Busy on another (its own process, so that
// hanging it leaves the others running). "/hung" is answered only once the
// test lets it go (`let_go`): a page that asks for it and waits for the
// answer answers nothing else meanwhile.
async function start_site(host, seen) {
  const held = [];
  const server = createServer((req, res) => {
    const path = new URL(req.url, 'http://x').pathname;
    seen.push(path);
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
    if (path === '/hung') held.push(() => res.end('free'));
    else res.end(FIELD_PAGE(path.slice(1)));
  });
  await new Promise((r) => server.listen(0, host, r));
  return {
    base: `http://${host}:${server.address().port}`,
    let_go: () => held.splice(0).forEach((answer) => answer()),
    close: () => new Promise((r) => server.close(r)),
  };
}

const suite = desktop_suite({ window_manager: true });
const { until, shot } = suite;
const { xdotool, geometry } = suite.windows;
const seen = [];
let browser, chrome, site, busy_site, main_id;

suite.before(async () => {
  ({ browser, chrome } = suite);
  site = await start_site('127.0.0.2', seen);
  busy_site = await start_site('127.0.0.3', seen);
  main_id = await until('the main window', async () => suite.windows.main());
});
suite.after(async () => {
  await site?.close();
  await busy_site?.close();
});

const call = (command, args = {}) => suite.ok(chrome, command, args);
const tabs = () => call('get_tabs');
// The page of each tab, in the strip's order: read from its address, which a
// tab has before its title.
const pages = async () => (await tabs()).map((t) => new URL(t.url).pathname.slice(1));

async function page_at(url) {
  const content = await suite.loaded_page(url);
  await frame_drawn(content, browser);
  return content;
}

// A real click in the middle of the page area of the main window, into
// `content`, the page shown there: answers once the page has seen a press,
// so that keys typed next come after it (the window manager may hold a
// click while keys sent after it go on to the browser). The first click into
// a page can be lost: it is made again while none has come.
async function click_in_page(content, title) {
  const before = await content.eval('window.presses');
  const g = geometry(main_id);
  xdotool('windowactivate', '--sync', main_id);
  await until(`the click in ${title} reached it`, async () => {
    if (await content.eval(`window.presses > ${before}`)) return true;
    xdotool('mousemove', g.X + Math.round(g.WIDTH / 2), g.Y + Math.round(g.HEIGHT * 0.6), 'click', 1);
    return null;
  });
  await until(`${title} has the keyboard`, () => content.eval('document.hasFocus() || null'));
}

// A real click on the tab titled `title` in the strip.
async function click_tab(title) {
  const spot = await until(`the tab "${title}" in the strip`, () => chrome.eval(`(() => {
    const r = [...document.querySelectorAll('[role=tab]')].find((t) => t.textContent.includes(${JSON.stringify(title)}))
      ?.getBoundingClientRect();
    return r && r.width > 0 ? { x: Math.round(r.x + r.width / 2), y: Math.round(r.y + r.height / 2) } : null;
  })()`));
  const g = geometry(main_id);
  xdotool('mousemove', g.X + spot.x, g.Y + spot.y, 'click', 1);
}

test('in a hung page, Ctrl+1, Ctrl+W and a click on another tab: the hung tab closes and the tab clicked stays', async (t) => {
  const first = (await tabs())[0];
  await call('navigate_tab', { tabId: first.id, url: `${site.base}/Green` });
  const green = await page_at(`${site.base}/Green`);
  await call('create_tab', { url: `${site.base}/Blue` });
  const blue = await page_at(`${site.base}/Blue`);
  t.after(() => busy_site.let_go());
  const made = await call('create_tab', { url: `${busy_site.base}/Busy` });
  const busy = await page_at(`${busy_site.base}/Busy`);
  await call('activate_tab', { tabId: made.id });
  await until('Busy shown', async () => ((await tabs()).find((t) => t.active)?.title === 'Busy' ? true : null));
  await click_in_page(busy, 'Busy');
  // Its script does not return from here on.
  const hung = busy.eval(`(() => { const x = new XMLHttpRequest(); x.open('GET', '/hung', false); x.send(); })()`);
  hung.catch(() => {});
  await until('Busy hung', async () => (seen.includes('/hung') ? true : null));

  xdotool('key', '--clearmodifiers', 'ctrl+1');
  xdotool('key', '--clearmodifiers', 'ctrl+w');
  await click_tab('Green');
  await until('Green shown', async () => ((await tabs()).find((t) => t.active)?.title === 'Green' ? true : null));
  // Typing in Green comes after whatever was typed for the hung page.
  await click_in_page(green, 'Green');
  xdotool('type', '--delay', '15', 'x');
  await until('"x" in Green, or Green gone', async () => {
    if (!(await pages()).includes('Green')) return true;
    return (await green.eval(`document.getElementById('f').value`)) === 'x' ? true : null;
  });
  // A hung page is closed once it has not said within its bound whether it
  // would ask before it goes.
  await until('Busy gone, or Green', async () => {
    const shown = await pages();
    return !shown.includes('Busy') || !shown.includes('Green') ? true : null;
  });
  shot('hung-page-after-keys');
  assert.deepEqual(await pages(), ['Green', 'Blue'], 'Ctrl+W closed the hung tab, and only it');
  assert.equal(await green.eval(`document.getElementById('f').value`), 'x');
  busy.close();
  // The call the hung page never answered ends as the page is let go: no
  // timer of it keeps the suite running after its end.
  await assert.rejects(hung, /let go before it answered/);
  blue.close();
  green.close();
});
