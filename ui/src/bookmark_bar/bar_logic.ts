// What the bookmark bar shows, derived from the bookmark lists and the folder
// the user chose. The lists are checked at the bridge, but their links are
// the backend's: a folder whose parent links form a loop must not hang the bar.
import type { Bookmark, BookmarkFolder } from '../bridge/commands';
import { BOOKMARK_BAR_TEXTS as T } from './texts';

export type BarBookmark = Pick<Bookmark, 'id' | 'url' | 'title' | 'folder'>;
export type BarFolder = Pick<BookmarkFolder, 'id' | 'name' | 'parent'>;

/** The chosen folder while it exists; the top level (null) otherwise. */
export function current_folder(chosen: number | null, folders: readonly BarFolder[]): number | null {
  return chosen !== null && folders.some((f) => f.id === chosen) ? chosen : null;
}

/** The folders and bookmarks directly in a folder (null: the top level), in list order. */
export function level_of(current: number | null, bookmarks: readonly BarBookmark[], folders: readonly BarFolder[]) {
  return {
    folders: folders.filter((f) => f.parent === current),
    bookmarks: bookmarks.filter((b) => b.folder === current),
  };
}

/**
 * The current folder and its ancestors, outermost first. The walk stops at
 * a parent missing from the list, and after one step more than there are
 * folders.
 */
export function folder_path<F extends BarFolder>(current: number | null, folders: readonly F[]): F[] {
  const by_id = new Map(folders.map((f) => [f.id, f]));
  const path: F[] = [];
  let at = current === null ? undefined : by_id.get(current);
  for (let steps = 0; at && steps <= folders.length; steps++) {
    path.push(at);
    at = at.parent === null ? undefined : by_id.get(at.parent);
  }
  return path.reverse();
}

/** The back button's text: the current folder's parent, or "Bookmarks" one level down. */
export function back_label(path: readonly BarFolder[]): string {
  return path.length >= 2 ? path[path.length - 2].name : T.back_top;
}

/** "<name> (<n>)", n counting the bookmarks directly in the folder. */
export function folder_tooltip(folder: BarFolder, bookmarks: readonly BarBookmark[]): string {
  const n = bookmarks.filter((b) => b.folder === folder.id).length;
  return `${folder.name} (${n})`;
}
