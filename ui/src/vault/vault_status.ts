// What this interface page last learned of the vault, so the toolbar's vault
// button (and the panel's heading) never shows a state the vault is not in:
// an open padlock only while the vault is known to be unlocked, a closed one
// while it is known to be locked, and a key (the vault, no state) otherwise,
// before anything is known and where there is no vault to open (signed out,
// no vault, this device not enrolled, the vault out of reach).
//
// It asks nothing by itself while it knows of no unlocked vault: the vault's
// state costs requests to the hosted backend, made only while the panel is
// open and once for each offer to save a login, which offers to save only
// where a save can be made (./save_offer.tsx). Every snapshot the panel or
// the save offer receives comes here. An
// unlocked vault is read again (from memory, no request) when it is due to
// lock and when the window comes back to the front, since another window
// may have locked it.
import { useEffect, useState } from 'preact/hooks';
import type { Bridge } from '../bridge/bridge';
import { failure_text } from '../bridge/bridge';
import { is_keyring_missing } from '../account/account_store';
import { invoke_command, type VaultSnapshot } from '../bridge/commands';

export type VaultLook = 'unlocked' | 'locked' | 'none';

/** The look of the last snapshot at `now_ms`: unlocked only until it is due to lock. */
export function vault_look(snapshot: Pick<VaultSnapshot, 'status' | 'locksAt'> | null, now_ms: number): VaultLook {
  if (!snapshot) return 'none';
  if (snapshot.status === 'unlocked') {
    return snapshot.locksAt === null || now_ms < snapshot.locksAt * 1000 ? 'unlocked' : 'locked';
  }
  return snapshot.status === 'locked' ? 'locked' : 'none';
}

export class VaultStatus {
  private snapshot: Pick<VaultSnapshot, 'status' | 'locksAt'> | null = null;
  private keyring_missing_ = false;
  private readonly subscribers = new Set<() => void>();
  private bridge: Bridge | null = null;
  private due: number | undefined;

  constructor(private readonly now: () => number = () => Date.now()) {}

  get look(): VaultLook {
    return vault_look(this.snapshot, this.now());
  }

  /** The status of the last snapshot; null before one came. */
  get status(): VaultSnapshot['status'] | null {
    return this.snapshot?.status ?? null;
  }

  /** The last read failed for want of a system keyring, which the vault needs. */
  get keyring_missing(): boolean {
    return this.keyring_missing_;
  }

  /** Done once: the bridge to read again with, and the window's return to the front. */
  start(bridge: Bridge): void {
    if (this.bridge) return;
    this.bridge = bridge;
    window.addEventListener('focus', () => {
      if (this.look === 'unlocked') void this.refresh();
    });
  }

  take(snapshot: VaultSnapshot): void {
    this.snapshot = { status: snapshot.status, locksAt: snapshot.locksAt };
    this.keyring_missing_ = false;
    window.clearTimeout(this.due);
    this.due = undefined;
    if (snapshot.status === 'unlocked' && snapshot.locksAt !== null) {
      // A use elsewhere (a filled login) may have put the lock off: ask.
      const wait = Math.max(0, snapshot.locksAt * 1000 - this.now());
      this.due = window.setTimeout(() => {
        this.due = undefined;
        this.notify();
        void this.refresh();
      }, wait);
    }
    this.notify();
  }

  /** Reads the vault's state; a failure keeps what is known, written to the console. */
  async refresh(): Promise<void> {
    if (!this.bridge) return;
    try {
      this.take(await invoke_command(this.bridge, 'vault_snapshot'));
    } catch (e) {
      console.error('Could not read the vault state:', failure_text(e));
      if (is_keyring_missing(e) !== this.keyring_missing_) {
        this.keyring_missing_ = !this.keyring_missing_;
        this.notify();
      }
    }
  }

  private notify(): void {
    for (const callback of [...this.subscribers]) callback();
  }

  subscribe(callback: () => void): () => void {
    this.subscribers.add(callback);
    return () => this.subscribers.delete(callback);
  }
}

let status: VaultStatus | null = null;

/** The page's one vault status. */
export function vault_status(): VaultStatus {
  status ??= new VaultStatus();
  return status;
}

/** The page's vault status, drawing the caller again whenever it changes. */
export function use_vault_status(bridge: Bridge): VaultStatus {
  const s = vault_status();
  s.start(bridge);
  const [, set_revision] = useState(0);
  useEffect(() => s.subscribe(() => set_revision((n) => n + 1)), [s]);
  return s;
}

/** The vault's look, drawing the caller again whenever it changes. */
export function use_vault_look(bridge: Bridge): VaultLook {
  return use_vault_status(bridge).look;
}
