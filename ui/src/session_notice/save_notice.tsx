// A notice under the toolbar that something the user did or has open cannot
// be saved (a full or read-only disk), or that an address chosen opened
// nothing: a lead that says what, and the reason. Dismissing it hides it
// until the next failure. It has the crash banner's look.
import { HardDrive, X } from 'lucide-preact';
import type { IconComponent } from '../address';
import { SESSION_TEXTS as T } from './texts';
import '../styles/crash_banner.css';

export interface SaveNoticeProps {
  /** What was not saved, followed by the reason. */
  lead: string;
  /** Why the save failed; null while there is nothing to tell. */
  reason: string | null;
  /** The notice's own class beside the banner's. */
  kind: string;
  /** Its icon: a drive for a save, by default. */
  Icon?: IconComponent;
  dismiss(): void;
}

export function SaveNotice({ lead, reason, kind, Icon = HardDrive, dismiss }: SaveNoticeProps) {
  if (reason === null) return null;
  return (
    <div class={`crash-banner ${kind}`} role="alert" data-no-drag>
      <Icon class="crash-banner-icon" size={14} />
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
