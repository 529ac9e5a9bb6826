// What the chrome opens for a `popup-requested` event: the page's address in
// a new tab, only when it is an http or https address. Any other address a
// page opens (data:, blob:, about:, javascript:) opens nothing: `create_tab`
// reads its text as typed input, which would make a search of it.
import type { Json } from '../bridge/bridge';
import type { CommandArgs } from '../bridge/commands';
import { guard_event } from '../bridge/guards';

const WEB_SCHEMES = ['http:', 'https:'];

/** The `create_tab` arguments for the event's payload, or null when nothing is to open. */
export function popup_tab_args(payload: Json): CommandArgs['create_tab'] | null {
  const popup = guard_event('popup-requested', payload);
  if (!popup) return null;
  let address: URL;
  try {
    address = new URL(popup.url);
  } catch {
    return null;
  }
  if (!WEB_SCHEMES.includes(address.protocol)) return null;
  return { url: popup.url, predecessorVisitId: popup.predecessorVisitId ?? undefined };
}
