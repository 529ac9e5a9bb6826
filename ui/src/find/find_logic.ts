// The find bar's pure rules: the count text and
// whether the arrows may step through matches.
import type { FindStatus } from '../bridge/commands';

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
