// The chrome's key table: which action a key press in the chrome webview
// asks for. The key is taken as the engine reports it (`key`, never `code`),
// so Shift changes it: Ctrl+Shift with "=" reports "+", which is no Shift row.
import type { ChromeAction } from './chrome_actions';

export interface KeyPress {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
}

// Keys read with no modifier; Shift is not looked at.
const PLAIN: ReadonlyMap<string, ChromeAction> = new Map([
  ['F5', 'reload'],
  ['F11', 'toggle-fullscreen'],
  ['F12', 'devtools'],
  ['Escape', 'stop'],
]);

// Keys read with Alt alone.
const ALT: ReadonlyMap<string, ChromeAction> = new Map([
  ['ArrowLeft', 'back'],
  ['ArrowRight', 'forward'],
  ['Home', 'home'],
]);

// Ctrl (Control or Meta) without Shift, keys lower-cased.
const CTRL: ReadonlyMap<string, ChromeAction> = new Map<string, ChromeAction>([
  ['t', 'new-tab'],
  ['n', 'new-window'],
  ['w', 'close-tab'],
  ['r', 'reload'],
  ['l', 'focus-address'],
  ['p', 'print'],
  ['s', 'save-page'],
  ['f', 'find'],
  ['=', 'zoom-in'],
  ['+', 'zoom-in'],
  ['-', 'zoom-out'],
  ['0', 'zoom-reset'],
  ['d', 'bookmark-page'],
  ['h', 'show-history'],
  ['j', 'show-downloads'],
  [',', 'show-settings'],
  ...[1, 2, 3, 4, 5, 6, 7, 8, 9].map((n) => [String(n), `jump-tab-${n}` as ChromeAction] as const),
]);

// Ctrl+Shift, keys lower-cased.
const CTRL_SHIFT: ReadonlyMap<string, ChromeAction> = new Map([
  ['t', 'reopen-tab'],
  ['n', 'new-private-window'],
  ['a', 'tab-search'],
  ['b', 'toggle-bookmarks-bar'],
  ['u', 'view-source'],
]);

/** The action a key press asks for, or null. */
export function action_for_key(e: KeyPress): ChromeAction | null {
  // Some engine-made key events (form autofill) carry no key at all.
  if (typeof e.key !== 'string') return null;
  const ctrl = e.ctrlKey || e.metaKey;
  if (!ctrl && !e.altKey) return PLAIN.get(e.key) ?? null;
  if (e.altKey && !ctrl) return ALT.get(e.key) ?? null;
  if (!ctrl || e.altKey) return null;
  if (e.key === 'Tab') return e.shiftKey ? 'prev-tab' : 'next-tab';
  const key = e.key.toLowerCase();
  if (e.ctrlKey && e.metaKey && !e.shiftKey && key === 'f') return 'toggle-fullscreen';
  return (e.shiftKey ? CTRL_SHIFT : CTRL).get(key) ?? null;
}
