import { describe, expect, it } from 'vitest';
import type { Bridge, Json } from '../bridge/bridge';
import type { Bookmark, TabView } from '../bridge/commands';
import { stored } from '../runtime/address_fixture';
import { tab_view } from '../runtime/tab_fixture';
import { toggle_bookmark } from './bookmark_toggle';

const page_a = { url: stored('https://a.test/'), title: 'Site A' };
const at_a = tab_view('t', { active: true, url: page_a.url, title: page_a.title });
// The user typed b.test's address: the field shows it while its answer is
// awaited, the tab still shows a.test's page and title.
const typing_b: TabView = { ...at_a, url: stored('https://b.test/'), target: { kind: 'web', url: stored('https://b.test/') }, page: null };
// b.test's document committed, with its own title.
const at_b = tab_view('t', { active: true, url: stored('https://b.test/'), title: 'Site B' });
const stored_a: Bookmark = { id: 7, url: page_a.url, title: page_a.title, added_at: 1, folder: null, position: 0 };

// Runs the toggle and answers what the backend was asked, once it has read
// the bookmarks again or the change failed (at once when it was asked nothing).
async function toggle(tab: TabView, bookmarks: Bookmark[]): Promise<[string, Json | undefined][]> {
  const calls: [string, Json | undefined][] = [];
  let reread: () => void = () => {};
  const done = new Promise<void>((resolve) => (reread = resolve));
  const bridge = {
    label: 'main',
    invoke: (command: string, args?: Json) => {
      calls.push([command, args]);
      if (command === 'get_bookmarks') return Promise.resolve([]);
      if (command === 'add_bookmark') return Promise.resolve({ ...stored_a, ...(args as object) });
      return Promise.resolve(true);
    },
  } as unknown as Bridge;
  toggle_bookmark(bridge, tab, bookmarks, null, () => reread(), (reason) => reason !== null && reread());
  if (calls.length > 0) await done;
  return calls.filter(([c]) => c !== 'get_bookmarks');
}

describe('the star', () => {
  it.each<[string, TabView, Bookmark[], [string, Json | undefined][]]>([
    ['adds the page on screen with its own title', at_a, [], [['add_bookmark', { url: 'https://a.test/', title: 'Site A', folder: null }]]],
    ['adds nothing for a typed address still loading', typing_b, [], []],
    ['removes nothing for it either, though the page on screen is kept', typing_b, [stored_a], []],
    ['adds the new page with its title once it committed', at_b, [stored_a], [['add_bookmark', { url: 'https://b.test/', title: 'Site B', folder: null }]]],
    ['removes the bookmark of the page on screen', at_a, [stored_a], [['remove_bookmark', { id: 7 }]]],
  ])('%s', async (_, tab, bookmarks, asked) => {
    expect(await toggle(tab, bookmarks)).toEqual(asked);
  });
});
