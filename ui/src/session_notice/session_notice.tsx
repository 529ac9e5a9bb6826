// The notice under the bookmark bar while the open tabs cannot be saved
// (a full or read-only disk). The backend tells every window once per failure
// and again once a save succeeds, which clears it; dismissing it hides it
// until the next failure.
import { SaveNotice } from './save_notice';
import { SESSION_TEXTS as T } from './texts';

export interface SessionNoticeProps {
  /** Why the last save failed; null while the open tabs are saved. */
  reason: string | null;
  dismiss(): void;
}

export function SessionNotice({ reason, dismiss }: SessionNoticeProps) {
  return <SaveNotice lead={T.lead} reason={reason} kind="session-notice" dismiss={dismiss} />;
}
