import { describe, expect, it } from 'vitest';
import { back_label, current_folder, folder_path, folder_tooltip, level_of, type BarFolder } from './bar_logic';
import { stored } from '../runtime/address_fixture';

const folder = (id: number, name: string, parent: number | null = null): BarFolder => ({ id, name, parent });
const mark = (id: number, folder: number | null, title = `B${id}`) => ({ id, url: stored(`https://b${id}.test/`), title, folder });

// A (1) holds B (2); C (3) holds only D (4).
const folders = [folder(1, 'A'), folder(3, 'C'), folder(2, 'B', 1), folder(4, 'D', 3)];
const bookmarks = [mark(10, null), mark(11, 1), mark(12, 2), mark(13, 1), mark(14, null), mark(15, 4)];

describe('bookmark bar derivations', () => {
  it('keeps the chosen folder while it exists, else the top level', () => {
    expect(current_folder(2, folders)).toBe(2);
    expect(current_folder(99, folders)).toBeNull(); // deleted meanwhile
    expect(current_folder(null, folders)).toBeNull();
  });

  it('lists folders and bookmarks of one level in list order', () => {
    const top = level_of(null, bookmarks, folders);
    expect(top.folders.map((f) => f.name)).toEqual(['A', 'C']);
    expect(top.bookmarks.map((b) => b.id)).toEqual([10, 14]);
    const a = level_of(1, bookmarks, folders);
    expect(a.folders.map((f) => f.name)).toEqual(['B']);
    expect(a.bookmarks.map((b) => b.id)).toEqual([11, 13]);
  });

  it.each([
    { current: null, path: [], back: 'Bookmarks' },
    { current: 1, path: ['A'], back: 'Bookmarks' },
    { current: 2, path: ['A', 'B'], back: 'A' },
  ])('the path to $current is $path and back reads $back', ({ current, path, back }) => {
    const p = folder_path(current, folders);
    expect(p.map((f) => f.name)).toEqual(path);
    expect(back_label(p)).toBe(back);
  });

  it('stops at a missing parent and ends on a loop of parent links', () => {
    expect(folder_path(5, [folder(5, 'Orphan', 77)]).map((f) => f.name)).toEqual(['Orphan']);
    const loop = [folder(1, 'X', 2), folder(2, 'Y', 1)];
    const path = folder_path(1, loop);
    expect(path.length).toBe(loop.length + 1);
    expect(path.at(-1)!.name).toBe('X');
    expect(back_label(path)).toBe('Y');
    const self = [folder(7, 'Self', 7)];
    expect(folder_path(7, self).length).toBe(2);
  });

  it('counts only the bookmarks directly in a folder for its tooltip', () => {
    expect(folder_tooltip(folders[0], bookmarks)).toBe('A (2)');
    expect(folder_tooltip(folders[1], bookmarks)).toBe('C (0)'); // only a subfolder
  });
});
