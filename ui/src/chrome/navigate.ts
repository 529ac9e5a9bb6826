// The chrome's navigate action as a plan of backend calls, so every caller
// (pages, the bookmark bar, the omnibox) follows the same rule.
import type { CommandCall } from '../bridge/commands';
import { canonical_address } from '../address';

export interface NavigatePlan {
  calls: CommandCall[];
  /** Whether the omnibox leaves editing and the address field loses focus. */
  end_editing: boolean;
}

/**
 * The calls of the navigate action. `typed_for`, given by the address field,
 * is the tab whose address was edited: when another tab is active by now
 * (a switch came between the typing and the choice), nothing is sent, so
 * text typed over one tab never replaces another.
 */
export function plan_navigate(
  text: string,
  tab_id: string | undefined,
  new_tab: boolean | undefined,
  active_tab_id: string | null,
  typed_for?: string | null,
): NavigatePlan {
  if (typed_for !== undefined && typed_for !== active_tab_id) return { calls: [], end_editing: true };
  if (tab_id !== undefined && !new_tab) {
    return { calls: [{ command: 'activate_tab', args: { tabId: tab_id } }], end_editing: true };
  }
  const address = canonical_address(text);
  if (!address) return { calls: [], end_editing: false };
  if (new_tab) return { calls: [{ command: 'create_tab', args: { url: address } }], end_editing: true };
  if (active_tab_id !== null) {
    return { calls: [{ command: 'navigate_tab', args: { tabId: active_tab_id, url: address } }], end_editing: true };
  }
  return { calls: [], end_editing: true };
}
