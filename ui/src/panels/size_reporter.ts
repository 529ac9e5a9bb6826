// Reports a panel's (or the find dock's) rendered size to the backend on every
// animation frame while it changes, so the native content views follow it.
// A run ends at the element's own transition end or at a fallback timer:
// open, it reports the size once more; closed, it unmounts and reports 0.
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';

export const FALLBACK_MS = 1500;

export type Axis = 'width' | 'height';

/** The measurable element a run watches. */
export interface Measured {
  getBoundingClientRect(): { width: number; height: number };
  addEventListener(type: 'transitionend', listener: (e: TransitionEndLike) => void): void;
  removeEventListener(type: 'transitionend', listener: (e: TransitionEndLike) => void): void;
}

export interface TransitionEndLike {
  target: unknown;
  propertyName: string;
}

/** The clock a reporter runs on; the page's own by default, a test's in tests. */
export interface ReporterClock {
  request_frame(callback: () => void): number;
  cancel_frame(handle: number): void;
  set_timer(callback: () => void, ms: number): number;
  clear_timer(handle: number): void;
}

export const PAGE_CLOCK: ReporterClock = {
  request_frame: (cb) => requestAnimationFrame(() => cb()),
  cancel_frame: (h) => cancelAnimationFrame(h),
  set_timer: (cb, ms) => window.setTimeout(cb, ms),
  clear_timer: (h) => window.clearTimeout(h),
};

export class SizeReporter {
  private frame: number | null = null;
  private timer: number | null = null;
  private detach: (() => void) | null = null;

  constructor(
    private readonly axis: Axis,
    private readonly clock: ReporterClock,
    /** Called when a closing ends: the element leaves the document. */
    private readonly unmount: () => void,
  ) {}

  /** Cancels the last run and starts one for the element in its new state. */
  run(el: Measured, open: boolean, report: (size: number) => void): void {
    this.cancel();
    const measure = () => el.getBoundingClientRect()[this.axis];
    const loop = () => {
      report(measure());
      this.frame = this.clock.request_frame(loop);
    };
    this.frame = this.clock.request_frame(loop);

    const finish = () => {
      this.stop_frames();
      if (open) {
        // The timer stays: an open element reports once more when it fires.
        report(measure());
        return;
      }
      this.cancel();
      this.unmount();
      report(0);
    };
    const on_end = (e: TransitionEndLike) => {
      if (e.target !== el || e.propertyName !== this.axis) return;
      finish();
    };
    el.addEventListener('transitionend', on_end);
    this.detach = () => el.removeEventListener('transitionend', on_end);
    this.timer = this.clock.set_timer(() => {
      this.timer = null;
      finish();
    }, FALLBACK_MS);
  }

  /** Stops the frame loop, the timer and the listener. */
  cancel(): void {
    this.stop_frames();
    if (this.timer !== null) this.clock.clear_timer(this.timer);
    this.timer = null;
    this.detach?.();
    this.detach = null;
  }

  private stop_frames(): void {
    if (this.frame !== null) this.clock.cancel_frame(this.frame);
    this.frame = null;
  }
}

/**
 * Drives a reporter for an element that is in the document while `mounted`.
 * Mounted starts equal to `open`, becomes true whenever `open` does, and false
 * only when a closing ends.
 */
export function use_size_reporter<E extends HTMLElement>(
  axis: Axis,
  open: boolean,
  report: (size: number) => void,
): { mounted: boolean; ref: { current: E | null } } {
  const ref = useRef<E | null>(null);
  const [was_mounted, set_mounted] = useState(open);
  useLayoutEffect(() => {
    if (open) set_mounted(true);
  }, [open]);
  const mounted = was_mounted || open;
  const reporter = useRef<SizeReporter | null>(null);
  reporter.current ??= new SizeReporter(axis, PAGE_CLOCK, () => set_mounted(false));
  useEffect(() => {
    const el = ref.current;
    if (!mounted || !el) return;
    reporter.current!.run(el, open, report);
    return () => reporter.current!.cancel();
  }, [mounted, open, report]);
  return { mounted, ref };
}
