// The find bar's pure rules: the find state's shape, the count text and
// whether the arrows may step through matches.

export interface FindStatus {
  support: 'supported' | 'unsupported' | 'unavailable' | string;
  query: string;
  case_sensitive: boolean;
  match_count: number;
  current_match: number;
  open: boolean;
}

/** A find state from the backend, or null when it has another shape. */
export function as_find_status(value: unknown): FindStatus | null {
  const s = value as FindStatus | null;
  if (!s || typeof s !== 'object') return null;
  if (typeof s.support !== 'string' || typeof s.match_count !== 'number' || typeof s.current_match !== 'number') return null;
  if (typeof s.open !== 'boolean') return null;
  return s;
}

/** The count beside the field; `query` is the field's own text. */
export function count_text(result: FindStatus | null, query: string): string {
  if (!result || !result.open) return '';
  if (result.support === 'unsupported') return 'Not available here';
  if (result.support === 'unavailable') return 'Page not responding';
  if (query.trim() === '') return '';
  if (result.match_count === 0) return 'No results';
  return `${result.current_match} / ${result.match_count}`;
}

export const has_matches = (result: FindStatus | null): boolean =>
  result !== null && result.support === 'supported' && result.match_count > 0;

export const SEARCH_DELAY_MS = 120;
