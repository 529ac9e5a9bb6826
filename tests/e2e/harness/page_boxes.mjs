// A page's box as the screen shows it. A box dims the page under it (black
// at 96/255 over the whole page) and sits at the top of the page, so on a
// page of one colour whether a box is up is read from a spot near the
// page's lower left corner, which the dim layer covers and the box never
// does.
import { screen_image } from './display.mjs';

const KEPT = 1 - 96 / 255;

// The colour a box's dim layer makes of `rgb`.
export const dimmed = (rgb) => rgb.map((v) => Math.round(v * KEPT));
const near = (a, b) => a.every((v, i) => Math.abs(v - b[i]) <= 6);

// What the window `g` (X, Y, WIDTH, HEIGHT) shows at the spot.
export function page_spot(display, g) {
  return screen_image(display).pixel(g.X + 40, g.Y + g.HEIGHT - 40);
}

// Whether the window shows a page of colour `rgb` under a box (`box` true)
// or without one: true, or an Error saying what the spot shows.
export function shows_page(display, g, rgb, box) {
  const seen = page_spot(display, g);
  return near(seen, box ? dimmed(rgb) : rgb) ? true : new Error(`the spot shows ${seen}, not ${box ? dimmed(rgb) : rgb}`);
}
