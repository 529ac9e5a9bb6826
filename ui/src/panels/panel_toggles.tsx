// The toolbar's two panel toggles, the last controls of its end group: the
// vault panel's, then the Deck's.
import { PanelRight } from 'lucide-preact';
import { Tooltip } from '../kit/kit';
import { DECK_ID } from '../deck/deck';
import { VAULT_ID, VaultIcon } from '../vault/vault_panel';
import type { VaultLook } from '../vault/vault_status';

export function PanelToggles({
  deck_open,
  vault_open,
  vault_look,
  toggle_deck,
  toggle_vault,
}: {
  deck_open: boolean;
  vault_open: boolean;
  // The vault's state as this window last learned it.
  vault_look: VaultLook;
  toggle_deck(): void;
  toggle_vault(): void;
}) {
  return (
    <>
      <Tooltip text="Murzen">
        <button
          type="button"
          class={`icon-button${vault_open ? ' is-open' : ''}`}
          aria-label="Murzen"
          aria-expanded={vault_open ? 'true' : 'false'}
          aria-controls={VAULT_ID}
          onClick={toggle_vault}
        >
          <VaultIcon look={vault_look} size={15} strokeWidth={2} />
        </button>
      </Tooltip>
      <Tooltip text="Deck">
        <button
          type="button"
          class={`icon-button${deck_open ? ' is-open' : ''}`}
          aria-label={deck_open ? 'Close Deck' : 'Open Deck'}
          aria-expanded={deck_open ? 'true' : 'false'}
          aria-controls={DECK_ID}
          onClick={toggle_deck}
        >
          <PanelRight size={15} strokeWidth={2} />
        </button>
      </Tooltip>
    </>
  );
}
