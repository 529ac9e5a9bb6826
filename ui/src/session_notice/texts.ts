// The session notice's texts.
export const SESSION_TEXTS = {
  /** Followed by the reason the last save gave. */
  lead: "Open tabs can't be saved: ",
  /** Followed by the reason the save gave: a setting changed from the chrome (the bookmark bar, ad blocking). */
  settings_lead: "Settings can't be saved: ",
  /** Followed by the reason a save gave, by the name of the file of the data folder that was not saved. */
  file_leads: {
    'history.json': "History can't be saved: ",
    'closed.json': "Recently closed tabs can't be saved: ",
    'downloads.json': "Downloads can't be saved: ",
    'permissions.json': "Site permissions can't be saved: ",
  },
  dismiss: 'Dismiss',
} as const;
