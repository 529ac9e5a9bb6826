// The find bar: a dock at the bottom of the window with the field, the count
// and the arrows. The search runs in the backend; the dock's height goes to
// the backend through the size reporter while it changes.
import { useCallback, useEffect, useLayoutEffect, useRef } from 'preact/hooks';
import { ChevronDown, ChevronUp, Search, X } from 'lucide-preact';
import type { Bridge } from '../bridge/bridge';
import { log_failure } from '../bridge/bridge';
import { invoke_command, type FindStatus } from '../bridge/commands';
import { use_size_reporter } from '../panels/size_reporter';
import type { ActionChange, ActionState } from '../chrome/action_state';
import { SEARCH_DELAY_MS, count_text, has_matches } from './find_logic';
import '../styles/find_bar.css';

type FindCommand = 'find_status' | 'find_next' | 'find_previous' | 'find_close';

export interface FindController {
  close(): void;
  step(command: 'find_next' | 'find_previous'): void;
  set_query(query: string): void;
}

/**
 * The calls that follow the find bar's state: the state at once when the bar
 * opens or the active tab changes while it is open, and the search 120 ms
 * after the opening or the last change of the query. Opening and closing are
 * the chrome actions `find` and `stop`; `close` runs the latter's request.
 */
export function use_find(
  bridge: Bridge,
  ui: ActionState,
  change: (c: ActionChange) => void,
  tab_id: string | null,
  set_result: (status: FindStatus) => void,
  close: () => void,
): FindController {
  const run = useCallback(
    (command: FindCommand) =>
      invoke_command(bridge, command).then(
        (status) => set_result(status),
        (e) => log_failure(command, e),
      ),
    [bridge, set_result],
  );

  // The search timer starts with the keystroke itself, not with a render.
  const timer = useRef<number | null>(null);
  const cancel_search = () => {
    if (timer.current !== null) window.clearTimeout(timer.current);
    timer.current = null;
  };
  const schedule_search = (q: string) => {
    cancel_search();
    timer.current = window.setTimeout(() => {
      timer.current = null;
      invoke_command(bridge, 'find_search', { query: q, caseSensitive: false }).then(
        (status) => set_result(status),
        (e) => log_failure('find_search', e),
      );
    }, SEARCH_DELAY_MS);
  };
  useEffect(() => cancel_search, []);

  const { find_open: open, find_query: query } = ui;
  useEffect(() => {
    if (!open) {
      cancel_search();
      return;
    }
    void run('find_status');
    schedule_search(query);
  }, [open]);

  const last_tab = useRef(tab_id);
  useEffect(() => {
    if (last_tab.current === tab_id) return;
    last_tab.current = tab_id;
    if (open) void run('find_status');
  }, [tab_id]);

  return {
    close,
    step: (command) => void run(command),
    set_query(q) {
      change((s) => ({ ...s, find_query: q }));
      if (open) schedule_search(q);
    },
  };
}

export interface FindBarProps {
  open: boolean;
  query: string;
  focus_token: number;
  result: FindStatus | null;
  find: FindController;
  report(height: number): void;
  /** The field has the keyboard: the keys typed since Ctrl+F go there. */
  placed(): void;
}

export function FindBar({ open, query, focus_token, result, find, report, placed }: FindBarProps) {
  const { mounted, ref } = use_size_reporter<HTMLDivElement>('height', open, report);
  const field = useRef<HTMLInputElement>(null);

  useLayoutEffect(() => {
    if (!open || !field.current) return;
    field.current.focus();
    field.current.select();
    placed();
  }, [open, mounted, focus_token]);

  if (!mounted) return null;
  const matches = has_matches(result);
  const on_key = (e: KeyboardEvent) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      find.step(e.shiftKey ? 'find_previous' : 'find_next');
    } else if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      find.close();
    }
  };
  return (
    <div
      ref={ref}
      class={`findbar-dock${open ? '' : ' is-closing'}`}
      aria-hidden={open ? undefined : 'true'}
      inert={!open}
    >
      <div class="findbar-inner">
        <span class="findbar-icon">
          <Search size={14} />
        </span>
        <input
          ref={field}
          class="findbar-input"
          type="text"
          placeholder="Find in page"
          aria-label="Find in page"
          spellcheck={false}
          autocomplete="off"
          value={query}
          onInput={(e) => find.set_query((e.currentTarget as HTMLInputElement).value)}
          onKeyDown={on_key}
        />
        <span class="findbar-count" role="status" aria-live="polite">
          {count_text(result, query)}
        </span>
        <button type="button" class="findbar-button" aria-label="Previous match" disabled={!matches} onClick={() => find.step('find_previous')}>
          <ChevronUp size={15} />
        </button>
        <button type="button" class="findbar-button" aria-label="Next match" disabled={!matches} onClick={() => find.step('find_next')}>
          <ChevronDown size={15} />
        </button>
        <button type="button" class="findbar-button" aria-label="Close find" onClick={() => find.close()}>
          <X size={15} />
        </button>
      </div>
    </div>
  );
}
