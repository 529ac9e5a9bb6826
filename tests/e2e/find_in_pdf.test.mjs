// Find in a PDF on the real browser under a window manager (openbox), as a
// user does it: the address typed, a click into the document, Ctrl+F, a word
// typed into the find bar, Enter and Shift+Enter; the bar counts the matches
// of the engine's viewer as it does a page's, also for a word typed while
// the document is still loading, and the screen is read from the virtual
// display's framebuffer. Usage: node --experimental-websocket --test
// find_in_pdf.test.mjs with PARVELLO_EXE and PARVELLO_ARTIFACTS_DIR.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { desktop_suite, screen_image, pdf_document } from './harness.mjs';

// A name without the words searched for: the viewer shows it in its toolbar,
// where the engine's find sees it too.
const PDF_NAME = 'quarterly-notes.pdf';
// "MIME" and "Database" once each, "the" twice (once as "The").
const LINES = ['The MIME Database', 'lists the types'];

// A second document whose body the server holds back until the test lets
// it go, so that find is typed while the document is still loading.
const SLOW_NAME = 'held-back-notes.pdf';
let release_slow = null;

let display, browser, server, base, chrome;

const suite = desktop_suite({ window_manager: true });
const { until, shot } = suite;
const call = async (command, args) => (await suite.call(chrome, command, args)).value;
const { xdotool, geometry } = suite.windows;

suite.before(async () => {
  ({ display, browser, chrome } = suite);
  server = createServer((req, res) => {
    if (req.url === `/${SLOW_NAME}`) {
      const body = pdf_document(LINES, { size: 40 });
      res.writeHead(200, { 'content-type': 'application/pdf', 'cache-control': 'no-store', 'content-length': body.length });
      res.write(body.subarray(0, 16));
      release_slow = () => res.end(body.subarray(16));
      return;
    }
    if (req.url === `/${PDF_NAME}`) {
      res.writeHead(200, { 'content-type': 'application/pdf', 'cache-control': 'no-store' });
      res.end(pdf_document(LINES, { size: 40 }));
      return;
    }
    res.writeHead(404).end();
  });
  await new Promise((r) => server.listen(0, '127.0.0.2', r));
  base = `http://127.0.0.2:${server.address().port}`;
});

suite.after(() => new Promise((r) => (server ? server.close(r) : r())));

// The find bar's count as the user reads it.
const count_text = () => chrome.eval(`document.querySelector('.findbar-count')?.textContent ?? null`);

// Waits until the bar shows `expected`; fails with what it shows instead,
// and keeps the screen's picture then.
const bar_shows = (expected) => until(`the find bar shows "${expected}"`, async () => {
  const seen = await count_text();
  return seen === expected ? seen : new Error(`it shows ${JSON.stringify(seen)}`);
}).catch((e) => {
  shot('find-in-pdf-failed');
  throw e;
});

// Whether the screen shows the document's red text.
function red_pixels() {
  const screen = screen_image(display.display);
  let count = 0;
  for (let y = 0; y < screen.height; y += 2) {
    for (let x = 0; x < screen.width; x += 2) {
      const [r, g, b] = screen.pixel(x, y);
      if (r > 200 && g < 60 && b < 60) count += 1;
    }
  }
  return count;
}

test('find in a PDF counts its words; Enter and Shift+Enter move between the matches', async () => {
  const main = await until('the main window', async () => suite.windows.main());
  xdotool('windowactivate', '--sync', main);
  // The address typed into the address field.
  xdotool('key', 'ctrl+l');
  await until('the address field has the keyboard', () =>
    chrome.eval(`(document.activeElement?.tagName === 'INPUT' && document.hasFocus()) || null`));
  xdotool('type', '--delay', 20, `${base}/${PDF_NAME}`);
  xdotool('key', 'Return');
  await until('the PDF bar names the document', () => chrome.eval(
    `document.querySelector('.pdf-bar-name')?.textContent === ${JSON.stringify(PDF_NAME)} || null`));
  await until('the PDF drawn', async () => (red_pixels() > 200 ? true : null));

  // A click into the document gives it the keyboard; Ctrl+F there opens the bar.
  // The viewer shows the document in a frame of its own: Ctrl+F is typed once
  // that frame has the keyboard. The window manager holds a click back for a
  // moment (openbox takes the pointer) while keys typed after it pass, and a
  // click that came after Ctrl+F would take the keyboard from the find bar.
  const viewer = await suite.loaded_page(`${base}/${PDF_NAME}`, { type: 'iframe' });
  const g = geometry(main);
  xdotool('mousemove', g.X + Math.round(g.WIDTH / 2), g.Y + g.HEIGHT - 60, 'click', 1);
  await until('the document has the keyboard', () => viewer.eval('document.hasFocus() || null'));
  viewer.close();
  xdotool('key', 'ctrl+f');
  await until('the find bar has the keyboard', () =>
    chrome.eval(`(document.activeElement?.getAttribute('aria-label') === 'Find in page' && document.hasFocus()) || null`));

  xdotool('type', '--delay', 50, 'MIME');
  await bar_shows('1 / 1');
  shot('find-in-pdf-mime');
  xdotool('key', 'ctrl+a');
  xdotool('type', '--delay', 50, 'Database');
  await bar_shows('1 / 1');
  xdotool('key', 'ctrl+a');
  xdotool('type', '--delay', 50, 'the');
  await bar_shows('1 / 2');
  shot('find-in-pdf-the-first');
  xdotool('key', 'Return');
  await bar_shows('2 / 2');
  shot('find-in-pdf-the-second');
  xdotool('key', 'Return');
  await bar_shows('1 / 2');
  xdotool('key', 'shift+Return');
  await bar_shows('2 / 2');
  const status = await call('find_status');
  assert.deepEqual(status, { support: 'supported', query: 'the', case_sensitive: false, match_count: 2, current_match: 2, open: true });

  xdotool('key', 'ctrl+a');
  xdotool('type', '--delay', 50, 'zebra');
  await bar_shows('No results');
  shot('find-in-pdf-no-results');
  xdotool('key', 'Escape');
  await until('the find bar closed', async () => ((await call('find_status')).open === false ? true : null));
});

test('find typed while a PDF is still loading finds its words once it has loaded', async () => {
  const main = xdotool('getactivewindow');
  xdotool('key', 'ctrl+l');
  await until('the address field has the keyboard', () =>
    chrome.eval(`(document.activeElement?.tagName === 'INPUT' && document.hasFocus()) || null`));
  xdotool('type', '--delay', 20, `${base}/${SLOW_NAME}`);
  xdotool('key', 'Return');
  await until('the document asked for', async () => (release_slow ? true : null));
  // Its viewer has taken the tab: the last document is gone from the screen.
  await until('the viewer of the held-back document', async () =>
    ((await browser.targets()).some((t) => t.type === 'page' && t.url === `${base}/${SLOW_NAME}`) && red_pixels() === 0
      ? true : null));

  // Ctrl+F and a word while the server still holds the document back.
  const g = geometry(main);
  xdotool('mousemove', g.X + Math.round(g.WIDTH / 2), g.Y + g.HEIGHT - 60, 'click', 1);
  xdotool('key', 'ctrl+f');
  await until('the find bar has the keyboard', () =>
    chrome.eval(`(document.activeElement?.getAttribute('aria-label') === 'Find in page' && document.hasFocus()) || null`));
  xdotool('key', 'ctrl+a');
  xdotool('type', '--delay', 50, 'Database');
  await until('the word searched', async () => {
    const status = await call('find_status');
    return status.query === 'Database' && (await count_text()) !== '' ? true : null;
  });
  const while_loading = await count_text();
  shot('find-in-pdf-while-loading');
  assert.notEqual(while_loading, '1 / 1', 'nothing to find before the document has come');

  release_slow();
  await until('the PDF drawn', async () => (red_pixels() > 200 ? true : null));
  await bar_shows('1 / 1');
  shot('find-in-pdf-after-load');
  xdotool('key', 'Escape');
});
