// The small texts that show a stored site-permission decision.
import type { PermissionEntry } from '../bridge/commands';

/** "Allowed", "Blocked", or "Ask" for ask and anything else. */
export function permission_state_text(state: string): string {
  if (state === 'allow') return 'Allowed';
  if (state === 'block') return 'Blocked';
  return 'Ask';
}

/** "Allow", "Block", or "Ask" for ask and anything else. */
export function permission_choice_text(state: string): string {
  if (state === 'allow') return 'Allow';
  if (state === 'block') return 'Block';
  return 'Ask';
}

/** The records whose state differs from their default. */
export function set_permissions(records: readonly PermissionEntry[]): PermissionEntry[] {
  return records.filter((r) => r.state !== r.defaultState);
}

/** A site counts as set when at least one record differs from its default. */
export function permissions_are_set(records: readonly PermissionEntry[]): boolean {
  return set_permissions(records).length > 0;
}

/** "Permissions set: Camera Allowed, …", or "" when nothing is set. */
export function permission_summary(records: readonly PermissionEntry[]): string {
  const set = set_permissions(records);
  if (set.length === 0) return '';
  return `Permissions set: ${set.map((r) => `${r.label} ${permission_state_text(r.state)}`).join(', ')}`;
}
