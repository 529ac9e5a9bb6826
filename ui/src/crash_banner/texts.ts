// The crash banner's texts.
export const CRASH_TEXTS = {
  lead: 'Parvello did not close properly last time.',
  kept: 'Your tabs were kept and are open again - nothing was lost.',
  open_history: 'Open history',
  dismiss: 'Dismiss',
  /** The console's name for a failed `previous_run`. */
  console: 'crash state',
} as const;
