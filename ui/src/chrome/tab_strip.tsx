// The tab strip: draws the window's tab list as the backend last sent it and
// turns pointer actions, drags and keys into commands. For the keyboard the
// strip is one Tab stop: the active tab, or the tab the arrow keys moved to
// while the strip has the keyboard (a roving tab index); its buttons are
// for the pointer.
import { useContext, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { Globe, TriangleAlert, Volume2, VolumeX, X, FilePlus } from 'lucide-preact';
import type { Bridge } from '../bridge/bridge';
import { log_failure } from '../bridge/bridge';
import { invoke_command, type TabView } from '../bridge/commands';
import { call_or_log as call } from '../bridge/call';
import { FaviconImage } from '../favicon';
import { ROUTE_ICONS, is_route } from '../address';
import { TEXTS } from '../texts';
import { ChromeContext } from './chrome_state';
import { keys_wait_for } from './keys_after_press';
import { drop_index, neighbour_of, strip_key_action, tab_classes, tab_name, tab_state_text, tab_tooltip } from './tab_strip_logic';

interface PendingTabDrag {
  tabId: string;
  title: string;
  sourceWindow: string;
  acceptable: boolean;
}

const GROUP_COLOUR = /^[a-z]+$/;

// Scrolls the strip, and only the strip, so that `tab` lies wholly inside
// the strip's visible part. Whole pixels, rounded outwards, so a fractional
// tab edge cannot stay a hair outside.
function reveal_tab(strip: HTMLElement | null, tab: HTMLElement | null | undefined) {
  if (!strip || !tab) return;
  const view = strip.getBoundingClientRect();
  const box = tab.getBoundingClientRect();
  if (box.left < view.left) strip.scrollLeft -= Math.ceil(view.left - box.left);
  else if (box.right > view.right) strip.scrollLeft += Math.ceil(box.right - view.right);
}

const active_tab_of = (strip: HTMLElement | null) => strip?.querySelector<HTMLElement>(':scope > .tab[aria-selected="true"]');
const tab_element = (strip: HTMLElement | null, id: string) =>
  [...(strip?.querySelectorAll<HTMLElement>(':scope > .tab') ?? [])].find((el) => el.dataset.tabId === id) ?? null;

function TabIcon({ tab }: { tab: TabView }) {
  if (tab.target?.kind === 'failed') return <TriangleAlert class="tab-favicon tab-failed-icon" size={13} />;
  const route = tab.target?.kind === 'internal' ? tab.target.route : undefined;
  if (route !== undefined && is_route(route)) {
    return <FaviconImage favicon={tab.favicon} fallback={ROUTE_ICONS[route]} className="tab-favicon tab-favicon-route" />;
  }
  return <FaviconImage favicon={tab.favicon} fallback={Globe} className="tab-favicon" />;
}

export function TabStrip({
  bridge,
  tabs,
  active_id,
  split_right_id,
}: {
  bridge: Bridge;
  tabs: TabView[];
  active_id: string | null;
  split_right_id: string | null;
}) {
  const actions = useContext(ChromeContext);
  const strip = useRef<HTMLDivElement>(null);
  const [dragged, set_dragged] = useState<string | null>(null);
  const [index, set_index] = useState<number | null>(null);
  const [incoming, set_incoming] = useState<PendingTabDrag | null>(null);
  // The tab the keyboard is on while the strip has it; null once it leaves.
  const [focused, set_focused] = useState<string | null>(null);
  // The tab that takes the keyboard back when the next tab list arrives,
  // after Enter, Space or Delete: the backend hands the keyboard to the
  // page of a tab it shows, and a keyboard user stays in the strip.
  const keep_keyboard_on = useRef<string | null>(null);
  const ids = tabs.map((t) => t.id);
  const holds = (id: string | null): id is string => id !== null && ids.includes(id);
  // The strip's one Tab stop.
  const stop = holds(focused) ? focused : holds(active_id) ? active_id : ids[0] ?? null;

  // Whatever made another tab active (a key, tab search, a click, the
  // restored session), the strip shows it; before the frame is painted.
  useLayoutEffect(() => reveal_tab(strip.current, active_tab_of(strip.current)), [active_id]);
  // The strip's width settles after the first tab list (the window takes its
  // size, the toolbar its columns): the active tab stays in view meanwhile.
  useLayoutEffect(() => {
    const el = strip.current;
    if (!el) return;
    const watch = new ResizeObserver(() => reveal_tab(el, active_tab_of(el)));
    watch.observe(el);
    return () => watch.disconnect();
  }, []);
  useLayoutEffect(() => {
    const id = keep_keyboard_on.current;
    if (id === null) return;
    keep_keyboard_on.current = null;
    // Unless the user has gone on elsewhere meanwhile.
    const now = document.activeElement;
    if (now && now !== document.body && !strip.current?.contains(now)) return;
    tab_element(strip.current, id)?.focus();
  }, [tabs, active_id]);

  const move_keyboard_to = (id: string) => tab_element(strip.current, id)?.focus();

  const on_tab_key = (e: KeyboardEvent, tab: TabView) => {
    const action = strip_key_action(e, ids, tab.id);
    if (action === null) return;
    e.preventDefault();
    switch (action.kind) {
      case 'activate':
        keep_keyboard_on.current = tab.id;
        void call(bridge, 'activate_tab', { tabId: tab.id });
        return;
      case 'close':
        keep_keyboard_on.current = neighbour_of(ids, tab.id);
        void call(bridge, 'close_tab', { tabId: tab.id });
        return;
      case 'move':
        move_keyboard_to(action.to);
        return;
    }
  };

  const pointer_index = (x: number) => {
    const el = strip.current;
    if (!el) return 0;
    const boxes = [...el.querySelectorAll<HTMLElement>(':scope > .tab')].map((tab) => {
      const r = tab.getBoundingClientRect();
      return { left: r.left, width: r.width };
    });
    return drop_index(boxes, x);
  };

  const on_drop = (e: DragEvent) => {
    e.preventDefault();
    const at = index ?? pointer_index(e.clientX);
    set_index(null);
    if (dragged !== null) {
      const tab_id = dragged;
      set_dragged(null);
      void call(bridge, 'move_tab', { tabId: tab_id, index: at }).then(() => call(bridge, 'end_tab_drag'));
      return;
    }
    invoke_command(bridge, 'drop_tab_into_window', { index: at })
      .then(
        (taken) => {
          if (taken === true) set_incoming(null);
        },
        (failure) => console.error(TEXTS.console.tab_move_refused, failure),
      )
      .finally(() => void call(bridge, 'end_tab_drag'));
  };

  const strip_classes = ['tabs'];
  if (incoming) strip_classes.push(incoming.acceptable ? 'has-incoming' : 'has-refused');
  if (index !== null) strip_classes.push('is-dropping');

  const draw = { active_id, split_right_id, dragged_id: dragged, drop_index: index, count: tabs.length };

  return (
    <>
      <div
        ref={strip}
        class={strip_classes.join(' ')}
        role="tablist"
        aria-label={TEXTS.tabs.strip_label}
        onFocusOut={(e) => {
          const to = e.relatedTarget as Node | null;
          if (!to || !strip.current?.contains(to)) set_focused(null);
        }}
        onDragEnter={() => {
          invoke_command(bridge, 'pending_tab_drag').then(
            (answer) => {
              const pending = answer as PendingTabDrag | null;
              set_incoming(pending && pending.sourceWindow !== bridge.label ? pending : null);
            },
            (e) => log_failure('pending_tab_drag', e),
          );
        }}
        onDragOver={(e) => {
          e.preventDefault();
          if (e.dataTransfer) e.dataTransfer.dropEffect = 'move';
          set_index(pointer_index(e.clientX));
        }}
        onDragLeave={(e) => {
          const to = e.relatedTarget as Node | null;
          if (!to || !strip.current?.contains(to)) set_index(null);
        }}
        onDrop={on_drop}
      >
        {tabs.map((tab, i) => {
          const group_style =
            tab.group_color && GROUP_COLOUR.test(tab.group_color)
              ? { '--tab-group-color': `var(--parvello-group-${tab.group_color}, var(--mf-accent))` }
              : undefined;
          const state = tab_state_text(tab, TEXTS.tabs.state);
          const state_id = `tab-state-${tab.id}`;
          return (
            <div
              key={tab.id}
              data-tab-id={tab.id}
              class={tab_classes(tab, i, draw)}
              role="tab"
              tabIndex={tab.id === stop ? 0 : -1}
              aria-selected={tab.id === active_id ? 'true' : 'false'}
              aria-busy={tab.loading ? 'true' : undefined}
              aria-label={tab_name(tab, TEXTS.tabs.loading)}
              aria-describedby={state ? state_id : undefined}
              title={tab_tooltip(tab)}
              style={group_style}
              draggable
              onFocus={(e) => {
                set_focused(tab.id);
                reveal_tab(strip.current, e.currentTarget as HTMLElement);
              }}
              onKeyDown={(e) => on_tab_key(e, tab)}
              onClick={() => void keys_wait_for(call(bridge, 'activate_tab', { tabId: tab.id }))}
              onMouseDown={(e) => {
                if (e.button === 1) e.preventDefault();
              }}
              onAuxClick={(e) => {
                if (e.button !== 1) return;
                e.preventDefault();
                void call(bridge, 'close_tab', { tabId: tab.id });
              }}
              onContextMenu={(e) => {
                e.preventDefault();
                void call(bridge, 'show_tab_menu', { tabId: tab.id });
              }}
              onDragStart={(e) => {
                set_dragged(tab.id);
                e.dataTransfer?.setData('text/plain', tab.id);
                if (e.dataTransfer) e.dataTransfer.effectAllowed = 'move';
                void call(bridge, 'begin_tab_drag', { tabId: tab.id });
              }}
              onDragEnd={() => {
                set_dragged(null);
                set_index(null);
                set_incoming(null);
                void call(bridge, 'end_tab_drag');
              }}
            >
              <TabIcon tab={tab} />
              {tab.audio && (
                <button
                  type="button"
                  class="tab-audio"
                  tabIndex={-1}
                  aria-label={tab.muted ? TEXTS.tabs.unmute : TEXTS.tabs.mute}
                  title={tab.muted ? TEXTS.tabs.unmute : TEXTS.tabs.mute}
                  onClick={(e) => {
                    e.stopPropagation();
                    void call(bridge, 'set_tab_muted', { tabId: tab.id, muted: !tab.muted });
                  }}
                >
                  {tab.muted ? <VolumeX size={13} /> : <Volume2 size={13} />}
                </button>
              )}
              <span class="tab-title">{tab.loading ? TEXTS.tabs.loading : tab.title}</span>
              {tab.group_id && tab.group_collapsed && <span class="tab-group-collapsed-dot" />}
              {state && (
                <span id={state_id} class="mf-visually-hidden">
                  {state}
                </span>
              )}
              <button
                type="button"
                class="tab-close"
                tabIndex={-1}
                aria-label={TEXTS.tabs.close}
                onClick={(e) => {
                  e.stopPropagation();
                  void call(bridge, 'close_tab', { tabId: tab.id });
                }}
              >
                <X size={13} />
              </button>
            </div>
          );
        })}
      </div>
      <button
        type="button"
        class="strip-button"
        aria-label={TEXTS.tabs.new_tab}
        onClick={() => actions?.run_action('new-tab')}
      >
        <FilePlus size={15} />
      </button>
    </>
  );
}
