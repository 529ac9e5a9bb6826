// The notice under the bookmark bar while the open tabs cannot be saved
// (a full or read-only disk). The backend tells every window once per failure
// and again once a save succeeds, which clears it; dismissing it hides it
// until the next failure. It has the crash banner's look.
import { HardDrive, X } from 'lucide-preact';
import { SESSION_TEXTS as T } from './texts';
import '../styles/crash_banner.css';

export interface SessionNoticeProps {
  /** Why the last save failed; null while the open tabs are saved. */
  reason: string | null;
  dismiss(): void;
}

export function SessionNotice({ reason, dismiss }: SessionNoticeProps) {
  if (reason === null) return null;
  return (
    <div class="crash-banner session-notice" role="alert" data-no-drag>
      <HardDrive class="crash-banner-icon" size={14} />
      <p class="crash-banner-text">
        <strong>{T.lead}</strong>
        {reason}
      </p>
      <button type="button" class="crash-banner-close" aria-label={T.dismiss} onClick={dismiss}>
        <X size={13} />
      </button>
    </div>
  );
}
