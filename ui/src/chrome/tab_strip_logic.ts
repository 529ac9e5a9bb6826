// Pure rules of the tab strip: classes, tooltip and the drop index.
import type { TabView } from '../bridge/commands';

export interface Box {
  left: number;
  width: number;
}

/** The number of tabs whose horizontal centre lies left of x. */
export function drop_index(boxes: readonly Box[] | null, x: number): number {
  if (!boxes) return 0;
  let index = 0;
  for (const box of boxes) if (box.left + box.width / 2 < x) index++;
  return index;
}

export interface TabDrawState {
  active_id: string | null;
  split_right_id: string | null;
  dragged_id: string | null;
  drop_index: number | null;
  count: number;
}

export function tab_classes(tab: TabView, index: number, s: TabDrawState): string {
  const classes = ['tab'];
  if (tab.id === s.active_id || tab.id === s.split_right_id) classes.push('tab-active tab-split-linked');
  if (tab.group_id) classes.push(`tab-grouped tab-group-${tab.group_id}`);
  if (tab.loading) classes.push('tab-loading');
  if (tab.pinned) classes.push('tab-pinned');
  if (tab.target?.kind === 'failed') classes.push('tab-failed');
  if (s.dragged_id !== null && tab.id === s.dragged_id) classes.push('is-dragging');
  if (s.drop_index !== null && s.drop_index === index) classes.push('is-drop-target');
  if (s.drop_index !== null && s.drop_index === s.count && index === s.count - 1) classes.push('is-drop-after');
  return classes.join(' ');
}

export function tab_tooltip(tab: TabView): string | undefined {
  if (tab.group_name) return `${tab.group_name}: ${tab.title}`;
  if (tab.pinned) return tab.title;
  return undefined;
}

/** The keys that move the keyboard along the strip, and where each goes. */
const STEPS: Record<string, (at: number, count: number) => number> = {
  ArrowRight: (at, count) => (at + 1) % count,
  ArrowLeft: (at, count) => (at - 1 + count) % count,
  Home: () => 0,
  End: (_at, count) => count - 1,
};

/**
 * The tab a key moves the keyboard to from the tab `from`, in strip order,
 * wrapping at the ends; null for a key that does not move it.
 */
export function strip_step(ids: readonly string[], from: string, key: string): string | null {
  const step = STEPS[key];
  const at = ids.indexOf(from);
  if (!step || at < 0) return null;
  return ids[step(at, ids.length)];
}

/** A key press on a tab, as the strip reads it. */
export interface StripKey {
  key: string;
  ctrlKey: boolean;
  altKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
}

/** What a key does on the tab the keyboard is on. */
export type StripKeyAction =
  | { kind: 'activate' } // Enter, Space
  | { kind: 'close' } // Delete
  | { kind: 'move'; to: string }; // the arrows, Home and End

/**
 * The strip's own keys are plain ones: with Ctrl, Alt, Meta or Shift a key
 * is another (Ctrl+Tab, Alt+Home, Shift+Tab belong to the key table and to
 * the keyboard's way through the chrome) and does nothing here.
 */
export function strip_key_action(e: StripKey, ids: readonly string[], tab_id: string): StripKeyAction | null {
  if (e.ctrlKey || e.altKey || e.metaKey || e.shiftKey) return null;
  if (e.key === 'Enter' || e.key === ' ') return { kind: 'activate' };
  if (e.key === 'Delete') return { kind: 'close' };
  const to = strip_step(ids, tab_id, e.key);
  return to === null ? null : { kind: 'move', to };
}

/** The tab that takes the keyboard when `closed` goes: the next one, else the one before it. */
export function neighbour_of(ids: readonly string[], closed: string): string | null {
  const at = ids.indexOf(closed);
  if (at < 0) return null;
  return ids[at + 1] ?? ids[at - 1] ?? null;
}

export interface TabStateTexts {
  pinned: string;
  muted: string;
  audio: string;
  loading: string;
}

/** What a screen reader hears after a tab's name: its pinned, sound and loading states, or nothing. */
export function tab_state_text(tab: TabView, texts: TabStateTexts): string {
  const states: string[] = [];
  if (tab.pinned) states.push(texts.pinned);
  if (tab.muted) states.push(texts.muted);
  else if (tab.audio) states.push(texts.audio);
  if (tab.loading) states.push(texts.loading);
  return states.join(', ');
}

/**
 * A tab's accessible name: its title, or its address when it has none. A tab
 * whose page has neither yet (a page's address is shown only once its
 * document commits) is named by `loading` while it loads.
 */
export const tab_name = (tab: TabView, loading: string): string =>
  tab.title || tab.url || (tab.loading ? loading : '');
