import { describe, expect, it } from 'vitest';
import type { Bookmark, BookmarkFolder } from '../../bridge/commands';
import { drop_index, existing_folder, listing, reorder_index, trail } from './bookmarks_logic';
import { stored } from '../../runtime/address_fixture';

const folder = (id: number, name: string, parent: number | null): BookmarkFolder => ({ id, name, parent, added_at: 1, position: 0 });
const mark = (id: number, title: string, folder: number | null, url = `https://site.test/${id}`): Bookmark => ({
  id,
  url: stored(url),
  title,
  added_at: 1,
  folder,
  position: 0,
});

describe('trail', () => {
  it('walks a cycle A → B → A for folders + 1 steps and stops', () => {
    const folders = [folder(1, 'A', 2), folder(2, 'B', 1)];
    const names = trail(1, folders).map((f) => f.name);
    expect(names).toHaveLength(folders.length + 1);
    expect(names).toEqual(['A', 'B', 'A']);
  });

  it('lists the folders from the top down and stops at an unknown parent', () => {
    const folders = [folder(3, 'Leaf', 2), folder(2, 'Middle', 1), folder(1, 'Root', null)];
    expect(trail(3, folders).map((f) => f.name)).toEqual(['Root', 'Middle', 'Leaf']);
    expect(trail(5, [folder(5, 'Orphan', 99)]).map((f) => f.name)).toEqual(['Orphan']);
    expect(trail(null, folders)).toEqual([]);
  });
});

describe('reorder index', () => {
  // [drop index among all rows, folder rows, new-folder row shown, position among the bookmarks]
  it.each<[number, number, boolean, number]>([
    [0, 0, false, 0],
    [3, 0, false, 3],
    [6, 2, true, 3],
    [5, 2, false, 3],
    [2, 2, true, 0],
    [1, 2, true, 0],
    [0, 2, false, 0],
  ])('drop at %i with %i folder rows (new-folder row %s) → %i', (index, folders, creating, expected) => {
    expect(reorder_index(index, folders, creating)).toBe(expected);
  });

  it('counts the rows whose middle lies above the pointer', () => {
    const middles = [20, 60, 100];
    expect(drop_index(middles, 10)).toBe(0);
    expect(drop_index(middles, 20)).toBe(0);
    expect(drop_index(middles, 21)).toBe(1);
    expect(drop_index(middles, 500)).toBe(3);
  });
});

describe('listing', () => {
  const folders = [folder(1, 'Work', null), folder(2, 'Inner', 1)];
  const marks = [mark(10, 'Top', null), mark(11, 'Job board', 1), mark(12, 'Orphan job', 77), mark(13, '', 2, 'https://jobs.test/')];

  it('lists the current folder only, in the backend order', () => {
    const top = listing(marks, folders, null, '  ');
    expect(top.folders.map((f) => f.id)).toEqual([1]);
    expect(top.bookmarks.map((b) => b.id)).toEqual([10]);
    expect(top.places).toBeNull();
    expect(listing(marks, folders, 1, '').bookmarks.map((b) => b.id)).toEqual([11]);
  });

  it('searches every folder by title or address, without folder rows', () => {
    const found = listing(marks, folders, 1, '  JOB ');
    expect(found.folders).toEqual([]);
    expect(found.bookmarks.map((b) => b.id)).toEqual([11, 12, 13]);
    expect([...found.places!.values()]).toEqual(['Work · ', 'Top level · ', 'Inner · ']);
  });

  it('returns to the top level when the current folder has gone', () => {
    expect(existing_folder(2, folders)).toBe(2);
    expect(existing_folder(9, folders)).toBeNull();
  });
});
