// A page's popup opens in a tab only at an http or https address
// (`is_web_address`): `create_tab` reads its text as typed input, so any
// other address (data:, blob:, about:, javascript:) would become a search of
// it, content and all: such an address opens nothing.
import type { CommandArgs, PopupRequest } from '../bridge/commands';
import { is_web_address } from '../address';

/**
 * The `create_tab` arguments for a `popup-requested` payload, or null when
 * nothing is to open. A tab the page's gesture asked for behind the current
 * one (a middle-click or Ctrl+click on a link) opens there.
 */
export function popup_tab_args(popup: PopupRequest): CommandArgs['create_tab'] | null {
  if (!is_web_address(popup.url)) return null;
  const args: CommandArgs['create_tab'] = { url: popup.url, predecessorVisitId: popup.predecessorVisitId ?? undefined };
  if (popup.background === true) args.background = true;
  return args;
}
