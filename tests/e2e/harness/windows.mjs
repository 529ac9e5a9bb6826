// The desktop's windows as xdotool and xprop see them.
import { execFileSync } from 'node:child_process';
import { check_running } from './limits.mjs';

// The desktop's windows as a suite reaches them with xdotool and xprop, on
// the display of `env_of()`: `xdotool(...args)` (its output), the active
// window, the visible windows with a title (oldest first), every window on
// the screen (a native menu has no title), the browser's main window, the
// visible window of a title, the top of the window manager's stacking
// order, and a window's X, Y, WIDTH and HEIGHT. Every call first
// fails when `browser_of()` has ended. Both are getters, as a suite sets its
// display and browser once it has started them.
export function window_tools(env_of, browser_of = () => null) {
  const xdotool = (...args) => {
    check_running(browser_of());
    return execFileSync('xdotool', args.map(String), { env: env_of() }).toString().trim();
  };
  const active = () => {
    try {
      return xdotool('getactivewindow');
    } catch {
      return null;
    }
  };
  // The windows a search of xdotool finds: none when nothing matches (xdotool
  // then fails without a word). A window that goes while xdotool walks the
  // windows fails the walk with an X error; the search is made again then,
  // as that says nothing of the windows that stay.
  const search = (...args) => {
    for (;;) {
      try {
        return xdotool('search', ...args).split('\n').filter(Boolean);
      } catch (e) {
        if (e.stderr === undefined) throw e;
        if (!String(e.stderr).includes('X Error')) return [];
      }
    }
  };
  const named = (title) => search('--onlyvisible', '--name', `^${title}$`)[0] ?? null;
  const visible = () => search('--onlyvisible', '--name', '.');
  const shown = () => search('--onlyvisible', '--class', '');
  // The first visible window wider than any dialog or menu the browser
  // opens, or null while there is none.
  const main = () => visible().find((id) => geometry(id).WIDTH > 600) ?? null;
  const topmost = () => {
    const text = execFileSync('xprop', ['-root', '_NET_CLIENT_LIST_STACKING'], { env: env_of() }).toString();
    const ids = text.slice(text.indexOf('#') + 1).split(',').map((v) => Number(v.trim()));
    return String(ids[ids.length - 1]);
  };
  const geometry = (id) => Object.fromEntries(xdotool('getwindowgeometry', '--shell', id).split('\n')
    .filter((l) => l.includes('=')).map((l) => l.split('=')).map(([k, v]) => [k, Number(v)]));
  return { xdotool, active, visible, shown, main, named, topmost, geometry };
}

// Where the middle of the element `selector` of a chrome page is on the
// screen, once it is drawn with some width: the chrome covers its window,
// whose place `window_geometry` gives, so its page coordinates are the
// window's. `until` is the suite's wait.
export async function element_on_screen(until, page, selector, window_geometry) {
  const at = await until(selector, () => page.eval(`(() => {
    const e = document.querySelector(${JSON.stringify(selector)});
    if (!e) return null;
    const r = e.getBoundingClientRect();
    return r.width > 0 ? { x: r.left + r.width / 2, y: r.top + r.height / 2 } : null;
  })()`));
  const g = await window_geometry();
  return { x: Math.round(g.X + at.x), y: Math.round(g.Y + at.y) };
}
