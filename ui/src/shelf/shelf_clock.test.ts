import { describe, expect, it } from 'vitest';
import type { Download } from '../bridge/commands';
import { ShelfClock, shelf_view, type ShelfTime } from './shelf_clock';

// Time that moves only when the test says, with the one interval it runs.
function fake_time(start: number) {
  let now = start;
  let tick: (() => void) | null = null;
  let started = 0;
  const time: ShelfTime = {
    now: () => now,
    set_interval: (fn, ms) => {
      expect(ms).toBe(1000);
      tick = fn;
      started += 1;
      return started;
    },
    clear_interval: () => {
      tick = null;
    },
  };
  return {
    time,
    get running() {
      return tick !== null;
    },
    get started() {
      return started;
    },
    advance(ms: number) {
      for (let left = ms; left >= 1000; left -= 1000) {
        now += 1000;
        tick?.();
      }
      now += ms % 1000;
    },
    set(at: number) {
      now = at;
    },
  };
}

const T0 = 1_700_000_000_000;
const record = (id: number, state: Download['state'], finishedAt: number | null = null): Download => ({
  id,
  url: `https://example.test/${id}`,
  fileName: `file-${id}.bin`,
  path: `/tmp/file-${id}.bin`,
  startedAt: T0 - 60_000,
  state,
  received: 10,
  total: 100,
  speed: null,
  failure: null,
  finishedAt,
});

describe('the shelf clock', () => {
  it('while held lists what it listed when the hold began, however old, and no new one', () => {
    const t = fake_time(T0);
    let changes = 0;
    const clock = new ShelfClock(t.time, () => (changes += 1));
    clock.set_list([record(1, 'done', T0 - 7000), record(2, 'running')]);
    clock.hold(true);
    // Finishing while held changes the record, not what is listed; a new
    // download waits for the hold to end.
    clock.set_list([record(1, 'done', T0 - 7000), record(2, 'done', T0), record(3, 'running')]);
    t.advance(30_000);
    expect(clock.listed().map((d) => d.id)).toEqual([1, 2]);
    // A dismissal is the user's own: it goes at once.
    clock.dismiss(2);
    expect(clock.listed().map((d) => d.id)).toEqual([1]);
    const before = changes;
    clock.hold(false);
    expect(changes).toBe(before + 1);
    expect(clock.listed().map((d) => d.id)).toEqual([3]);
    expect(t.running).toBe(true);
  });

  it('ticks while a running download is listed, and lists two chips and the rest as more', () => {
    const t = fake_time(T0);
    const clock = new ShelfClock(t.time, () => undefined);
    expect(t.running).toBe(false);
    clock.set_list([record(1, 'running'), record(2, 'paused'), record(3, 'running')]);
    expect(t.running).toBe(true);
    const view = shelf_view(clock.listed());
    expect(view.chips.map((d) => d.id)).toEqual([1, 2]);
    expect(view.more).toBe(1);
  });

  it('keeps a finished download 7999 ms, drops it on the next tick and stops', () => {
    const t = fake_time(T0);
    let changes = 0;
    const clock = new ShelfClock(t.time, () => (changes += 1));
    clock.set_list([record(1, 'done', T0 - 7999)]);
    expect(clock.listed().map((d) => d.id)).toEqual([1]);
    expect(t.running).toBe(true);
    t.advance(1000);
    expect(clock.listed()).toEqual([]);
    expect(t.running).toBe(false);
    expect(clock.now).toBe(T0 + 1000);
    expect(changes).toBe(2);
  });

  it('sets now on every list: an old finished download starts no timer', () => {
    const t = fake_time(T0);
    const clock = new ShelfClock(t.time, () => undefined);
    // An hour later, with no tick since, a list holds a download that
    // finished 20 s ago: against the start time it would look recent.
    t.set(T0 + 3_600_000);
    clock.set_list([record(1, 'done', T0 + 3_600_000 - 20_000), record(2, 'cancelled', T0 - 5_000_000)]);
    expect(clock.listed()).toEqual([]);
    expect(t.running).toBe(false);
    expect(t.started).toBe(0);
  });

  it('stops when the last listed download is dismissed, and a dismissed one stays out', () => {
    const t = fake_time(T0);
    const clock = new ShelfClock(t.time, () => undefined);
    clock.set_list([record(1, 'failed', T0 - 1000), record(2, 'done', T0 - 100_000)]);
    expect(t.running).toBe(true);
    clock.dismiss(1);
    expect(clock.listed()).toEqual([]);
    expect(t.running).toBe(false);
    clock.set_list([record(1, 'failed', T0 - 1000)]);
    expect(clock.listed()).toEqual([]);
    expect(t.running).toBe(false);
  });

  it('keeps ticking for a listed download that has no chip', () => {
    const t = fake_time(T0);
    const clock = new ShelfClock(t.time, () => undefined);
    clock.set_list([record(1, 'running'), record(2, 'running'), record(3, 'done', T0 - 2000)]);
    clock.dismiss(1);
    clock.dismiss(2);
    expect(t.running).toBe(true);
    t.advance(6000);
    expect(t.running).toBe(false);
    clock.stop();
  });
});
