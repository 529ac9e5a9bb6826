// What the Bookmarks page lists, derived from the backend's two lists, and
// where a dragged bookmark lands. Pure: no bridge, no DOM.
import { folder_path } from '../../bookmark_bar/bar_logic';
import type { Bookmark, BookmarkFolder } from '../../bridge/commands';
import { BOOKMARKS_TEXTS as T } from './texts';

export interface Listing {
  folders: BookmarkFolder[];
  bookmarks: Bookmark[];
  /** Set while searching: the bookmark's id → its address line prefix. */
  places: Map<number, string> | null;
}

/** The query of a search text: trimmed, lower case; empty means no search. */
export const query_of = (search: string) => search.trim().toLowerCase();

/** The current folder while it exists among the folders, else the top level. */
export function existing_folder(current: number | null, folders: readonly BookmarkFolder[]): number | null {
  return current !== null && folders.some((f) => f.id === current) ? current : null;
}

/**
 * Without a query: the folder rows and bookmark rows of the current folder,
 * in the backend's order. With one: every matching bookmark of every folder,
 * no folder rows, each placed by its folder's name or "Top level".
 */
export function listing(
  bookmarks: readonly Bookmark[],
  folders: readonly BookmarkFolder[],
  current: number | null,
  search: string,
): Listing {
  const query = query_of(search);
  if (!query) {
    return {
      folders: folders.filter((f) => f.parent === current),
      bookmarks: bookmarks.filter((b) => b.folder === current),
      places: null,
    };
  }
  const names = new Map(folders.map((f) => [f.id, f.name]));
  const matching = bookmarks.filter(
    (b) => (b.title ?? '').toLowerCase().includes(query) || (b.url ?? '').toLowerCase().includes(query),
  );
  // Only an unknown folder id reads "Top level"; a folder named "" keeps its (empty) name.
  const place = (b: Bookmark) => (b.folder !== null && names.has(b.folder) ? names.get(b.folder) : T.top_level);
  const places = new Map(matching.map((b) => [b.id, `${place(b)}${T.in_folder}`]));
  return { folders: [], bookmarks: matching, places };
}

/**
 * The folders from the top level down to the current one. The walk up the
 * `parent` links ends at the top level, at an unknown id, or after folders
 * + 1 steps, so a cycle in the data cannot hang the page.
 */
export function trail(current: number | null, folders: readonly BookmarkFolder[]): BookmarkFolder[] {
  return folder_path(current, folders);
}

/** How many rows have their vertical middle above the pointer. */
export function drop_index(row_middles: readonly number[], pointer_y: number): number {
  return row_middles.filter((middle) => middle < pointer_y).length;
}

/**
 * The position among the bookmarks for a drop at `index` among all rows:
 * the folder rows and a shown new-folder row come first; never below 0.
 */
export function reorder_index(index: number, folder_rows: number, new_folder_row: boolean): number {
  return Math.max(0, index - folder_rows - (new_folder_row ? 1 : 0));
}

/** How many bookmarks sit directly in a folder. */
export const pages_in = (folder: number, bookmarks: readonly Bookmark[]) =>
  bookmarks.filter((b) => b.folder === folder).length;

/** A bookmark's name in rows and button names: its title, or its address when the title is empty. */
export const shown_title = (b: Bookmark) => b.title || b.url;
