// The shared What's New state: a small reader of `whats_new_state` that marks
// What's New as unseen. Every user reads it again when the What's New page
// announces that the notes were seen.
import { useCallback, useEffect, useState } from 'preact/hooks';
import { bridge } from '../bridge/bridge';
import { invoke_command } from '../bridge/commands';

export const WHATS_NEW_SEEN_EVENT = 'parvello:whats-new-seen';

export interface WhatsNewState {
  currentVersion: string;
  notesVersion: string;
  seenVersion: string | null;
  updated: boolean;
  unseen: boolean;
}

/** Tells every user of the state that the notes were seen. */
export function announce_whats_new_seen(): void {
  window.dispatchEvent(new Event(WHATS_NEW_SEEN_EVENT));
}

export function use_whats_new(): { state: WhatsNewState | null; unseen: boolean; reload: () => void } {
  const [state, set_state] = useState<WhatsNewState | null>(null);
  const reload = useCallback(() => {
    invoke_command(bridge(), 'whats_new_state').then(
        (answer) => set_state(answer && typeof answer === 'object' ? (answer as unknown as WhatsNewState) : null),
        () => set_state(null),
      );
  }, []);
  useEffect(() => {
    reload();
    window.addEventListener(WHATS_NEW_SEEN_EVENT, reload);
    return () => window.removeEventListener(WHATS_NEW_SEEN_EVENT, reload);
  }, [reload]);
  return { state, unseen: state?.unseen === true, reload };
}
