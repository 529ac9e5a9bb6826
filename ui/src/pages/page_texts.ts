// The texts of the internal-page scaffolding, the page-not-found page and the
// load-failure page.
export const CREDIT_LINE = 'Parvello - an Tabrinhold browser';

export const FAILURE_REASONS = ['offline', 'notfound', 'servererror', 'insecure', 'crashed', 'unknown', 'refused'] as const;
export type FailureReason = (typeof FAILURE_REASONS)[number];

export interface FailureTexts {
  title: string;
  detail: string;
  hint?: string;
}

export const LOAD_FAILURES: Record<FailureReason, FailureTexts> = {
  offline: {
    title: 'Could not connect',
    detail: 'The site could not be reached.',
    hint: 'Check your connection and try again.',
  },
  notfound: {
    title: 'Site not found',
    detail: 'That address could not be resolved.',
    hint: 'Check the spelling of the address.',
  },
  servererror: {
    title: 'The site did not respond correctly',
    detail: 'The server returned a response the browser could not use.',
  },
  insecure: {
    title: 'Your connection is not private',
    detail: "The site's certificate could not be verified, so the page was not loaded.",
    hint: 'This can mean someone is interfering with the connection, or the site is misconfigured.',
  },
  crashed: {
    title: 'This page stopped responding',
    detail: 'The process the site was running in stopped, and reloading the page did not bring it back.',
    hint: 'Try again. If it keeps happening, the site itself is what is failing.',
  },
  unknown: {
    title: 'This page could not be loaded',
    detail: 'Something went wrong while loading the page.',
  },
  refused: {
    title: 'This address is blocked',
    detail:
      'Tabs do not open addresses of this computer (localhost, 127.0.0.1, [::1]), the browser\'s own interface or addresses that are not web pages, so nothing was loaded.',
    hint: 'Check that this is the address you meant: a site on the web starts with http:// or https:// and its name.',
  },
};

export const FAILURE_PAGE = {
  try_title: 'What you can try',
  details_title: 'Details',
  this_address: 'This address',
  try_again: 'Try again',
  new_tab: 'New tab',
};

export const NOT_FOUND_PAGE = {
  title: 'Page not found',
  empty_route: 'parvello//…',
  not_registered: ' is not a registered browser page.',
  alert_title: 'Unrecognised internal address',
  alert_body:
    'Internal routes are checked against a fixed allowlist. Nothing was loaded, and no browser action was performed.',
};
