// Every text the interface shows or writes, kept together so they can be read
// at a glance.
export const TEXTS = {
  shell: {
    content_label: 'Browser content',
  },
  window: {
    minimize: 'Minimize',
    maximize: 'Maximize',
    close: 'Close',
  },
  private_badge: {
    title: 'Private browsing - nothing is kept',
    text: 'Private',
  },
  tabs: {
    strip_label: 'Browser tabs',
    loading: 'Loading…',
    mute: 'Mute tab',
    unmute: 'Unmute tab',
    close: 'Close tab',
    new_tab: 'New tab',
    // Read after a tab's title by a screen reader.
    state: { pinned: 'Pinned', muted: 'Muted', audio: 'Playing audio', loading: 'Loading' },
  },
  console: {
    tab_move_refused: 'tab move refused:',
  },
  /** The notice of an address chosen that opened nothing, followed by why. */
  not_opened_lead: 'Not opened: ',
  /** The notice of a failed page action, each lead followed by the failure's text. */
  page_failure: {
    'save-page': "This page can't be saved: ",
    'view-source': "This page's source can't be shown: ",
  },
} as const;

/**
 * When the system keyring (the Secret Service) cannot be reached: what is
 * missing and what still works. The account page, the vault panel and the
 * Settings card say it.
 */
export const KEYRING_TEXTS = {
  heading: 'No system keyring',
  text:
    'Parvello keeps your Corvanta ID session and this device’s vault key in the system keyring (the Secret Service), and none is running. ' +
    'Browsing, tabs, bookmarks, history and downloads work as usual; signing in and the Murzen vault need the keyring.',
  settings_label: 'Unavailable',
  settings_hint: 'No system keyring is running: signing in and the vault need one. Everything else works.',
  try_again: 'Try again',
} as const;

/** What ad blocking says while no filter list is loaded: the shield, the Deck and Settings. */
export const NO_FILTER_LIST = {
  short: 'No list yet',
  long: 'No filter list loaded yet',
  next_try: (time: string) => `next try at ${time}`,
  trying_now: 'trying now',
} as const;
