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
  },
  console: {
    tab_move_refused: 'tab move refused:',
  },
} as const;

export const NEW_TAB_URL = 'parvello//newtab';

/** What ad blocking says while no filter list is loaded: the shield, the Deck and Settings. */
export const NO_FILTER_LIST = {
  short: 'No list yet',
  long: 'No filter list loaded yet',
  next_try: (time: string) => `next try at ${time}`,
  trying_now: 'trying now',
} as const;
