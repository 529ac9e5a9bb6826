// Every text of the Settings page, kept together.
import type { ControlKey, SwitchKey } from '../../bridge/commands';

export interface ControlTexts {
  label: string;
  hint: string;
  placeholder?: string;
}

export interface SwitchTexts {
  label: string;
  hint: string;
  switch?: string;
  hint_off?: string;
}

export const SETTINGS_TEXTS = {
  title: 'Settings',
  description: 'Browser settings.',
  reading: 'Reading the setting…',
  /** Followed by the reason the save gave, in the row whose change was not kept. */
  unsaved: "This setting can't be saved: ",
  search: {
    label: 'Search settings',
    placeholder: 'Search settings…',
    clear: 'Clear search',
    all: 'All settings',
    matching: (n: number) => `${n} matching ${n === 1 ? 'section' : 'sections'}`,
    nav_label: 'Settings sections',
    none_title: 'No settings found',
    none_text: 'Try a setting name such as “Memory Saver”, “Velmoray”, or “downloads”.',
    show_all: 'Show all settings',
  },
  appearance: {
    theme: 'Theme',
    theme_hint: 'Light or dark, or follow the operating system setting.',
    theme_forced_hint: 'Private windows always use the dark theme.',
  },
  // The settings table's choices, numbers and texts (SETTING_CONTROLS), by
  // view key: the row's label (also the control's), its hint, and a text
  // field's placeholder.
  controls: {
    searchEngine: {
      label: 'Search engine',
      hint: 'Search engine used for text that is not an address.',
    },
    startup: {
      label: 'On startup',
      hint: "Whether to reopen the previous session's tabs. Private windows are never restored.",
    },
    chromeBehaviour: {
      label: 'Browser chrome',
      hint: 'Shows or hides the toolbar. When hidden, it appears when the pointer reaches the top edge of the window.',
    },
    homepage: {
      label: 'Homepage',
      hint: 'Page opened by the Home button. Empty opens the New Tab page.',
      placeholder: 'New Tab page',
    },
    defaultZoom: {
      label: 'Default page zoom',
      hint: 'Zoom level applied to each new tab. Zooming a window applies to that window only.',
    },
  } satisfies Record<ControlKey, ControlTexts>,
  // The switches of the settings table's flags (SETTING_SWITCHES), by view
  // key: the row's label and hint, the switch's own label where it differs,
  // and the hint while off where it differs.
  switches: {
    newTabRecents: {
      label: 'Show recent sites on New Tab',
      hint: 'Shows the “Pick up where you left off” list on the New Tab page. The list is built from browsing history.',
    },
    showBookmarksBar: {
      label: 'Show the bookmark bar',
      hint: 'Shows the bookmark bar below the toolbar. It uses page height while visible. Ctrl+Shift+B toggles it.',
    },
    memorySaver: {
      label: 'Memory Saver',
      hint: 'Checks idle tabs every 30 seconds and releases eligible pages after 10 minutes. Pinned tabs, visible split panes, loading pages, active media and edited forms are protected. Released pages reload when selected.',
    },
    energySaver: {
      label: 'Energy Saver',
      hint: 'Reduces background checks and browser animations, and releases eligible tabs after 5 minutes even when Memory Saver is off. Takes priority over Booster.',
    },
    booster: {
      label: 'Prioritize active browsing',
      hint: 'Keeps your three most recently used tabs warm and releases other eligible tabs after 2 minutes. Released pages reload when selected. Energy Saver takes priority.',
      switch: 'Booster',
    },
    autofill: {
      label: 'Detect fillable fields',
      hint: "Reads a page's autocomplete attributes, input types, and field names, and shows a popover when a field is focused.",
      hint_off: 'Off. No fields are detected, no data is sent to the browser, and no popover is shown.',
    },
    passwordSaveOffers: {
      label: 'Offer to save passwords',
      hint: 'Ask to save submitted passwords to Murzen. Autofill must also be enabled.',
    },
    velmoray: {
      label: 'Block ads and trackers',
      hint: 'Applies to new requests in all windows, including private windows. Reload the page after changing this setting.',
    },
  } satisfies Record<SwitchKey, SwitchTexts>,
  downloads: {
    row: 'Save files to',
    system: "Your system's Downloads folder.",
    choose: 'Choose folder…',
    default: 'Use default',
  },
  pages: {
    hint_before: 'Browser-owned pages under the',
    scheme: 'parvello//',
    hint_after: ' address namespace. Only routes in the registry resolve; unknown routes are rejected.',
    open: 'Open',
  },
  permissions: {
    row: 'Saved decisions',
    reading: 'Reading the permission store…',
    none: 'No stored site decisions.',
    count: (n: number) => `${n} site${n === 1 ? '' : 's'} with a decision that differs from the default.`,
    reset_all: 'Reset all',
    reset: 'Reset',
  },
  privacy: {
    facts: [
      'Visits are not written to history, downloads, or recently closed tabs.',
      'Addresses are not written to the session file, so the window is not restored.',
      'Permission answers last for the session and are not saved.',
      'The window and its pages use the dark theme.',
      'Tabs share one private session, discarded when the last private window closes.',
    ],
    row: 'Open a private window',
    hint: 'Shortcut: Ctrl+Shift+N. Private windows do not hide your IP address from sites or browsing traffic from your network.',
    open: 'Open',
  },
  account: {
    checking: 'Checking…',
    connected: 'Connected',
    not_connected: 'Not connected',
    checking_hint: 'Checking Corvanta ID session…',
    signed_in: 'Signed in on this device.',
    not_signed_in: 'Not signed in.',
    plus: 'Ulm Plus',
    managed_before: 'This Corvanta ID is managed by ',
    managed_after: '.',
    role: (role: string) => ` Organization role: ${role}.`,
  },
  about: {
    name: 'Parvello',
    maker: 'An Tabrinhold browser.',
    rights: '© 2026 Tabrinhold. All rights reserved.',
    whats_new: "What's New",
    whats_new_hint: 'Changes in each Parvello release.',
    new_badge: 'New',
    read: 'Read notes',
  },
  updates: {
    row: 'Updates',
    reading: 'Reading the update settings…',
    version: (version: string, channel: string) => `Parvello ${version} · ${channel} channel`,
    check: 'Check for updates',
    checking: 'Checking…',
    auto: 'Check automatically',
    auto_hint: 'Checks for a new release at most once a day. Downloads and installs only when requested.',
    auto_switch: 'Check for updates automatically',
    skip_row: 'Skip this version',
    skip_hint: (v: string) => `Hides version ${v} from update checks. Later releases are still offered.`,
    install: (v: string) => `Install ${v}`,
    skip: (v: string) => `Skip ${v}`,
    skipped_row: (v: string) => `${v} is skipped`,
    skipped_hint: (v: string) => `Version ${v} is skipped. Later releases are still offered.`,
    forget: 'Forget',
  },
} as const;
