// The session notice's texts.
export const SESSION_TEXTS = {
  /** Followed by the reason the last save gave. */
  lead: "Open tabs can't be saved: ",
  dismiss: 'Dismiss',
} as const;
