// Addresses a page handed over (a popup, a download's address) open in a tab
// only when they are http or https addresses. `create_tab` reads its text as
// typed input, so any other address (data:, blob:, about:, javascript:)
// would become a search of it, content and all: such an address opens
// nothing.
import type { CommandArgs, PopupRequest } from '../bridge/commands';

const WEB_SCHEMES = ['http:', 'https:'];

/** Whether `text` is an absolute http or https address. */
export function is_web_address(text: string): boolean {
  try {
    return WEB_SCHEMES.includes(new URL(text).protocol);
  } catch {
    return false;
  }
}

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
