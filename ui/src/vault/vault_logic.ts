// The vault panel's pure rules: the shapes it accepts, the texts it shows and
// the failure message of an action. Passwords never pass through here.

import type { ItemSummary, VaultSnapshot } from '../bridge/commands';

/**
 * The message of a failed action: the fixed text for a backend failure (a
 * text), the failure's own message when the interface raised it.
 */
export const failure_message = (failure: unknown, fixed: string): string =>
  failure instanceof Error && failure.message ? failure.message : fixed;

/** What the user is told when an add-item answer saved nothing. */
export const NOT_SAVED_SIGNED_OUT = 'Sign in to Corvanta ID to save this login.';
export const NOT_SAVED_NO_VAULT = 'You do not have a vault yet. Create it on Corvanta ID to save logins.';
export const NOT_SAVED_NO_KEYRING = 'No system keyring is running: signing in and the vault need one.';

/**
 * Why an add-item answer saved nothing, or null when it saved: without a
 * session or a personal vault the command answers a snapshot of that status
 * instead of failing.
 */
export function not_saved_reason(answer: Pick<VaultSnapshot, 'status'>): string | null {
  const status = answer.status;
  if (status === 'signedOut') return NOT_SAVED_SIGNED_OUT;
  if (status === 'noVault') return NOT_SAVED_NO_VAULT;
  return null;
}

export const item_subline = (item: ItemSummary): string => item.username || item.domains?.[0] || item.itemType || '';

export const unreadable_text = (n: number): string => (n === 1 ? '1 item could not be read.' : `${n} items could not be read.`);

export const AUTO_LOCK_CHOICES = [1, 5, 10, 15, 30, 60];

export const SNAPSHOT_INTERVAL_MS = 5000;
export const PAIRING_INTERVAL_MS = 2000;
export const REVEAL_MS = 30000;
export const COPIED_MS = 1500;
export const OFFER_MS = 120000;
