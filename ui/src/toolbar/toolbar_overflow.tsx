// The toolbar's fit: every control that may leave the row sits in a slot
// (`data-fit`), whose width the plan reads after each draw and on each size
// change; the controls that do not fit are drawn in the overflow tray under
// the row instead, which the overflow button opens. The tray is part of the
// chrome region, so the content moves down while it is open, as for the
// suggestions.
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import type { ComponentChildren, RefObject } from 'preact';
import { plan_fit, type FitKey, type FitPlan } from './toolbar_fit';

export const TRAY_ID = 'toolbar-overflow';

/** Before the first measure: no least width is set, so the style sheet's wanted width holds. */
export const NOT_MEASURED = -1;
const INITIAL: FitPlan = { hidden: [], address_min: NOT_MEASURED };

/** A length the style sheet gives in px or rem, in px. */
function css_px(text: string, root_font_px: number): number {
  const value = parseFloat(text);
  if (!Number.isFinite(value)) return 0;
  return text.trim().endsWith('rem') ? value * root_font_px : value;
}

const px = (text: string) => parseFloat(text) || 0;
const width_of = (el: Element | null | undefined) => el?.getBoundingClientRect().width ?? 0;

/**
 * What the plan needs besides the slots, read from the drawn row and its
 * style sheet (toolbar.css), so a change of the sheet needs no change here.
 */
function row_measures(row: HTMLElement) {
  const style = getComputedStyle(row);
  const root_font = px(getComputedStyle(document.documentElement).fontSize) || 16;
  const start = row.querySelector<HTMLElement>('.toolbar-group');
  const fixed = start ? [...start.children].filter((c) => !c.matches('.toolbar-slot')) : [];
  const item_gap = start ? px(getComputedStyle(start).columnGap) : 0;
  const bar = row.querySelector<HTMLElement>('.address-bar');
  const bar_style = bar ? getComputedStyle(bar) : null;
  const inner_gap = bar_style ? px(bar_style.columnGap) : 0;
  const least_text = css_px(style.getPropertyValue('--toolbar-address-least-text'), root_font);
  const menu = row.querySelector('.toolbar-overflow-button');
  return {
    width: row.clientWidth - px(style.paddingLeft) - px(style.paddingRight),
    fixed_start: fixed.reduce((sum, c) => sum + width_of(c), 0) + item_gap * Math.max(0, fixed.length - 1),
    // Not drawn while everything fits: it is as wide as the other round buttons.
    menu: menu ? width_of(menu) : width_of(fixed[0]),
    column_gap: px(style.columnGap),
    item_gap,
    inner_gap,
    address_wanted: css_px(style.getPropertyValue('--toolbar-address-wanted'), root_font),
    // The bar's padding, its connection mark and a little of the address.
    address_floor: bar_style
      ? px(bar_style.paddingLeft) + px(bar_style.paddingRight) + width_of(bar?.firstElementChild) + inner_gap + least_text
      : least_text,
  };
}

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
    if (el.clientWidth === 0) return;
    const next = plan_fit({ ...row_measures(el), widths });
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
