// The account status store: the one shared copy of the Corvanta ID status in
// an interface page, read by every part of the interface that shows it.
import { useEffect, useState } from 'preact/hooks';
import type { Json } from '../bridge/bridge';
import { bridge, failure_text } from '../bridge/bridge';
import { invoke_command } from '../bridge/commands';

export interface AccountProfile {
  displayName?: string | null;
  avatarUrl?: string | null;
  country?: string | null;
  ulmPlus?: boolean;
  deactivated?: boolean;
  organizationId?: string | null;
  organizationName?: string | null;
  organizationLogoUrl?: string | null;
  role?: string | null;
}

export interface AccountStatus {
  signedIn: boolean;
  userId?: string | null;
  email?: string | null;
  expiresAt?: number | string | null;
  profile?: AccountProfile | null;
}

export class AccountStatusStore {
  private status_: AccountStatus | null = null;
  private started = false;
  private readonly subscribers = new Set<() => void>();

  constructor(
    private readonly read: () => Promise<Json>,
    private readonly listen: (event: string, handler: () => void) => void,
  ) {}

  /** None until the first answer. */
  get status(): AccountStatus | null {
    return this.status_;
  }

  /** Never fails: a failure is written to the console and the status stays. */
  async refresh(): Promise<AccountStatus | null> {
    try {
      const answer = await this.read();
      if (answer && typeof answer === 'object' && !Array.isArray(answer)) {
        this.status_ = answer as unknown as AccountStatus;
        for (const callback of [...this.subscribers]) callback();
      }
    } catch (e) {
      console.error('Could not refresh Corvanta ID account status:', failure_text(e));
    }
    return this.status_;
  }

  /** Done once, at the first use of the store. */
  start(): void {
    if (this.started) return;
    this.started = true;
    this.listen('corvanta-id-auth-result', () => {
      void this.refresh().then((status) => {
        if (status?.signedIn) void this.refresh();
      });
    });
    void this.refresh();
  }

  subscribe(callback: () => void): () => void {
    this.subscribers.add(callback);
    return () => this.subscribers.delete(callback);
  }
}

let store: AccountStatusStore | null = null;

/** The one account status store of this page. */
export function account_status_store(): AccountStatusStore {
  store ??= new AccountStatusStore(
    () => invoke_command(bridge(), 'account_status'),
    (event, handler) => void bridge().listen(event, handler).catch((e) => console.error(`listen ${event}:`, failure_text(e))),
  );
  return store;
}

/** Starts the store if needed; the user is drawn again on each change. */
export function use_account_status(): AccountStatus | null {
  const accounts = account_status_store();
  const [, set_revision] = useState(0);
  useEffect(() => {
    const stop = accounts.subscribe(() => set_revision((n) => n + 1));
    accounts.start();
    return stop;
  }, [accounts]);
  return accounts.status;
}
