// Which tab the switching actions activate, from the window's tab list.

interface HasId {
  id: string;
}

/**
 * The tab one place forward (1) or back (-1) of the active one, wrapping at
 * the ends; the first tab when the active id is not in the list. Null when
 * nothing is to be sent: an empty list, or a target that is the active tab.
 */
export function step_target(tabs: readonly HasId[], active_id: string | null, step: 1 | -1): string | null {
  if (tabs.length === 0) return null;
  const at = active_id === null ? -1 : tabs.findIndex((t) => t.id === active_id);
  const target = at < 0 ? tabs[0] : tabs[(at + step + tabs.length) % tabs.length];
  return target.id === active_id ? null : target.id;
}

/**
 * The tab at place n (from 1) of the strip, or the last tab for 9; null when
 * there is no such tab. The active tab is a target like any other.
 */
export function jump_target(tabs: readonly HasId[], n: number): string | null {
  if (n === 9) return tabs.length > 0 ? tabs[tabs.length - 1].id : null;
  return n >= 1 && n <= 8 && n <= tabs.length ? tabs[n - 1].id : null;
}
