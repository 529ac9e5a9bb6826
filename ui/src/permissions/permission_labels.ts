// The small texts that show a stored site-permission decision.

export interface PermissionEntry {
  kind: string;
  label: string;
  state: string;
  defaultState: string;
}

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

/** Accepts only a well-formed record list; anything else is null. */
export function as_permission_records(value: unknown): PermissionEntry[] | null {
  if (!Array.isArray(value)) return null;
  const ok = value.every(
    (r) =>
      r !== null &&
      typeof r === 'object' &&
      typeof (r as PermissionEntry).kind === 'string' &&
      typeof (r as PermissionEntry).label === 'string' &&
      typeof (r as PermissionEntry).state === 'string' &&
      typeof (r as PermissionEntry).defaultState === 'string',
  );
  return ok ? (value as PermissionEntry[]) : null;
}
