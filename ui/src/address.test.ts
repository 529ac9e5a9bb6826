import { describe, expect, it } from 'vitest';
import { canonical_address, route_of } from './address';
import { is_usable_favicon } from './favicon';
import { field_id, alert_mark } from './kit/kit';

describe('canonical_address', () => {
  it.each([
    ['   ', ''],
    ['parvello//newtab', 'parvello//newtab'],
    ['PARVELLO://Settings/extra?x#y', 'parvello//settings'],
    ['parvello:', 'parvello//'],
    ['parvello:///', 'parvello//'],
    ['parvello//nope', 'parvello//nope'],
    ['https://Example.test', 'https://example.test/'],
    ['example.test/a b', 'example.test/a b'],
    ['example.test', 'https://example.test/'],
    ['  two words ', 'two words'],
    ['localhost', 'localhost'],
  ])('%j gives %j', (text, want) => {
    expect(canonical_address(text)).toBe(want);
  });
  it('finds no route outside the scheme', () => {
    expect(route_of('parvellox//newtab')).toBeNull();
    expect(route_of('https://parvello//newtab')).toBeNull();
  });
});

describe('is_usable_favicon', () => {
  it.each([
    ['https://example.test/favicon.ico', true],
    ['http://example.test/f.png', true],
    ['data:image/png;base64,AAAA', true],
    ['data:text/html,<script>alert(1)</script>', false],
    ['javascript:alert(1)', false],
    ['file:///etc/passwd', false],
    ['not a url', false],
    ['', false],
    [null, false],
  ])('%s: %s', (favicon, want) => {
    expect(is_usable_favicon(favicon)).toBe(want);
  });
});

describe('control kit rules', () => {
  it.each([
    [undefined, 'Search history', 'mf-input-search-history'],
    ['given', 'Search history', 'given'],
    [undefined, undefined, undefined],
    [undefined, 'Name', 'mf-input-name'],
  ])('field id %s / %s', (id, label, want) => {
    expect(field_id(id, label)).toBe(want);
  });
  it.each([
    ['success', '✓'],
    ['warning', '!'],
    ['info', 'i'],
    ['bogus', 'i'],
  ])('alert mark of %s', (variant, want) => {
    expect(alert_mark(variant)).toBe(want);
  });
});
