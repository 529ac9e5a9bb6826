// The What's New page's texts.
export const WHATS_NEW_TEXTS = {
  title: "What's New",
  description: 'A fresh chapter for your browser.',
  loading: 'Reading release notes.',
  new_badge: 'New',
  updated_badge: 'Updated',
  explore: 'Explore this release ',
  explore_arrow: '↘',
  patch_before: ' has no user-facing changes. These notes describe',
  patch_after: ', and everything below was already in that release.',
  edition: 'PREVIEW',
  chip_shield: ' Velmoray',
  chip_deck: ' The Deck',
  caption: 'YOUR NEXT CHAPTER',
  chapters_label: 'Release highlights',
  footnote_seen: (version: string) => `Notes for ${version} were the last ones read.`,
  footnote_first: 'This installation has not shown release notes before.',
};
