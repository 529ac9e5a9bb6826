// The New Tab page (route `newtab`): a search box for the current tab, up to
// four recent sites, four browser pages, and a customisation panel whose
// choices stay in the interface's own storage (the background in its
// indexed database).
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { ArrowUpRight, Palette, Search, SlidersHorizontal, Sparkles } from 'lucide-preact';
import { bridge, log_failure } from '../../bridge/bridge';
import { invoke_command } from '../../bridge/commands';
import { INTERNAL_PREFIX, REGISTRY, type Route } from '../../address';
import { use_theme } from '../../theme';
import { typed_in_field } from '../../typed_text';
import { CreditLine } from '../scaffold';
import type { PageProps } from '../page_props';
import type { HistoryEntry } from '../../bridge/commands';
import { BACKGROUND_FAILURES as F, LAYOUTS, LAYOUT_TEXTS, NEWTAB_TEXTS as T, type Layout } from './texts';
import {
  PAGES_KEY,
  RECENTS_KEY,
  STYLE_KEY,
  WELCOME_KEY,
  parse_layout,
  parse_shown,
  position_mark,
  recent_tiles,
} from './newtab_logic';
import { ACCEPT, prepare_background, read_background, write_background, type BackgroundRecord } from './background_store';
import '../../styles/newtab.css';

const SHORTCUT_ROUTES: readonly Route[] = ['history', 'bookmarks', 'downloads', 'settings'];
const SHORTCUTS = SHORTCUT_ROUTES.map((route) => REGISTRY[route]);

function read_key(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

function write_key(key: string, value: string): void {
  try {
    localStorage.setItem(key, value);
  } catch (e) {
    log_failure(`storage ${key}`, e);
  }
}

function Title({ layout }: { layout: Layout }) {
  if (layout === 'focus') {
    return (
      <h1 class="ntp-title">
        {T.title_focus_1}
        <br />
        {T.title_focus_2}
      </h1>
    );
  }
  if (layout === 'dashboard') {
    return (
      <h1 class="ntp-title">
        {T.title_dashboard}
        <span class="ntp-title-dot">{T.title_dashboard_dot}</span>
      </h1>
    );
  }
  return <h1 class="ntp-title">{T.title_quiet}</h1>;
}

export function NewTabPage({ navigate, open, openRoute }: PageProps) {
  const themes = use_theme();
  const [layout, set_layout] = useState<Layout>(() => parse_layout(read_key(STYLE_KEY)));
  const [show_recents, set_show_recents] = useState(() => parse_shown(read_key(RECENTS_KEY)));
  const [show_pages, set_show_pages] = useState(() => parse_shown(read_key(PAGES_KEY)));
  const [show_welcome, set_show_welcome] = useState(() => parse_shown(read_key(WELCOME_KEY)));
  const [query, set_query] = useState('');
  const [recents, set_recents] = useState<HistoryEntry[]>([]);
  const [record, set_record] = useState<BackgroundRecord | null>(null);
  const [photo, set_photo] = useState<string | null>(null);
  const [busy, set_busy] = useState(false);
  const [error, set_error] = useState('');
  const [panel_open, set_panel_open] = useState(false);
  const alive = useRef(true);
  const chooser = useRef<HTMLInputElement>(null);

  useEffect(() => {
    alive.current = true;
    read_background().then(
      (stored) => alive.current && set_record(stored),
      () => alive.current && set_error(F.read),
    );
    invoke_command(bridge(), 'get_browser_settings').then(
      (settings) => alive.current && set_show_recents(settings.newTabRecents),
      () => undefined,
    );
    return () => {
      alive.current = false;
    };
  }, []);

  useEffect(() => {
    if (!show_recents) return;
    invoke_command(bridge(), 'recent_pages', { limit: 8 }).then(
      (answer) => alive.current && set_recents(answer),
      () => undefined,
    );
  }, [show_recents]);

  // The object address lives as long as its record is the page's.
  useEffect(() => {
    if (!record) {
      set_photo(null);
      return;
    }
    const address = URL.createObjectURL(record.image);
    set_photo(address);
    return () => URL.revokeObjectURL(address);
  }, [record]);

  const tiles = useMemo(() => recent_tiles(recents), [recents]);
  const texts = LAYOUT_TEXTS[layout];

  const submit = (e: Event) => {
    e.preventDefault();
    if (!query.trim()) return;
    navigate(typed_in_field(query));
    set_query('');
  };

  const choose = async (file: File | undefined) => {
    if (!file) return;
    set_busy(true);
    set_error('');
    try {
      const prepared = await prepare_background(file);
      await write_background(prepared);
      if (alive.current) set_record(prepared);
    } catch (e) {
      if (alive.current) set_error(e instanceof Error ? e.message : F.storage_full);
    } finally {
      if (alive.current) set_busy(false);
      if (chooser.current) chooser.current.value = '';
    }
  };

  const remove = async () => {
    set_busy(true);
    try {
      await write_background(null);
      if (alive.current) {
        set_record(null);
        set_error('');
      }
    } catch {
      if (alive.current) set_error(F.remove);
    } finally {
      if (alive.current) set_busy(false);
    }
  };

  const pick_layout = (next: Layout) => {
    set_layout(next);
    write_key(STYLE_KEY, next);
  };
  const toggle = (key: string, set: (v: boolean) => void) => (e: Event) => {
    const checked = (e.currentTarget as HTMLInputElement).checked;
    set(checked);
    write_key(key, checked ? 'true' : 'false');
  };

  const root = [
    'ip-page ip-page-center ntp-page-shell',
    `ntp-style-${layout}`,
    record && 'ntp-custom-background',
    record && (record.light ? 'ntp-background-light' : 'ntp-background-dark'),
  ]
    .filter(Boolean)
    .join(' ');
  const style = photo ? { '--ntp-photo': `url(${JSON.stringify(photo)})` } : undefined;

  return (
    <div class={root} style={style}>
      <div class="ntp">
        <header class="ntp-masthead">
          <span class="ntp-wordmark">
            <img src={themes.wordmark} alt="" width={layout === 'quiet' ? 20 : 28} height={layout === 'quiet' ? 20 : 28} draggable={false} />
            {T.wordmark}
          </span>
          <span class="ntp-edition">{texts.edition}</span>
        </header>

        <section class="ntp-hero">
          {show_welcome && (
            <>
              <p class="mf-eyebrow ntp-eyebrow">{texts.eyebrow}</p>
              <Title layout={layout} />
              {layout === 'dashboard' && (
                <p class="ntp-kicker">
                  <Sparkles size={14} aria-hidden="true" />
                  {T.kicker}
                </p>
              )}
            </>
          )}
          <form class="ntp-search" role="search" onSubmit={submit}>
            <Search class="ntp-search-icon" size={16} aria-hidden="true" />
            <input
              class="ntp-search-input"
              type="text"
              value={query}
              placeholder={T.search_placeholder}
              aria-label={T.search_placeholder}
              spellcheck={false}
              autocomplete="off"
              onInput={(e) => set_query((e.currentTarget as HTMLInputElement).value)}
            />
            <button class="ntp-search-go" type="submit" aria-label={T.search_go} disabled={!query.trim()}>
              <ArrowUpRight size={18} aria-hidden="true" />
            </button>
          </form>
        </section>

        {panel_open && (
          <section class="ntp-customization-panel" aria-label={T.panel_name}>
            <div class="ntp-background-controls">
              <span class="ntp-style-label">{T.background_label}</span>
              <input
                ref={chooser}
                class="ntp-background-input"
                type="file"
                accept={ACCEPT}
                hidden
                onChange={(e) => void choose((e.currentTarget as HTMLInputElement).files?.[0])}
              />
              <button type="button" class="mf-button mf-button-outline" disabled={busy} onClick={() => chooser.current?.click()}>
                {busy ? T.saving_image : T.choose_image}
              </button>
              {record && (
                <button type="button" class="mf-button mf-button-quiet" disabled={busy} onClick={() => void remove()}>
                  {T.remove_image}
                </button>
              )}
              <p class="ntp-background-hint">{T.background_hint}</p>
              {error && (
                <p class="ntp-background-error" role="alert">
                  {error}
                </p>
              )}
            </div>
            <div class="ntp-style-picker" role="group" aria-label={T.layout_picker}>
              <span class="ntp-style-label">
                <Palette size={14} aria-hidden="true" />
                {T.layout_label}
              </span>
              {LAYOUTS.map((name) => (
                <button
                  type="button"
                  key={name}
                  class={`ntp-style-choice${layout === name ? ' is-active' : ''}`}
                  aria-pressed={layout === name}
                  onClick={() => pick_layout(name)}
                >
                  {LAYOUT_TEXTS[name].button}
                  <small>{LAYOUT_TEXTS[name].line}</small>
                </button>
              ))}
            </div>
            <div class="ntp-section-options">
              <label>
                <input type="checkbox" checked={show_welcome} onChange={toggle(WELCOME_KEY, set_show_welcome)} />
                {T.option_welcome}
              </label>
              <label>
                <input type="checkbox" checked={show_recents} onChange={toggle(RECENTS_KEY, set_show_recents)} />
                {T.option_recents}
              </label>
              <label>
                <input type="checkbox" checked={show_pages} onChange={toggle(PAGES_KEY, set_show_pages)} />
                {T.option_pages}
              </label>
            </div>
          </section>
        )}

        <div class="ntp-body">
          {show_recents && tiles.length > 0 && (
            <section class="ntp-section" aria-labelledby="ntp-recents-title">
              <h2 class="ntp-section-title" id="ntp-recents-title">
                {texts.recents_heading}
              </h2>
              <div class="ntp-recents">
                {tiles.map((tile, index) => (
                  <button
                    type="button"
                    key={tile.host}
                    class="ntp-recent parvello-texture"
                    title={tile.entry.title || tile.entry.url}
                    onClick={() => open(tile.entry.url)}
                  >
                    <span class="ntp-recent-mark" aria-hidden="true">
                      {layout === 'focus' ? position_mark(index) : tile.monogram}
                    </span>
                    <span class="ntp-recent-title">{tile.entry.title || tile.host}</span>
                    <span class="ntp-recent-host">{tile.host}</span>
                    <ArrowUpRight class="ntp-recent-arrow" size={14} aria-hidden="true" />
                  </button>
                ))}
              </div>
            </section>
          )}
          {show_pages && (
            <section class="ntp-section" aria-labelledby="ntp-pages-title">
              <h2 class="ntp-section-title" id="ntp-pages-title">
                {texts.pages_heading}
              </h2>
              <div class="ntp-pages">
                {SHORTCUTS.map((entry) => (
                  <button type="button" key={entry.name} class="ntp-page parvello-texture" onClick={() => openRoute(entry.name)}>
                    <entry.icon class="ntp-page-icon" size={18} />
                    <span class="ntp-page-title">{entry.title}</span>
                    <code class="ntp-code ntp-page-route">{`${INTERNAL_PREFIX}${entry.name}`}</code>
                  </button>
                ))}
              </div>
            </section>
          )}
        </div>

        <button
          type="button"
          class="ntp-customize mf-button mf-button-quiet"
          aria-expanded={panel_open}
          onClick={() => set_panel_open(!panel_open)}
        >
          <SlidersHorizontal size={14} aria-hidden="true" />
          {T.customize}
        </button>
        <CreditLine />
      </div>
    </div>
  );
}
