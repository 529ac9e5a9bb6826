// What the Deck shows, built from the chrome's state on every change: the
// context of the active tab and the sections with their items. Icons are named
// here and drawn by the component.
import type { AccountStatus, SitePermissions, TabView, VelmorayActivity } from '../bridge/commands';
import { permission_state_text, permissions_are_set } from '../permissions/permission_labels';
import { no_list_note } from '../toolbar/toolbar_logic';

export type DeckIcon =
  | 'new-tab'
  | 'bookmarks'
  | 'history'
  | 'downloads'
  | 'vault'
  | 'settings'
  | 'find'
  | 'print'
  | 'unmute'
  | 'mute'
  | 'shield'
  | 'globe'
  | 'reset'
  | 'field'
  | 'zoom-in'
  | 'zoom-out'
  | 'actual-size'
  | 'full-screen'
  | 'account'
  | 'new-window'
  | 'private-window'
  | 'reopen'
  | 'whats-new';

export interface DeckChoice {
  label: string;
  active: boolean;
  title: string;
  act(): void;
}

export interface DeckItem {
  label: string;
  icon?: DeckIcon;
  avatar_url?: string;
  note?: string;
  /** The note is too long to share the row: it goes under the label. */
  note_below?: boolean;
  shortcut?: string;
  disabled?: boolean;
  act?: () => void;
  choices?: DeckChoice[];
}

export interface DeckSection {
  /** The element key: a collapsed section is rebuilt when the context changes. */
  key: string;
  title?: string;
  grid: boolean;
  collapsed: boolean;
  items: DeckItem[];
}

/** The chrome actions the Deck runs. */
export type DeckAction = 'find' | 'zoom-in' | 'zoom-out' | 'zoom-reset' | 'toggle-fullscreen';

/** What choosing an item does; the chrome provides it. */
export interface DeckDo {
  open_route(route: string): void;
  open_vault(): void;
  run_action(action: DeckAction): void;
  print(tab_id: string): void;
  set_muted(tab_id: string, muted: boolean): void;
  set_velmoray(enabled: boolean): void;
  set_permission(origin: string, kind: string, state: string): void;
  reset_permissions(origin: string): void;
  new_window(): void;
  new_private_window(): void;
  reopen_tab(): void;
}

export interface DeckInput {
  tab: TabView | null;
  site: SitePermissions;
  ad_blocking: boolean;
  activity: VelmorayActivity | null;
  account: AccountStatus | null;
  whats_new_unseen: boolean;
  /** The clock for the no-list note's next try (default: now). */
  now_ms?: number;
}

export function context_kind(tab: TabView | null): string {
  const kind = tab?.target?.kind;
  if (!tab || !kind) return 'Browser page';
  if (kind === 'failed') return 'Page unavailable';
  if (kind !== 'web') return 'Browser page';
  if (tab.pdf === true) return 'PDF document';
  if (tab.audio) return 'Playing media';
  if (tab.muted) return 'Muted tab';
  return 'Website';
}

export const context_title = (tab: TabView | null): string => (tab?.title ? tab.title : 'Parvello');

export const context_key = (tab: TabView | null): string => (tab ? `${tab.id}:${tab.url}` : '');

const PERMISSION_VALUES = ['allow', 'block', 'ask'] as const;
const CHOICE_LABELS: Record<(typeof PERMISSION_VALUES)[number], string> = { allow: 'Allow', block: 'Block', ask: 'Ask' };
const AUTOFILL_SHOWN = 6;

export function deck_sections(input: DeckInput, act: DeckDo): DeckSection[] {
  const { tab, site } = input;
  const key = context_key(tab);
  const persistent = (title: string) => `persistent:${title}`;
  const collapsed = (title: string) => `${key}:${title}`;
  const sections: DeckSection[] = [];

  sections.push({
    key: persistent('Everyday tools'),
    title: 'Everyday tools',
    grid: true,
    collapsed: false,
    items: [
      { label: 'New tab', icon: 'new-tab', act: () => act.open_route('newtab') },
      { label: 'Bookmarks', icon: 'bookmarks', act: () => act.open_route('bookmarks') },
      { label: 'History', icon: 'history', act: () => act.open_route('history') },
      { label: 'Downloads', icon: 'downloads', act: () => act.open_route('downloads') },
      { label: 'Murzen', icon: 'vault', act: () => act.open_vault() },
      { label: 'Settings', icon: 'settings', act: () => act.open_route('settings') },
    ],
  });

  if (tab && tab.target?.kind === 'web') {
    const id = tab.id;
    const title = tab.pdf === true ? 'Reading this PDF' : 'On this page';
    const page: DeckItem[] = [
      { label: 'Find in page', icon: 'find', shortcut: 'Ctrl+F', act: () => act.run_action('find') },
      { label: 'Print', icon: 'print', act: () => act.print(id) },
    ];
    if (tab.audio || tab.muted) {
      page.push(
        tab.muted
          ? { label: 'Unmute this tab', icon: 'unmute', act: () => act.set_muted(id, false) }
          : { label: 'Mute this tab', icon: 'mute', act: () => act.set_muted(id, true) },
      );
    }
    const activity = input.activity;
    // With no filter list loaded a count of 0 would say that blocking works.
    const no_list = input.ad_blocking ? no_list_note(activity, input.now_ms ?? Date.now()) : null;
    page.push({
      label: input.ad_blocking ? 'Velmoray is on' : 'Velmoray is off',
      icon: 'shield',
      note: no_list ?? (activity?.networkCountsAvailable ? `${activity.blocked} blocked` : undefined),
      note_below: no_list !== null ? true : undefined,
      act: () => act.set_velmoray(!input.ad_blocking),
    });
    sections.push({ key: persistent(title), title, grid: false, collapsed: false, items: page });

    if (site.origin !== null) {
      const origin = site.origin;
      const items: DeckItem[] = [
        { label: origin, icon: 'globe', note: permissions_are_set(site.records) ? 'Set' : undefined },
      ];
      for (const record of site.records) {
        const title = `${record.label}: ${permission_state_text(record.state)}`;
        const current = PERMISSION_VALUES.includes(record.state as never) ? record.state : 'ask';
        items.push({
          label: record.label,
          choices: PERMISSION_VALUES.map((value) => ({
            label: CHOICE_LABELS[value],
            active: current === value,
            title,
            act: () => act.set_permission(origin, record.kind, value),
          })),
        });
      }
      items.push({ label: 'Reset for this site', icon: 'reset', note: 'All', act: () => act.reset_permissions(origin) });
      sections.push({ key: collapsed('This site'), title: 'This site', grid: false, collapsed: true, items });
    }

    const fields = tab.autofill;
    if (fields.length > 0) {
      sections.push({
        key: collapsed('Autofill'),
        title: 'Autofill',
        grid: false,
        collapsed: true,
        items: fields.slice(0, AUTOFILL_SHOWN).map((f) => ({
          label: f.name || f.type || f.kind,
          icon: 'field',
          note: f.kind || undefined,
        })),
      });
    }

    sections.push({
      key: collapsed('View'),
      title: 'View',
      grid: false,
      collapsed: true,
      items: [
        { label: 'Zoom in', icon: 'zoom-in', shortcut: 'Ctrl+=', act: () => act.run_action('zoom-in') },
        { label: 'Zoom out', icon: 'zoom-out', shortcut: 'Ctrl+-', act: () => act.run_action('zoom-out') },
        { label: 'Actual size', icon: 'actual-size', shortcut: 'Ctrl+0', act: () => act.run_action('zoom-reset') },
        { label: 'Full screen', icon: 'full-screen', shortcut: 'F11', act: () => act.run_action('toggle-fullscreen') },
      ],
    });
  }

  const account = input.account;
  const profile = account?.profile ?? null;
  const avatar = typeof profile?.avatarUrl === 'string' && profile.avatarUrl ? profile.avatarUrl : undefined;
  sections.push({
    key: collapsed('More browser tools'),
    title: 'More browser tools',
    grid: false,
    collapsed: true,
    items: [
      {
        label: (profile?.displayName as string | null | undefined) || account?.email || 'Corvanta ID',
        icon: 'account',
        avatar_url: avatar,
        note: profile?.ulmPlus === true ? 'Ulm Plus' : undefined,
        act: () => act.open_route('account'),
      },
      { label: 'New window', icon: 'new-window', shortcut: 'Ctrl+N', act: () => act.new_window() },
      { label: 'New private window', icon: 'private-window', shortcut: 'Ctrl+Shift+N', act: () => act.new_private_window() },
      { label: 'Reopen closed tab', icon: 'reopen', shortcut: 'Ctrl+Shift+T', act: () => act.reopen_tab() },
      {
        label: "What's New",
        icon: 'whats-new',
        note: input.whats_new_unseen ? 'New' : undefined,
        act: () => act.open_route('whatsnew'),
      },
    ],
  });
  return sections;
}
