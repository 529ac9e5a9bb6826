import { describe, expect, it } from 'vitest';
import { RECORD_CHECKS, type FindStatus } from '../bridge/commands';
import { misfit } from '../bridge/check';
import { count_text, has_matches } from './find_logic';

const status = (extra: Partial<FindStatus> = {}): FindStatus => ({
  support: 'supported',
  query: 'abc',
  case_sensitive: false,
  match_count: 5,
  current_match: 2,
  open: true,
  ...extra,
});

describe('find count', () => {
  it.each([
    ['no result', null, 'abc', ''],
    ['closed session', status({ open: false }), 'abc', ''],
    ['unsupported, whatever the query', status({ support: 'unsupported' }), '', 'Not available here'],
    ['unavailable', status({ support: 'unavailable' }), 'abc', 'Page not responding'],
    ['no match', status({ match_count: 0, current_match: 0 }), 'abc', 'No results'],
    ['position', status(), 'abc', '2 / 5'],
    ['spaces only, matches reported', status(), '  ', ''],
    ['the field decides, not the result', status({ query: '' }), ' x ', '2 / 5'],
  ])('%s', (_name, result, query, text) => {
    expect(count_text(result as FindStatus | null, query as string)).toBe(text);
  });

  it('allows the arrows only for a supported result with matches', () => {
    expect(has_matches(status())).toBe(true);
    expect(has_matches(status({ match_count: 0 }))).toBe(false);
    expect(has_matches(status({ support: 'unavailable' }))).toBe(false);
    expect(has_matches(null)).toBe(false);
  });

  it('accepts only a find state', () => {
    expect(misfit(status(), 'FindStatus', RECORD_CHECKS, 'value')).toBeNull();
    expect(misfit({ support: 'supported' }, 'FindStatus', RECORD_CHECKS, 'value')).not.toBeNull();
    expect(misfit('supported', 'FindStatus', RECORD_CHECKS, 'value')).not.toBeNull();
    expect(misfit(null, 'FindStatus', RECORD_CHECKS, 'value')).not.toBeNull();
  });
});
