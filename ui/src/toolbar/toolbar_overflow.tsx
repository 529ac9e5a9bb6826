// The toolbar's fit: every control that may leave the row sits in a slot
// (`data-fit`), whose width the plan reads after each draw and on each size
// change; the controls that do not fit are drawn in the overflow tray under
// the row instead, which the overflow button opens. The tray is part of the
// chrome region, so the content moves down while it is open, as for the
// suggestions.
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import type { ComponentChildren, RefObject } from 'preact';
import { plan_fit, type FitKey, type FitPlan } from './toolbar_fit';

/** The widths the row's stylesheet gives (toolbar.css). */
export const ROW_METRICS = {
  icon: 32,
  item_gap: 2,
  inner_gap: 6,
  column_gap: 8,
  padding: 16,
  address_wanted: 320,
  // The bar's padding (16), its icon (14 and a gap) and 4rem of address.
  address_floor: 100,
} as const;

export const TRAY_ID = 'toolbar-overflow';

const INITIAL: FitPlan = { hidden: [], address_min: ROW_METRICS.address_wanted };

const same = (a: FitPlan, b: FitPlan) =>
  a.address_min === b.address_min && a.hidden.length === b.hidden.length && a.hidden.every((k, i) => k === b.hidden[i]);

/** Measures the slots in the row and the tray and plans which controls leave the row. */
export function use_toolbar_fit(row: RefObject<HTMLElement | null>, tray: RefObject<HTMLElement | null>): FitPlan {
  const [plan, set_plan] = useState(INITIAL);
  const observer = useRef<ResizeObserver | null>(null);

  const measure = () => {
    const el = row.current;
    if (!el) return;
    const widths: Partial<Record<FitKey, number>> = {};
    for (const root of [el, tray.current]) {
      root?.querySelectorAll<HTMLElement>('[data-fit]').forEach((slot: HTMLElement) => {
        const width = slot.getBoundingClientRect().width;
        if (width > 0) widths[slot.dataset.fit as FitKey] = width;
      });
    }
    const m = ROW_METRICS;
    const next = plan_fit({
      width: el.clientWidth - m.padding,
      widths,
      fixed_start: 2 * m.icon + m.item_gap,
      menu: m.icon,
      column_gap: m.column_gap,
      item_gap: m.item_gap,
      inner_gap: m.inner_gap,
      address_wanted: m.address_wanted,
      address_floor: m.address_floor,
    });
    set_plan((prev) => (same(prev, next) ? prev : next));
  };

  // After every draw: the slots may have changed, and the observer follows the new ones.
  useLayoutEffect(() => {
    if (typeof ResizeObserver === 'undefined') return;
    observer.current ??= new ResizeObserver(() => measure());
    const o = observer.current;
    o.disconnect();
    if (row.current) o.observe(row.current);
    for (const root of [row.current, tray.current]) root?.querySelectorAll('[data-fit]').forEach((slot: Element) => o.observe(slot));
    measure();
  });
  useEffect(() => () => observer.current?.disconnect(), []);
  return plan;
}

/** A control's place in the row or the tray. */
export function Slot({ fit, children }: { fit: FitKey; children: ComponentChildren }) {
  return (
    <span class="toolbar-slot" data-fit={fit}>
      {children}
    </span>
  );
}

/**
 * The tray under the row. While closed it is laid out out of sight (its
 * controls keep their widths for the plan) and takes no room; choosing a
 * control in it, a change of its folder picker or Escape closes it.
 */
export function OverflowTray({
  tray,
  open,
  close,
  label,
  children,
}: {
  tray: RefObject<HTMLDivElement | null>;
  open: boolean;
  close(focus_button: boolean): void;
  label: string;
  children: ComponentChildren;
}) {
  return (
    <div
      ref={tray}
      id={TRAY_ID}
      class={`toolbar-overflow${open ? ' is-open' : ''}`}
      role="group"
      aria-label={label}
      aria-hidden={open ? undefined : 'true'}
      data-no-drag
      onClick={(e) => {
        if ((e.target as Element | null)?.closest('button, [role="button"]')) close(false);
      }}
      onChange={() => close(false)}
      onKeyDown={(e) => {
        if (e.key !== 'Escape') return;
        e.preventDefault();
        close(true);
      }}
    >
      {children}
    </div>
  );
}

/**
 * Whether the tray is open; it closes by itself once nothing is left in it.
 * Escape closes it from its button too (the keyboard stays there after
 * Enter opened it) and leaves the keyboard on the button.
 */
export function use_tray(hidden_count: number) {
  const [open, set_open] = useState(false);
  const button = useRef<HTMLButtonElement | null>(null);
  useEffect(() => {
    if (hidden_count === 0) set_open(false);
  }, [hidden_count === 0]);
  const is_open = open && hidden_count > 0;
  const close = (focus_button: boolean) => {
    set_open(false);
    if (focus_button) button.current?.focus();
  };
  return {
    open: is_open,
    button,
    toggle: () => set_open((o) => !o),
    close,
    on_button_key: (e: KeyboardEvent) => {
      if (e.key !== 'Escape' || !is_open) return;
      // Cancelled, so the key table's `stop` leaves the page loading.
      e.preventDefault();
      close(true);
    },
  };
}
