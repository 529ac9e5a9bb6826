// A notice under the toolbar that something the user did or has open cannot
// be saved (a full or read-only disk): a lead that says what, and the reason
// the save gave. Dismissing it hides it until the next failure. It has the
// crash banner's look.
import { HardDrive, X } from 'lucide-preact';
import { SESSION_TEXTS as T } from './texts';
import '../styles/crash_banner.css';

export interface SaveNoticeProps {
  /** What was not saved, followed by the reason. */
  lead: string;
  /** Why the save failed; null while there is nothing to tell. */
  reason: string | null;
  /** The notice's own class beside the banner's. */
  kind: string;
  dismiss(): void;
}

export function SaveNotice({ lead, reason, kind, dismiss }: SaveNoticeProps) {
  if (reason === null) return null;
  return (
    <div class={`crash-banner ${kind}`} role="alert" data-no-drag>
      <HardDrive class="crash-banner-icon" size={14} />
      <p class="crash-banner-text">
        <strong>{lead}</strong>
        {reason}
      </p>
      <button type="button" class="crash-banner-close" aria-label={T.dismiss} onClick={dismiss}>
        <X size={13} />
      </button>
    </div>
  );
}
