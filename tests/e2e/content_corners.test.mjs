// The page in a browser window is drawn inside the content frame's rounded
// corners: at each corner of the content view, the pixels the rounding cuts
// off show the frame, at scale 1 and 1.5. Usage: node --experimental-websocket
// --test content_corners.test.mjs with PARVELLO_EXE and PARVELLO_ARTIFACTS_DIR.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { desktop_suite, PAST_FIRST_RUN, screenshot, screen_image, sleep } from './harness.mjs';

// The browser is started once per scale, each time on a fresh data folder.
let scale = 1;
const suite = desktop_suite({ display_size: '1920x1200', start: false, env: () => ({ QT_SCALE_FACTOR: String(scale) }) });
const { artifacts, until } = suite;

// A page of one colour that neither the frame nor the chrome uses.
const PAGE_RGB = [0xc0, 0x10, 0x40];
const PAGE_CSS = `rgb(${PAGE_RGB.join(',')})`;
// The content view's corner radius, in logical pixels.
const RADIUS = 10;

const near = (a, b, tolerance) => a.every((v, i) => Math.abs(v - b[i]) <= tolerance);

async function start_site() {
  const server = createServer((req, res) => {
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
    res.end(`<!doctype html><title>Corners</title><body style="margin:0;background:${PAGE_CSS}"></body>`);
  });
  await new Promise((r) => server.listen(0, '127.0.0.2', r));
  return { url: `http://127.0.0.2:${server.address().port}/corners`, close: () => new Promise((r) => server.close(r)) };
}

// The smallest rectangle holding every pixel of the page's colour.
function page_box(screen) {
  let left = Infinity;
  let top = Infinity;
  let right = -1;
  let bottom = -1;
  for (let y = 0; y < screen.height; y++) {
    for (let x = 0; x < screen.width; x++) {
      if (!near(screen.pixel(x, y), PAGE_RGB, 2)) continue;
      left = Math.min(left, x);
      right = Math.max(right, x);
      top = Math.min(top, y);
      bottom = Math.max(bottom, y);
    }
  }
  return right < 0 ? null : { left, top, right, bottom };
}

async function corners_at(t, site) {
  // A returning user's data folder: set-up done, one tab with the page.
  const { data, display } = suite;
  rmSync(data, { recursive: true, force: true });
  mkdirSync(data, { recursive: true });
  writeFileSync(join(data, 'settings.json'), JSON.stringify(PAST_FIRST_RUN));
  writeFileSync(join(data, 'session.json'), JSON.stringify({ windows: [{ tabs: [{ url: site.url, active: true }] }] }));
  await suite.start();
  try {
    const page = await suite.loaded_page(site.url);
    try {
      assert.equal(await page.eval('window.devicePixelRatio'), scale);
    } finally {
      page.close();
    }
    // Settled: the page's box stays where it is across two looks.
    const box = await until('the page drawn', async () => {
      const first = page_box(screen_image(display.display));
      await sleep(300);
      const second = page_box(screen_image(display.display));
      return first && JSON.stringify(first) === JSON.stringify(second) ? second : null;
    });
    const screen = screen_image(display.display);
    t.diagnostic(`scale ${scale}: page drawn at ${JSON.stringify(box)}; screenshot ${screenshot(display.display, join(artifacts, `e2e-content-corners-${scale}`))}`);

    const r = Math.round(RADIUS * scale);
    // Just outside the view's left edge, half-way down: the frame.
    const frame = screen.pixel(box.left - 3, Math.round((box.top + box.bottom) / 2));
    assert.ok(!near(frame, PAGE_RGB, 40), `the frame beside the page is not the page: ${frame}`);
    for (const [name, x, y, dx, dy] of [
      ['top left', box.left, box.top, 1, 1],
      ['top right', box.right, box.top, -1, 1],
      ['bottom left', box.left, box.bottom, 1, -1],
      ['bottom right', box.right, box.bottom, -1, -1],
    ]) {
      const corner = screen.pixel(x, y);
      assert.ok(near(corner, frame, 40), `${name} corner shows the frame ${frame}, not ${corner}`);
      // Inward along the diagonal, past the rounding: the page.
      const inside = screen.pixel(x + dx * r, y + dy * r);
      assert.ok(near(inside, PAGE_RGB, 2), `${name}: ${r} px in along the diagonal is the page, not ${inside}`);
    }
  } finally {
    await suite.stop();
  }
}

test('the page is clipped to the content frame\'s rounded corners at scale 1 and 1.5', async (t) => {
  const site = await start_site();
  try {
    for (scale of [1, 1.5]) await corners_at(t, site);
  } finally {
    await site.close();
  }
});
