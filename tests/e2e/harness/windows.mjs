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
  const named = (title) => {
    try {
      return xdotool('search', '--onlyvisible', '--name', `^${title}$`).split('\n').filter(Boolean)[0] ?? null;
    } catch {
      return null; // none yet: xdotool fails when nothing matches
    }
  };
  const visible = () => {
    try {
      return xdotool('search', '--onlyvisible', '--name', '.').split('\n').filter(Boolean);
    } catch {
      return []; // none yet
    }
  };
  const shown = () => {
    try {
      return xdotool('search', '--onlyvisible', '--class', '').split('\n').filter(Boolean);
    } catch {
      return [];
    }
  };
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
