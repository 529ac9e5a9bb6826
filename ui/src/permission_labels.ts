// How a stored permission decision reads wherever the interface shows one.

export interface PermissionEntry {
  kind: string;
  label: string;
  state: string;
  defaultState: string;
}

/** "Allowed", "Blocked", or "Ask" for anything else. */
export function permission_state_text(state: string): string {
  if (state === 'allow') return 'Allowed';
  if (state === 'block') return 'Blocked';
  return 'Ask';
}

/** "Allow", "Block", or "Ask" for anything else. */
export function permission_choice_text(state: string): string {
  if (state === 'allow') return 'Allow';
  if (state === 'block') return 'Block';
  return 'Ask';
}

/** The records whose state differs from the default. */
export const differing_records = (records: readonly PermissionEntry[]): PermissionEntry[] =>
  records.filter((r) => r.state !== r.defaultState);

/** A list counts as set when at least one record differs from its default. */
export const is_set = (records: readonly PermissionEntry[]): boolean => differing_records(records).length > 0;
