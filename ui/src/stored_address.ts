// Addresses the browser stored: what one opens, why one opens nothing, and
// the makers of the few the records do not hold. The records answer their
// addresses as `StoredAddress` (a bookmark's, a visit's, a closed tab's, a
// tab's, a page's popup); those open through the chrome's one way for
// them (chrome/open_stored.ts, the command `open_stored_address`), which
// never reads them as typed text. A stored address opens only a web page
// (http, https) or one of the browser's pages, as the backend's rule does
// (the table stored_addresses.json holds both to the same cases).
import type { Download, StoredAddress } from './bridge/commands';
import { INTERNAL_PREFIX, classify_input, route_of, type Route } from './address';

/** The address of one of the browser's own pages, which a stored path opens. */
export function browser_page(route: Route | string): StoredAddress {
  return `${INTERNAL_PREFIX}${route}` as StoredAddress;
}

/** Where a download came from, as its record keeps it: a page's address, opened again by Retry. */
export function download_source(record: Pick<Download, 'url'>): StoredAddress {
  return record.url as StoredAddress;
}

/**
 * What the user typed into a bookmark's address box, read once as typed
 * text when it is saved (as the address field would read it): a web
 * address becomes its full form (`example.com` is https://example.com/), an
 * internal address its canonical form; text the field would search for is
 * refused. Opening the bookmark later never reads it again.
 */
export function address_to_keep(typed: string): { address: StoredAddress } | { refused: 'empty' | 'search' } {
  const c = classify_input(typed);
  switch (c.kind) {
    case 'empty':
      return { refused: 'empty' };
    case 'search':
      return { refused: 'search' };
    case 'internal':
    case 'notfound':
      return { address: browser_page(c.route) };
    case 'external':
      return { address: c.url as StoredAddress };
  }
}

const WEB_PROTOCOLS = ['http:', 'https:'];

function parsed(text: string): URL | null {
  try {
    return new URL(text.trim());
  } catch {
    return null;
  }
}

/** The origin (scheme, host, port) of a stored web address, with the path "/"; null for any other. */
export function stored_origin(address: StoredAddress): StoredAddress | null {
  const url = opens_web_page(address) ? parsed(address) : null;
  return url === null ? null : (`${url.origin}/` as StoredAddress);
}

/** Whether the stored address opens a page: a web address or one of the browser's pages. */
export function opens_page(address: StoredAddress): boolean {
  if (route_of(address) !== null) return true;
  const url = parsed(address);
  return url !== null && WEB_PROTOCOLS.includes(url.protocol);
}

/** Whether it opens a web page (http, https): what the star may keep. */
export function opens_web_page(address: StoredAddress): boolean {
  if (route_of(address) !== null) return false;
  return opens_page(address);
}

/**
 * Why a stored address opens nothing, in a few words for the notice under
 * the toolbar; null when it opens a page. The scheme is named, never the
 * address (it may hold what a page or a file put there).
 */
export function why_not_opened(address: StoredAddress): string | null {
  if (opens_page(address)) return null;
  const scheme = parsed(address)?.protocol;
  const only = 'only web addresses (http, https) and browser pages open.';
  return scheme ? `${scheme} addresses open no page here; ${only}` : `this is no web address; ${only}`;
}
