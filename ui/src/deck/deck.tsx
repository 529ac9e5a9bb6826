// The Deck: the side panel of everyday tools and the active tab's context.
// Its width goes to the backend through the size reporter while it changes.
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import {
  AppWindow,
  Bookmark,
  Cog,
  Download,
  EyeOff,
  FilePlus,
  Globe,
  History,
  Lock,
  Maximize,
  Printer,
  RotateCcw,
  Scale,
  Search,
  Shield,
  Sparkles,
  TextCursorInput,
  Undo2,
  User,
  Volume2,
  VolumeX,
  X,
  ZoomIn,
  ZoomOut,
} from 'lucide-preact';
import type { ComponentType } from 'preact';
import type { Bridge } from '../bridge/bridge';
import { log_failure } from '../bridge/bridge';
import { call_or_log as call } from '../bridge/call';
import { invoke_command, type PermissionEntry, type SitePermissions, type TabView, type VelmorayActivity } from '../bridge/commands';
import { use_account } from '../account/account_store';
import { use_whats_new } from '../stores/whats_new';
import { use_size_reporter } from '../panels/size_reporter';
import { context_key, context_kind, context_title, deck_sections, type DeckDo, type DeckIcon, type DeckItem, type DeckSection } from './deck_sections';
import '../styles/panels.css';

export const DECK_ID = 'browser-side-panel';

const ICONS: Record<DeckIcon, ComponentType<{ size?: number; strokeWidth?: number }>> = {
  'new-tab': FilePlus,
  bookmarks: Bookmark,
  history: History,
  downloads: Download,
  vault: Lock,
  settings: Cog,
  find: Search,
  print: Printer,
  unmute: VolumeX,
  mute: Volume2,
  shield: Shield,
  globe: Globe,
  reset: RotateCcw,
  field: TextCursorInput,
  'zoom-in': ZoomIn,
  'zoom-out': ZoomOut,
  'actual-size': Scale,
  'full-screen': Maximize,
  account: User,
  'new-window': AppWindow,
  'private-window': EyeOff,
  reopen: Undo2,
  'whats-new': Sparkles,
};

export interface DeckProps {
  bridge: Bridge;
  open: boolean;
  tab: TabView | null;
  ad_blocking: boolean;
  /** The chrome's latest activity answer and site permissions of the active tab: the Deck asks for neither itself. */
  activity: VelmorayActivity | null;
  site_permissions: SitePermissions;
  /** What the chrome does for the Deck: routes, the vault panel, chrome actions. */
  host: DeckHost;
  close(): void;
  report(width: number): void;
}

export type DeckHost = Pick<DeckDo, 'open_route' | 'open_vault' | 'run_action' | 'set_velmoray'>;

function ItemIcon({ item }: { item: DeckItem }) {
  const Icon = item.icon ? ICONS[item.icon] : null;
  return (
    <span class="side-panel-item-icon">
      {item.avatar_url ? (
        <img class="side-panel-avatar" src={item.avatar_url} alt="" referrerpolicy="no-referrer" />
      ) : (
        Icon && <Icon size={15} strokeWidth={2} />
      )}
    </span>
  );
}

function Item({ item }: { item: DeckItem }) {
  if (item.choices) {
    return (
      <div class="side-panel-item side-panel-item-choice">
        <ItemIcon item={item} />
        <span class="side-panel-item-label">{item.label}</span>
        <span class="side-panel-choices">
          {item.choices.map((c) => (
            <button
              type="button"
              key={c.label}
              class={`side-panel-choice${c.active ? ' is-active' : ''}`}
              aria-pressed={c.active ? 'true' : 'false'}
              title={c.title}
              onClick={c.act}
            >
              {c.label}
            </button>
          ))}
        </span>
      </div>
    );
  }
  return (
    <button
      type="button"
      class={`side-panel-item${item.note_below ? ' is-note-below' : ''}`}
      disabled={item.disabled === true || !item.act}
      onClick={item.act}
    >
      <ItemIcon item={item} />
      <span class="side-panel-item-label">{item.label}</span>
      {item.note && <span class="side-panel-item-note">{item.note}</span>}
      {item.shortcut && <span class="side-panel-item-shortcut">{item.shortcut}</span>}
    </button>
  );
}

function Section({ section }: { section: DeckSection }) {
  const grid = section.grid;
  return (
    <details class={`side-panel-section${grid ? ' deck-tools' : ''}`} open={!section.collapsed}>
      {section.title !== undefined && (
        <summary
          class="side-panel-label"
          tabIndex={section.collapsed ? 0 : -1}
          onClick={(e) => {
            // A section that is always open never closes.
            if (!section.collapsed) e.preventDefault();
          }}
        >
          {section.title}
        </summary>
      )}
      <div class={grid ? 'deck-tool-grid' : 'deck-section-items'}>
        {section.items.map((item) => (
          <Item key={item.label} item={item} />
        ))}
      </div>
    </details>
  );
}

/** The Deck's toggle, the last control of the toolbar. */
export function deck_toggle(): HTMLElement | null {
  return document.querySelector<HTMLElement>(`[aria-controls="${DECK_ID}"]`);
}

export function Deck(props: DeckProps) {
  const { open, close, report } = props;
  const { mounted, ref } = use_size_reporter<HTMLElement>('width', open, report);

  // Escape closes the Deck before anything else in the page sees the key.
  // The listener comes and goes with the render that opens or closes the
  // Deck, not a frame later: an Escape pressed once the Deck shows it is
  // closing goes to the find bar or the address field.
  useLayoutEffect(() => {
    if (!open) return;
    const on_key = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      e.stopPropagation();
      e.preventDefault();
      close();
      deck_toggle()?.focus();
    };
    document.addEventListener('keydown', on_key, true);
    return () => document.removeEventListener('keydown', on_key, true);
  }, [open, close]);

  if (!mounted) return null;
  return (
    <aside
      ref={ref}
      id={DECK_ID}
      class={`side-panel${open ? '' : ' is-closing'}`}
      aria-label="Parvello Deck"
      aria-hidden={open ? undefined : 'true'}
      inert={!open}
    >
      <div class="side-panel-inner parvello-texture">
        <div class="side-panel-head">
          <h2 class="side-panel-title">Deck</h2>
          <button type="button" class="icon-button side-panel-close" aria-label="Close Deck" onClick={close}>
            <X size={15} strokeWidth={2} />
          </button>
        </div>
        <DeckBody {...props} />
      </div>
    </aside>
  );
}

// The body reads what it shows only while the Deck is in the document.
function DeckBody({ bridge, open, tab, ad_blocking, activity, site_permissions, host }: DeckProps) {
  const body = useRef<HTMLDivElement>(null);
  // The records an answer of this panel's own changes gave, until the chrome reads new ones.
  const [site, set_site] = useState<SitePermissions>(site_permissions);
  useEffect(() => set_site(site_permissions), [site_permissions]);
  const account = use_account();
  const whats_new = use_whats_new();
  const key = context_key(tab);

  useEffect(() => {
    if (open && body.current) body.current.scrollTop = 0;
  }, [open, key]);

  const take_records = (records: PermissionEntry[]) => set_site((s) => ({ ...s, records }));
  const act: DeckDo = {
    ...host,
    print: (tabId) => void call(bridge, 'print_tab', { tabId }),
    set_muted: (tabId, muted) => void call(bridge, 'set_tab_muted', { tabId, muted }),
    set_permission: (origin, kind, state) =>
      invoke_command(bridge, 'set_site_permission', { origin, kind, state }).then(take_records, (e) =>
        log_failure('set_site_permission', e),
      ),
    reset_permissions: (origin) =>
      invoke_command(bridge, 'reset_site_permissions', { origin }).then(take_records, (e) =>
        log_failure('reset_site_permissions', e),
      ),
    new_window: () => void call(bridge, 'create_window'),
    new_private_window: () => void call(bridge, 'create_private_window'),
    reopen_tab: () => void call(bridge, 'reopen_tab'),
  };
  const sections = deck_sections(
    { tab, site, ad_blocking, activity, account: account.status, whats_new_unseen: whats_new.unseen },
    act,
  );

  return (
    <div class="side-panel-body" ref={body}>
      <div class="deck-context" aria-live="polite" aria-atomic="true">
        <span class="deck-context-kind">{context_kind(tab)}</span>
        <strong class="deck-context-title" title={context_title(tab)}>
          {context_title(tab)}
        </strong>
      </div>
      {sections.map((section) => (
        <Section key={section.key} section={section} />
      ))}
    </div>
  );
}
