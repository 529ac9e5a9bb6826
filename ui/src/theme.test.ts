import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ThemeStore, parse_preference, resolve_theme, THEME_KEY } from './theme';

describe('parse_preference', () => {
  it.each([
    ['light', 'light'],
    ['dark', 'dark'],
    ['system', 'system'],
    ['Dark', 'system'],
    ['LIGHT', 'system'],
    ['', 'system'],
    [null, 'system'],
  ])('%s gives %s', (stored, want) => {
    expect(parse_preference(stored)).toBe(want);
  });
  it('resolves system by the scheme', () => {
    expect(resolve_theme('system', true)).toBe('dark');
    expect(resolve_theme('system', false)).toBe('light');
    expect(resolve_theme('light', true)).toBe('light');
  });
});

describe('ThemeStore', () => {
  let storage: Map<string, string>;
  let attributes: Map<string, string>;
  let media: { matches: boolean; listener: (() => void) | null };

  beforeEach(() => {
    storage = new Map();
    attributes = new Map();
    media = { matches: false, listener: null };
    vi.stubGlobal('localStorage', {
      getItem: (k: string) => storage.get(k) ?? null,
      setItem: (k: string, v: string) => storage.set(k, v),
    });
    vi.stubGlobal('document', { documentElement: { setAttribute: (k: string, v: string) => attributes.set(k, v) } });
    vi.stubGlobal('matchMedia', () => ({
      get matches() {
        return media.matches;
      },
      addEventListener: (_: string, l: () => void) => (media.listener = l),
    }));
  });
  afterEach(() => vi.unstubAllGlobals());

  const system_turns = (dark: boolean) => {
    media.matches = dark;
    media.listener?.();
  };

  it('follows the system while the preference is system', () => {
    const store = new ThemeStore();
    const notified = vi.fn();
    store.subscribe(notified);
    store.apply();
    expect(attributes.get('data-theme')).toBe('light');
    system_turns(true);
    expect(attributes.get('data-theme')).toBe('dark');
    expect(notified).toHaveBeenCalledTimes(1);
  });

  it('toggling from system while the system is dark stores light', () => {
    media.matches = true;
    const store = new ThemeStore();
    store.toggle();
    expect(storage.get(THEME_KEY)).toBe('light');
    expect(store.effective).toBe('light');
    expect(attributes.get('data-theme')).toBe('light');
  });

  it('setting the current preference again changes and notifies nothing', () => {
    storage.set(THEME_KEY, 'dark');
    const store = new ThemeStore();
    const notified = vi.fn();
    store.subscribe(notified);
    store.set_preference('dark');
    expect(notified).not.toHaveBeenCalled();
  });

  it('a forced theme wins over every later change', () => {
    storage.set(THEME_KEY, 'light');
    const store = new ThemeStore();
    store.force('dark');
    store.toggle();
    store.set_preference('system');
    system_turns(false);
    storage.set(THEME_KEY, 'light');
    store.reload_preference();
    expect(store.is_forced).toBe(true);
    expect(storage.get(THEME_KEY)).toBe('light');
    expect(attributes.get('data-theme')).toBe('dark');
    expect(store.wordmark).toContain('icon-64-dark');
  });

  it('reloads a preference another window stored', () => {
    const store = new ThemeStore();
    storage.set(THEME_KEY, 'dark');
    expect(store.effective).toBe('light');
    store.reload_preference();
    expect(store.effective).toBe('dark');
    expect(store.wordmark).toContain('icon-64-dark');
  });

  it('a removed subscriber hears nothing', () => {
    const store = new ThemeStore();
    const notified = vi.fn();
    store.subscribe(notified)();
    store.toggle();
    expect(notified).not.toHaveBeenCalled();
  });
});
