// The account status: one shared copy in an interface page for its whole
// life, read by the toolbar, the Settings page, the Deck and the account page.
// It starts at its first use: it listens for sign-in results, then asks for
// the status; every answer goes to every subscriber, and so does a failure
// for want of a system keyring, which the pages say in words.
import { useEffect, useState } from 'preact/hooks';
import type { Bridge } from '../bridge/bridge';
import { bridge as page_bridge, failure_text } from '../bridge/bridge';
import { invoke_command, listen_event, type AccountStatus, type CommandAnswers, type EventName } from '../bridge/commands';

export const AUTH_RESULT_EVENT = 'corvanta-id-auth-result' satisfies EventName;
export const REFRESH_FAILED = 'Could not refresh Corvanta ID account status:';

/**
 * Whether a command's failure says that the credential store, the system
 * keyring, cannot be reached (the backend's "The system credential store is
 * unavailable" sentences).
 */
export const is_keyring_missing = (failure: unknown): boolean =>
  failure_text(failure).toLowerCase().includes('credential store is unavailable');

export class AccountStore {
  private status_: AccountStatus | null = null;
  private keyring_missing_ = false;
  private sign_in_pending_ = false;
  private readonly subscribers = new Set<() => void>();
  private bridge: Bridge | null = null;

  /** The last status answered; null until the first answer. */
  get status(): AccountStatus | null {
    return this.status_;
  }

  /** The last refresh failed because no system keyring can be reached. */
  get keyring_missing(): boolean {
    return this.keyring_missing_;
  }

  get signed_in(): boolean {
    return this.status_?.signedIn === true;
  }

  /**
   * A sign-in was started here and has neither a result nor a cancel yet.
   * Kept with the store, not the account page: the page goes whenever its
   * tab is not shown (the sign-in opens a tab of its own), while the
   * sign-in goes on.
   */
  get sign_in_pending(): boolean {
    return this.sign_in_pending_;
  }

  set_sign_in_pending(pending: boolean): void {
    if (pending === this.sign_in_pending_) return;
    this.sign_in_pending_ = pending;
    this.notify();
  }

  get started(): boolean {
    return this.bridge !== null;
  }

  /** Done once: listen for sign-in results, then ask for the status. */
  start(bridge: Bridge): void {
    if (this.bridge) return;
    this.bridge = bridge;
    listen_event(bridge, AUTH_RESULT_EVENT, () => {
      this.set_sign_in_pending(false);
      void this.refresh().then((ok) => {
        // The profile of a fresh session may come later than the session.
        if (ok && this.signed_in) void this.refresh();
      });
    }).catch((e) => console.error(`listen ${AUTH_RESULT_EVENT}:`, failure_text(e)));
    void this.refresh();
  }

  /**
   * Asks for the status and tells every subscriber. Never fails: a failure is
   * written to the console and the last status stays. The answer says whether
   * this refresh succeeded, for a caller that shows it.
   */
  async refresh(): Promise<boolean> {
    const bridge = this.bridge;
    if (!bridge) return false;
    let status: CommandAnswers['account_status'];
    try {
      status = await invoke_command(bridge, 'account_status');
    } catch (e) {
      console.error(REFRESH_FAILED, failure_text(e));
      this.set_keyring_missing(is_keyring_missing(e));
      return false;
    }
    this.status_ = status;
    this.keyring_missing_ = false;
    this.notify();
    return true;
  }

  private set_keyring_missing(missing: boolean): void {
    if (missing === this.keyring_missing_) return;
    this.keyring_missing_ = missing;
    this.notify();
  }

  private notify(): void {
    for (const callback of [...this.subscribers]) callback();
  }

  subscribe(callback: () => void): () => void {
    this.subscribers.add(callback);
    return () => this.subscribers.delete(callback);
  }
}

let store: AccountStore | null = null;

/** The page's one store, started with `bridge` (the page's bridge by default) at its first use. */
export function account_store(bridge?: Bridge): AccountStore {
  store ??= new AccountStore();
  if (!store.started) store.start(bridge ?? page_bridge());
  return store;
}

/** The store, drawing the caller again on every change of the status. */
export function use_account(): AccountStore {
  const s = account_store();
  const [, set_revision] = useState(0);
  useEffect(() => s.subscribe(() => set_revision((n) => n + 1)), [s]);
  return s;
}
