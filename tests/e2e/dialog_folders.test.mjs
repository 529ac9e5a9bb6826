// Where the file dialogs start, on the real browser under a window manager
// (openbox), started in a folder of its own as from a source checkout: the
// bookmark import and export (clicked on the Bookmarks page) and a page's
// file input start in the home folder, save page (Ctrl+S in the page) in
// the download folder, and a dialog used before starts where it was last
// used. Each dialog is answered
// with the name it proposes, or a name typed relative to where it starts,
// and Enter; the files land there and never in the working folder. The
// screen is read from the virtual display's framebuffer. Usage: node
// --experimental-websocket --test dialog_folders.test.mjs with PARVELLO_EXE
// and PARVELLO_ARTIFACTS_DIR.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { desktop_suite, CALL_SCRIPT, frame_drawn, drawn_in } from './harness.mjs';

let display, browser, server, base, chrome, main;

// Started in a folder of its own, as from a source checkout.
const suite = desktop_suite({
  window_manager: true,
  prepare: ({ root }) => mkdirSync(join(root, 'checkout')),
  cwd: ({ root }) => join(root, 'checkout'),
});
const { until, shot } = suite;
const { xdotool, active, named, geometry } = suite.windows;

suite.before(async () => {
  ({ display, browser, chrome } = suite);
  server = createServer((req, res) => {
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
    if (req.url === '/upload') {
      // A file input over the whole page; its title names the chosen file.
      res.end('<!doctype html><title>Upload</title><body style="margin:0">' +
        '<input id="f" type="file" style="position:absolute;left:0;top:0;width:100%;height:100%;font-size:40px" ' +
        'onchange="document.title = \'chosen \' + this.files[0].name"></body>');
      return;
    }
    res.end('<!doctype html><title>Saved page</title><body style="margin:0;background:#dfe"><p>kept words</p></body>');
  });
  await new Promise((r) => server.listen(0, '127.0.0.2', r));
  base = `http://127.0.0.2:${server.address().port}`;
  main = await until('the main window', async () => suite.windows.main());
});

suite.after(() => new Promise((r) => (server ? server.close(r) : r())));

// Types an address into the address field and goes there.
async function go_to(address) {
  xdotool('windowactivate', '--sync', main);
  xdotool('key', 'ctrl+l');
  await until('the address field has the keyboard', () =>
    chrome.eval(`(document.activeElement?.tagName === 'INPUT' && document.hasFocus()) || null`));
  xdotool('type', '--delay', 20, address);
  xdotool('key', 'Return');
}

// Clicks the chrome's button labelled `label`, once it is enabled, on top
// at its middle and under the pointer. The page may still move it (a late
// layout on a busy machine), so each look finds the button where it is now,
// moves the pointer there (a pixel aside every other look, so that the page
// sees the pointer move), and the click waits until the button itself says
// the pointer is on it.
async function click_button(label) {
  const button = `[...document.querySelectorAll('button')].find((e) => e.textContent.trim() === ${JSON.stringify(label)})`;
  let nudge = 0;
  await until(`the pointer on the "${label}" button`, async () => {
    const at = await chrome.eval(`(() => {
      const b = ${button};
      if (!b || b.disabled) return null;
      const r = b.getBoundingClientRect();
      const x = Math.round(r.x + r.width / 2), y = Math.round(r.y + r.height / 2);
      return document.elementFromPoint(x, y)?.closest('button') === b ? [x, y, b.matches(':hover')] : null;
    })()`);
    if (!at) return null;
    if (at[2]) return true;
    const g = geometry(main);
    xdotool('mousemove', g.X + at[0] + (nudge++ % 2), g.Y + at[1]);
    return null;
  });
  xdotool('click', 1);
}

// Waits for the dialog titled `title` to have the keyboard and be drawn,
// keeps its picture, then types `typed` (if any) and Enter.
async function answer_dialog(title, picture, typed) {
  const dialog = await until(`the ${title} dialog`, async () => named(title));
  await until(`the ${title} dialog has the keyboard`, async () => active() === dialog);
  await until(`the ${title} dialog drawn`, async () => {
    const seen = drawn_in(display.display, geometry(dialog));
    return seen.colours > 8 && seen.black < 0.1 ? true : new Error(JSON.stringify(seen));
  });
  shot(picture);
  if (typed) {
    xdotool('key', 'ctrl+a');
    xdotool('type', '--delay', 20, typed);
  }
  xdotool('key', 'Return');
  await until(`the ${title} dialog gone`, async () => (named(title) === null ? true : null));
}

const notice = (text) => until(`the notice "${text}"`, async () => {
  const seen = await chrome.eval(`document.querySelector('.bm-notice span')?.textContent ?? null`);
  return seen === text ? seen : new Error(`it reads ${JSON.stringify(seen)}`);
});

test('file dialogs start in the home or download folder, then where they were last used', async () => {
  const home = browser.home;
  mkdirSync(join(home, 'Downloads'));
  mkdirSync(join(home, 'kept'));
  writeFileSync(join(home, 'marks.json'), JSON.stringify({
    roots: { bookmark_bar: { type: 'folder', name: 'Bar', children: [{ type: 'url', name: 'A', url: 'https://a.example/' }] } },
  }));

  // Import: a bare name typed into the dialog is read from the home folder.
  await go_to('parvello//bookmarks');
  await click_button('Import from file');
  await answer_dialog('Open', 'dialog-folders-import-home', 'marks.json');
  await notice('Imported 1 page.');

  // Export: the proposed name, kept in the home folder.
  await click_button('Export');
  await answer_dialog('Save As', 'dialog-folders-export-home');
  await notice('Exported 1 page.');
  assert.ok(existsSync(join(home, 'bookmarks.json')), 'the export in the home folder');

  // Export into another folder; the next export starts there.
  await click_button('Export');
  await answer_dialog('Save As', 'dialog-folders-export-elsewhere', 'kept/first.json');
  await until('the second export', async () => (existsSync(join(home, 'kept', 'first.json')) ? true : null));
  await click_button('Export');
  await answer_dialog('Save As', 'dialog-folders-export-last-used');
  await until('the third export', async () => (existsSync(join(home, 'kept', 'bookmarks.json')) ? true : null));

  // Save page (Ctrl+S in the page): the proposed name, in the download folder.
  await go_to(`${base}/page`);
  await until('the page shown', async () =>
    (await suite.call(chrome, 'get_tabs', {})).value.find((t) => t.active && t.title === 'Saved page') ?? null);
  // Ctrl+S once the page has had the click: the window manager holds a click
  // back for a moment (openbox takes the pointer) while keys typed after it
  // pass, and a click that came after Ctrl+S would land on its dialog.
  const page = await suite.loaded_page(`${base}/page`);
  await page.eval(`window.__presses = 0, addEventListener('mousedown', () => window.__presses++, true), true`);
  const g = geometry(main);
  xdotool('mousemove', g.X + Math.round(g.WIDTH / 2), g.Y + g.HEIGHT - 80, 'click', 1);
  await until('the click in the page', () => page.eval('window.__presses > 0 || null'));
  page.close();
  xdotool('key', 'ctrl+s');
  await answer_dialog('Save As', 'dialog-folders-save-page-downloads');
  const saved = join(home, 'Downloads', 'Saved page.html');
  await until('the saved page', async () => (existsSync(saved) ? true : null));
  assert.match(readFileSync(saved, 'utf8'), /kept words/);

  // A page's file input: a bare name is found in the home folder.
  writeFileSync(join(home, 'upload-me.txt'), 'uploaded words');
  await go_to(`${base}/upload`);
  await until('the upload page shown', async () =>
    (await suite.call(chrome, 'get_tabs', {})).value.find((t) => t.active && t.title === 'Upload') ?? null);
  // The engine drops a click on a document it has not drawn yet, and a busy
  // machine may lose one: click the input again while its chooser has not
  // shown.
  const upload = await suite.loaded_page(`${base}/upload`);
  await frame_drawn(upload, browser);
  let polls = 0;
  await until('the Open dialog of the file input', async () => {
    if (named('Open')) return true;
    if (polls++ % 20 === 0) {
      const u = geometry(main);
      xdotool('mousemove', u.X + Math.round(u.WIDTH / 2), u.Y + u.HEIGHT - 80, 'click', 1);
    }
    return null;
  });
  upload.close();
  await answer_dialog('Open', 'dialog-folders-upload-home', 'upload-me.txt');
  await until('the file chosen', async () =>
    (await suite.call(chrome, 'get_tabs', {})).value.find((t) => t.active && t.title === 'chosen upload-me.txt') ?? null);

  assert.deepEqual(readdirSync(join(suite.root, 'checkout')), [], 'nothing written into the working folder');
});
