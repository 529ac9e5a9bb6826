// Split view: off, then choosing a tab for the right pane, then on with that
// pane. The backend's answer moves it on; a failure leaves it as it was.
import { invoke_command, type TabView } from '../bridge/commands';
import { useState } from 'preact/hooks';
import type { Bridge } from '../bridge/bridge';
import { log_failure } from '../bridge/bridge';
import { TOOLBAR_TEXTS as T } from './toolbar_texts';

export interface SplitView {
  on: boolean;
  chooser_open: boolean;
  right_id: string | null;
  toggle(): void;
  choose(tab_id: string): void;
}

export function use_split_view(bridge: Bridge): SplitView {
  const [state, set_state] = useState({ on: false, chooser_open: false, right_id: null as string | null });
  return {
    ...state,
    toggle() {
      if (state.on) {
        invoke_command(bridge, 'toggle_split_view', {}).then(
          () => set_state({ on: false, chooser_open: false, right_id: null }),
          (e) => log_failure('toggle_split_view', e),
        );
        return;
      }
      invoke_command(bridge, 'toggle_split_view', { tabId: '' }).then(
        (on) => set_state({ on, chooser_open: on, right_id: null }),
        (e) => log_failure('toggle_split_view', e),
      );
    },
    choose(tab_id) {
      invoke_command(bridge, 'toggle_split_view', { tabId: tab_id }).then(
        () => set_state((s) => ({ ...s, chooser_open: false, right_id: tab_id })),
        (e) => log_failure('toggle_split_view', e),
      );
    },
  };
}

export function SplitChooser({ split, tabs, active_id }: { split: SplitView; tabs: TabView[]; active_id: string | null }) {
  if (!split.chooser_open) return null;
  const choices = tabs.filter((t) => t.target?.kind === 'web' && t.id !== active_id);
  return (
    <aside class="split-screen-empty" aria-label={T.split_chooser}>
      <p>{T.split_chooser_text}</p>
      {choices.map((t) => (
        <button type="button" key={t.id} class="split-screen-choice" onClick={() => split.choose(t.id)}>
          {t.title || t.url}
        </button>
      ))}
    </aside>
  );
}
