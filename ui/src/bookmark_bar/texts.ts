// Every text of the bookmark bar.
export const BOOKMARK_BAR_TEXTS = {
  back_label: 'Back to the top level',
  back_top: 'Bookmarks',
  hint_top: 'No bookmarks yet - save a page with the star, or import from another browser.',
  hint_folder: 'This folder is empty.',
} as const;
