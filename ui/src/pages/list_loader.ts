// A list read from the backend: loads once when its page is drawn, again on
// its event while the page is drawn, and keeps the last good list when a read
// fails.
import { invoke_command, listen_event, type CommandAnswers, type EventName } from '../bridge/commands';
import { useEffect, useMemo, useState } from 'preact/hooks';
import type { Bridge, Unlisten } from '../bridge/bridge';
import { failure_text, log_failure } from '../bridge/bridge';
import { ReadRounds } from '../bridge/read_rounds';

export type Fetch<T> = () => Promise<T[]>;

export class ListLoader<T> {
  items: T[] = [];
  loading = true;
  error: string | null = null;
  private readonly subscribers = new Set<() => void>();
  private unlisten: Promise<Unlisten | null> | null = null;

  constructor(
    protected readonly bridge: Bridge,
    private readonly fetch: Fetch<T>,
    private readonly event?: EventName,
  ) {}

  protected notify(): void {
    for (const callback of [...this.subscribers]) callback();
  }

  subscribe(callback: () => void): () => void {
    this.subscribers.add(callback);
    return () => this.subscribers.delete(callback);
  }

  // Reads overlap (an event during a read, a change's own reload): an
  // answer is dropped once a later read's answer has been taken.
  private readonly reads = new ReadRounds();

  async reload(): Promise<void> {
    const still_new = this.reads.begin();
    this.loading = true;
    this.notify();
    try {
      const items = await this.fetch();
      if (!still_new()) return;
      this.items = items;
      this.error = null;
    } catch (e) {
      if (!still_new()) return;
      this.error = failure_text(e);
    }
    this.loading = false;
    this.notify();
  }

  /** The page is drawn: load once and follow the event. */
  start(): void {
    void this.reload();
    if (!this.event) return;
    const event = this.event;
    this.unlisten = listen_event(this.bridge, event, () => void this.reload()).catch((e) => {
      log_failure(`listen ${event}`, e);
      return null;
    });
  }

  /** The page went away; a failure to stop listening is ignored. */
  stop(): void {
    const registration = this.unlisten;
    this.unlisten = null;
    void registration?.then((unlisten) => unlisten?.().catch(() => undefined));
  }
}

/** A fetch that reads a command's list answer; any other answer is a failure. */
export type ListCommand = 'get_history' | 'get_downloads' | 'get_bookmarks' | 'get_bookmark_folders';

// One call per list command, so that each answer keeps its own record type.
const LIST_CALLS: { [C in ListCommand]: (bridge: Bridge) => Promise<CommandAnswers[C]> } = {
  get_history: (bridge) => invoke_command(bridge, 'get_history'),
  get_downloads: (bridge) => invoke_command(bridge, 'get_downloads'),
  get_bookmarks: (bridge) => invoke_command(bridge, 'get_bookmarks'),
  get_bookmark_folders: (bridge) => invoke_command(bridge, 'get_bookmark_folders'),
};

export function list_command<C extends ListCommand>(bridge: Bridge, command: C): Fetch<CommandAnswers[C][number]> {
  return () => LIST_CALLS[command](bridge);
}

/** Keeps a loader for the life of the component and redraws on its changes. */
export function use_loader<L extends ListLoader<unknown>>(make: () => L): L {
  const loader = useMemo(make, []);
  const [, set_revision] = useState(0);
  useEffect(() => {
    const unsubscribe = loader.subscribe(() => set_revision((n) => n + 1));
    loader.start();
    return () => {
      unsubscribe();
      loader.stop();
    };
  }, [loader]);
  return loader;
}
