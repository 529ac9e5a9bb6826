// The offer to save a login just submitted on a page. The offer (with its
// password) lives only in the chrome's memory: dropped on "Not now", on a
// successful save and 120 seconds after it came; it is shown only while its
// tab is the active one. A save that did not happen keeps the offer and says
// why. Each offer reads the vault's state once: while nobody is signed in,
// the account has no vault or no system keyring runs, no save can be made,
// so the bar offers no "Save" and says why; "Open Murzen" leads to the
// panel, which offers the way there.
import { useEffect, useState } from 'preact/hooks';
import { Lock } from 'lucide-preact';
import type { Bridge } from '../bridge/bridge';
import { failure_text, log_failure } from '../bridge/bridge';
import { invoke_command, type PasswordSaveOffer } from '../bridge/commands';
import { NOT_SAVED_NO_KEYRING, OFFER_MS, not_saved_reason } from './vault_logic';
import { use_vault_status, vault_status } from './vault_status';
import '../styles/chrome_bars.css';

/** Drops the offer 120 s after it came; a newer offer starts the time again. */
export function use_offer_expiry(offer: PasswordSaveOffer | null, drop: () => void): void {
  useEffect(() => {
    if (!offer) return;
    const timer = window.setTimeout(drop, OFFER_MS);
    return () => window.clearTimeout(timer);
  }, [offer]);
}

export interface SaveOfferBarProps {
  bridge: Bridge;
  offer: PasswordSaveOffer;
  drop(): void;
  open_vault(): void;
}

export function SaveOfferBar({ bridge, offer, drop, open_vault }: SaveOfferBarProps) {
  const [saving, set_saving] = useState(false);
  const [error, set_error] = useState<string | null>(null);
  const vault = use_vault_status(bridge);
  // A newer offer starts with no error, and with the vault's state read
  // afresh (the user may have signed in since the last one).
  useEffect(() => {
    set_error(null);
    void vault.refresh();
  }, [offer]);
  // Why no save can be made now; null while one can, or nothing is known.
  const cannot_save = vault.keyring_missing
    ? NOT_SAVED_NO_KEYRING
    : vault.status === null
      ? null
      : not_saved_reason({ status: vault.status });

  const save = () => {
    set_error(null);
    set_saving(true);
    const { title, username, password, url } = offer;
    invoke_command(bridge, 'vault_add_item', { title, username, password, url })
      .then(
        (answer) => {
          vault_status().take(answer);
          // Without a session or a vault nothing was saved: the offer stays.
          const reason = not_saved_reason(answer);
          if (reason) set_error(reason);
          else drop();
        },
        (e) => {
          log_failure('vault_add_item', e);
          // The command's own sentence says what to do about it.
          set_error(failure_text(e) || 'Could not save this password.');
        },
      )
      .finally(() => set_saving(false));
  };

  return (
    <section class="password-save-offer" role="region" aria-label="Save password to Murzen" data-no-drag>
      <span class="password-save-icon">
        <Lock size={18} />
      </span>
      <div class="password-save-copy">
        <strong>Save this login to Murzen?</strong>
        <span>
          {offer.url}
          {offer.username ? ` · ${offer.username}` : ''}
        </span>
        {(cannot_save ?? error) && <span class="password-save-error">{cannot_save ?? error}</span>}
      </div>
      <div class="password-save-actions">
        <button type="button" class="mf-button mf-button-quiet" disabled={saving} onClick={drop}>
          Not now
        </button>
        <button type="button" class="mf-button mf-button-outline" onClick={open_vault}>
          Open Murzen
        </button>
        {cannot_save === null && (
          <button type="button" class="mf-button mf-button-solid password-save-primary" disabled={saving} onClick={save}>
            {saving ? 'Saving…' : 'Save'}
          </button>
        )}
      </div>
    </section>
  );
}
