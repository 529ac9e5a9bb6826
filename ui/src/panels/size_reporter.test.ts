import { describe, expect, it } from 'vitest';
import { FALLBACK_MS, SizeReporter, type Measured, type ReporterClock, type TransitionEndLike } from './size_reporter';

// A clock whose frames and timers run only when the test says so.
function test_clock() {
  let next = 1;
  const frames = new Map<number, () => void>();
  const timers = new Map<number, { at: number; cb: () => void }>();
  let now = 0;
  const clock: ReporterClock = {
    request_frame: (cb) => (frames.set(next, cb), next++),
    cancel_frame: (h) => void frames.delete(h),
    set_timer: (cb, ms) => (timers.set(next, { at: now + ms, cb }), next++),
    clear_timer: (h) => void timers.delete(h),
  };
  return {
    clock,
    frame() {
      const due = [...frames.values()];
      frames.clear();
      for (const cb of due) cb();
    },
    advance(ms: number) {
      now += ms;
      for (const [h, t] of [...timers]) {
        if (t.at <= now && timers.has(h)) {
          timers.delete(h);
          t.cb();
        }
      }
    },
    pending: () => ({ frames: frames.size, timers: timers.size }),
  };
}

function element(width: number) {
  const listeners = new Set<(e: TransitionEndLike) => void>();
  const el: {
    width: number;
    getBoundingClientRect(): { width: number; height: number };
    addEventListener(t: string, l: (e: TransitionEndLike) => void): void;
    removeEventListener(t: string, l: (e: TransitionEndLike) => void): void;
    end(propertyName: string, target?: unknown): void;
    listeners: Set<(e: TransitionEndLike) => void>;
  } = {
    width,
    getBoundingClientRect: () => ({ width: el.width, height: el.width / 2 }),
    addEventListener: (_t: string, l: (e: TransitionEndLike) => void) => void listeners.add(l),
    removeEventListener: (_t: string, l: (e: TransitionEndLike) => void) => void listeners.delete(l),
    end(propertyName: string, target: unknown = el) {
      for (const l of [...listeners]) l({ target, propertyName });
    },
    listeners,
  };
  return el as typeof el & Measured;
}

function setup(width = 272) {
  const t = test_clock();
  const sizes: number[] = [];
  let unmounted = 0;
  const reporter = new SizeReporter('width', t.clock, () => unmounted++);
  const el = element(width);
  return { t, sizes, reporter, el, report: (n: number) => sizes.push(n), unmounted: () => unmounted };
}

describe('size reporter', () => {
  it('reports the size on every frame while open, then once more at the fallback', () => {
    const s = setup();
    s.reporter.run(s.el, true, s.report);
    s.t.frame();
    s.el.width = 271.5;
    s.t.frame();
    expect(s.sizes).toEqual([272, 271.5]);
    s.t.advance(FALLBACK_MS);
    expect(s.sizes).toEqual([272, 271.5, 271.5]);
    expect(s.t.pending().frames).toBe(0);
    expect(s.unmounted()).toBe(0);
  });

  it('closes with 0 at the fallback even when no frame ever runs', () => {
    const s = setup();
    s.reporter.run(s.el, false, s.report);
    s.t.advance(FALLBACK_MS - 1);
    expect(s.sizes).toEqual([]);
    s.t.advance(1);
    expect(s.sizes).toEqual([0]);
    expect(s.unmounted()).toBe(1);
    expect(s.t.pending()).toEqual({ frames: 0, timers: 0 });
    expect(s.el.listeners.size).toBe(0);
  });

  it('ends a closing at its own width transition only', () => {
    const s = setup();
    s.reporter.run(s.el, false, s.report);
    s.el.width = 100.25;
    s.t.frame();
    s.el.end('width', { child: true }); // bubbled up from a descendant
    s.el.end('opacity');
    expect(s.unmounted()).toBe(0);
    s.el.width = 0;
    s.el.end('width');
    expect(s.sizes).toEqual([100.25, 0]);
    expect(s.unmounted()).toBe(1);
    expect(s.t.pending()).toEqual({ frames: 0, timers: 0 });
  });

  it('keeps the timer after an open transition end, and a new run cancels the last', () => {
    const s = setup();
    s.reporter.run(s.el, false, s.report);
    s.t.frame();
    // Reopened during the closing: the closing run is gone.
    s.reporter.run(s.el, true, s.report);
    s.el.end('width');
    expect(s.sizes).toEqual([272, 272]);
    expect(s.t.pending()).toEqual({ frames: 0, timers: 1 });
    s.t.advance(FALLBACK_MS);
    expect(s.sizes).toEqual([272, 272, 272]);
    expect(s.unmounted()).toBe(0);
  });

  it('measures height for the find dock', () => {
    const t = test_clock();
    const sizes: number[] = [];
    const r = new SizeReporter('height', t.clock, () => undefined);
    const el = element(92);
    r.run(el, true, (n) => sizes.push(n));
    t.frame();
    el.end('width');
    el.end('height');
    expect(sizes).toEqual([46, 46]);
  });
});
