// The chrome's navigate action, for the address field's choices, as a plan
// of backend calls: what the user typed goes to `navigate_tab` or
// `create_tab` as typed text; a row of an address the browser stored (a
// tab's, a bookmark's, a visit's, one of its pages) opens through the one
// way for stored addresses (./open_stored.ts), never as typed text.
import type { CommandCall, StoredAddress, TypedText } from '../bridge/commands';
import { plan_open } from './open_stored';

/** What the address field chose: its typed text, or a row's stored address (a tab row names its tab). */
export type FieldChoice = { typed: TypedText } | { stored: StoredAddress; tab_id?: string };

export interface NavigatePlan {
  calls: CommandCall[];
  /** Whether the omnibox leaves editing and the address field loses focus. */
  end_editing: boolean;
  /** Why a stored address opened nothing, for the notice under the toolbar; null otherwise. */
  refused: string | null;
}

/**
 * The calls of the navigate action. `typed_for`, given by the address field,
 * is the tab whose address was edited: when another tab is active by now
 * (a switch came between the typing and the choice), nothing is sent, so
 * text typed over one tab never replaces another.
 */
export function plan_navigate(
  choice: FieldChoice,
  new_tab: boolean | undefined,
  active_tab_id: string | null,
  typed_for?: string | null,
): NavigatePlan {
  const plan = (calls: CommandCall[], end_editing = true, refused: string | null = null) => ({ calls, end_editing, refused });
  if (typed_for !== undefined && typed_for !== active_tab_id) return plan([]);
  if ('stored' in choice) {
    if (choice.tab_id !== undefined && !new_tab) return plan([{ command: 'activate_tab', args: { tabId: choice.tab_id } }]);
    const open = plan_open(choice.stored, new_tab ? { new_tab: true } : { in_tab: active_tab_id });
    if ('call' in open) return plan([open.call]);
    return plan([], true, 'refused' in open ? open.refused : null);
  }
  const text = choice.typed;
  if (!text) return plan([], false);
  if (new_tab) return plan([{ command: 'create_tab', args: { url: text } }]);
  if (active_tab_id !== null) return plan([{ command: 'navigate_tab', args: { tabId: active_tab_id, url: text } }]);
  return plan([]);
}
