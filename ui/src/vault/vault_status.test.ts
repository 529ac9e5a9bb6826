import { describe, expect, it } from 'vitest';
import { vault_look } from './vault_status';

describe('vault_look', () => {
  const at = 1_800_000_000;
  it.each([
    ['nothing known yet', null, 'none'],
    ['signed out', { status: 'signedOut', locksAt: null }, 'none'],
    ['no vault', { status: 'noVault', locksAt: null }, 'none'],
    ['not enrolled', { status: 'notEnrolled', locksAt: null }, 'none'],
    ['out of reach', { status: 'unavailable', locksAt: null }, 'none'],
    ['locked', { status: 'locked', locksAt: null }, 'locked'],
    ['unlocked', { status: 'unlocked', locksAt: at + 1 }, 'unlocked'],
    ['unlocked and due to lock', { status: 'unlocked', locksAt: at }, 'locked'],
    ['unlocked with no lock time', { status: 'unlocked', locksAt: null }, 'unlocked'],
  ] as const)('%s', (_, snapshot, want) => {
    expect(vault_look(snapshot, at * 1000)).toBe(want);
  });
});
