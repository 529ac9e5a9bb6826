// The History page's texts.
export const HISTORY_TEXTS = {
  loading: 'Loading…',
  load_failed: 'Could not read history: ',
  empty_title: 'No history yet',
  empty_text: 'Pages you visit will appear here. Visits are recorded once a page commits, so a navigation that fails is not counted.',
  summary_name: 'History summary',
  visits: 'visits',
  sites: 'sites',
  journeys: 'journeys',
  view_name: 'History view',
  timeline: ' Timeline',
  journeys_view: ' Journeys',
  search: 'Search history',
  range_label: 'Clear range',
  range_name: 'How far back to clear',
  clear: 'Clear ',
  no_match_1: 'Nothing matches “',
  no_match_2: '”. ',
  no_match_3: ' visits are still here.',
  journey_heading: 'Browsing journey',
  journey_to: ' to ',
  page: 'page',
  pages: 'pages',
  provenance: ' followed from an earlier page',
  remove: 'Remove from history: ',
};

export const CLEAR_RANGES = [
  { value: 'hour', label: 'the last hour', span: 3_600_000 },
  { value: 'day', label: 'the last 24 hours', span: 86_400_000 },
  { value: 'week', label: 'the last 7 days', span: 604_800_000 },
  { value: 'all', label: 'everything', span: null },
] as const;
export type ClearRange = (typeof CLEAR_RANGES)[number]['value'];
