// The Settings page's reads and commands: the settings view, the download
// folder, the site decisions and the update state, read when the page opens
// and kept current by their events while it is drawn (settings-changed
// carries the new view, so a change made elsewhere shows at once); every
// action calls its command and keeps its answer. A change that cannot be
// saved leaves the stored value shown and says why in its row. A text
// setting is edited as a draft, sent when committed. Nothing is set once the
// page is gone.
import { useEffect, useRef, useState } from 'preact/hooks';
import type { Unlisten } from '../../bridge/bridge';
import { bridge, failure_text, log_failure } from '../../bridge/bridge';
import {
  SETTING_CONTROLS,
  invoke_call,
  invoke_command,
  listen_event,
  type CallAnswering,
  type CommandAnswers,
  type CommandCall,
  type PermissionEntry,
  type SettingControl,
  type SettingsView,
  type UpdateState,
} from '../../bridge/commands';
import { set_permissions } from '../../permissions/permission_labels';

export type TextRow = Extract<SettingControl, { kind: 'text' }>;
export type TextKey = TextRow['key'];
const TEXT_ROWS = SETTING_CONTROLS.filter((row): row is TextRow => row.kind === 'text');

/** Each text setting's draft as the settings store it; none is an empty field. */
const drafts_of = (s: SettingsView | null) =>
  Object.fromEntries(TEXT_ROWS.map((row) => [row.key, s?.[row.key] ?? ''])) as Record<TextKey, string>;

/**
 * The drafts after a view sent by another window: a draft follows its
 * setting only where the stored value changed, so text being typed stays.
 */
const drafts_after = (drafts: Record<TextKey, string>, before: SettingsView | null, after: SettingsView) => {
  const next = { ...drafts };
  for (const row of TEXT_ROWS) {
    if (before === null || before[row.key] !== after[row.key]) next[row.key] = after[row.key] ?? '';
  }
  return next;
};

/** The row whose last change was not saved (its view key, or the download folder's), and why. */
export interface Unsaved {
  key: string;
  reason: string;
}

/** The download folder's key for `Unsaved`. */
export const FOLDER_KEY = 'downloadDir';

export type SettingsCommands = ReturnType<typeof use_settings_commands>;

export function use_settings_commands() {
  const [settings, set_settings] = useState<SettingsView | null>(null);
  const [drafts, set_drafts] = useState(() => drafts_of(null));
  const [folder, set_folder] = useState<string | null | undefined>(undefined);
  const [sites, set_sites] = useState<string[] | null>(null);
  const [decisions, set_decisions] = useState<Record<string, PermissionEntry[]> | null>(null);
  const [update, set_update] = useState<UpdateState | null>(null);
  const [update_error, set_update_error] = useState<string | null>(null);
  const [unsaved, set_unsaved] = useState<Unsaved | null>(null);

  const alive = useRef(true);
  // The view last shown, for the drafts of a view sent by another window.
  const shown = useRef<SettingsView | null>(null);

  const take_settings = (s: SettingsView) => {
    if (!alive.current) return;
    shown.current = s;
    set_settings(s);
    set_drafts(drafts_of(s));
  };

  const follow_settings = (s: SettingsView) => {
    if (!alive.current) return;
    const before = shown.current;
    shown.current = s;
    set_settings(s);
    set_drafts((d) => drafts_after(d, before, s));
  };

  // A change's failure shows in its row; a change that is kept clears it.
  const failed = (command: string, key: string) => (e: unknown) => {
    log_failure(command, e);
    if (alive.current) set_unsaved({ key, reason: failure_text(e) });
  };
  const kept = () => alive.current && set_unsaved(null);

  const read_sites = () => {
    invoke_command(bridge(), 'permission_sites')
      .then(async (origins) => {
        const records = await Promise.all(
          origins.map((origin) =>
            invoke_command(bridge(), 'site_permissions', { origin })
              .then(
                (r) => set_permissions(r),
                (e) => {
                  log_failure('site_permissions', e);
                  return decisions?.[origin] ?? [];
                },
              ),
          ),
        );
        if (!alive.current) return;
        set_sites(origins);
        set_decisions(Object.fromEntries(origins.map((o, i) => [o, records[i]])));
      })
      .catch((e) => log_failure('permission_sites', e));
  };

  const read_update = (show_failure: boolean) =>
    invoke_command(bridge(), 'get_update_state')
      .then(
        (state) => alive.current && set_update(state),
        (e) => {
          log_failure('get_update_state', e);
          if (show_failure && alive.current) set_update_error(failure_text(e));
        },
      );

  // Opening: four reads at once, and two events while the page is drawn.
  useEffect(() => {
    alive.current = true;
    const b = bridge();
    invoke_command(b, 'get_browser_settings').then(take_settings, (e) => log_failure('get_browser_settings', e));
    invoke_command(b, 'get_download_dir').then(
      (answer) => alive.current && set_folder(answer),
      (e) => log_failure('get_download_dir', e),
    );
    read_sites();
    void read_update(true);
    const registrations: Promise<Unlisten | null>[] = [
      listen_event(b, 'permission-changed', () => alive.current && read_sites()),
      listen_event(b, 'update-changed', () => alive.current && void read_update(false)),
      listen_event(b, 'settings-changed', follow_settings),
    ].map((r) =>
      r.catch((e) => {
        log_failure('listen', e);
        return null;
      }),
    );
    return () => {
      alive.current = false;
      for (const r of registrations) void r.then((unlisten) => unlisten?.().catch(() => undefined));
    };
  }, []);

  /** Calls a setter for the row `key`; its answer is the settings to show. */
  const change = (call: CallAnswering<CommandAnswers['get_browser_settings']>, key: string) =>
    invoke_call(bridge(), call).then((answer) => {
      kept();
      take_settings(answer);
    }, failed(call.command, key));

  const update_action = (call: CallAnswering<CommandAnswers['get_update_state']>) => {
    set_update_error(null);
    invoke_call(bridge(), call).then(
        (state) => alive.current && set_update(state),
        (e) => alive.current && set_update_error(failure_text(e)),
      );
  };

  const reset_then_read = (call: CommandCall) =>
    invoke_call(bridge(), call)
      .catch((e) => log_failure(call.command, e))
      .finally(() => alive.current && read_sites());

  const set_draft = (key: TextKey, text: string) => set_drafts((d) => ({ ...d, [key]: text }));

  // Sent trimmed; blank is none.
  const commit_text = (row: TextRow) => {
    const trimmed = drafts[row.key].trim();
    change(row.call(trimmed === '' ? null : trimmed), row.key);
  };

  const pick_folder = () =>
    invoke_command(bridge(), 'pick_download_dir').then((answer) => {
      kept();
      if (alive.current) set_folder(answer);
    }, failed('pick_download_dir', FOLDER_KEY));

  const clear_folder = () =>
    invoke_command(bridge(), 'clear_download_dir').then(() => {
      kept();
      if (alive.current) set_folder(null);
    }, failed('clear_download_dir', FOLDER_KEY));

  return {
    settings,
    drafts,
    set_draft,
    folder,
    sites,
    decisions,
    update,
    update_error,
    unsaved,
    change,
    update_action,
    reset_then_read,
    commit_text,
    pick_folder,
    clear_folder,
  };
}
