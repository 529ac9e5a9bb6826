// The Page Source page's texts.
export const VIEW_SOURCE_TEXTS = {
  title: 'Page Source',
  loading_description: 'Reading the page…',
  loading: 'Loading…',
  no_from: 'The source of the page you were viewing.',
  copy: 'Copy source',
  copied: 'Copied',
  source_label: 'Page source',
  gone_description: "This tab's source is no longer held.",
  gone:
    'This tab is showing a page source that is no longer held. Page sources are kept only while the tab that asked for them is open, so a restored tab has nothing to show - open the page again and choose View Source.',
};

/** How long "Copied" shows after a copy. */
export const COPIED_MS = 2000;
