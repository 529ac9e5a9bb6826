// The theme store: the stored preference, the system scheme, and a theme a
// private window forces for the life of the page.
import { useEffect, useState } from 'preact/hooks';
import mark_light from './assets/icon-64.png';
import mark_dark from './assets/icon-64-dark.png';

export type ThemePreference = 'light' | 'dark' | 'system';
export type Theme = 'light' | 'dark';

export const THEME_KEY = 'parvello-theme';
const DARK_QUERY = '(prefers-color-scheme: dark)';

export function parse_preference(stored: string | null): ThemePreference {
  return stored === 'light' || stored === 'dark' || stored === 'system' ? stored : 'system';
}

export function resolve_theme(preference: ThemePreference, system_dark: boolean): Theme {
  if (preference === 'system') return system_dark ? 'dark' : 'light';
  return preference;
}

function read_storage(): string | null {
  try {
    return localStorage.getItem(THEME_KEY);
  } catch {
    return null;
  }
}

export class ThemeStore {
  private preference_: ThemePreference;
  private resolved_: Theme;
  private forced_: Theme | null = null;
  private readonly subscribers = new Set<() => void>();
  private readonly media: MediaQueryList | null;

  constructor() {
    this.media = typeof matchMedia === 'function' ? matchMedia(DARK_QUERY) : null;
    this.preference_ = parse_preference(read_storage());
    this.resolved_ = this.resolve();
    this.media?.addEventListener('change', () => {
      if (this.preference_ !== 'system') return;
      this.resolved_ = this.resolve();
      this.apply();
      this.notify();
    });
  }

  private resolve(): Theme {
    return resolve_theme(this.preference_, this.media?.matches ?? false);
  }

  private notify(): void {
    for (const callback of [...this.subscribers]) callback();
  }

  get preference(): ThemePreference {
    return this.preference_;
  }

  get effective(): Theme {
    return this.forced_ ?? this.resolved_;
  }

  get is_forced(): boolean {
    return this.forced_ !== null;
  }

  get wordmark(): string {
    return this.effective === 'dark' ? mark_dark : mark_light;
  }

  apply(): void {
    document.documentElement.setAttribute('data-theme', this.effective);
  }

  set_preference(value: ThemePreference): void {
    if (this.forced_ !== null || value === this.preference_) return;
    try {
      localStorage.setItem(THEME_KEY, value);
    } catch (e) {
      console.error('could not store the theme preference:', e);
    }
    this.preference_ = value;
    this.resolved_ = this.resolve();
    this.apply();
    this.notify();
  }

  toggle(): void {
    this.set_preference(this.effective === 'dark' ? 'light' : 'dark');
  }

  reload_preference(): void {
    this.preference_ = parse_preference(read_storage());
    this.resolved_ = this.resolve();
    this.apply();
    this.notify();
  }

  force(theme: Theme): void {
    this.forced_ = theme;
    this.apply();
    this.notify();
  }

  subscribe(callback: () => void): () => void {
    this.subscribers.add(callback);
    return () => this.subscribers.delete(callback);
  }
}

let store: ThemeStore | null = null;

/** The one theme store of this page. */
export function theme_store(): ThemeStore {
  store ??= new ThemeStore();
  return store;
}

/** Redraws its user on every change of the theme store. */
export function use_theme(): ThemeStore {
  const themes = theme_store();
  const [, set_revision] = useState(0);
  useEffect(() => themes.subscribe(() => set_revision((n) => n + 1)), [themes]);
  return themes;
}
