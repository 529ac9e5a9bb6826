// The browser's windows under a real window manager (openbox), as a user
// sees them on the screen (the virtual display's framebuffer) and reaches
// them with the real mouse and keyboard: every file dialog shows its folder
// and takes a typed name; a window made from a tab and a popup from a click
// come to the front with the keyboard; a new window lies wholly on the
// screen it opens on. Usage: node --experimental-websocket --test
// window_manager.test.mjs with PARVELLO_EXE and PARVELLO_ARTIFACTS_DIR.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { desktop_suite, frame_drawn, screen_image, CALL_SCRIPT, drawn_in, new_chrome_page, element_on_screen } from './harness.mjs';

// Just taller and wider than a window of the default size (1100 x 720), so
// a window stepped down and right from the middle would run off the screen.
const SCREEN = { width: 1200, height: 760 };
// The page colours the screen is read for.
const OPENER = [200, 40, 40];
const POPUP = [20, 160, 90];

// A first start: the setup window comes first, main once it is done.
// Started in the folder of the files, where its file dialogs open.
const suite = desktop_suite({
  settings: null,
  window_manager: true,
  display_size: `${SCREEN.width}x${SCREEN.height}`,
  prepare: ({ root }) => mkdirSync(join(root, 'files')),
  cwd: ({ root }) => join(root, 'files'),
});
const { call, until, chrome_page, shot } = suite;
const { xdotool, active, named, topmost, geometry, visible: windows } = suite.windows;
let display, browser, server, base, files, main_window;

suite.before(async () => {
  ({ display, browser } = suite);
  files = join(suite.root, 'files');
  server = createServer((req, res) => {
    const colour = req.url === '/opener' ? OPENER : POPUP;
    // The opener is one button as large as the page: a click anywhere on it
    // opens a popup of a given size.
    const body = req.url === '/opener'
      ? `<button style="all:unset;position:fixed;inset:0;background:rgb(${colour})"
           onclick="window.open('/popup', '', 'width=700,height=500')">Open</button>`
      : '';
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
    res.end(`<!doctype html><title>Page ${req.url.slice(1)}</title>
      <body style="margin:0;background:rgb(${colour})">${body}</body>`);
  });
  await new Promise((r) => server.listen(0, '127.0.0.2', r));
  base = `http://127.0.0.2:${server.address().port}`;
});

suite.after(() => new Promise((r) => (server ? server.close(r) : r())));

// Starts a command that waits on a dialog; `answer()` is its [ok, payload]
// once it has answered, null before.
async function start_command(page, command) {
  const id = await page.eval(`(async () => {
    await ${CALL_SCRIPT}('plugin:event|listen', { event: 'e2e' });
    const id = window.__e2e.n++;
    qt.webChannelTransport.send(JSON.stringify({ type: 6, object: 'parvello', id, method: window.__e2e.info.invoke,
      args: [id, ${JSON.stringify(command)}, '{}'] }));
    return id;
  })()`);
  return { answer: () => page.eval(`window.__e2e.answers.get(${id}) ?? null`) };
}

// Whether the screen inside the window `id` shows a drawn dialog.
const drawn_inside = (id) => drawn_in(display.display, geometry(id));

// Each dialog: the window it is asked from, its command, its title, what is
// typed into it and what the command answers then.
const DIALOGS = [
  { label: 'setup', command: 'pick_bookmarks_file', title: 'Open', name: 'marks.json', answer: 1 },
  { label: 'main', command: 'pick_bookmarks_export_path', title: 'Save As', name: 'export.json', answer: 1 },
  { label: 'main', command: 'pick_download_dir', title: 'Find Directory', name: 'downloads', answer: 'downloads' },
  { label: 'main', command: 'save_page', title: 'Save As', name: 'page.html', answer: 'page.html' },
];

test('every file dialog shows its folder and takes a typed name', async () => {
  writeFileSync(join(files, 'marks.json'), JSON.stringify({
    roots: { bookmark_bar: { type: 'folder', name: 'Bar', children: [{ type: 'url', name: 'A', url: 'https://a.example/' }] } },
  }));
  mkdirSync(join(files, 'downloads'));
  let setup_done = false;
  for (const d of DIALOGS) {
    if (d.label === 'main' && !setup_done) {
      setup_done = true;
      // Setup is over: its window closes and main opens.
      const setup = await chrome_page('setup');
      // The setup window goes with its page, so the click is made once this
      // evaluation has answered.
      await setup.eval(`setTimeout(() => document.querySelector('.bui-skip').click(), 100), true`);
      setup.close();
      const main = await chrome_page('main');
      // The page a save is asked for, in main's first tab, which the window
      // may be given only after its interface has drawn.
      const tab = await until('main\'s first tab', async () =>
        (await call(main, 'get_tabs', {})).value.find((t) => t.active) ?? null);
      await call(main, 'navigate_tab', { tabId: tab.id, url: `${base}/page` });
      await until('the page loaded', async () =>
        (await call(main, 'get_tabs', {})).value.some((t) => t.title === 'Page page'));
      main.close();
    }
    const page = await chrome_page(d.label);
    const asked = await start_command(page, d.command);
    const dialog = await until(`the ${d.title} dialog of ${d.command}`, async () => named(d.title));
    await until(`${d.command}: the dialog has the keyboard`, async () => active() === dialog);
    let seen;
    await until(`${d.command}: the dialog drawn on the screen`, async () => {
      seen = drawn_inside(dialog);
      return seen.colours > 8 && seen.black < 0.1 ? true : new Error(JSON.stringify(seen));
    });
    shot(`window-manager-dialog-${d.command}`);
    xdotool('key', 'ctrl+a');
    xdotool('type', '--delay', 20, join(files, d.name));
    xdotool('key', 'Return');
    const [ok, payload] = await until(`${d.command} answered`, () => asked.answer());
    assert.ok(ok, `${d.command}: ${payload}`);
    const value = JSON.parse(payload);
    if (typeof d.answer === 'number') assert.equal(value, d.answer, d.command);
    else assert.equal(value, join(files, d.answer), d.command);
    page.close();
  }
  assert.ok(existsSync(join(files, 'export.json')), 'the export was written');
  assert.match(readFileSync(join(files, 'page.html'), 'utf8'), /Page page/, 'the page was saved');
});

// Waits until `id` has the keyboard, is stacked on top and its middle shows
// `colour` on the screen.
async function at_front(what, id, colour) {
  return until(`${what} at the front`, async () => {
    if (active() !== id || topmost() !== id) return null;
    const g = geometry(id);
    const pixel = screen_image(display.display).pixel(g.X + Math.round(g.WIDTH / 2), g.Y + Math.round(g.HEIGHT * 0.6));
    return pixel.every((v, i) => Math.abs(v - colour[i]) <= 8) ? g : null;
  });
}

test('a tab moved to a new window from its menu comes to the front', async () => {
  const main = await chrome_page('main');
  await call(main, 'create_tab', { url: `${base}/moved` });
  await until('the second tab loaded', async () =>
    (await call(main, 'get_tabs', {})).value.some((t) => t.title === 'Page moved'));
  const before_ids = windows();
  main_window = before_ids.find((w) => geometry(w).WIDTH > 600);
  const win = geometry(main_window);
  // The backend has the title before the chrome draws it: wait for the
  // strip's tab this step clicks.
  const tab = await until('the moved tab drawn in the strip', () => main.eval(`(() => {
    const r = [...document.querySelectorAll('[role=tab]')].find((t) => t.textContent.includes('Page moved'))
      ?.getBoundingClientRect();
    return r && r.width > 0 ? { x: r.x + r.width / 2, y: r.y + r.height / 2 } : null;
  })()`));
  // Every window on the screen, the menu's (which has no name) too.
  const all = () => suite.windows.shown();
  const before_all = all();
  xdotool('mousemove', Math.round(win.X + tab.x), Math.round(win.Y + tab.y));
  xdotool('click', 3);
  await until('the tab menu shown', async () => all().some((w) => !before_all.includes(w)));
  // The menu's last item is "Close tab"; the one above it "Move tab to new window".
  xdotool('key', 'Up', 'Up', 'Return');
  const added = await until('the new window shown', async () =>
    windows().find((w) => !before_ids.includes(w) && geometry(w).WIDTH > 600) ?? null);
  await at_front('the new window', added, POPUP);
  shot('window-manager-tab-new-window');
  main.close();
  // Closed again with its close button, so the keyboard goes back to main.
  // The window's interface is a document of its own that may draw well
  // after the page it shows, and draws its window buttons only once it has
  // the window's details: a click before then is dropped, or lands on the
  // tab bar and starts a move of the window. A pointer that came in before
  // the interface drew is seen only once it moves again. So the click waits
  // for the button under the pointer, moving the pointer a pixel on each
  // look until the interface says so.
  const { page: chrome } = await until('the new window\'s interface drawn',
    () => new_chrome_page(browser.port, ['setup', 'main']));
  const close = await element_on_screen(until, chrome, '.window-close', async () => geometry(added));
  let nudge = 0;
  await until('the pointer on the close button', async () => {
    xdotool('mousemove', close.x + (nudge++ % 2), close.y);
    return chrome.eval(`document.querySelector('.window-close')?.matches(':hover') || null`);
  });
  chrome.close();
  xdotool('click', 1);
  await until('the new window closed', async () => (windows().includes(added) ? null : true));
});

test('a popup opened by a click in a page comes to the front', async () => {
  const main = await chrome_page('main');
  await call(main, 'create_tab', { url: `${base}/opener` });
  const opener = await suite.loaded_page(`${base}/opener`);
  await frame_drawn(opener, browser);
  opener.close();
  const g = await at_front('the main window', main_window, OPENER);
  const before_ids = windows();
  xdotool('mousemove', g.X + Math.round(g.WIDTH / 2), g.Y + Math.round(g.HEIGHT * 0.6));
  xdotool('click', 1);
  const popup = await until('the popup shown', async () =>
    windows().find((w) => !before_ids.includes(w)) ?? null);
  await at_front('the popup', popup, POPUP);
  shot('window-manager-popup');
  main.close();
});

const within_screen = (g) =>
  g.X >= 0 && g.Y >= 0 && g.X + g.WIDTH <= SCREEN.width && g.Y + g.HEIGHT <= SCREEN.height;

test('new windows lie wholly on the screen, each at a spot of its own', async () => {
  const chrome = await chrome_page('main');
  const seen = windows();
  for (const id of seen) assert.ok(within_screen(geometry(id)), `${id}: ${JSON.stringify(geometry(id))}`);
  for (const command of ['create_private_window', 'create_window']) {
    const answer = await call(chrome, command, {});
    assert.ok(answer.ok, `${command}: ${JSON.stringify(answer.value)}`);
    const added = await until(`the window of ${command} shown`, async () =>
      windows().find((w) => !seen.includes(w)) ?? null);
    const g = geometry(added);
    assert.ok(within_screen(g), `${command}: ${JSON.stringify(g)} on a ${SCREEN.width} x ${SCREEN.height} screen`);
    for (const other of seen) {
      const o = geometry(other);
      assert.notDeepEqual([g.X, g.Y], [o.X, o.Y],
        `${command} not at the same spot as ${other}: ${seen.map((w) => JSON.stringify(geometry(w))).join(' ')}`);
    }
    seen.push(added);
  }
  shot('window-manager-new-windows');
  chrome.close();
});
