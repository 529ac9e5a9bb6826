// Which downloads the shelf lists, and its clock. A download is listed while
// it is active (running, paused) or finished less than 8 s ago, and not
// dismissed in this window. While the pointer is over the toolbar the shelf
// is held: it lists the downloads it listed when the pointer came, however
// old, and no new one, until the pointer leaves; so no chip comes or goes
// under the pointer and nothing beside the shelf moves. The clock ticks once a second only while some
// download is listed, and `now` is also set whenever a new list arrives:
// a download that finished long before the list came never counts as recent
// against a stale clock, so it keeps no timer alive.
import { is_active_download } from '../downloads/download_texts';
import type { Download } from '../bridge/commands';

export const RECENT_MS = 8000;
export const TICK_MS = 1000;
/** Chips drawn at most; the rest are counted on the "more" button. */
export const SHELF_CHIPS = 2;

export function is_recent(record: Download, now: number): boolean {
  return typeof record.finishedAt === 'number' && now - record.finishedAt < RECENT_MS;
}

/**
 * The downloads the shelf lists, in the order of the list; while held, those
 * of `held` alone, however old.
 */
export function listed_downloads(
  downloads: readonly Download[],
  dismissed: ReadonlySet<number>,
  now: number,
  held: ReadonlySet<number> | null = null,
): Download[] {
  return downloads.filter(
    (d) => !dismissed.has(d.id) && (held ? held.has(d.id) : is_active_download(d) || is_recent(d, now)),
  );
}

export interface ShelfView {
  chips: Download[];
  /** Listed downloads without a chip of their own. */
  more: number;
}

export function shelf_view(listed: readonly Download[]): ShelfView {
  return { chips: listed.slice(0, SHELF_CHIPS), more: Math.max(0, listed.length - SHELF_CHIPS) };
}

/** The clock's access to time, injectable for tests. */
export interface ShelfTime {
  now(): number;
  set_interval(tick: () => void, ms: number): unknown;
  clear_interval(handle: unknown): void;
}

export const REAL_TIME: ShelfTime = {
  now: () => Date.now(),
  set_interval: (tick, ms) => setInterval(tick, ms),
  clear_interval: (handle) => clearInterval(handle as ReturnType<typeof setInterval>),
};

/** The shelf's list, dismissed ids and clock; `changed` is told after each change. */
export class ShelfClock {
  private downloads: readonly Download[] = [];
  private readonly dismissed = new Set<number>();
  private timer: unknown = null;
  /** While held: the ids listed when the hold began. */
  private kept: ReadonlySet<number> | null = null;
  now: number;

  constructor(
    private readonly time: ShelfTime,
    private readonly changed: () => void,
  ) {
    this.now = time.now();
  }

  get ticking(): boolean {
    return this.timer !== null;
  }

  listed(): Download[] {
    return listed_downloads(this.downloads, this.dismissed, this.now, this.kept);
  }

  get held(): boolean {
    return this.kept !== null;
  }

  /** Holds what is listed (the pointer came over the toolbar) or lets it go. */
  hold(on: boolean): void {
    if (on === this.held) return;
    this.kept = on ? new Set(this.listed().map((d) => d.id)) : null;
    this.follow();
  }

  /** The list last taken. */
  get list(): readonly Download[] {
    return this.downloads;
  }

  /**
   * A new `get_downloads` answer. The shelf takes it while it draws, so the
   * list and its time are one step; `changed` is then not told.
   */
  set_list(downloads: readonly Download[], notify = true): void {
    this.downloads = downloads;
    this.now = this.time.now();
    this.follow(notify);
  }

  /** Dismissed ids only grow, for as long as the window's chrome lives. */
  dismiss(id: number): void {
    this.dismissed.add(id);
    this.follow();
  }

  /** The chrome went away. */
  stop(): void {
    if (this.timer !== null) this.time.clear_interval(this.timer);
    this.timer = null;
  }

  private readonly tick = () => {
    this.now = this.time.now();
    this.follow();
  };

  private follow(notify = true): void {
    const wanted = this.listed().length > 0;
    if (wanted && this.timer === null) this.timer = this.time.set_interval(this.tick, TICK_MS);
    if (!wanted) this.stop();
    if (notify) this.changed();
  }
}
