// Toggle bookmark: the star, the folder picker and the chrome action
// `bookmark-page` add the bookmark of the page on screen or remove it, then
// read the bookmarks again. A change that cannot be saved is not made: the star keeps
// the stored state and `on_unsaved` gets the reason (null once a change is kept).
import type { Bridge } from '../bridge/bridge';
import { failure_text, log_failure } from '../bridge/bridge';
import { invoke_command, type Bookmark, type TabView } from '../bridge/commands';
import { bookmark_of, page_to_bookmark, type BookmarkLike } from './toolbar_logic';

export function toggle_bookmark(
  bridge: Bridge,
  tab: TabView | null,
  bookmarks: readonly BookmarkLike[],
  folder: number | null,
  on_bookmarks: (list: Bookmark[]) => void,
  on_unsaved: (reason: string | null) => void,
): void {
  const page = page_to_bookmark(tab);
  if (!page) return;
  const existing = bookmark_of(bookmarks, page.url);
  const change = existing
    ? invoke_command(bridge, 'remove_bookmark', { id: existing.id })
    : invoke_command(bridge, 'add_bookmark', { url: page.url, title: page.title, folder });
  const command = existing ? 'remove_bookmark' : 'add_bookmark';
  change
    .then(
      () => {
        on_unsaved(null);
        return invoke_command(bridge, 'get_bookmarks');
      },
      (e) => {
        on_unsaved(failure_text(e));
        throw e;
      },
    )
    .then((list) => on_bookmarks(list))
    .catch((e) => log_failure(command, e));
}
