// The window's tab list and the rule by which a new list replaces the old.

export interface TabTarget {
  kind: 'web' | 'internal' | 'notfound' | 'failed' | string;
  url?: string;
  route?: string;
  reason?: string;
}

export interface TabRecord {
  id: string;
  label?: string;
  title: string;
  url: string;
  active: boolean;
  loading: boolean;
  target: TabTarget;
  favicon: string | null;
  pdf?: boolean;
  pinned: boolean;
  audio: boolean;
  muted: boolean;
  group_id?: string | null;
  group_name?: string | null;
  group_color?: string | null;
  group_collapsed?: boolean;
  /** The form fields the page reported. */
  autofill?: AutofillField[];
}

export interface AutofillField {
  kind: string;
  type: string;
  name: string;
}

export interface TabListState {
  tabs: TabRecord[];
  active_id: string | null;
}

/** A new list replaces the old one whole; the active id survives a list with no active tab. */
export function replace_tab_list(previous: TabListState, tabs: TabRecord[]): TabListState {
  const active = tabs.find((tab) => tab.active);
  return { tabs, active_id: active ? active.id : previous.active_id };
}

/** The record of the active tab id, when the list still holds one. */
export function active_tab(state: TabListState): TabRecord | null {
  if (state.active_id === null) return null;
  return state.tabs.find((tab) => tab.id === state.active_id) ?? null;
}

/** Accepts only an array payload; anything else is ignored by the caller. */
export function as_tab_list(payload: unknown): TabRecord[] | null {
  return Array.isArray(payload) ? (payload as TabRecord[]) : null;
}
