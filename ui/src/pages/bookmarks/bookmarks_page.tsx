// The Bookmarks page (route `bookmarks`): the folder tree with its trail, a
// search over every folder, inline edits, dragging into folders and into
// place, import from a file or another browser's profile, and export. The
// backend does every change; the list follows `bookmarks-changed`.
import type { TargetedDragEvent } from 'preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import {
  Bookmark as BookmarkIcon,
  ChevronRight,
  Download,
  Folder,
  FolderOpen,
  FolderPlus,
  Pencil,
  Search,
  Trash2,
  Upload,
  X,
} from 'lucide-preact';
import { bridge, failure_text, log_failure } from '../../bridge/bridge';
import { invoke_command } from '../../bridge/commands';
import { Badge, Button, Surface } from '../../kit/kit';
import { FaviconImage } from '../../favicon';
import type { Bookmark, BookmarkFolder, FoundBookmarkFile } from '../../bridge/commands';
import { BookmarksSource } from '../sources';
import { address_to_keep } from '../../stored_address';
import { use_loader } from '../list_loader';
import { date_time_text } from '../date_text';
import { IpEmpty, IpPage } from '../scaffold';
import type { PageProps } from '../page_props';
import { drop_index, listing, pages_in, query_of, reorder_index, shown_title, trail } from './bookmarks_logic';
import { BOOKMARKS_TEXTS as T } from './texts';
import '../../styles/bookmarks.css';

interface BookmarkEdit {
  id: number;
  field: 'title' | 'url';
}

const logged = (what: string) => (e: unknown) => log_failure(what, e);

/**
 * A text input that commits once: Enter or losing the focus commits, Escape
 * cancels. The blur that follows Enter (the input leaves the page when the
 * edit ends) finds the edit already settled and does nothing.
 */
function InlineInput({
  value,
  name,
  placeholder,
  on_commit,
  on_cancel,
}: {
  value: string;
  name: string;
  placeholder?: string;
  on_commit: (text: string) => void;
  on_cancel: () => void;
}) {
  const input = useRef<HTMLInputElement>(null);
  const settled = useRef(false);
  useEffect(() => {
    input.current?.focus();
    input.current?.select();
  }, []);
  const commit = () => {
    if (settled.current) return;
    settled.current = true;
    on_commit(input.current?.value ?? '');
  };
  const cancel = () => {
    if (settled.current) return;
    settled.current = true;
    on_cancel();
  };
  return (
    <input
      ref={input}
      class="bm-edit-input"
      aria-label={name}
      placeholder={placeholder}
      defaultValue={value}
      onKeyDown={(e) => {
        if (e.key === 'Enter') {
          e.preventDefault();
          commit();
        } else if (e.key === 'Escape') {
          e.preventDefault();
          cancel();
        }
      }}
      onBlur={commit}
    />
  );
}

export function BookmarksPage({ open }: PageProps) {
  const source = use_loader(() => new BookmarksSource(bridge()));
  const [current, set_current] = useState<number | null>(null);
  const [search, set_search] = useState('');
  const [editing, set_editing] = useState<BookmarkEdit | null>(null);
  const [renaming, set_renaming] = useState<number | null>(null);
  const [creating, set_creating] = useState(false);
  const [notice, set_notice] = useState<string | null>(null);
  const [found, set_found] = useState<FoundBookmarkFile[] | null>(null);
  const [looking, set_looking] = useState(false);
  // Drag events can come faster than redraws: the refs are what the handlers
  // read, the states what the rows draw.
  const dragged = useRef<number | null>(null);
  const drop_at = useRef<number | null>(null);
  const [dragged_id, set_dragged_id] = useState<number | null>(null);
  const [drop_state, set_drop_state] = useState<number | null>(null);
  const list = useRef<HTMLUListElement>(null);
  const loaded_once = useRef(false);
  if (!source.loading) loaded_once.current = true;

  const bookmarks = source.items;
  const folders = source.folders;

  // A current folder that is gone (deleted here or in another window) gives way to the top level.
  useEffect(() => {
    if (!source.loading && current !== null && !folders.some((f) => f.id === current)) set_current(null);
  }, [source.loading, folders, current]);

  const query = query_of(search);
  const shown = listing(bookmarks, folders, current, search);
  const crumbs = trail(current, folders);
  const show_trail = !query && (current !== null || creating);
  const new_folder_row = creating;
  const nothing_listed = shown.folders.length === 0 && shown.bookmarks.length === 0 && !new_folder_row;

  const set_drop = (index: number | null) => {
    drop_at.current = index;
    set_drop_state(index);
  };
  const end_drag = () => {
    dragged.current = null;
    set_dragged_id(null);
    set_drop(null);
  };
  const pointer_index = (y: number) => {
    const rows = list.current ? [...list.current.children] : [];
    return drop_index(
      rows.map((row) => {
        const box = row.getBoundingClientRect();
        return box.top + box.height / 2;
      }),
      y,
    );
  };
  const dragged_of = (e: DragEvent): number | null => {
    if (dragged.current !== null) return dragged.current;
    const id = Number.parseInt(e.dataTransfer?.getData('text/plain') ?? '', 10);
    return Number.isFinite(id) ? id : null;
  };

  const on_list_drag_over = (e: TargetedDragEvent<HTMLUListElement>) => {
    if (dragged.current === null) return;
    e.preventDefault();
    if (e.dataTransfer) e.dataTransfer.dropEffect = 'move';
    const index = pointer_index(e.clientY);
    if (index !== drop_at.current) set_drop(index);
  };
  const on_list_drag_leave = (e: TargetedDragEvent<HTMLUListElement>) => {
    const to = e.relatedTarget as Node | null;
    if (to && e.currentTarget.contains(to)) return;
    set_drop(null);
  };
  const on_list_drop = (e: TargetedDragEvent<HTMLUListElement>) => {
    e.preventDefault();
    const id = dragged_of(e);
    const index = drop_at.current ?? pointer_index(e.clientY);
    end_drag();
    if (id === null) return;
    source.reorder(id, reorder_index(index, shown.folders.length, new_folder_row)).catch(logged('reorder_bookmark'));
  };
  const on_folder_drop = (folder: BookmarkFolder) => (e: TargetedDragEvent<HTMLLIElement>) => {
    e.preventDefault();
    e.stopPropagation();
    const id = dragged_of(e);
    end_drag();
    if (id === null) return;
    source.move(id, folder.id).catch(logged('move_bookmark'));
  };

  const commit_bookmark = (b: Bookmark, field: 'title' | 'url') => (text: string) => {
    set_editing(null);
    const trimmed = text.trim();
    if (!trimmed) return;
    if (field === 'title') {
      source.rename(b.id, trimmed).catch(logged('rename_bookmark'));
      return;
    }
    // Typed text once, now: kept as the address the field would open; text
    // the field would search for is refused, and the bookmark keeps its own.
    const kept = address_to_keep(trimmed);
    if ('address' in kept) source.setUrl(b.id, kept.address).catch(logged('set_bookmark_url'));
    else set_notice(T.address_refused(trimmed));
  };
  const commit_folder_name = (f: BookmarkFolder) => (text: string) => {
    set_renaming(null);
    const trimmed = text.trim();
    if (trimmed) source.renameFolder(f.id, trimmed).catch(logged('rename_bookmark_folder'));
  };
  const commit_new_folder = (text: string) => {
    set_creating(false);
    const trimmed = text.trim();
    if (trimmed) source.createFolder(trimmed, current).catch(logged('create_bookmark_folder'));
  };

  const import_file = async () => {
    try {
      const added = await source.importFile();
      if (added === null) return;
      set_notice(added === 0 ? T.imported_none : T.imported(added));
    } catch (e) {
      set_notice(T.import_failed + failure_text(e));
    }
  };
  const export_file = async () => {
    try {
      const written = await source.exportFile();
      if (written !== null) set_notice(T.exported(written));
    } catch (e) {
      set_notice(T.export_failed + failure_text(e));
    }
  };
  const look = async () => {
    set_looking(true);
    set_notice(null);
    try {
      const list_found = await invoke_command(bridge(), 'find_browser_bookmarks');
      set_found(list_found);
      if (list_found.length === 0) set_notice(T.none_found);
    } catch (e) {
      set_notice(T.search_failed + failure_text(e));
    } finally {
      set_looking(false);
    }
  };
  const import_found = async (profile: FoundBookmarkFile) => {
    try {
      const n = await invoke_command(bridge(), 'import_found_bookmarks', { path: profile.path });
      set_notice(n === 0 ? T.imported_found_none(profile.browser) : T.imported_found(n, profile.browser));
      await source.reload();
      set_found(await invoke_command(bridge(), 'find_browser_bookmarks'));
    } catch (e) {
      set_notice(T.import_found_failed(profile.browser) + failure_text(e));
    }
  };

  const first_row_of_bookmarks = shown.folders.length + (new_folder_row ? 1 : 0);

  return (
    <IpPage icon={BookmarkIcon} title="Bookmarks" description={T.description} className="bm-page">
      {source.loading && !loaded_once.current && <p class="bm-hint">{T.loading}</p>}
      {source.error !== null && <p class="bm-hint bm-error">{T.load_failed + source.error}</p>}

      <div class="store-toolbar bm-toolbar">
        <input
          type="search"
          class="store-search bm-search"
          aria-label={T.search_name}
          placeholder={query ? T.search_placeholder_active : T.search_placeholder}
          value={search}
          onInput={(e) => set_search(e.currentTarget.value)}
        />
        <Button variant="quiet" onClick={() => set_creating(true)}>
          <FolderPlus size={14} aria-hidden="true" />
          {T.new_folder}
        </Button>
        <Button variant="quiet" onClick={() => void import_file()}>
          <Upload size={14} aria-hidden="true" />
          {T.import_file}
        </Button>
        <Button variant="quiet" disabled={bookmarks.length === 0} onClick={() => void export_file()}>
          <Download size={14} aria-hidden="true" />
          {T.export}
        </Button>
      </div>

      {notice !== null && (
        <div class="bm-notice" role="status">
          <span>{notice}</span>
          <button type="button" class="bm-notice-close" aria-label={T.dismiss} onClick={() => set_notice(null)}>
            <X size={12} aria-hidden="true" />
          </button>
        </div>
      )}

      <Surface class="ip-card parvello-texture bm-bring">
        <div class="bm-bring-head">
          <div class="bm-bring-text">
            <p class="bm-bring-label">
              <Upload size={14} aria-hidden="true" />
              {T.bring_label}
            </p>
            <p class="bm-bring-hint">
              {T.bring_hint_start}
              <strong>{T.bring_hint_bold}</strong>
              {T.bring_hint_middle}
              <code class="ntp-code">{T.bring_hint_code}</code>
              {T.bring_hint_end}
            </p>
          </div>
          <Button variant="quiet" disabled={looking} onClick={() => void look()}>
            <Search size={14} aria-hidden="true" />
            {looking ? T.looking : found === null ? T.look_first : T.look_again}
          </Button>
        </div>
        {found !== null && found.length > 0 && (
          <ul class="store-list bm-found">
            {found.map((profile) => (
              <li class="store-row" key={profile.path}>
                <div class="store-row-main store-row-static">
                  <span class="store-row-title">
                    {profile.browser} <span class="bm-found-profile">{profile.profile}</span>
                  </span>
                </div>
                <span class="store-row-when">{T.found_count(profile.count)}</span>
                <Button variant="quiet" onClick={() => void import_found(profile)}>
                  {T.import_found}
                </Button>
              </li>
            ))}
          </ul>
        )}
      </Surface>

      {show_trail && (
        <nav class="bm-trail" aria-label={T.trail_name}>
          <button type="button" class="bm-crumb" onClick={() => set_current(null)}>
            {T.all_bookmarks}
          </button>
          {crumbs.map((f, i) => (
            <span class="bm-trail-step" key={`${f.id}-${i}`}>
              <ChevronRight size={12} aria-hidden="true" />
              <button type="button" class="bm-crumb" onClick={() => set_current(f.id)}>
                {f.name}
              </button>
            </span>
          ))}
        </nav>
      )}

      {query && (
        <p class="bm-hint bm-search-hint">
          {shown.bookmarks.length === 0 ? T.no_match(search.trim()) : T.matches(shown.bookmarks.length)}
        </p>
      )}

      {loaded_once.current && source.error === null && nothing_listed ? (
        current === null ? (
          <IpEmpty icon={BookmarkIcon} title={T.empty_top_title} description={T.empty_top_text} />
        ) : (
          <IpEmpty icon={FolderOpen} title={T.empty_folder_title} description={T.empty_folder_text} />
        )
      ) : (
        !nothing_listed && (
          <Surface class="ip-card parvello-texture bm-card">
            <ul
              ref={list}
              class={dragged_id !== null ? 'store-list bm-list is-dropping' : 'store-list bm-list'}
              onDragOver={on_list_drag_over}
              onDragLeave={on_list_drag_leave}
              onDrop={on_list_drop}
            >
              {shown.folders.map((f) => (
                <li class="store-row bm-folder-row" key={`folder-${f.id}`} onDrop={on_folder_drop(f)}>
                  {renaming === f.id ? (
                    <InlineInput
                      value={f.name}
                      name={T.folder_name}
                      on_commit={commit_folder_name(f)}
                      on_cancel={() => set_renaming(null)}
                    />
                  ) : (
                    <button type="button" class="store-row-main bm-folder-main" onClick={() => set_current(f.id)}>
                      <span class="bm-folder-line">
                        <Folder size={14} aria-hidden="true" />
                        <span class="store-row-title">{f.name}</span>
                        <span class="bm-folder-count">{T.folder_pages(pages_in(f.id, bookmarks))}</span>
                      </span>
                    </button>
                  )}
                  <Button variant="quiet" aria-label={T.rename_folder(f.name)} onClick={() => set_renaming(f.id)}>
                    <Pencil size={14} aria-hidden="true" />
                  </Button>
                  <Button
                    variant="quiet"
                    aria-label={T.delete_folder(f.name)}
                    title={T.delete_folder_tip}
                    onClick={() => void source.deleteFolder(f.id).catch(logged('delete_bookmark_folder'))}
                  >
                    <Trash2 size={14} aria-hidden="true" />
                  </Button>
                </li>
              ))}
              {new_folder_row && (
                <li class="store-row bm-new-folder-row" key="new-folder">
                  <Folder size={14} aria-hidden="true" />
                  <InlineInput
                    value=""
                    name={T.new_folder_name}
                    placeholder={T.new_folder_placeholder}
                    on_commit={commit_new_folder}
                    on_cancel={() => set_creating(false)}
                  />
                </li>
              )}
              {shown.bookmarks.map((b, i) => {
                const title = shown_title(b);
                const edit = editing?.id === b.id ? editing : null;
                const classes = ['store-row', 'bm-row'];
                if (dragged_id === b.id) classes.push('is-dragging');
                if (drop_state === first_row_of_bookmarks + i) classes.push('is-drop-target');
                return (
                  <li
                    class={classes.join(' ')}
                    key={`bookmark-${b.id}`}
                    draggable={!edit}
                    onDragStart={(e) => {
                      if (edit) return;
                      dragged.current = b.id;
                      set_dragged_id(b.id);
                      e.dataTransfer?.setData('text/plain', String(b.id));
                      if (e.dataTransfer) e.dataTransfer.effectAllowed = 'move';
                    }}
                    onDragEnd={end_drag}
                  >
                    {edit ? (
                      <InlineInput
                        value={edit.field === 'title' ? b.title : b.url}
                        name={edit.field === 'title' ? T.bookmark_name : T.bookmark_address}
                        on_commit={commit_bookmark(b, edit.field)}
                        on_cancel={() => set_editing(null)}
                      />
                    ) : (
                      <button type="button" class="store-row-main" title={b.url} onClick={() => open(b.url)}>
                        <FaviconImage favicon={null} fallback={BookmarkIcon} className="bm-row-icon" size={13} />
                        <span class="store-row-title">{title}</span>
                        <span class="store-row-url">
                          {shown.places?.get(b.id) ?? ''}
                          {b.url}
                        </span>
                      </button>
                    )}
                    <span class="store-row-when">{date_time_text(b.added_at)}</span>
                    <Button variant="quiet" aria-label={T.rename(title)} onClick={() => set_editing({ id: b.id, field: 'title' })}>
                      <Pencil size={14} aria-hidden="true" />
                    </Button>
                    <Button
                      variant="quiet"
                      aria-label={T.edit_address(title)}
                      title={T.edit_address_tip}
                      onClick={() => set_editing({ id: b.id, field: 'url' })}
                    >
                      <ChevronRight size={14} aria-hidden="true" />
                    </Button>
                    <Button
                      variant="quiet"
                      aria-label={T.remove(title)}
                      onClick={() => void source.remove(b.id).catch(logged('remove_bookmark'))}
                    >
                      <Trash2 size={14} aria-hidden="true" />
                    </Button>
                  </li>
                );
              })}
            </ul>
          </Surface>
        )
      )}

      {bookmarks.length > 0 && (
        <div class="bm-badges">
          <Badge>{T.saved(bookmarks.length)}</Badge>
          {folders.length > 0 && <Badge>{T.folders(folders.length)}</Badge>}
        </div>
      )}
    </IpPage>
  );
}
