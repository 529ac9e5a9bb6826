import { describe, expect, it } from 'vitest';
import { clean_args, failure_text, is_page_error } from './bridge';

describe('clean_args', () => {
  it('leaves absent values out so the backend sees them as missing', () => {
    expect(clean_args({ url: 'parvello//newtab', predecessorVisitId: undefined })).toEqual({ url: 'parvello//newtab' });
    expect(Object.keys(clean_args({ a: undefined }))).toEqual([]);
    expect(clean_args({ tabId: 'tab-1', muted: false, n: 0, z: null })).toEqual({ tabId: 'tab-1', muted: false, n: 0, z: null });
    expect(clean_args(undefined)).toEqual({});
  });
});

describe('failure_text', () => {
  it.each([
    { failure: 'unknown tab id: tab-7', want: 'unknown tab id: tab-7', page: false },
    { failure: 'Command foo not allowed by ACL', want: 'Command foo not allowed by ACL', page: false },
    { failure: '<b>not markup</b>', want: '<b>not markup</b>', page: false },
    { failure: new Error('boom'), want: 'boom', page: true },
    { failure: { message: 'thrown object' }, want: 'thrown object', page: true },
    { failure: 42, want: '42', page: true },
  ])('$want', ({ failure, want, page }) => {
    expect(failure_text(failure)).toBe(want);
    expect(is_page_error(failure)).toBe(page);
  });
});
