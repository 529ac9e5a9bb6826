import { describe, expect, it, vi } from 'vitest';
import type { Args, Bridge, Json } from '../bridge/bridge';
import { BookmarksSource, DownloadsSource, HistorySource } from './sources';
import { date_time_text } from './date_text';

// A bridge that answers from a table, records every call and keeps listeners.
function fake_bridge(answers: Record<string, Json | Error>) {
  const calls: { command: string; args: Args | undefined }[] = [];
  const listeners = new Map<string, () => void>();
  const bridge: Bridge = {
    label: 'main',
    invoke(command, args) {
      calls.push({ command, args });
      const a = answers[command];
      return a instanceof Error ? Promise.reject(a.message) : Promise.resolve(a ?? null);
    },
    listen(event, handler) {
      listeners.set(event, () => handler(null));
      return Promise.resolve(async () => void listeners.delete(event));
    },
    start_dragging: async () => undefined,
    minimize: async () => undefined,
    toggle_maximize: async () => undefined,
    close: async () => undefined,
    keys_ready: () => undefined,
  };
  return { bridge, calls, listeners, answers };
}
const tick = () => new Promise((r) => setTimeout(r, 0));

describe('list loader', () => {
  it('keeps the items and sets the error when a read fails', async () => {
    const entry = { url: 'https://a.test/', title: 'A', visited_at: 1, visit_id: 1, journey_id: 1, predecessor_id: null, window_id: 'main', tab_id: 'tab-1' };
    const fake = fake_bridge({ get_history: [entry] });
    const history = new HistorySource(fake.bridge);
    expect(history.loading).toBe(true);
    await history.reload();
    expect(history.items).toHaveLength(1);
    fake.answers.get_history = new Error('store unavailable');
    await history.reload();
    expect(history.items).toHaveLength(1);
    expect(history.error).toBe('store unavailable');
    expect(history.loading).toBe(false);
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    fake.answers.get_history = { not: 'a list' };
    await history.reload();
    expect(history.items).toHaveLength(1);
    expect(history.error).toBe('refused the answer of get_history: answer is not a list of HistoryEntry');
    error.mockRestore();
  });

  it('an answer that comes back after a later read\'s answer does not replace it', async () => {
    const entry = { url: 'https://a.test/', title: 'A', visited_at: 1, visit_id: 1, journey_id: 1, predecessor_id: null, window_id: 'main', tab_id: 'tab-1' };
    const fake = fake_bridge({});
    const waiting: ((answer: Json) => void)[] = [];
    fake.bridge.invoke = () => new Promise((resolve) => waiting.push(resolve));
    const history = new HistorySource(fake.bridge);
    // Read before the history was cleared, then after; the backend answers the second first.
    const before_clear = history.reload();
    const after_clear = history.reload();
    waiting[1]([]);
    await after_clear;
    waiting[0]([entry]);
    await before_clear;
    expect(history.items).toEqual([]);
    expect(history.loading).toBe(false);
  });

  it('history operations reload after their command', async () => {
    const fake = fake_bridge({ get_history: [], remove_visit: true, clear_history_since: 2 });
    const history = new HistorySource(fake.bridge);
    await history.remove('https://a.test/', 5);
    await history.clearSince(7);
    await history.clear();
    expect(fake.calls.map((c) => [c.command, c.args ?? null])).toEqual([
      ['remove_visit', { url: 'https://a.test/', visitedAt: 5 }],
      ['get_history', null],
      ['clear_history_since', { since: 7 }],
      ['get_history', null],
      ['clear_history', null],
      ['get_history', null],
    ]);
  });

  it('downloads follow their event; control does not reload', async () => {
    const fake = fake_bridge({ get_downloads: [] });
    const downloads = new DownloadsSource(fake.bridge);
    downloads.start();
    await tick();
    expect(fake.listeners.has('downloads-changed')).toBe(true);
    fake.listeners.get('downloads-changed')!();
    await tick();
    await downloads.control(3, 'pause');
    expect(fake.calls.map((c) => c.command)).toEqual(['get_downloads', 'get_downloads', 'control_download']);
    downloads.stop();
    await tick();
    expect(fake.listeners.has('downloads-changed')).toBe(false);
  });

  it('bookmarks always read the folders; a failed folder read empties them; export does not reload', async () => {
    const fake = fake_bridge({
      get_bookmarks: [{ id: 1, url: 'https://a.test/', title: 'A', added_at: 1, folder: null, position: 0 }],
      get_bookmark_folders: [{ id: 2, name: 'F', parent: null, added_at: 1, position: 0 }],
      rename_bookmark: true,
      pick_bookmarks_file: 3,
      pick_bookmarks_export_path: 4,
    });
    const bookmarks = new BookmarksSource(fake.bridge);
    await bookmarks.rename(1, 'B');
    expect(bookmarks.folders).toHaveLength(1);
    fake.answers.get_bookmark_folders = new Error('no');
    await bookmarks.reload();
    expect(bookmarks.folders).toEqual([]);
    expect(await bookmarks.importFile()).toBe(3);
    const before = fake.calls.length;
    expect(await bookmarks.exportFile()).toBe(4);
    expect(fake.calls.slice(before).map((c) => c.command)).toEqual(['pick_bookmarks_export_path']);
    const commands = fake.calls.map((c) => c.command);
    expect(commands.filter((c) => c === 'get_bookmark_folders')).toHaveLength(commands.filter((c) => c === 'get_bookmarks').length);
    expect(fake.calls[0]).toEqual({ command: 'rename_bookmark', args: { id: 1, title: 'B' } });
  });
});

describe('date-time text', () => {
  it.each([
    [0, ''],
    [null, ''],
    [undefined, ''],
  ])('%s gives ""', (ms, want) => {
    expect(date_time_text(ms)).toBe(want);
  });
  it('gives year, short month, day and two-digit time', () => {
    expect(date_time_text(Date.UTC(2026, 0, 5, 9, 7), 'en-GB').replace(/\s+/g, ' ')).toMatch(/5 Jan 2026.* \d\d:\d\d/);
  });
});
