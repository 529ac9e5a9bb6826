// The chrome's key table: which action a key press in the chrome webview
// asks for. The rows live in key_table.json, which the build also writes
// into the page script, so a key does the same whether the chrome or a web
// page has the keyboard (the page script takes only the keys no page may
// take, Ctrl+W and those of `keys_after` but for `page_first`, and leaves the
// rest to the page; the backend hands on those it does not cancel). The key is
// taken as the engine reports it (`key`, never `code`), so Shift changes it:
// Ctrl+Shift with "=" reports "+", which has a Shift row of its own.
import table_text from './key_table.json?raw';
import { is_chrome_action, type ChromeAction } from './chrome_actions';

export interface KeyPress {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
}

export type KeyRows = 'plain' | 'alt' | 'ctrl' | 'ctrl_shift';

function rows(name: KeyRows): ReadonlyMap<string, ChromeAction> {
  const table = JSON.parse(table_text) as Record<KeyRows, Record<string, string>>;
  const map = new Map<string, ChromeAction>();
  for (const [key, action] of Object.entries(table[name])) {
    if (!is_chrome_action(action)) throw new Error(`key table: ${action} is no action`);
    map.set(key, action);
  }
  return map;
}

// Keys read with no modifier; Shift is not looked at.
const PLAIN = rows('plain');
// Keys read with Alt alone.
const ALT = rows('alt');
// Ctrl (Control or Meta) without Shift, keys lower-cased.
const CTRL = rows('ctrl');
// Ctrl+Shift, keys lower-cased.
const CTRL_SHIFT = rows('ctrl_shift');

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

/**
 * The actions after which the desktop backend holds what is typed in a page
 * for the tab's next page (the table's `keys_after` marks them "page"): it
 * waits until their call has asked for that page.
 */
export const NEXT_PAGE_ACTIONS: ReadonlySet<ChromeAction> = new Set(
  Object.entries((JSON.parse(table_text) as { keys_after: Record<string, string> }).keys_after)
    .filter(([action, where]) => where === 'page' && is_chrome_action(action))
    .map(([action]) => action as ChromeAction),
);
