// Toggle bookmark: the star, the folder picker and the chrome action
// `bookmark-page` add the active page's bookmark or remove it, then read the
// bookmarks again.
import type { Bridge } from '../bridge/bridge';
import { log_failure } from '../bridge/bridge';
import { invoke_command, type Bookmark, type TabView } from '../bridge/commands';
import { bookmark_of, can_bookmark, type BookmarkLike } from './toolbar_logic';

export function toggle_bookmark(
  bridge: Bridge,
  tab: TabView | null,
  bookmarks: readonly BookmarkLike[],
  folder: number | null,
  on_bookmarks: (list: Bookmark[]) => void,
): void {
  if (!tab || !can_bookmark(tab)) return;
  const existing = bookmark_of(bookmarks, tab.url);
  const change = existing
    ? invoke_command(bridge, 'remove_bookmark', { id: existing.id })
    : invoke_command(bridge, 'add_bookmark', { url: tab.url, title: tab.title, folder });
  change
    .then(() => invoke_command(bridge, 'get_bookmarks'))
    .then((list) => on_bookmarks(list))
    .catch((e) => log_failure(existing ? 'remove_bookmark' : 'add_bookmark', e));
}
