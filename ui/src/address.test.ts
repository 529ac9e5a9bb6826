import { describe, expect, it } from 'vitest';
import { canonical_address, is_web_address, route_of, stored_address_to_open } from './address';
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

describe('is_web_address', () => {
  it('holds for absolute http and https addresses alone', () => {
    expect(['https://a.test/x', 'HTTP://A.test', 'http://127.0.0.2:8000/f.csv'].map(is_web_address)).toEqual([true, true, true]);
    const others = [
      'data:text/csv,name,email%0Aann,ann@example.com',
      'blob:http://127.0.0.2:8000/2b1f4c3e',
      'about:blank',
      'javascript:alert(1)',
      'file:///home/ann/f.csv',
      'parvello//downloads',
      'example.com/f.csv',
      'two words',
      '',
    ];
    expect(others.filter(is_web_address)).toEqual([]);
  });
});

describe('stored_address_to_open', () => {
  // What a visit, a recent site or a recently closed tab opens: never the
  // stored text as typed (words in it would be a search).
  it.each([
    ['https://Shop.TEST/receipt#a b', 'https://shop.test/receipt#a%20b'],
    ['http://127.0.0.2:8000/', 'http://127.0.0.2:8000/'],
    ['parvello//history', 'parvello//history'],
    ['PARVELLO://Settings/x', 'parvello//settings'],
    ['parvello//nope', 'parvello//nope'],
    ['about:blank#receipt 4711 ann@example.test', null],
    ['about:blank', null],
    ['data:text/html,<p>ann@example.test</p>', null],
    ['javascript:alert(1)', null],
    ['receipt 4711 ann@example.test', null],
    ['example.test', null],
    ['', null],
  ])('%j opens %j', (stored, want) => {
    expect(stored_address_to_open(stored)).toBe(want);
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
