// What the bookmark bar shows, derived from the bookmark lists and the folder
// the user chose. The lists come from the backend and may be anything: a
// folder whose parent links form a loop must not hang the bar.
import type { Bookmark, BookmarkFolder } from '../bridge/commands';
import { BOOKMARK_BAR_TEXTS as T } from './texts';

export type BarBookmark = Pick<Bookmark, 'id' | 'url' | 'title' | 'folder'>;
export type BarFolder = Pick<BookmarkFolder, 'id' | 'name' | 'parent'>;

const is_id = (v: unknown): v is number => typeof v === 'number';
const is_parent = (v: unknown): v is number | null | undefined => v === null || v === undefined || typeof v === 'number';

/** The bookmarks of a `get_bookmarks` answer; entries of another shape are left out. */
export function as_bookmarks(value: unknown): BarBookmark[] {
  if (!Array.isArray(value)) return [];
  return value
    .filter((b) => b && typeof b === 'object' && is_id(b.id) && typeof b.url === 'string' && is_parent(b.folder))
    .map((b) => ({ id: b.id, url: b.url, title: typeof b.title === 'string' ? b.title : '', folder: b.folder ?? null }));
}

/** The folders of a `get_bookmark_folders` answer; entries of another shape are left out. */
export function as_folders(value: unknown): BarFolder[] {
  if (!Array.isArray(value)) return [];
  return value
    .filter((f) => f && typeof f === 'object' && is_id(f.id) && typeof f.name === 'string' && is_parent(f.parent))
    .map((f) => ({ id: f.id, name: f.name, parent: f.parent ?? null }));
}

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
