import { describe, expect, it } from 'vitest';
import table_text from './address_classification.json?raw';
import { address_display, address_text, canonical_address, classify_input, display_title, registry_entry } from './address';

describe('address display', () => {
  it.each([
    ['https://WWW.A.com/', { mode: 'url', host: 'a.com', rest: '', secure: true }],
    ['https://www.a.com/x?y#z', { mode: 'url', host: 'a.com', rest: '/x?y#z', secure: true }],
    ['http://h:8080/x', { mode: 'url', host: 'h:8080', rest: '/x', secure: false }],
    ['http://wwwx.test/', { mode: 'url', host: 'wwwx.test', rest: '', secure: false }],
    ['https://www.google.de/search?q=cats', { mode: 'search', label: 'Search', host: 'cats', rest: '', secure: true }],
    ['https://google.co.uk/search?q=a+b', { mode: 'search', label: 'Search', host: 'a b', rest: '', secure: true }],
    ['https://www.google.com.br/search', { mode: 'search', label: 'Search', host: '', rest: '', secure: true }],
    // Any other host keeps its address: a site cannot dress up as a search.
    ['https://google.evil.example/search?q=bank', { mode: 'url', host: 'google.evil.example', rest: '/search?q=bank', secure: true }],
    ['https://evil.example/?google.com/search', { mode: 'url', host: 'evil.example', rest: '/?google.com/search', secure: true }],
    ['https://google.de/webhp?q=x', { mode: 'url', host: 'google.de', rest: '/webhp?q=x', secure: true }],
    ['parvello//Settings', { mode: 'internal', label: 'parvello//', host: 'settings', rest: '', secure: true }],
    ['parvello//', { mode: 'internal', label: 'parvello//', host: '', rest: '', secure: true }],
    ['', { mode: 'empty', host: '', rest: '', secure: true }],
    // Text that is no address is shown as it is: it was no search.
    ['not a url', { mode: 'text', host: 'not a url', rest: '', secure: false }],
    [' foo.test ', { mode: 'text', host: 'foo.test', rest: '', secure: false }],
  ])('%s', (address, want) => {
    expect(address_display(address)).toEqual(want);
  });

  it.each([
    ['parvello//history', 'parvello//history'],
    ['https://www.google.de/search?q=cats', 'Search cats'],
    ['no url here', 'no url here'],
    ['https://www.example.com/a?b', 'example.com/a?b'],
    ['', ''],
  ])('address text of %j is %j', (address, want) => {
    expect(address_text(address)).toBe(want);
  });

  it.each([
    ['  Title  ', 'https://a.test/', 'Title'],
    ['', 'https://a.test/x', 'a.test/x'],
    ['https://a.test/x', 'https://a.test/x', 'a.test/x'],
    [null, 'parvello//newtab', 'parvello//newtab'],
    ['', 'two words', 'two words'],
  ])('display title of %j and %j is %j', (title, url, want) => {
    expect(display_title(title, url)).toBe(want);
  });

  it('has a registry entry only for the eight routes', () => {
    expect(registry_entry('account')?.title).toBe('Corvanta ID');
    expect(registry_entry('whatsnew')?.description).toBe('Changes in each Parvello release.');
    expect(registry_entry('nope')).toBeNull();
    expect(registry_entry('constructor')).toBeNull();
  });
});

// The same table the backend's tests read.
const table = JSON.parse(table_text) as {
  cases: { input: string; kind: string; route?: string; url?: string; query?: string; canonical: string }[];
};

describe('classification vectors', () => {
  it.each(table.cases.map((c) => [c.input, c] as const))('%j', (_input, c) => {
    const { input, canonical, ...want } = c;
    expect(classify_input(input)).toEqual(want);
    expect(canonical_address(input)).toBe(canonical);
  });
});
