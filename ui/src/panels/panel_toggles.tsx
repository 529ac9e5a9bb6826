// The toolbar's two panel toggles, the last controls of its end group: the
// vault panel's, then the Deck's.
import { LockOpen, PanelRight } from 'lucide-preact';
import { Tooltip } from '../kit/kit';
import { DECK_ID } from '../deck/deck';
import { VAULT_ID } from '../vault/vault_panel';

export function PanelToggles({
  deck_open,
  vault_open,
  toggle_deck,
  toggle_vault,
}: {
  deck_open: boolean;
  vault_open: boolean;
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
          <LockOpen size={15} strokeWidth={2} />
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
