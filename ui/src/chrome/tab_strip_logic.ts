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
