// The shared What's New state: a small reader of `whats_new_state` that marks
// What's New as unseen. Each user holds one while it is in use; every one
// reads again when the What's New page announces that the notes were seen.
import { useEffect, useMemo, useState } from 'preact/hooks';
import type { Bridge } from '../bridge/bridge';
import { bridge as page_bridge, log_failure } from '../bridge/bridge';
import { invoke_command, type WhatsNewState } from '../bridge/commands';

export const WHATS_NEW_SEEN_EVENT = 'parvello:whats-new-seen';

/** Tells every user of the state that the notes were seen. */
export function announce_whats_new_seen(): void {
  window.dispatchEvent(new Event(WHATS_NEW_SEEN_EVENT));
}

export class WhatsNewReader {
  private state_: WhatsNewState | null = null;
  // Only the answer of the latest read is kept.
  private reads = 0;

  constructor(
    private readonly bridge: Bridge,
    private readonly on_change: (state: WhatsNewState | null) => void,
  ) {}

  get state(): WhatsNewState | null {
    return this.state_;
  }

  get unseen(): boolean {
    return this.state_?.unseen === true;
  }

  readonly reload = (): void => {
    const read = ++this.reads;
    const take = (state: WhatsNewState | null) => {
      if (read !== this.reads) return;
      this.state_ = state;
      this.on_change(state);
    };
    invoke_command(this.bridge, 'whats_new_state').then(
      (answer) => take(answer),
      (e) => {
        log_failure('whats_new_state', e);
        take(null);
      },
    );
  };

  /** Reads now and on every announcement until the result is called. */
  start(): () => void {
    this.reload();
    window.addEventListener(WHATS_NEW_SEEN_EVENT, this.reload);
    return () => {
      this.reads++;
      window.removeEventListener(WHATS_NEW_SEEN_EVENT, this.reload);
    };
  }
}

export function use_whats_new(): { state: WhatsNewState | null; unseen: boolean; reload: () => void } {
  const [state, set_state] = useState<WhatsNewState | null>(null);
  const reader = useMemo(() => new WhatsNewReader(page_bridge(), set_state), []);
  useEffect(() => reader.start(), [reader]);
  return { state, unseen: state?.unseen === true, reload: reader.reload };
}
