// A page's popup opens in a tab through the one way for addresses the
// browser stored (./open_stored.ts): an address a page handed over is data,
// never typed text, so only an http or https address (or one of the
// browser's pages) opens; any other (data:, blob:, about:, javascript:)
// opens nothing, without a word, as the page asked for it, not the user.
import type { PopupRequest } from '../bridge/commands';
import { plan_open, type OpenPlan } from './open_stored';

/**
 * What a `popup-requested` payload opens: a new tab, behind the current one
 * when the page's gesture asked for that (a middle-click or Ctrl+click on a
 * link), with the page's visit as its predecessor. The address is the
 * page's: the tab shows it only once its document commits.
 */
export function popup_plan(popup: PopupRequest): OpenPlan {
  return plan_open(popup.url, {
    new_tab: true,
    background: popup.background,
    predecessor: popup.predecessorVisitId,
    from_page: true,
  });
}
