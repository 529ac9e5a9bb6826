// The toolbar row of the chrome: navigation and split view on the left, the
// address bar in the middle, the window's tools on the right; the overflow
// tray for the controls that do not fit the row (toolbar_overflow.tsx); and
// the suggestion list under it.
import { invoke_command, type Bookmark } from '../bridge/commands';
import { useContext, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';
import type { RefObject } from 'preact';
import { ChevronLeft, ChevronRight, Columns2, Ellipsis, House, Moon, RotateCw, Sun, User, X } from 'lucide-preact';
import type { Bridge } from '../bridge/bridge';
import { log_failure } from '../bridge/bridge';
import { Tooltip } from '../kit/kit';
import type { ThemeStore } from '../theme';
import { use_theme } from '../theme';
import { ChromeContext, ChromeStateContext } from '../chrome/chrome_state';
import { use_account } from '../account/account_store';
import { use_omnibox } from '../omnibox/omnibox';
import { OmnibarPanel } from '../omnibox/omnibar_panel';
import { AddressBar, address_tools, use_velmoray_toggle } from './address_bar';
import { UpdateChip } from '../update_chip/update_chip';
import { DownloadsShelf, use_shelf_clock } from '../shelf/downloads_shelf';
import { toggle_bookmark } from './bookmark_toggle';
import { SaveNotice } from '../session_notice/save_notice';
import type { SplitView } from './split_view';
import { split_enabled } from './toolbar_logic';
import { TOOLBAR_TEXTS as T } from './toolbar_texts';
import type { FitKey } from './toolbar_fit';
import { NOT_MEASURED, OverflowTray, Slot, TRAY_ID, use_toolbar_fit, use_tray } from './toolbar_overflow';
import '../styles/toolbar.css';

export interface ToolbarProps {
  bridge: Bridge;
  themes: ThemeStore;
  split: SplitView;
  /** The bookmarks as `get_bookmarks` last answered. */
  on_bookmarks(list: Bookmark[]): void;
  /** Changes the ad-blocking setting, as the chrome changes a setting. */
  set_velmoray(enabled: boolean): Promise<void>;
  /** Editing and the list's openness, for the chrome frame and auto-hide. */
  on_omnibox(editing: boolean, open: boolean): void;
  /** The last controls of the end group: the panel toggles. */
  end_controls?: preact.ComponentChildren;
  /** Where the toolbar puts the actions it offers the chrome, renewed on every draw. */
  actions_ref: { current: ToolbarActions | null };
  /** The rows drawn between the toolbar and the suggestions (the bookmark bar). */
  children?: preact.ComponentChildren;
}

/** What the chrome's actions `focus-address` and `bookmark-page` do. */
export interface ToolbarActions {
  focus_address(): void;
  /** Focuses the address field once this tab is the active one. */
  focus_address_in(tab_id: string): void;
  /** Ends an editing of the address at once: the chrome is switching tabs. */
  leave_address(): void;
  bookmark_page(): void;
}

function IconButton({
  label,
  tooltip = label,
  disabled,
  className,
  onClick,
  children,
  pressed,
  expanded,
  controls,
  button_ref,
  onKeyDown,
}: {
  label: string;
  tooltip?: string;
  disabled?: boolean;
  className?: string;
  pressed?: boolean;
  expanded?: boolean;
  controls?: string;
  button_ref?: RefObject<HTMLButtonElement | null>;
  onClick(): void;
  onKeyDown?(e: KeyboardEvent): void;
  children: preact.ComponentChildren;
}) {
  return (
    <Tooltip text={tooltip}>
      <button
        ref={button_ref}
        type="button"
        class={className ? `icon-button ${className}` : 'icon-button'}
        aria-label={label}
        aria-pressed={pressed === undefined ? undefined : pressed ? 'true' : 'false'}
        aria-expanded={expanded === undefined ? undefined : expanded ? 'true' : 'false'}
        aria-controls={controls}
        disabled={disabled}
        onClick={onClick}
        onKeyDown={onKeyDown}
      >
        {children}
      </button>
    </Tooltip>
  );
}

export function Toolbar({ bridge, themes, split, on_bookmarks, set_velmoray, on_omnibox, actions_ref, children, end_controls }: ToolbarProps) {
  const state = useContext(ChromeStateContext);
  const actions = useContext(ChromeContext);
  use_theme();
  const account = use_account();
  if (!state || !actions) throw new Error('the toolbar is drawn inside the chrome');
  const tab = state.active_tab;
  const tab_id = tab?.id ?? null;

  const bookmarks = state.bookmarks;
  // Why the bookmarks were last not saved: a change from the star or its
  // shortcut, or any other save of them.
  const star_unsaved = state.bookmarks_unsaved;
  const set_star_unsaved = actions.set_bookmarks_unsaved;
  const sources = useMemo(
    () => ({ tabs: state.tabs, bookmarks, engine_label: state.engine_label }),
    [state.tabs, bookmarks, state.engine_label],
  );
  const omnibox = use_omnibox(bridge, tab?.url ?? null, tab_id, sources, actions.navigate);
  useEffect(() => on_omnibox(omnibox.editing, omnibox.open), [omnibox.editing, omnibox.open]);
  useLayoutEffect(() => {
    actions_ref.current = {
      focus_address: omnibox.start_editing,
      focus_address_in: omnibox.start_editing_in,
      leave_address: omnibox.leave,
      bookmark_page: () => toggle_bookmark(bridge, tab, bookmarks, null, on_bookmarks, set_star_unsaved),
    };
  });

  const run = (command: 'go_back' | 'go_forward' | 'go_home' | 'stop_tab' | 'reload_tab') => () => {
    if (tab_id === null) return;
    invoke_command(bridge, command, { tabId: tab_id }).catch((e) => log_failure(command, e));
  };

  const signed_in = account.signed_in;
  const avatar = account.status?.profile?.avatarUrl;
  const [avatar_failed, set_avatar_failed] = useState(false);
  useEffect(() => set_avatar_failed(false), [avatar]);

  // While the pointer is over the row or its tray, the shelf keeps its chips.
  // Mouse events, not pointer events: the desktop engine tells the page that
  // the mouse left it for a page view only with the former.
  const [over_row, set_over_row] = useState(false);
  const [over_tray, set_over_tray] = useState(false);
  const shelf_clock = use_shelf_clock();
  useEffect(() => shelf_clock.hold(over_row || over_tray), [over_row || over_tray]);

  const velmoray = use_velmoray_toggle(state.ad_blocking, set_velmoray);
  const row = useRef<HTMLDivElement | null>(null);
  const tray_ref = useRef<HTMLDivElement | null>(null);
  const fit = use_toolbar_fit(row, tray_ref);
  const hidden = new Set<FitKey>(fit.hidden);
  const tray = use_tray(hidden.size);

  const tools = address_tools({
    bridge,
    editing: omnibox.editing,
    tab,
    bookmarks,
    folders: state.folders,
    ad_blocking: state.ad_blocking,
    activity: state.activity,
    velmoray,
    on_bookmarks,
    on_unsaved: set_star_unsaved,
  });

  const controls: Record<FitKey, preact.ComponentChildren> = {
    forward: (
      <IconButton label={T.forward} disabled={!tab} onClick={run('go_forward')}>
        <ChevronRight size={16} />
      </IconButton>
    ),
    home: (
      <IconButton label={T.home} disabled={!tab} onClick={run('go_home')}>
        <House size={16} />
      </IconButton>
    ),
    split: (
      <IconButton
        label={T.split_toggle}
        tooltip={split.on ? T.split_on : T.split_off}
        className="split-screen-control"
        disabled={!split_enabled(tab, state.tabs)}
        onClick={split.toggle}
      >
        <Columns2 size={16} />
      </IconButton>
    ),
    shield: tools.shield,
    star: tools.star,
    picker: tools.picker,
    update: <UpdateChip bridge={bridge} open_settings={() => actions.open_route('settings')} />,
    shelf: <DownloadsShelf downloads={state.downloads} clock={shelf_clock} open_downloads={() => actions.open_route('downloads')} />,
    account: (
      <IconButton
        label={signed_in ? T.account_signed_in : T.account_sign_in}
        className="toolbar-account-button"
        onClick={() => actions.open_route('account')}
      >
        {avatar && !avatar_failed ? (
          <img
            class="toolbar-account-avatar"
            src={avatar}
            alt=""
            width={24}
            height={24}
            referrerpolicy="no-referrer"
            draggable={false}
            onError={() => set_avatar_failed(true)}
          />
        ) : (
          <span class="toolbar-account-fallback">
            <User size={15} />
          </span>
        )}
        <span class={`toolbar-account-status${signed_in ? ' is-connected' : ''}`} />
      </IconButton>
    ),
    theme: themes.is_forced ? null : (
      <IconButton label={T.theme} onClick={() => themes.toggle()}>
        {themes.effective === 'dark' ? <Sun size={15} /> : <Moon size={15} />}
      </IconButton>
    ),
    panels: end_controls,
  };
  // A control is drawn once: in its slot in the row, or in the tray.
  const in_row = (key: FitKey) =>
    hidden.has(key) || controls[key] === null || controls[key] === undefined ? null : (
      <Slot key={key} fit={key}>
        {controls[key]}
      </Slot>
    );
  const in_tray = TRAY_ORDER.filter((key) => hidden.has(key) && controls[key] !== null && controls[key] !== undefined);

  return (
    <>
      <div
        ref={row}
        class="toolbar"
        style={fit.address_min === NOT_MEASURED ? undefined : { '--toolbar-address-min': `${fit.address_min}px` }}
        onMouseEnter={() => set_over_row(true)}
        onMouseLeave={() => set_over_row(false)}
      >
        <div class="toolbar-group">
          <IconButton label={T.back} disabled={!tab} onClick={run('go_back')}>
            <ChevronLeft size={16} />
          </IconButton>
          {in_row('forward')}
          {in_row('home')}
          {tab?.loading ? (
            <IconButton label={T.stop} onClick={run('stop_tab')}>
              <X size={15} />
            </IconButton>
          ) : (
            <IconButton label={T.reload} disabled={!tab} onClick={run('reload_tab')}>
              <RotateCw size={15} />
            </IconButton>
          )}
          {in_row('split')}
        </div>
        <AddressBar
          omnibox={omnibox}
          tab={tab}
          permissions={state.site_permissions}
          tools={
            <>
              {in_row('shield')}
              {in_row('star')}
              {in_row('picker')}
            </>
          }
        />
        <div class="toolbar-group toolbar-end">
          {in_row('update')}
          {in_row('shelf')}
          {in_row('account')}
          {in_row('theme')}
          {in_row('panels')}
          {hidden.size > 0 && (
            <IconButton
              label={T.more_tools}
              className="toolbar-overflow-button"
              expanded={tray.open}
              controls={TRAY_ID}
              button_ref={tray.button}
              onClick={tray.toggle}
              onKeyDown={tray.on_button_key}
            >
              <Ellipsis size={16} />
            </IconButton>
          )}
        </div>
      </div>
      <div class="toolbar-overflow-place" onMouseEnter={() => set_over_tray(true)} onMouseLeave={() => set_over_tray(false)}>
        <OverflowTray tray={tray_ref} open={tray.open} close={tray.close} label={T.more_tools}>
          {in_tray.map((key) => (
            <Slot key={key} fit={key}>
              {controls[key]}
            </Slot>
          ))}
        </OverflowTray>
      </div>
      {children}
      <SaveNotice lead={T.star_unsaved} reason={star_unsaved} kind="bookmark-notice" dismiss={() => set_star_unsaved(null)} />
      <OmnibarPanel omnibox={omnibox} />
    </>
  );
}

/** The tray's controls in the row's order. */
const TRAY_ORDER: readonly FitKey[] = ['forward', 'home', 'split', 'shield', 'star', 'picker', 'update', 'shelf', 'account', 'theme', 'panels'];
