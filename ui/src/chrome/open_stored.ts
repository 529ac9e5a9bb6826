// The interface's one way to open an address the browser stored: a
// bookmark's (the bar, the Bookmarks page, an address-field row), a visit's
// (the History page, the New Tab page's recent sites, a row), a closed tab's
// (tab search), a tab's own (a failed load's "Try again"), a page's popup,
// a download's, and the browser's own pages. It calls `open_stored_address`,
// which never reads the address as typed text; an address that opens no
// page (a bookmark imported with a file:, javascript: or about: address)
// calls nothing, and the plan says why.
import type { CommandArgs, CommandCall, StoredAddress } from '../bridge/commands';
import { why_not_opened } from '../stored_address';

/**
 * In a tab (null: there is none, nothing opens), or in a new tab of this
 * window; `from_page`: the address is a page's (its link or popup), which the
 * tab shows only once its document commits.
 */
export type OpenWhere =
  | { in_tab: string | null }
  | { new_tab: true; background?: boolean; predecessor?: number | null; from_page?: boolean };

export type OpenPlan = { call: CommandCall } | { refused: string } | { nothing: true };

export function plan_open(address: StoredAddress, where: OpenWhere): OpenPlan {
  const why = why_not_opened(address);
  if (why !== null) return { refused: why };
  if ('in_tab' in where) {
    if (where.in_tab === null) return { nothing: true };
    return { call: { command: 'open_stored_address', args: { url: address, tabId: where.in_tab } } };
  }
  const args: CommandArgs['open_stored_address'] = { url: address };
  if (where.background === true) args.background = true;
  if (where.predecessor != null) args.predecessorVisitId = where.predecessor;
  if (where.from_page === true) args.fromPage = true;
  return { call: { command: 'open_stored_address', args } };
}
