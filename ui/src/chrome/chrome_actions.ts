// The names of the chrome's actions. Keys, the backend's `shortcut` event and
// the chrome's menus all name one of these; any other name is ignored.

export const JUMP_PREFIX = 'jump-tab-';

export const CHROME_ACTIONS = [
  'new-tab',
  'new-window',
  'new-private-window',
  'close-tab',
  'reopen-tab',
  'reload',
  'stop',
  'back',
  'forward',
  'home',
  'next-tab',
  'prev-tab',
  'jump-tab-1',
  'jump-tab-2',
  'jump-tab-3',
  'jump-tab-4',
  'jump-tab-5',
  'jump-tab-6',
  'jump-tab-7',
  'jump-tab-8',
  'jump-tab-9',
  'focus-address',
  'zoom-in',
  'zoom-out',
  'zoom-reset',
  'toggle-fullscreen',
  'show-history',
  'show-bookmarks',
  'show-downloads',
  'show-settings',
  'bookmark-page',
  'toggle-bookmarks-bar',
  'toggle-panel',
  'print',
  'save-page',
  'view-source',
  'devtools',
  'find',
  'tab-search',
] as const;

export type ChromeAction = (typeof CHROME_ACTIONS)[number];

const KNOWN: ReadonlySet<string> = new Set(CHROME_ACTIONS);

/** Whether a value, from any source, names an action of the table. */
export function is_chrome_action(name: unknown): name is ChromeAction {
  return typeof name === 'string' && KNOWN.has(name);
}
