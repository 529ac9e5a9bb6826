// The side panels' rules beside the Deck toggle of the chrome's action state:
// the vault toggle mirrors it, and each close button clears only its own flag.
import type { ActionChange } from '../chrome/action_state';

/** The vault toggle: opening it closes the Deck first. */
export const toggle_vault: ActionChange = (s) => (s.vault_open ? { ...s, vault_open: false } : { ...s, deck_open: false, vault_open: true });

/** "Murzen" in the Deck and "Open Murzen" in the save offer. */
export const open_vault: ActionChange = (s) => ({ ...s, deck_open: false, vault_open: true });

export const close_deck: ActionChange = (s) => ({ ...s, deck_open: false });
export const close_vault: ActionChange = (s) => ({ ...s, vault_open: false });
