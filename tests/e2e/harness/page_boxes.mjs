// A page's box as the screen shows it. A box dims the page under it (black
// at 96/255 over the whole page) and sits at the top middle of the page, so
// on a page of one colour whether a box is up is read from a spot at the
// page's left edge, half way down the window, which the dim layer covers
// and the box never does. Not lower: a page that shows a box as its window
// grows (the address field's suggestions folding away) waits in it and
// draws its new size only once answered, and the window's lower part shows
// what was there before.
import { screen_image } from './display.mjs';

const KEPT = 1 - 96 / 255;

// The colour a box's dim layer makes of `rgb`.
export const dimmed = (rgb) => rgb.map((v) => Math.round(v * KEPT));
const near = (a, b) => a.every((v, i) => Math.abs(v - b[i]) <= 6);

// What the window `g` (X, Y, WIDTH, HEIGHT) shows at the spot.
export function page_spot(display, g) {
  return screen_image(display).pixel(g.X + 40, g.Y + Math.round(g.HEIGHT / 2));
}

// Whether the window shows a page of colour `rgb` under a box (`box` true)
// or without one: true, or an Error saying what the spot shows.
export function shows_page(display, g, rgb, box) {
  const seen = page_spot(display, g);
  return near(seen, box ? dimmed(rgb) : rgb) ? true : new Error(`the spot shows ${seen}, not ${box ? dimmed(rgb) : rgb}`);
}
