// The bookmark bar: one folder level of the bookmarks under the toolbar.
// Folders step in, the back button returns to the top level, a bookmark
// opens in the active tab, as an address the browser stored (never as typed
// text). The chosen folder lives as long as the chrome.
import { useState } from 'preact/hooks';
import { ChevronLeft, ChevronRight, Star } from 'lucide-preact';
import { FaviconImage } from '../favicon';
import type { Route } from '../address';
import type { StoredAddress } from '../bridge/commands';
import { back_label, current_folder, folder_path, folder_tooltip, level_of, type BarBookmark, type BarFolder } from './bar_logic';
import { BOOKMARK_BAR_TEXTS as T } from './texts';
import '../styles/bookmark_bar.css';

export interface BookmarkBarProps {
  open: boolean;
  bookmarks: readonly BarBookmark[];
  folders: readonly BarFolder[];
  /** Opens a bookmark's address in the active tab (the chrome's one way for stored addresses). */
  open_address(address: StoredAddress): void;
  open_route(route: Route): void;
}

export function BookmarkBar({ open, bookmarks, folders, open_address, open_route }: BookmarkBarProps) {
  const [chosen, set_chosen] = useState<number | null>(null);
  const current = current_folder(chosen, folders);
  const level = level_of(current, bookmarks, folders);
  const path = current === null ? [] : folder_path(current, folders);
  // Closed, nothing in the bar is reached with the Tab key.
  const tab_index = open ? undefined : -1;

  return (
    <div class={`bookmark-bar${open ? ' is-open' : ''}`} data-no-drag aria-hidden={open ? undefined : 'true'}>
      <div class="bookmark-bar-inner">
        {current !== null && (
          <button type="button" class="bookmark-bar-back" aria-label={T.back_label} tabIndex={tab_index} onClick={() => set_chosen(null)}>
            <ChevronLeft class="bookmark-bar-back-icon" size={12} />
            {back_label(path)}
          </button>
        )}
        <div class="bookmark-bar-items">
          {level.folders.map((f) => (
            <button
              type="button"
              key={`f${f.id}`}
              class="bookmark-bar-item is-folder"
              title={folder_tooltip(f, bookmarks)}
              tabIndex={tab_index}
              onClick={() => set_chosen(f.id)}
            >
              <ChevronRight class="bookmark-bar-folder-icon" size={11} />
              <span class="bookmark-bar-label">{f.name}</span>
            </button>
          ))}
          {level.bookmarks.map((b) => (
            <button type="button" key={`b${b.id}`} class="bookmark-bar-item" title={b.url} tabIndex={tab_index} onClick={() => open_address(b.url)}>
              <FaviconImage favicon={null} fallback={Star} className="bookmark-bar-icon" size={12} />
              <span class="bookmark-bar-label">{b.title || b.url}</span>
            </button>
          ))}
          {level.folders.length === 0 && level.bookmarks.length === 0 && (
            <button type="button" class="bookmark-bar-hint" tabIndex={tab_index} onClick={() => open_route('bookmarks')}>
              {current === null ? T.hint_top : T.hint_folder}
            </button>
          )}
        </div>
      </div>
    </div>
  );
}
