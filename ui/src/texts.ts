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
