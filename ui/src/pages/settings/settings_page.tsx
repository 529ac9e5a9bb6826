// The Settings page (route `settings`): every user setting in twelve
// sections, a navigation column with a search over them. This is the shell:
// the navigation, the search, and each section's heading around its own
// component, which places the settings that name the section. Each control
// calls its command (use_settings_commands.ts) and shows the command's
// answer as the stored state.
import type { ComponentChildren } from 'preact';
import { useContext, useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { Settings as Gear } from 'lucide-preact';
import { Button } from '../../kit/kit';
import { use_whats_new } from '../../stores/whats_new';
import { IpPage } from '../scaffold';
import type { PageProps } from '../page_props';
import '../../styles/settings.css';
import { ChromeStateContext } from '../../chrome/chrome_state';
import { lists_hint } from '../../toolbar/toolbar_logic';
import { About } from './about';
import { Account } from './account';
import { Appearance } from './appearance';
import { BrowserPages } from './browser_pages';
import { Card } from './card';
import { Downloads } from './downloads';
import { Privacy } from './privacy';
import { SettingRows, has_setting_rows } from './setting_rows';
import { SitePermissions } from './site_permissions';
import { use_settings_commands } from './use_settings_commands';
import type { SettingsSection } from '../../bridge/commands';
import { SECTIONS, SECTION_IDS, keep_active, search_words, section_element_id, visible_sections } from './sections';
import { SETTINGS_TEXTS as T } from './texts';

/** The text a section is searched by: its navigation label, its text, and its inputs' labels and placeholders. */
function section_search_text(nav: string, el: HTMLElement | null): string {
  if (!el) return nav;
  const parts = [nav, el.textContent ?? ''];
  el.querySelectorAll('[aria-label], input, select').forEach((x) => {
    const label = x.getAttribute('aria-label');
    const placeholder = x.getAttribute('placeholder');
    if (label) parts.push(label);
    if (placeholder) parts.push(placeholder);
  });
  return parts.join(' ').toLowerCase();
}

const reduced_motion = () => typeof matchMedia === 'function' && matchMedia('(prefers-reduced-motion: reduce)').matches;

export function SettingsPage({ openRoute }: Pick<PageProps, 'openRoute'>) {
  const whats_new = use_whats_new();
  // The chrome's latest ad-blocking answer: whether a filter list is loaded yet.
  const ad_activity = useContext(ChromeStateContext)?.activity ?? null;

  const [query, set_query] = useState('');
  const [visible, set_visible] = useState<readonly SettingsSection[]>(SECTION_IDS);
  const [active, set_active] = useState<string | null>('appearance');
  const sections = useRef<Record<string, HTMLElement | null>>({});
  const commands = use_settings_commands();
  const { settings, decisions } = commands;

  // The search runs whenever the text, the settings or the site decisions
  // change; it reads the sections as drawn, hidden ones included.
  useLayoutEffect(() => {
    const words = search_words(query);
    const texts = Object.fromEntries(
      SECTIONS.map((s) => [s.id, section_search_text(s.nav, sections.current[s.id] ?? null)]),
    );
    const next = visible_sections(words, texts);
    if (next.join() !== visible.join()) set_visible(next);
    const kept = keep_active(active, next);
    if (kept !== active) set_active(kept);
  }, [query, settings, decisions, visible, active]);

  // The active section follows a band from 20% to 30% of the viewport.
  useEffect(() => {
    if (typeof IntersectionObserver === 'undefined') return;
    const intersecting = new Set<string>();
    const observer = new IntersectionObserver(
      (entries) => {
        for (const entry of entries) {
          const id = (entry.target as HTMLElement).dataset.section ?? '';
          if (entry.isIntersecting) intersecting.add(id);
          else intersecting.delete(id);
        }
        const first = SECTION_IDS.find((id) => visible.includes(id) && intersecting.has(id));
        if (first) set_active(first);
      },
      { rootMargin: '-20% 0px -70% 0px' },
    );
    for (const id of SECTION_IDS) {
      const el = sections.current[id];
      if (el) observer.observe(el);
    }
    return () => observer.disconnect();
  }, [visible.join()]);

  const go_to = (id: string) => {
    set_active(id);
    sections.current[id]?.scrollIntoView({ behavior: reduced_motion() ? 'auto' : 'smooth', block: 'start' });
  };

  // Each section's body around the settings that name it (none: null); the
  // type asks a body of every section.
  const in_card = (rows: ComponentChildren) => rows && <Card>{rows}</Card>;
  const then_rows = (own: ComponentChildren) => (rows: ComponentChildren) => (
    <>
      {own}
      {in_card(rows)}
    </>
  );
  const body: { readonly [S in SettingsSection]: (rows: ComponentChildren) => ComponentChildren } = {
    appearance: (rows) => <Appearance rows={rows} />,
    browsing: in_card,
    performance: in_card,
    booster: in_card,
    autofill: in_card,
    downloads: then_rows(<Downloads {...commands} />),
    pages: then_rows(<BrowserPages openRoute={openRoute} />),
    permissions: then_rows(<SitePermissions {...commands} />),
    privacy: then_rows(<Privacy />),
    velmoray: in_card,
    account: then_rows(<Account />),
    about: then_rows(<About openRoute={openRoute} whats_new_unseen={whats_new.unseen} {...commands} />),
  };
  const rows_of = (section: SettingsSection) => (has_setting_rows(section) ? <SettingRows section={section} {...commands} /> : null);

  const searching = query.trim() !== '';
  return (
    <IpPage icon={Gear} title={T.title} description={T.description} wide className="ip-settings">
      <aside class="ip-settings-nav parvello-texture">
        <div class="settings-search">
          <label class="mf-field">
            <span class="mf-field-label mf-visually-hidden">{T.search.label}</span>
            <input
              class="mf-input"
              type="search"
              placeholder={T.search.placeholder}
              value={query}
              onInput={(e) => set_query((e.currentTarget as HTMLInputElement).value)}
              onKeyDown={(e) => {
                if (e.key !== 'Escape') return;
                e.preventDefault();
                e.stopPropagation();
                set_query('');
              }}
            />
          </label>
          {query !== '' && (
            <Button variant="quiet" class="settings-search-clear" onClick={() => set_query('')}>
              {T.search.clear}
            </Button>
          )}
          <p class="ip-row-hint" aria-live="polite">
            {searching ? T.search.matching(visible.length) : T.search.all}
          </p>
        </div>
        <nav class="ip-nav" aria-label={T.search.nav_label}>
          {SECTIONS.filter((s) => visible.includes(s.id)).map((s) => (
            <button
              type="button"
              key={s.id}
              class={`ip-nav-item${s.id === active ? ' ip-nav-item-active' : ''}`}
              aria-current={s.id === active ? 'true' : undefined}
              onClick={() => go_to(s.id)}
            >
              <s.icon size={15} aria-hidden="true" />
              <span class="ip-nav-label">{s.nav}</span>
            </button>
          ))}
        </nav>
      </aside>
      <div class="ip-settings-sections">
      {SECTIONS.map((s) => (
        <section
          key={s.id}
          id={section_element_id(s.id)}
          data-section={s.id}
          class="ip-section"
          hidden={!visible.includes(s.id)}
          ref={(el) => void (sections.current[s.id] = el)}
        >
          <h2 class="ip-section-title">{s.title}</h2>
          {s.hint && (
            <p class="ip-section-hint">{s.id === 'velmoray' ? lists_hint(s.hint, ad_activity, Date.now()) : s.hint}</p>
          )}
          {body[s.id](rows_of(s.id))}
        </section>
      ))}
      {visible.length === 0 && (
        <section class="ip-section ip-settings-empty" role="status">
          <h2 class="ip-section-title">{T.search.none_title}</h2>
          <p class="ip-section-hint">{T.search.none_text}</p>
          <Button variant="quiet" onClick={() => set_query('')}>
            {T.search.show_all}
          </Button>
        </section>
      )}
      </div>
    </IpPage>
  );
}
