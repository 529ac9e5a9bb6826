import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Bridge, EventHandler, Json } from '../bridge/bridge';
import type { AccountStatus } from '../bridge/commands';
import { NO_PROFILE, SIGNED_OUT_STATUS } from './account_fixture';
import { AUTH_RESULT_EVENT, AccountStore, REFRESH_FAILED, is_keyring_missing } from './account_store';

const settle = () => new Promise((r) => setTimeout(r, 0));

const SIGNED_OUT = SIGNED_OUT_STATUS;
const signed_in = (extra: Partial<AccountStatus> = {}): AccountStatus => ({ ...SIGNED_OUT, signedIn: true, ...extra });
const ANA = { ...NO_PROFILE, displayName: 'Ana' };

// A bridge whose `account_status` answers come from a queue (a text fails).
function status_bridge(answers: (Json | { fail: string })[]) {
  const calls: string[] = [];
  const listeners = new Map<string, EventHandler>();
  const bridge = {
    label: 'main',
    invoke: (command: string) => {
      calls.push(command);
      const next = answers.shift() ?? null;
      return next && typeof next === 'object' && 'fail' in next ? Promise.reject(next.fail) : Promise.resolve(next);
    },
    listen: (event: string, handler: EventHandler) => {
      calls.push(`listen ${event}`);
      listeners.set(event, handler);
      return Promise.resolve(async () => undefined);
    },
  } as unknown as Bridge;
  return { bridge, calls, listeners };
}

afterEach(() => vi.restoreAllMocks());

describe('the account status store', () => {
  it('listens first, then reads; starts once', async () => {
    const { bridge, calls } = status_bridge([SIGNED_OUT]);
    const store = new AccountStore();
    const seen: (boolean | undefined)[] = [];
    store.subscribe(() => seen.push(store.status?.signedIn));
    store.start(bridge);
    store.start(bridge);
    expect(store.status).toBeNull();
    await settle();
    expect(calls).toEqual([`listen ${AUTH_RESULT_EVENT}`, 'account_status']);
    expect(seen).toEqual([false]);
  });

  it.each<[string, Json[], number]>([
    ['signed out', [SIGNED_OUT, SIGNED_OUT], 1],
    ['signed in', [SIGNED_OUT, signed_in(), signed_in({ profile: ANA })], 2],
  ])('reads once per sign-in result when %s, twice when signed in', async (_, answers, reads) => {
    const { bridge, calls, listeners } = status_bridge(answers);
    const store = new AccountStore();
    store.start(bridge);
    await settle();
    listeners.get(AUTH_RESULT_EVENT)!({ success: true, message: '' });
    await settle();
    await settle();
    expect(calls.filter((c) => c === 'account_status')).toHaveLength(1 + reads);
  });

  it('keeps the last status on a failure, logs it, and tells the caller', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const { bridge } = status_bridge([signed_in({ email: 'a@example.test' }), { fail: 'System clock is not available.' }, [1, 2]]);
    const store = new AccountStore();
    store.start(bridge);
    await settle();
    await expect(store.refresh()).resolves.toBe(false);
    await expect(store.refresh()).resolves.toBe(false);
    expect(store.status).toEqual(signed_in({ email: 'a@example.test' }));
    expect(error.mock.calls[0]).toEqual([REFRESH_FAILED, 'System clock is not available.']);
    // An answer of another shape is refused at the bridge, in its own line.
    expect(error.mock.calls[1]).toEqual(['refused the answer of account_status: answer is not AccountStatus']);
    expect(error.mock.calls[2][0]).toBe(REFRESH_FAILED);
  });

  it('tells its subscribers when no system keyring can be reached, and when one can again', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const missing = 'The system credential store is unavailable: no Secret Service is reachable on the session bus';
    const { bridge } = status_bridge([{ fail: missing }, { fail: 'System clock is not available.' }, SIGNED_OUT]);
    const store = new AccountStore();
    let told = 0;
    store.subscribe(() => told++);
    store.start(bridge);
    await settle();
    expect(store.status).toBeNull();
    expect(store.keyring_missing).toBe(true);
    expect(told).toBe(1);
    await store.refresh();
    expect(store.keyring_missing).toBe(false);
    await store.refresh();
    expect(store.status).toEqual(SIGNED_OUT);
    expect(store.keyring_missing).toBe(false);
    expect(is_keyring_missing('the vault returned a malformed value: the system credential store is unavailable')).toBe(true);
    expect(is_keyring_missing(new Error('network down'))).toBe(false);
  });
});
