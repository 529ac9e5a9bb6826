// The New Tab page's texts, by place and by layout.
export const LAYOUTS = ['focus', 'dashboard', 'quiet'] as const;
export type Layout = (typeof LAYOUTS)[number];

export interface LayoutTexts {
  button: string;
  line: string;
  edition: string;
  eyebrow: string;
  recents_heading: string;
  pages_heading: string;
}

export const LAYOUT_TEXTS: Record<Layout, LayoutTexts> = {
  focus: {
    button: 'Focus ',
    line: 'Editorial · open space',
    edition: 'The open web',
    eyebrow: 'Start with a question',
    recents_heading: 'Recently explored',
    pages_heading: 'Your browser, at hand',
  },
  dashboard: {
    button: 'Dashboard ',
    line: 'Workbench · quick access',
    edition: 'Personal workspace',
    eyebrow: 'Ready when you are',
    recents_heading: 'Jump back in',
    pages_heading: 'Workspace tools',
  },
  quiet: {
    button: 'Quiet ',
    line: 'Minimal · soft horizon',
    edition: 'A little breathing room',
    eyebrow: 'New tab',
    recents_heading: 'Familiar places',
    pages_heading: 'Essentials',
  },
};

export const NEWTAB_TEXTS = {
  wordmark: ' Parvello',
  title_focus_1: 'Follow your',
  title_focus_2: 'curiosity.',
  title_dashboard: 'Your launchpad',
  title_dashboard_dot: '.',
  title_quiet: 'Room to think.',
  kicker: ' Search, return, get going.',
  search_placeholder: 'Search the web or enter an address',
  search_go: 'Search or open address',
  panel_name: 'New Tab customization',
  background_label: 'Your background',
  choose_image: 'Choose image',
  saving_image: 'Saving image…',
  remove_image: 'Remove image',
  background_hint: 'Saved on this device. Images up to 12 MB.',
  layout_picker: 'New Tab layout',
  layout_label: ' Layout',
  option_welcome: ' Welcome header',
  option_recents: ' Recent sites',
  option_pages: ' Browser pages',
  customize: ' Customize New Tab',
};

// Failures of the background, as the page shows them.
export const BACKGROUND_FAILURES = {
  read: 'Could not read your saved background.',
  wrong_type: 'Choose a JPEG, PNG, WebP, or AVIF image.',
  too_large: 'Choose an image smaller than 12 MB.',
  no_surface: 'This image could not be processed.',
  encode: 'Could not save this image.',
  storage_full: 'Could not save this background. Your local storage may be full.',
  remove: 'Could not remove the background.',
};
