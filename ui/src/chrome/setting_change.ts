// A setting the chrome changes itself (Ctrl+Shift+B, the ad-blocking shield,
// the Deck's switch), as the Settings page changes one: the answer's
// settings view is taken; a change the backend cannot save (a full or
// read-only disk) is not made, the control keeps the stored state, and the
// window says why until a change is kept or the notice is dismissed.
import type { Bridge } from '../bridge/bridge';
import { failure_text, is_page_error, log_failure } from '../bridge/bridge';
import { invoke_call, type CallAnswering, type SettingsView } from '../bridge/commands';

export function change_setting(
  bridge: Bridge,
  call: CallAnswering<SettingsView>,
  take: (view: SettingsView) => void,
  on_unsaved: (reason: string | null) => void,
): Promise<void> {
  return invoke_call(bridge, call).then(
    (view) => {
      on_unsaved(null);
      take(view);
    },
    (e) => {
      log_failure(call.command, e);
      // The backend's sentence; a failure inside the page is no reason to show.
      if (!is_page_error(e)) on_unsaved(failure_text(e));
    },
  );
}
