// Frames of a virtual screen, sampled while a browser starts, and the moment
// its window first looked like it does once settled.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { setImmediate as yield_now } from 'node:timers/promises';
import { xwd_image } from '../../tests/e2e/xwd_png.mjs';

// Every STEP-th pixel in each direction: enough to see a tab strip or a
// toolbar appear, small enough to keep every frame of a start in memory.
const STEP = 4;
// The band under the window's top edge that holds its tab strip and toolbar.
const BAND_PX = 88;
const SAME_CHANNEL = 8;
const SAME_SHARE = 0.9;

// The screen as the display server keeps it in its frame-buffer file
// (start_display's `fbdir`): reading it costs a file read, where `xwd` takes
// half a second a frame.
export function grab_frame(fbdir) {
  const image = xwd_image(readFileSync(join(fbdir, 'Xvfb_screen0')));
  const width = Math.floor(image.width / STEP);
  const height = Math.floor(image.height / STEP);
  const pixels = new Uint32Array(width * height);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const [r, g, b] = image.pixel(x * STEP, y * STEP);
      pixels[y * width + x] = (r << 16) | (g << 8) | b;
    }
  }
  return { width, height, pixels };
}

export const drawn_anything = (frame) => frame.pixels.some((p) => p !== 0);

// The first row of the grid where anything but the black root shows.
function window_top(frame) {
  const at = frame.pixels.findIndex((p) => p !== 0);
  return at < 0 ? null : Math.floor(at / frame.width);
}

const close = (a, b) =>
  Math.abs((a >> 16) - (b >> 16)) <= SAME_CHANNEL &&
  Math.abs(((a >> 8) & 255) - ((b >> 8) & 255)) <= SAME_CHANNEL &&
  Math.abs((a & 255) - (b & 255)) <= SAME_CHANNEL;

// The share of the settled frame's top band that `frame` already shows.
function band_likeness(frame, settled, top) {
  const rows = Math.ceil(BAND_PX / STEP);
  let same = 0;
  let all = 0;
  for (let y = top; y < Math.min(top + rows, settled.height); y++) {
    for (let x = 0; x < settled.width; x++) {
      const s = settled.pixels[y * settled.width + x];
      if (s === 0) continue; // outside the window
      all++;
      if (close(frame.pixels[y * frame.width + x], s)) same++;
    }
  }
  return all ? same / all : 0;
}

// Records frames until `until_ms` after `t0`; answers the time of the first
// frame that drew anything and of the first whose top band matches the last
// frame's (the browser's own chrome drawn as it stays).
export async function watch_start(fbdir, t0, until_ms) {
  const frames = [];
  while (performance.now() - t0 < until_ms) {
    await yield_now();
    const frame = grab_frame(fbdir);
    frames.push({ at: performance.now() - t0, frame });
  }
  const first = frames.find((f) => drawn_anything(f.frame));
  const settled = frames.at(-1)?.frame;
  const top = settled ? window_top(settled) : null;
  const drawn = top === null ? undefined : frames.find((f) => band_likeness(f.frame, settled, top) >= SAME_SHARE);
  return { window_frame: first?.at ?? null, chrome_drawn: drawn?.at ?? null, frames: frames.length };
}
