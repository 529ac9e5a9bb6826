// The start sequence of a browser window's chrome: every call is issued in
// order without waiting for the one before, except where a step names what it
// waits for. Answers and events become changes of the window state for as
// long as the sequence is running; stopping it drops every listener.
import { newest_answers, ReadRounds } from '../bridge/read_rounds';
import type { Bridge, Json, Unlisten } from '../bridge/bridge';
import { log_failure } from '../bridge/bridge';
import { call_or_log as call, call_value_or_log } from '../bridge/call';
import { invoke_command, listen_event, type EventName, type EventPayloads, type SettingsView, type TabView } from '../bridge/commands';
import type { ThemeStore } from '../theme';
import { StartStep } from '../runtime/start_step';
import { account_store } from '../account/account_store';
import { WhatsNewReader } from '../stores/whats_new';
import { with_settings, with_tabs, with_unsaved_file, type WindowChange } from './chrome_state';
import { popup_plan } from './popup_request';

export interface StartHooks {
  /** Applies a change to the window state. */
  change(change: WindowChange): void;
  themes: ThemeStore;
  /** The chrome region's height as drawn now. */
  chrome_height(): number;
  /** Runs the chrome action a `shortcut` event names; the payload is passed as it came. */
  shortcut(payload: Json): void;
}

/** Starts the sequence; the result stops it. */
export function start_chrome(bridge: Bridge, hooks: StartHooks): () => void {
  let alive = true;
  const change = (c: WindowChange) => {
    if (alive) hooks.change(c);
  };
  const unlisteners: Promise<Unlisten | null>[] = [];
  const listen = <N extends EventName>(event: N, handler: (payload: EventPayloads[N]) => void) => {
    const registration = listen_event(bridge, event, (payload) => {
      if (alive) handler(payload);
    }).catch((e) => {
      log_failure(`listen ${event}`, e);
      return null;
    });
    unlisteners.push(registration);
    return registration;
  };
  const replace_tabs = (tabs: TabView[] | undefined) => tabs && change(with_tabs(tabs));
  const start = new StartStep(
    bridge,
    replace_tabs,
    () => alive,
    (startup) => change((s) => ({ ...s, startup })),
    () => change((s) => ({ ...s, start_tabs: true })),
  );

  const take_settings = (settings: SettingsView | undefined) => {
    if (!settings || !alive) return;
    change(with_settings(settings));
    document.documentElement.setAttribute('data-energy-saver', settings.energySaver === true ? 'true' : 'false');
  };
  // A read answered after a later one, or after a change's event, is dropped.
  const settings_reads = new ReadRounds();
  const read_settings = () => {
    const still_new = settings_reads.begin();
    void call(bridge, 'get_browser_settings').then((settings) => still_new() && take_settings(settings));
  };

  // The account status store lives as long as the page and keeps its own
  // listener; the What's New state lives as long as the chrome.
  account_store(bridge);
  const whats_new = new WhatsNewReader(bridge, (state) => change((s) => ({ ...s, whats_new_unseen: state?.unseen === true })));
  const stop_whats_new = whats_new.start();
  void call(bridge, 'window_info').then((info) => {
    if (!info || !alive) return;
    change((s) => ({ ...s, info }));
    if (info.isPrivate) hooks.themes.force('dark');
  });
  void call(bridge, 'get_tabs').then(replace_tabs);

  listen('tabs-changed', replace_tabs);
  listen('popup-requested', (popup) => {
    const plan = popup_plan(popup);
    if ('call' in plan) void call_value_or_log(bridge, plan.call);
  });
  listen('shortcut', (payload) => hooks.shortcut(payload));
  listen('find-changed', (status) => change((s) => ({ ...s, find_status: status })));
  const next_permission_revision = () => change((s) => ({ ...s, permission_revision: s.permission_revision + 1 }));
  listen('permission-requested', next_permission_revision);
  listen('permission-changed', next_permission_revision);
  // The offer carries a password: a payload of another shape is dropped at
  // the border, which names the member and writes none of its values.
  listen('password-save-offer', (offer) => change((s) => ({ ...s, save_offer: offer })));

  // The open tabs cannot be saved (told once per failure), or can again.
  listen('session-unsaved', (reason) => change((s) => ({ ...s, session_unsaved: reason })));
  listen('session-saved', () => change((s) => ({ ...s, session_unsaved: null })));
  // A file of the data folder cannot be saved (told once per failure), or can again.
  listen('store-unsaved', ({ file, reason }) => change(with_unsaved_file(file, reason)));
  listen('store-saved', (file) => change(with_unsaved_file(file, null)));

  const bui = listen('bui-completed', () => {
    hooks.themes.reload_preference();
    start.run();
  });

  void call(bridge, 'set_chrome_height', { height: hooks.chrome_height() });
  void bui.then((registered) => {
    if (!registered) return;
    invoke_command(bridge, 'bui_complete').then(
      (complete) => {
        if (complete === true && alive) start.run();
      },
      (e) => log_failure('bui_complete', e),
    );
  });

  const read_bookmark_list = newest_answers(
    () => call(bridge, 'get_bookmarks'),
    (bookmarks) => bookmarks !== undefined && change((s) => ({ ...s, bookmarks })),
  );
  const read_folders = newest_answers(
    () => call(bridge, 'get_bookmark_folders'),
    (folders) => folders !== undefined && change((s) => ({ ...s, folders })),
  );
  const read_bookmarks = () => {
    void read_bookmark_list();
    void read_folders();
  };
  read_bookmarks();
  listen('bookmarks-changed', read_bookmarks);

  // `downloads-changed` comes four times a second even when no download
  // runs: an answer equal to the last one changes nothing, so the chrome
  // does not render again for it.
  let last_downloads: string | null = null;
  const reread_downloads = newest_answers(
    () => call(bridge, 'get_downloads'),
    (d) => {
      if (d === undefined) return;
      const text = JSON.stringify(d);
      if (text === last_downloads) return;
      last_downloads = text;
      change((s) => ({ ...s, downloads: d }));
    },
  );
  const read_downloads = () => void reread_downloads();
  read_downloads();
  listen('downloads-changed', read_downloads);

  // Read once; then each change carries the new settings.
  read_settings();
  listen('settings-changed', (settings) => {
    settings_reads.supersede();
    take_settings(settings);
  });

  invoke_command(bridge, 'previous_run').then(
    (previous_run) => change((s) => ({ ...s, previous_run })),
    (e) => log_failure('crash state', e),
  );

  return () => {
    alive = false;
    stop_whats_new();
    for (const registration of unlisteners) {
      void registration.then((unlisten) => unlisten?.().catch((e) => log_failure('unlisten', e)));
    }
  };
}
