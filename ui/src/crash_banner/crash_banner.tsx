// The notice under the bookmark bar after a run that did not end cleanly.
// The chrome keeps the dismissal; the banner keeps its own closed flag.
import { useState } from 'preact/hooks';
import { History, X } from 'lucide-preact';
import { Button } from '../kit/kit';
import { CRASH_TEXTS as T } from './texts';
import '../styles/crash_banner.css';

export interface CrashBannerProps {
  unclean: boolean;
  /** This window's tabs were restored by the start step. */
  restored: boolean;
  dismissed: boolean;
  dismiss(): void;
  open_history(): void;
}

export function CrashBanner({ unclean, restored, dismissed, dismiss, open_history }: CrashBannerProps) {
  const [closed, set_closed] = useState(false);
  if (!unclean || dismissed || closed) return null;
  const close = () => {
    set_closed(true);
    dismiss();
  };
  return (
    <div class="crash-banner" role="status" data-no-drag>
      <History class="crash-banner-icon" size={14} />
      <p class="crash-banner-text">
        <strong>{T.lead}</strong>
        {restored && ` ${T.kept}`}
      </p>
      <Button
        variant="quiet"
        onClick={() => {
          close();
          open_history();
        }}
      >
        {T.open_history}
      </Button>
      <button type="button" class="crash-banner-close" aria-label={T.dismiss} onClick={close}>
        <X size={13} />
      </button>
    </div>
  );
}
