// The address bar: the connection icon, the display or the field with its
// ghost, then its own controls: the ad-blocking indicator, the bookmark star
// and the folder picker (address_tools), which the toolbar places in the bar
// or, when they do not fit, in its overflow tray.
import { type Bookmark, type BookmarkFolder, type SitePermissions, type TabView, type VelmorayActivity } from '../bridge/commands';
import { useEffect, useState } from 'preact/hooks';
import { FolderPlus, Lock, Search, Settings, Shield, Star, TriangleAlert } from 'lucide-preact';
import type { Bridge } from '../bridge/bridge';
import { Tooltip } from '../kit/kit';
import { ROUTE_ICONS, address_display } from '../address';
import type { Omnibox } from '../omnibox/omnibox';
import { LIST_ID } from '../omnibox/omnibar_panel';
import { permission_summary } from '../permissions/permission_labels';
import {
  bookmark_of,
  page_to_bookmark,
  connection_icon,
  editing_icon,
  velmoray_label,
  velmoray_text,
  velmoray_tooltip,
  type BookmarkLike,
  type ConnectionIcon,
} from './toolbar_logic';
import { toggle_bookmark as toggle } from './bookmark_toggle';
import { TOOLBAR_TEXTS as T } from './toolbar_texts';

type Folder = Pick<BookmarkFolder, 'id' | 'name'>;

function ConnectionMark({ icon }: { icon: ConnectionIcon }) {
  const classes = `address-icon${icon.icon === 'route' ? ' route' : ''}${icon.insecure ? ' insecure' : ''}`;
  const a11y = icon.label === null ? { 'aria-hidden': 'true' as const } : { role: 'img' as const, 'aria-label': icon.label };
  let mark;
  switch (icon.icon) {
    case 'warning':
      mark = <TriangleAlert size={13} />;
      break;
    case 'lock':
      mark = <Lock size={13} />;
      break;
    case 'shield':
      mark = <Shield size={13} />;
      break;
    case 'search':
      mark = <Search size={14} />;
      break;
    case 'route': {
      const Icon = icon.route ? ROUTE_ICONS[icon.route] : Settings;
      mark = <Icon size={13} />;
      break;
    }
  }
  return (
    <span class={classes} {...a11y}>
      {mark}
    </span>
  );
}

/** The ad-blocking switch's change in flight, and the change itself. */
export interface VelmorayToggle {
  busy: boolean;
  toggle(): void;
}

/** `set_velmoray` is the chrome's change of the setting (setting_change.ts). */
export function use_velmoray_toggle(ad_blocking: boolean, set_velmoray: (enabled: boolean) => Promise<void>): VelmorayToggle {
  const [busy, set_busy] = useState(false);
  const toggle = () => {
    set_busy(true);
    void set_velmoray(!ad_blocking).finally(() => set_busy(false));
  };
  return { busy, toggle };
}

export interface AddressToolsInput {
  bridge: Bridge;
  editing: boolean;
  tab: TabView | null;
  bookmarks: BookmarkLike[];
  folders: Folder[];
  ad_blocking: boolean;
  activity: VelmorayActivity | null;
  velmoray: VelmorayToggle;
  on_bookmarks(list: Bookmark[]): void;
  /** Why the star's last change was not saved; null once one is. */
  on_unsaved(reason: string | null): void;
}

/**
 * The address bar's own controls, each null when it is not shown: the
 * ad-blocking indicator, the bookmark star and the folder picker. The star
 * keeps its place while editing hides it, and the picker's place stays while
 * the page is bookmarked, so the controls beside them never slide under the
 * pointer.
 */
export function address_tools(input: AddressToolsInput): Record<'shield' | 'star' | 'picker', preact.JSX.Element | null> {
  const { tab, bookmarks, ad_blocking, activity, velmoray } = input;
  const page = page_to_bookmark(tab);
  const bookmarkable = page !== null;
  const bookmark = page ? bookmark_of(bookmarks, page.url) : undefined;
  const toggle_bookmark = (folder: number | null) => toggle(input.bridge, tab, bookmarks, folder, input.on_bookmarks, input.on_unsaved);

  const shield =
    tab?.target?.kind === 'web' ? (
      <Tooltip text={velmoray_tooltip(ad_blocking, activity)}>
        <button
          type="button"
          class="velmoray-indicator"
          aria-pressed={ad_blocking ? 'true' : 'false'}
          aria-label={velmoray_label(ad_blocking)}
          disabled={velmoray.busy}
          onClick={velmoray.toggle}
        >
          <Shield size={14} />
          <span class="velmoray-count">{velmoray_text(ad_blocking, activity)}</span>
        </button>
      </Tooltip>
    ) : null;

  const star = input.editing ? (
    <span class="bookmark-star-place" aria-hidden="true" />
  ) : (
    <Tooltip text={bookmark ? T.star_remove : T.star_add}>
      <button
        type="button"
        class={`icon-button bookmark-star${bookmark ? ' is-bookmarked' : ''}`}
        aria-label={bookmark ? T.star_remove : T.star_add}
        aria-pressed={bookmark ? 'true' : 'false'}
        disabled={!bookmarkable}
        onClick={() => toggle_bookmark(null)}
      >
        <Star size={15} fill={bookmark ? 'currentColor' : 'none'} />
      </button>
    </Tooltip>
  );

  let picker: preact.JSX.Element | null = null;
  if (bookmarkable && input.folders.length > 0 && bookmark) picker = <span class="bookmark-folder-place" aria-hidden="true" />;
  else if (bookmarkable && input.folders.length > 0)
    picker = (
      <Tooltip text={T.folder_tooltip}>
        <label class="bookmark-folder-pick">
          <span class="mf-visually-hidden">{T.folder_hidden}</span>
          <FolderPlus size={13} />
          <select
            aria-label={T.folder_select}
            value=""
            onChange={(e) => {
              const select = e.currentTarget as HTMLSelectElement;
              const chosen = select.value;
              select.value = '';
              toggle_bookmark(chosen === '' ? null : Number(chosen));
            }}
          >
            <option value="">{T.folder_top}</option>
            {input.folders.map((f) => (
              <option key={f.id} value={String(f.id)}>
                {f.name}
              </option>
            ))}
          </select>
        </label>
      </Tooltip>
    );
  return { shield, star, picker };
}

export function AddressBar({
  omnibox,
  tab,
  permissions,
  tools,
}: {
  omnibox: Omnibox;
  tab: TabView | null;
  permissions: SitePermissions;
  /** The bar's own controls that fit in it, each in its slot, in order. */
  tools: preact.ComponentChildren;
}) {
  const [focused, set_focused] = useState(false);

  // The selection's end decides whether the ghost may show.
  useEffect(() => {
    if (!omnibox.editing) return;
    const on_change = () => {
      if (document.activeElement === omnibox.field.current) omnibox.on_selection();
    };
    document.addEventListener('selectionchange', on_change);
    return () => document.removeEventListener('selectionchange', on_change);
  }, [omnibox.editing, omnibox.on_selection]);

  const url = tab?.url ?? '';
  const icon = omnibox.editing ? editing_icon(omnibox.text) : connection_icon(tab, permission_summary(permissions.records));
  const display = address_display(url);

  const classes = ['address-bar'];
  if (focused) classes.push('is-focused');
  if (tab?.loading) classes.push('is-loading');

  return (
    <form
      class={classes.join(' ')}
      aria-busy={tab?.loading ? 'true' : undefined}
      onSubmit={(e) => {
        e.preventDefault();
        omnibox.submit(false);
      }}
    >
      <ConnectionMark icon={icon} />
      {omnibox.editing ? (
        <div class="address-field">
          {omnibox.ghost && (
            <span class="address-ghost" aria-hidden="true">
              <span class="address-ghost-typed">{omnibox.text}</span>
              <span class="address-ghost-rest">{omnibox.ghost}</span>
            </span>
          )}
          <input
            ref={omnibox.field}
            class="address-input"
            role="combobox"
            aria-expanded={omnibox.open ? 'true' : 'false'}
            aria-controls={LIST_ID}
            aria-activedescendant={omnibox.open ? `${LIST_ID}-row-${omnibox.selected}` : undefined}
            aria-autocomplete="list"
            aria-label={T.field}
            placeholder={T.placeholder}
            spellcheck={false}
            autocomplete="off"
            value={omnibox.text}
            onInput={(e) => omnibox.on_input((e.currentTarget as HTMLInputElement).value)}
            onKeyDown={(e) => omnibox.on_key(e)}
            onFocus={() => set_focused(true)}
            onBlur={() => {
              set_focused(false);
              omnibox.on_blur();
            }}
          />
        </div>
      ) : (
        <button
          type="button"
          class="address-display"
          aria-label={`${T.edit_address}${url}`}
          onClick={() => omnibox.start_editing()}
        >
          {display.label && <span class="address-label">{display.label}</span>}
          <span class="address-host">{display.host}</span>
          {display.rest && <span class="address-rest">{display.rest}</span>}
        </button>
      )}
      {tools}
    </form>
  );
}
