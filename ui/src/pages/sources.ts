// The three data sources of the History, Downloads and Bookmarks pages: a
// list loader each, with the operations of its page.
import { invoke_command, type Bookmark, type BookmarkFolder, type HistoryEntry, type StoredAddress } from '../bridge/commands';
import type { Bridge } from '../bridge/bridge';
import { ReadRounds } from '../bridge/read_rounds';
import { ListLoader, list_command } from './list_loader';
import type { Download } from '../bridge/commands';

export class HistorySource extends ListLoader<HistoryEntry> {
  constructor(bridge: Bridge) {
    super(bridge, list_command(bridge, 'get_history'));
  }
  // Each reloads the list once its command has succeeded.
  async clear(): Promise<void> {
    await invoke_command(this.bridge, 'clear_history');
    await this.reload();
  }
  async remove(url: string, visited_at: number): Promise<void> {
    await invoke_command(this.bridge, 'remove_visit', { url, visitedAt: visited_at });
    await this.reload();
  }
  async clearSince(since: number): Promise<void> {
    await invoke_command(this.bridge, 'clear_history_since', { since });
    await this.reload();
  }
}

export class DownloadsSource extends ListLoader<Download> {
  constructor(bridge: Bridge) {
    super(bridge, list_command(bridge, 'get_downloads'), 'downloads-changed');
  }
  async clear(): Promise<void> {
    await invoke_command(this.bridge, 'clear_downloads');
    await this.reload();
  }
  async remove(id: number): Promise<void> {
    await invoke_command(this.bridge, 'remove_download', { id });
    await this.reload();
  }
  /** No reload: `downloads-changed` brings the change. */
  async control(id: number, action: 'pause' | 'resume' | 'cancel'): Promise<void> {
    await invoke_command(this.bridge, 'control_download', { id, action });
  }
}

export class BookmarksSource extends ListLoader<Bookmark> {
  folders: BookmarkFolder[] = [];

  constructor(bridge: Bridge) {
    super(bridge, list_command(bridge, 'get_bookmarks'), 'bookmarks-changed');
  }

  private readonly folder_reads = new ReadRounds();

  /** Every load reads the folders too; a failed read of them empties the list. */
  override async reload(): Promise<void> {
    const still_new = this.folder_reads.begin();
    const folders = list_command(this.bridge, 'get_bookmark_folders')().then(
      (list) => list,
      () => [] as BookmarkFolder[],
    );
    await super.reload();
    const list = await folders;
    if (!still_new()) return;
    this.folders = list;
    this.notify();
  }

  private async then_reload(change: Promise<unknown>): Promise<void> {
    await change;
    await this.reload();
  }

  remove(id: number) {
    return this.then_reload(invoke_command(this.bridge, 'remove_bookmark', { id }));
  }
  rename(id: number, title: string) {
    return this.then_reload(invoke_command(this.bridge, 'rename_bookmark', { id, title }));
  }
  setUrl(id: number, url: StoredAddress) {
    return this.then_reload(invoke_command(this.bridge, 'set_bookmark_url', { id, url }));
  }
  move(id: number, folder: number | null) {
    return this.then_reload(invoke_command(this.bridge, 'move_bookmark', { id, folder }));
  }
  reorder(id: number, index: number) {
    return this.then_reload(invoke_command(this.bridge, 'reorder_bookmark', { id, index }));
  }
  createFolder(name: string, parent: number | null) {
    return this.then_reload(invoke_command(this.bridge, 'create_bookmark_folder', { name, parent }));
  }
  renameFolder(id: number, name: string) {
    return this.then_reload(invoke_command(this.bridge, 'rename_bookmark_folder', { id, name }));
  }
  deleteFolder(id: number) {
    return this.then_reload(invoke_command(this.bridge, 'delete_bookmark_folder', { id }));
  }
  moveFolder(id: number, parent: number | null) {
    return this.then_reload(invoke_command(this.bridge, 'move_bookmark_folder', { id, parent }));
  }
  /** The bookmarks added, or null when no file was chosen. */
  async importFile(): Promise<number | null> {
    const added = await invoke_command(this.bridge, 'pick_bookmarks_file');
    await this.reload();
    return added;
  }
  /** No reload: an export changes nothing here. */
  exportFile(): Promise<number | null> {
    return invoke_command(this.bridge, 'pick_bookmarks_export_path');
  }
}
