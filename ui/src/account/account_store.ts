// The window's account status: one shared copy in an interface page, fed by
// every `account_status` answer. The account page completes what it shows.
import { useEffect, useState } from 'preact/hooks';
import type { Json } from '../bridge/bridge';
import { log_failure } from '../bridge/bridge';

export interface AccountProfile {
  displayName?: string | null;
  avatarUrl?: string | null;
  [key: string]: Json | undefined;
}

export interface AccountStatus {
  signedIn: boolean;
  userId?: string | null;
  email?: string | null;
  expiresAt?: number | string | null;
  profile?: AccountProfile | null;
}

export class AccountStore {
  private status_: AccountStatus | null = null;
  private readonly subscribers = new Set<() => void>();

  get status(): AccountStatus | null {
    return this.status_;
  }

  get signed_in(): boolean {
    return this.status_?.signedIn === true;
  }

  /** Takes an `account_status` answer; one of another shape keeps the last status. */
  accept(answer: Json | undefined): void {
    if (answer === undefined) return;
    const a = answer as unknown as AccountStatus | null;
    if (!a || typeof a !== 'object' || typeof a.signedIn !== 'boolean') {
      log_failure('account_status', 'the answer has an unexpected shape');
      return;
    }
    this.status_ = a;
    for (const callback of [...this.subscribers]) callback();
  }

  subscribe(callback: () => void): () => void {
    this.subscribers.add(callback);
    return () => this.subscribers.delete(callback);
  }
}

let store: AccountStore | null = null;

export function account_store(): AccountStore {
  store ??= new AccountStore();
  return store;
}

export function use_account(): AccountStore {
  const s = account_store();
  const [, set_revision] = useState(0);
  useEffect(() => s.subscribe(() => set_revision((n) => n + 1)), [s]);
  return s;
}
