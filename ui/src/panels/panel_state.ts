// The chrome's own state of its side panels and find bar. The chrome's action
// table changes the same fields (toggle-panel, find, stop); until it lands,
// this file is the seam between them and the components that draw them.
export interface PanelState {
  deck_open: boolean;
  vault_open: boolean;
  find_open: boolean;
  /** The find field's text; kept while the bar is closed. */
  find_query: string;
  /** Raised by every request to open the find bar: the field takes the focus. */
  find_focus_token: number;
}

export const INITIAL_PANEL_STATE: PanelState = {
  deck_open: false,
  vault_open: false,
  find_open: false,
  find_query: '',
  find_focus_token: 0,
};

export type PanelChange = (state: PanelState) => PanelState;

/** The Deck's toggle: opening it closes the vault panel first. */
export const toggle_deck: PanelChange = (s) => (s.deck_open ? { ...s, deck_open: false } : { ...s, vault_open: false, deck_open: true });

/** The vault toggle, the mirror rule. */
export const toggle_vault: PanelChange = (s) => (s.vault_open ? { ...s, vault_open: false } : { ...s, deck_open: false, vault_open: true });

/** "Murzen" in the Deck and "Open Murzen" in the save offer. */
export const open_vault: PanelChange = (s) => ({ ...s, deck_open: false, vault_open: true });

export const close_deck: PanelChange = (s) => ({ ...s, deck_open: false });
export const close_vault: PanelChange = (s) => ({ ...s, vault_open: false });
