// Live tabs on the real browser under a window manager (openbox), with real
// keys, clicks and drags (the end-to-end build, whose resource savers pass
// every quarter second and count a tab idle after a second and a half):
// - Memory Saver keeps a page whose frame from another site would ask (the
//   user only clicked in the frame); its close then asks;
// - Memory Saver releases an untouched page, but never one the user typed
//   into (a `<div contenteditable>`, a text field in a frame of another
//   site, a text field of a page whose leave-page question then asks) nor
//   one whose leave-page question would ask (the user only clicked in it);
//   no question and no notice comes, and each kept page still holds what
//   was typed when its tab is selected again;
// - a tab with typed text and a leave-page question moved to a new window
//   (its menu), back to the next window (its menu) and dragged into the
//   other window's tab strip keeps its page: the text is there, the server
//   served the page once, and no question came.
// Whether a question is up over a tab is read from the screen, as a user
// sees it (harness/page_boxes.mjs): each page is of one colour.
// Usage: node --experimental-websocket --test live_tabs.test.mjs with
// PARVELLO_EXE (the end-to-end build) and PARVELLO_ARTIFACTS_DIR.
import { test, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import {
  desktop_suite, list_targets, new_chrome_page, frame_drawn, shows_page, type_into_field,
} from './harness.mjs';

// Each page's control fills it, so a click anywhere in the page finds it.
const FILL = 'position:absolute;left:0;top:0;width:100%;height:100%;box-sizing:border-box;border:0;margin:0';
const FIELD = `${FILL};font-size:24px`;
// Each page is of one colour (a page of a frame, the frame's own), which a
// box over it dims.
const COLOURS = {
  Plain: [240, 232, 200],
  Div: [200, 224, 248],
  Cross: [248, 208, 224],
  Asks: [224, 248, 200],
  Leave: [232, 216, 248],
  Moved: [200, 240, 216],
};
const css = (title) => `background:rgb(${COLOURS[title].join(',')})`;
// A page with a frame answers the frame's text when asked (`ask()`): a
// frame of another site is out of reach of the page's own scripts.
const ASKING = '<script>window.ask = () => new Promise((r) => { addEventListener("message", (e) => r(e.data), ' +
  '{ once: true }); frames[0].postMessage("ask", "*"); });</script>';
const INNER = `<!doctype html><title>Inner</title><body style="margin:0"><textarea id="t" style="${FIELD};${css('Cross')}">` +
  '</textarea><script>addEventListener("message", (e) => { if (e.data === "ask") ' +
  'parent.postMessage(document.getElementById("t").value, "*"); });</script></body>';

function pages(other) {
  return {
    '/plain': `<!doctype html><title>Plain</title><body style="${css('Plain')}"><p>Nothing typed here.</p></body>`,
    '/div': `<!doctype html><title>Div</title><body style="margin:0"><div id="e" contenteditable style="${FIELD};${css('Div')}">` +
      '</div></body>',
    '/cross': `<!doctype html><title>Cross</title><body style="margin:0"><iframe src="${other}/inner" style="${FILL}">` +
      `</iframe>${ASKING}</body>`,
    '/inner': INNER,
    // The leave page below, as a frame of another site filling the page,
    // which says whether the user has been in it when asked (`used()`).
    '/framed': `<!doctype html><title>Framed</title><body style="margin:0"><iframe src="${other}/leave" style="${FILL}">` +
      '</iframe><script>window.used = () => new Promise((r) => { addEventListener("message", (e) => r(e.data), ' +
      '{ once: true }); frames[0].postMessage("used", "*"); });</script></body>',
    // Asks before it goes once something is typed into it.
    '/asks': `<!doctype html><title>Asks</title><body style="margin:0"><textarea id="t" style="${FIELD};${css('Asks')}">` +
      '</textarea><script>addEventListener("beforeunload", (e) => { if (document.getElementById("t").value) { ' +
      'e.preventDefault(); e.returnValue = ""; } });</script></body>',
    // Asks before it goes once the user has been in it; every time it is
    // asked it tells the server, so a question no one sees is still seen.
    '/leave': `<!doctype html><title>Leave</title><body style="margin:0"><button id="b" style="${FILL};${css('Leave')}">` +
      'press</button><script>addEventListener("beforeunload", (e) => { navigator.sendBeacon("/asked"); ' +
      'e.preventDefault(); e.returnValue = ""; }); addEventListener("message", (e) => { if (e.data === "used") ' +
      'parent.postMessage(navigator.userActivation.hasBeenActive, "*"); });</script></body>',
    '/moved': `<!doctype html><title>Moved</title><body style="margin:0"><textarea id="t" style="${FIELD};` +
      `${css('Moved')}"></textarea><script>window.mark = Math.random(); addEventListener("beforeunload", ` +
      '(e) => { if (document.getElementById("t").value) { e.preventDefault(); e.returnValue = ""; } });</script></body>',
  };
}

// Serves the pages on `host`, counting each page's loads and the leave
// page's questions.
async function start_site(host, counts, other = () => '') {
  const server = createServer((req, res) => {
    const path = new URL(req.url, 'http://x').pathname;
    counts[`${host}${path}`] = (counts[`${host}${path}`] ?? 0) + 1;
    const body = pages(other())[path];
    res.writeHead(body ? 200 : 404, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
    res.end(body ?? '');
  });
  await new Promise((r) => server.listen(0, host, r));
  return { base: `http://${host}:${server.address().port}`, close: () => new Promise((r) => server.close(r)) };
}

const counts = {};
let site, elsewhere, browser, chrome, main_id;
const suite = desktop_suite({
  window_manager: true,
  display_size: '2600x900',
  env: { PARVELLO_E2E_SAVERS: JSON.stringify({ passMs: 250, idleMs: 1500 }) },
  prepare: async () => {
    elsewhere = await start_site('127.0.0.3', counts);
    site = await start_site('127.0.0.2', counts, () => elsewhere.base);
  },
});
const { until, call, shot } = suite;
const { xdotool, geometry, visible } = suite.windows;

suite.before(async () => {
  ({ browser, chrome } = suite);
  main_id = await until('the main window', async () => suite.windows.main());
  // The window's first tab, before any test makes one: a tab made before
  // the interface is ready takes its place.
  await tab_spot(chrome, 'New Tab');
});
suite.after(async () => {
  await site?.close();
  await elsewhere?.close();
});

const loads = (path) => counts[`127.0.0.2${path}`] ?? 0;

// DevTools sessions go when their test ends: a page with a debugger attached
// may keep its leave-page handling waiting.
const sessions = [];
afterEach(() => {
  for (const page of sessions.splice(0)) page.close();
});

async function content_page(path) {
  const page = await suite.loaded_page(`${site.base}${path}`);
  sessions.push(page);
  return page;
}

const page_alive = async (path) => (await list_targets(browser.port)).some((t) => t.url === `${site.base}${path}`);

const tabs_of = async (page) => (await call(page, 'get_tabs', {})).value;

// The middle of the tab titled `title` in the strip of `page`'s window, in
// the window's own pixels.
const tab_spot = (page, title) => until(`the tab "${title}" drawn in the strip`, () => page.eval(`(() => {
  const r = [...document.querySelectorAll('[role=tab]')].find((t) => t.textContent.includes(${JSON.stringify(title)}))
    ?.getBoundingClientRect();
  return r && r.width > 0 ? { x: Math.round(r.x + r.width / 2), y: Math.round(r.y + r.height / 2) } : null;
})()`));

// The wide windows on the screen (browser windows, not menus).
const wide = () => visible().filter((id) => geometry(id).WIDTH > 600);

// A real click on the tab titled `title` in the strip of `page`, the
// interface of X window `id`.
async function click_tab(page, id, title, button = 1) {
  const spot = await tab_spot(page, title);
  const g = geometry(id);
  xdotool('windowactivate', '--sync', id);
  xdotool('mousemove', g.X + spot.x, g.Y + spot.y, 'click', button);
}

// A real click in the middle of the content area of X window `id`, once
// `content` (the page shown there) has drawn.
async function click_in_page(id, content) {
  await frame_drawn(content, browser);
  const g = geometry(id);
  xdotool('windowactivate', '--sync', id);
  xdotool('mousemove', g.X + Math.round(g.WIDTH / 2), g.Y + Math.round(g.HEIGHT * 0.6), 'click', 1);
}

// Types `words` with real keys into the field `selector` of `content`
// (shown in X window `id`), clicked first; `read` and `clear` as
// type_into_field takes them.
const type_into = (id, content, selector, words, read, clear) =>
  type_into_field({ until, xdotool }, content, selector, words, () => click_in_page(id, content), { read, clear });

// A picture of the screen once each interface has drawn what it holds.
async function drawn_shot(name, ...interfaces) {
  for (const page of interfaces) await frame_drawn(page, browser);
  shot(name);
}

// Whether the page titled `title` shows under a box in X window `id`, read
// from the screen once the page is drawn there, dimmed or plain.
const under_box = (id, title) => until(`${title} drawn`, async () => {
  const g = geometry(id);
  if (shows_page(suite.display.display, g, COLOURS[title], true) === true) return 'under a box';
  const plain = shows_page(suite.display.display, g, COLOURS[title], false);
  return plain === true ? 'without a box' : plain;
});
// No box over the page titled `title`, on show in X window `id`.
const no_box = async (id, title) => assert.equal(await under_box(id, title), 'without a box', `no question over ${title}`);

test('Memory Saver keeps a page whose frame from another site would ask', async () => {
  await call(chrome, 'create_tab', { url: `${site.base}/framed` });
  const page = await content_page('/framed');
  // A click, no typing: the frame's leave-page question would now ask.
  await click_tab(chrome, main_id, 'Framed');
  // Clicked again while the frame says the user has not been in it (a click
  // before the frame takes presses lands in the page); asked again each poll
  // that brings no answer (a question posted while the frame loads is lost).
  await until('the press reached the frame', async () => {
    if ((await page.eval('Promise.race([used(), new Promise((r) => setTimeout(r, 500))])')) === true) return true;
    await click_in_page(main_id, page);
    return null;
  });
  await click_tab(chrome, main_id, 'New Tab');
  for (const session of sessions.splice(0)) session.close();
  // Each pass asks the frame's question unattended, which it tells its
  // server; a page released ends the wait.
  const asked = counts['127.0.0.3/asked'] ?? 0;
  assert.ok((await call(chrome, 'set_memory_saver', { enabled: true })).ok);
  await until('the frame asked in two passes, or the page released', async () =>
    ((counts['127.0.0.3/asked'] ?? 0) >= asked + 2 || !(await page_alive('/framed')) ? true : null));
  assert.ok((await call(chrome, 'set_memory_saver', { enabled: false })).ok);
  assert.ok(await page_alive('/framed'), 'the page is kept');

  // Selected again, it shows no box; closing it asks, and Leave closes it.
  await click_tab(chrome, main_id, 'Framed');
  await no_box(main_id, 'Leave');
  xdotool('key', 'ctrl+w');
  await until('the question over the page', async () => ((await under_box(main_id, 'Leave')) === 'under a box' || null));
  await drawn_shot('live-tabs-framed-leave-question', chrome);
  xdotool('key', 'Return');  // Leave
  await until('the tab closed', async () => ((await tabs_of(chrome)).some((t) => t.title === 'Framed') ? null : true));
});

test('Memory Saver releases an untouched page but none the user typed into or that would ask', async () => {
  // A pass probes the first four candidates in strip order: the four pages
  // kept behind the released one.
  const order = ['/plain', '/div', '/cross', '/asks', '/leave'];
  for (const path of order) {
    await call(chrome, 'create_tab', { url: `${site.base}${path}` });
    await content_page(path);
  }
  const div = await content_page('/div');
  const cross = await content_page('/cross');
  const asks = await content_page('/asks');
  const leave = await content_page('/leave');
  const text_of = (page, expression) => () => page.eval(expression);
  // The frame of another site has the keyboard when its field has.
  const fields = [
    ['Div', div, '#e', 'in a div', text_of(div, `document.getElementById('e').textContent`),
      text_of(div, `document.getElementById('e').textContent = ''`)],
    ['Cross', cross, 'iframe', 'elsewhere', text_of(cross, 'ask()'), async () => {
      // Out of the page's reach: selected and deleted with keys instead.
      xdotool('key', 'ctrl+a', 'BackSpace');
    }],
    ['Asks', asks, '#t', 'would ask'],
  ];
  for (const [title, content, selector, words, read, clear] of fields) {
    await click_tab(chrome, main_id, title);
    await type_into(main_id, content, selector, words, read, clear);
  }
  // A click, no typing: the page's leave-page question would now ask.
  await click_tab(chrome, main_id, 'Leave');
  await click_in_page(main_id, leave);
  await until('the press reached the page', () => leave.eval(`navigator.userActivation.hasBeenActive || null`));
  // The first tab (a New Tab page) in front; the pages behind it go idle,
  // with no debugger attached to them.
  await click_tab(chrome, main_id, 'New Tab');
  for (const session of sessions.splice(0)) session.close();
  assert.ok((await call(chrome, 'set_memory_saver', { enabled: true })).ok);

  await until('the untouched page released', async () => ((await page_alive('/plain')) ? null : true));
  // Each pass asks the leave page's question unattended; two more passes
  // have asked every page behind the first four twice. A page released
  // meanwhile ends the wait.
  const kept = ['/div', '/cross', '/asks', '/leave'];
  const asked = loads('/asked');
  const released = async () => {
    const alive = await Promise.all(kept.map(page_alive));
    return kept.filter((_, i) => !alive[i]);
  };
  await until('the leave page asked in two more passes, or a page released', async () =>
    (loads('/asked') >= asked + 2 || (await released()).length > 0 ? true : null));
  await drawn_shot('live-tabs-after-savers', chrome);
  assert.deepEqual(await released(), [], 'no page the user typed into or that would ask is released');
  // A box belongs to its tab: one a pass asked for shows once its tab is.
  await click_tab(chrome, main_id, 'Leave');
  await no_box(main_id, 'Leave');

  // Selected again, each still holds what was typed, and none loaded again.
  const again = { Div: await content_page('/div'), Cross: await content_page('/cross'), Asks: await content_page('/asks') };
  const reads = {
    Div: () => again.Div.eval(`document.getElementById('e').textContent`),
    Cross: () => again.Cross.eval('ask()'),
    Asks: () => again.Asks.eval(`document.getElementById('t').value`),
  };
  for (const [title, , , words] of fields) {
    await click_tab(chrome, main_id, title);
    await no_box(main_id, title);
    assert.equal(await reads[title](), words, title);
  }
  await click_tab(chrome, main_id, 'Plain');
  await until('the released page loaded again', async () => (loads('/plain') >= 2 ? true : null));
  for (const path of kept) assert.equal(loads(path), 1, `${path} loaded once`);
  assert.equal(counts['127.0.0.3/inner'], 1, 'the other site\'s frame loaded once');
  assert.equal(loads('/plain'), 2, 'the released page loaded again when selected');
  assert.ok((await call(chrome, 'set_memory_saver', { enabled: false })).ok);
  await no_box(main_id, 'Plain');
});

// The page of a moved tab, on show in X window `id`: shown without a box
// (first: a page's alert holds its scripts), the same document (its mark),
// its text.
async function still_the_page(page, mark, text, id) {
  await no_box(id, 'Moved');
  assert.equal(loads('/moved'), 1, 'the page was served once');
  assert.ok((await list_targets(browser.port)).some((t) => t.id === page.target_id), 'the same page');
  assert.equal(await page.eval('window.mark'), mark, 'the same document');
  assert.equal(await page.eval(`document.getElementById('t').value`), text, 'the text is there');
}

// Whether the strip of `page` draws the tab titled `title` as the active
// one (`shown`), or draws no such tab.
const strip_draws = (page, title, shown = true) => page.eval(`(() => {
  const tab = [...document.querySelectorAll('[role=tab]')].find((t) => t.textContent.includes(${JSON.stringify(title)}));
  return (${shown} ? tab?.getAttribute('aria-selected') === 'true' : !tab) || null;
})()`);

test('a tab with typed text keeps its page moved to a new window, to the next window and dragged', async () => {
  await call(chrome, 'create_tab', { url: `${site.base}/moved` });
  const page = await content_page('/moved');
  const mark = await page.eval('window.mark');
  await type_into(main_id, page, '#t', 'x');
  const id = (await tabs_of(chrome)).find((t) => t.title === 'Moved').id;

  // Its menu: "Move tab to new window" (above "Close tab").
  const known = ['main'];
  const menu_before = suite.windows.shown();
  await click_tab(chrome, main_id, 'Moved', 3);
  await until('the tab menu shown', async () => suite.windows.shown().some((w) => !menu_before.includes(w)) || null);
  xdotool('key', 'Up', 'Up', 'Return');
  const { page: other } = await until('the new window', () => new_chrome_page(browser.port, known));
  suite.after(() => other.close());
  const arrived = await until('the tab in the new window', async () =>
    (await tabs_of(other)).find((t) => t.url === `${site.base}/moved`) ?? null);
  assert.equal(arrived.id, id, 'the same tab');
  const other_id = await until('the new window on the screen', async () => wide().find((w) => w !== main_id) ?? null);
  await under_box(other_id, 'Moved');
  await until('the strips drawn', async () => (await strip_draws(other, 'Moved')) && strip_draws(chrome, 'Moved', false));
  await drawn_shot('live-tabs-moved-to-new-window', chrome, other);
  await still_the_page(page, mark, 'x', other_id);
  assert.ok(!(await tabs_of(chrome)).some((t) => t.id === id), 'gone from the main window');

  // The two windows side by side, so that each strip can be reached.
  xdotool('windowmove', other_id, 1350, 40);
  xdotool('windowmove', main_id, 20, 40);

  // Its menu in the new window: "Move tab to next window" (above "Close tab").
  const before_back = suite.windows.shown();
  await click_tab(other, other_id, 'Moved', 3);
  await until('the tab menu shown', async () => suite.windows.shown().some((w) => !before_back.includes(w)) || null);
  xdotool('key', 'Up', 'Up', 'Return');
  await until('the tab back in the main window', async () =>
    ((await tabs_of(chrome)).find((t) => t.id === id)?.active ? true : null));
  await under_box(main_id, 'Moved');
  await until('the strips drawn', async () => (await strip_draws(chrome, 'Moved')) && strip_draws(other, 'Moved', false));
  await drawn_shot('live-tabs-moved-to-next-window', chrome, other);
  await still_the_page(page, mark, 'x', main_id);

  // Dragged from the main window's strip into the other window's.
  const from = await tab_spot(chrome, 'Moved');
  const into = await until('the other strip', () => other.eval(`(() => {
    const r = document.querySelector('[role=tablist]')?.getBoundingClientRect();
    return r && r.width > 0 ? { x: Math.round(r.x + r.width - 40), y: Math.round(r.y + r.height / 2) } : null;
  })()`));
  const gm = geometry(main_id);
  const go = geometry(other_id);
  const strip_has = (page, selector) => page.eval(`!!document.querySelector(${JSON.stringify(selector)}) || null`);
  xdotool('windowactivate', '--sync', main_id);
  xdotool('mousemove', gm.X + from.x, gm.Y + from.y);
  xdotool('mousedown', 1);
  // The drag starts once the pointer has gone a few pixels with the button held.
  let nudge = 0;
  await until('the tab dragged in its strip', async () => {
    xdotool('mousemove', gm.X + from.x + 8 + (nudge++ % 8), gm.Y + from.y + 4);
    return strip_has(chrome, '[role=tab].is-dragging');
  });
  // Over the other window's strip, which hears of the drag; the engine takes
  // the page's answer to one drag move into account at a later one, so the
  // pointer moves on until the page has seen a few more.
  await other.eval(`window.__drag_moves = 0; document.addEventListener('dragover', () => window.__drag_moves++, true)`);
  await until("the drag over the other window's strip", async () => {
    xdotool('mousemove', go.X + into.x + (nudge++ % 8), go.Y + into.y);
    return strip_has(other, '[role=tablist].has-incoming.is-dropping');
  });
  const seen = await other.eval('window.__drag_moves');
  await until('the other strip took more drag moves', async () => {
    xdotool('mousemove', go.X + into.x + (nudge++ % 8), go.Y + into.y);
    return (await other.eval('window.__drag_moves')) >= seen + 4 || null;
  });
  xdotool('mouseup', 1);
  await until('the tab dragged into the other window', async () =>
    ((await tabs_of(other)).find((t) => t.id === id)?.active ? true : null));
  await under_box(other_id, 'Moved');
  await until('the strips drawn', async () => (await strip_draws(other, 'Moved')) && strip_draws(chrome, 'Moved', false));
  await drawn_shot('live-tabs-dragged', chrome, other);
  await still_the_page(page, mark, 'x', other_id);
});
