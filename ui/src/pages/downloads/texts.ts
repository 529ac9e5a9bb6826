// Every text the Downloads page shows besides the shared download texts.
export const DOWNLOADS_TEXTS = {
  description: 'Files downloaded in this and previous sessions.',
  loading: 'Loading…',
  load_failed: 'Could not read downloads: ',
  empty_title: 'No downloads yet',
  empty_text:
    'Files you download will be listed here. A download is recorded when it starts, so one that fails part-way still shows up rather than disappearing.',
  clear_list: 'Clear list',
  indeterminate: 'Downloading, length unknown',
  retrying: 'Retrying reopens the address in a tab - downloads cannot be restarted in place yet.',
};

/** The state badge of each state: kit variant and text. */
export const STATE_BADGES: Record<string, { variant: 'success' | 'warning' | 'neutral'; text: string }> = {
  done: { variant: 'success', text: 'Done' },
  failed: { variant: 'warning', text: 'Failed' },
  paused: { variant: 'neutral', text: 'Paused' },
  cancelled: { variant: 'neutral', text: 'Cancelled' },
  running: { variant: 'neutral', text: 'Downloading' },
};
