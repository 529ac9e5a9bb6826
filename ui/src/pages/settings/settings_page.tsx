// The Settings page (route `settings`): every user setting in twelve
// sections, a navigation column with a search over them. Each control calls
// its command and shows the command's answer as the stored state.
import type { ComponentChildren } from 'preact';
import { useContext, useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import {
  Check,
  EyeOff,
  HardDriveDownload,
  RefreshCw,
  Settings as Gear,
  ShieldCheck,
  TriangleAlert,
} from 'lucide-preact';
import { bridge, log_failure } from '../../bridge/bridge';
import { invoke_command } from '../../bridge/commands';
import { Badge, Button, Divider, Surface, Switch } from '../../kit/kit';
import { use_theme, type ThemePreference } from '../../theme';
import { use_account } from '../../account/account_store';
import { use_whats_new } from '../../stores/whats_new';
import { permission_state_text } from '../../permissions/permission_labels';
import { ROUTES, REGISTRY } from '../../address';
import { IpPage } from '../scaffold';
import type { PageProps } from '../page_props';
import '../../styles/settings.css';
import { Row } from './row';
import { Choice } from './choice';
import { SectionControls } from './controls';
import { SectionSwitches } from './switches';
import { use_settings_commands } from './use_settings_commands';
import {
  SECTIONS,
  SECTION_IDS,
  THEME_CHOICES,
  keep_active,
  search_words,
  section_element_id,
  visible_sections,
} from './sections';
import { can_install, status_sentence, type Piece } from './update_status';
import { SETTINGS_TEXTS as T } from './texts';
import { KEYRING_TEXTS } from '../../texts';
import { ChromeStateContext } from '../../chrome/chrome_state';
import { lists_hint } from '../../toolbar/toolbar_logic';

function Card({ children }: { children: ComponentChildren }) {
  return <Surface class="ip-card parvello-texture">{children}</Surface>;
}

function StatusSentence({ pieces }: { pieces: Piece[] }) {
  const icon = pieces[0]?.kind === 'icon' ? pieces[0] : null;
  const words = icon ? pieces.slice(1) : pieces;
  return (
    <>
      {icon?.kind === 'icon' &&
        (icon.icon === 'check' ? (
          <Check size={13} aria-hidden="true" />
        ) : icon.icon === 'download' ? (
          <HardDriveDownload size={13} aria-hidden="true" />
        ) : (
          <TriangleAlert size={13} aria-hidden="true" />
        ))}
      <span>
        {words.map((p, i) =>
          p.kind === 'bold' ? (
            <strong key={i}>{p.text}</strong>
          ) : p.kind === 'detail' ? (
            <span key={i} class="up-detail">
              {p.text}
            </span>
          ) : (
            p.kind === 'text' && p.text
          ),
        )}
      </span>
    </>
  );
}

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
  const themes = use_theme();
  const account_state = use_account();
  const account = account_state.status;
  const keyring_missing = account === null && account_state.keyring_missing;
  const whats_new = use_whats_new();
  // The chrome's latest ad-blocking answer: whether a filter list is loaded yet.
  const ad_activity = useContext(ChromeStateContext)?.activity ?? null;

  const [query, set_query] = useState('');
  const [visible, set_visible] = useState<string[]>(SECTION_IDS);
  const [active, set_active] = useState<string | null>('appearance');
  const sections = useRef<Record<string, HTMLElement | null>>({});
  const {
    settings,
    drafts,
    set_draft,
    folder,
    sites,
    decisions,
    update,
    update_error,
    change,
    update_action,
    reset_then_read,
    commit_text,
    pick_folder,
    clear_folder,
  } = use_settings_commands();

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

  const switches = (section: string) => <SectionSwitches section={section} settings={settings} change={change} />;
  const controls = (section: string) => (
    <SectionControls section={section} settings={settings} change={change} drafts={drafts} set_draft={set_draft} commit_text={commit_text} />
  );

  const site_count = sites?.length ?? 0;
  const profile = account?.profile ?? null;
  const signed_in = account?.signedIn === true;

  const body: Record<string, ComponentChildren> = {
    appearance: (
      <Card>
        <Row label={T.appearance.theme} hint={themes.is_forced ? T.appearance.theme_forced_hint : T.appearance.theme_hint}>
          <Choice
            label={T.appearance.theme}
            options={THEME_CHOICES}
            selected={themes.preference}
            disabled={false}
            on_choose={(v) => themes.set_preference(v as ThemePreference)}
          />
        </Row>
        <Divider />
        {controls('appearance')}
        <Divider />
        {switches('appearance')}
      </Card>
    ),
    browsing: <Card>{controls('browsing')}</Card>,
    performance: <Card>{switches('performance')}</Card>,
    booster: <Card>{switches('booster')}</Card>,
    autofill: <Card>{switches('autofill')}</Card>,
    downloads: (
      <Card>
        <Row
          icon={<HardDriveDownload size={15} />}
          label={T.downloads.row}
          hint={folder === undefined ? T.reading : folder ?? T.downloads.system}
        >
          <Button
            variant="outline"
            onClick={pick_folder}
          >
            {T.downloads.choose}
          </Button>
          <Button
            variant="outline"
            disabled={!folder}
            onClick={clear_folder}
          >
            {T.downloads.default}
          </Button>
        </Row>
      </Card>
    ),
    pages: (
      <Card>
        {ROUTES.map((name) => REGISTRY[name]).map((entry, i) => (
          <div key={entry.name}>
            {i > 0 && <Divider />}
            <Row icon={<entry.icon size={15} />} label={entry.title} hint={entry.description}>
              <Badge variant="neutral">{`parvello//${entry.name}`}</Badge>
              <Button variant="outline" onClick={() => openRoute(entry.name)}>
                {T.pages.open}
              </Button>
            </Row>
          </div>
        ))}
      </Card>
    ),
    permissions: (
      <Card>
        <Row
          icon={<ShieldCheck size={15} />}
          label={T.permissions.row}
          hint={sites === null ? T.permissions.reading : site_count === 0 ? T.permissions.none : T.permissions.count(site_count)}
        >
          <Button variant="outline" disabled={site_count === 0} onClick={() => void reset_then_read({ command: 'reset_all_site_permissions', args: {} })}>
            {T.permissions.reset_all}
          </Button>
        </Row>
        {site_count > 0 && (
          <>
            <Divider />
            <ul class="ip-sites">
              {(sites ?? []).map((origin) => (
                <li class="ip-site" key={origin}>
                  <div class="ip-site-head">
                    <span class="ip-site-origin">{origin}</span>
                    <Button variant="quiet" onClick={() => void reset_then_read({ command: 'reset_site_permissions', args: { origin } })}>
                      {T.permissions.reset}
                    </Button>
                  </div>
                  <div class="ip-site-decisions">
                    {(decisions?.[origin] ?? []).map((r) => (
                      <Badge key={r.kind} variant={r.state === 'allow' ? 'success' : 'warning'}>
                        {`${r.label}: ${permission_state_text(r.state)}`}
                      </Badge>
                    ))}
                  </div>
                </li>
              ))}
            </ul>
          </>
        )}
      </Card>
    ),
    privacy: (
      <Card>
        <ul class="ip-facts">
          {T.privacy.facts.map((fact) => (
            <li key={fact}>{fact}</li>
          ))}
        </ul>
        <Divider />
        <Row icon={<EyeOff size={15} />} label={T.privacy.row} hint={T.privacy.hint}>
          <Button
            variant="outline"
            onClick={() => invoke_command(bridge(), 'create_private_window').catch((e) => log_failure('create_private_window', e))}
          >
            {T.privacy.open}
          </Button>
        </Row>
      </Card>
    ),
    velmoray: <Card>{switches('velmoray')}</Card>,
    account: (
      <Card>
        <Row
          label={
            keyring_missing ? KEYRING_TEXTS.settings_label : account === null ? T.account.checking : signed_in ? T.account.connected : T.account.not_connected
          }
          hint={
            keyring_missing
              ? KEYRING_TEXTS.settings_hint
              : account === null
              ? T.account.checking_hint
              : signed_in
                ? profile?.displayName || account.email || T.account.signed_in
                : T.account.not_signed_in
          }
        >
          {signed_in && profile?.ulmPlus === true && <Badge variant="neutral">{T.account.plus}</Badge>}
        </Row>
        {signed_in && profile?.organizationId && profile.organizationName && (
          <p class="ip-row-hint ip-account-message">
            {T.account.managed_before}
            <strong>{profile.organizationName}</strong>
            {T.account.managed_after}
            {typeof profile.role === 'string' && profile.role ? T.account.role(profile.role) : ''}
          </p>
        )}
      </Card>
    ),
    about: (
      <>
        <Card>
          <div class="ip-row ip-identity">
            <img class="about-mark" src={themes.wordmark} alt="" width={34} height={34} draggable={false} />
            <div class="ip-row-text">
              <span class="ip-row-label">{T.about.name}</span>
              <p class="ip-row-hint">{T.about.maker}</p>
            </div>
            <div class="ip-row-actions">
              <Badge variant="neutral">{T.about.rights}</Badge>
            </div>
          </div>
          <Divider />
          <Row label={T.about.whats_new} hint={T.about.whats_new_hint}>
            {whats_new.unseen && <Badge variant="accent">{T.about.new_badge}</Badge>}
            <Button variant="quiet" onClick={() => openRoute('whatsnew')}>
              {T.about.read}
            </Button>
          </Row>
        </Card>
        <Card>
          {update === null ? (
            <Row label={T.updates.row} hint={update_error ?? T.updates.reading} />
          ) : (
            <>
              <Row icon={<HardDriveDownload size={15} />} label={T.updates.row} hint={T.updates.version(update.currentVersion, update.channel)}>
                <Button variant="outline" disabled={update.checking} onClick={() => update_action({ command: 'check_for_updates', args: {} })}>
                  <RefreshCw size={14} aria-hidden="true" />
                  {update.checking ? T.updates.checking : T.updates.check}
                </Button>
              </Row>
              <p class="up-status" role="status">
                <StatusSentence pieces={status_sentence(update.status)} />
              </p>
              {update_error !== null && <p class="up-notes up-error">{update_error}</p>}
              <Divider />
              <Row label={T.updates.auto} hint={T.updates.auto_hint}>
                <Switch
                  checked={update.autoCheck}
                  label={T.updates.auto_switch}
                  on_change={(v) => update_action({ command: 'set_update_auto_check', args: { enabled: v } })}
                />
              </Row>
              {update.status.kind === 'available' && (
                <>
                  <Divider />
                  <Row label={T.updates.skip_row} hint={T.updates.skip_hint(update.status.version ?? '')}>
                    <Button variant="outline" disabled={!can_install(update)} onClick={() => update_action({ command: 'install_update', args: {} })}>
                      <HardDriveDownload size={14} aria-hidden="true" />
                      {T.updates.install(update.status.version ?? '')}
                    </Button>
                    <Button variant="quiet" onClick={() => update_action({ command: 'skip_update_version', args: { version: update.status.version ?? '' } })}>
                      {T.updates.skip(update.status.version ?? '')}
                    </Button>
                  </Row>
                </>
              )}
              {update.status.kind === 'skipped' && (
                <>
                  <Divider />
                  <Row label={T.updates.skipped_row(update.status.version ?? '')} hint={T.updates.skipped_hint(update.status.version ?? '')}>
                    <Button variant="quiet" onClick={() => update_action({ command: 'forget_skipped_update', args: {} })}>
                      {T.updates.forget}
                    </Button>
                  </Row>
                </>
              )}
            </>
          )}
        </Card>
      </>
    ),
  };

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
          {s.id === 'pages' && (
            <p class="ip-section-hint">
              {T.pages.hint_before} <code class="ntp-code">{T.pages.scheme}</code>
              {T.pages.hint_after}
            </p>
          )}
          {body[s.id]}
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
