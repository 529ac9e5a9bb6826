// The window's tab list and the rule by which a new list replaces the old.
import type { TabView } from '../bridge/commands';

export interface TabListState {
  tabs: TabView[];
  active_id: string | null;
}

/** A new list replaces the old one whole; the active id survives a list with no active tab. */
export function replace_tab_list(previous: TabListState, tabs: TabView[]): TabListState {
  const active = tabs.find((tab) => tab.active);
  return { tabs, active_id: active ? active.id : previous.active_id };
}

/** The record of the active tab id, when the list still holds one. */
export function active_tab(state: TabListState): TabView | null {
  if (state.active_id === null) return null;
  return state.tabs.find((tab) => tab.id === state.active_id) ?? null;
}
