// The chrome's own state that its actions change: tab search, the find bar,
// the side panels and the PDF bar's refresh token. Drawn by the components
// that own each part; none of it is stored.
import type { ClosedTab, OpenTab } from '../bridge/commands';

/** A page action that failed, and the failure's text as it came. */
export interface PageFailure {
  action: 'save-page' | 'view-source';
  reason: string;
}

export interface ActionState {
  tab_search_open: boolean;
  /** The lists as `get_open_tabs` and `get_closed_tabs` last answered. */
  open_tabs: OpenTab[];
  closed_tabs: ClosedTab[];
  find_open: boolean;
  /** The find field's text; kept while the bar is closed. */
  find_query: string;
  /** Raised by every request to open the find bar: the field takes the focus. */
  find_focus_token: number;
  deck_open: boolean;
  vault_open: boolean;
  /** Raised by every zoom action: the PDF bar reads the zoom again. */
  pdf_refresh: number;
  /** Why the last save page or page source failed; null once one works or it is dismissed. */
  page_failure: PageFailure | null;
  /** Why the last stored address chosen opened nothing; null once one opens or it is dismissed. */
  not_opened: string | null;
}

export const INITIAL_ACTION_STATE: ActionState = {
  tab_search_open: false,
  open_tabs: [],
  closed_tabs: [],
  find_open: false,
  find_query: '',
  find_focus_token: 0,
  deck_open: false,
  vault_open: false,
  pdf_refresh: 0,
  page_failure: null,
  not_opened: null,
};

export type ActionChange = (state: ActionState) => ActionState;

/** The Deck's toggle: opening it closes the vault panel first. */
export const toggle_deck: ActionChange = (s) => (s.deck_open ? { ...s, deck_open: false } : { ...s, vault_open: false, deck_open: true });
