// Which toolbar controls fit in the row and which go into the overflow tray,
// from the row's width and the controls' widths (pure). Back, Reload/Stop,
// the address field and the overflow button always stay in the row.

/** The controls that may leave the row, in the order they leave it. */
export const DROP_ORDER = [
  'theme',
  'account',
  'panels',
  'update',
  'split',
  'home',
  'shelf',
  'forward',
  // Inside the address bar: these leave only once every control around the bar has.
  'picker',
  'shield',
  'star',
] as const;
export type FitKey = (typeof DROP_ORDER)[number];

const INNER: ReadonlySet<FitKey> = new Set<FitKey>(['picker', 'shield', 'star']);
const START: ReadonlySet<FitKey> = new Set<FitKey>(['forward', 'home', 'split']);

export interface FitInput {
  /** The row's width inside its padding. */
  width: number;
  /** The widths of the controls drawn now (a control not drawn at all is absent). */
  widths: Partial<Record<FitKey, number>>;
  /** What always stays in the start group (Back and Reload or Stop). */
  fixed_start: number;
  /** The overflow button. */
  menu: number;
  /** Space between the three columns, and between controls inside a group or the bar. */
  column_gap: number;
  item_gap: number;
  inner_gap: number;
  /** The address bar's width while the row has room for it (--toolbar-address-wanted). */
  address_wanted: number;
  /** The least the bar may have: its padding, its icon and a little of the address. */
  address_floor: number;
}

export interface FitPlan {
  hidden: FitKey[];
  /** The least width the address bar's column takes. */
  address_min: number;
}

const group = (widths: number[], gap: number) =>
  widths.length === 0 ? 0 : widths.reduce((a, b) => a + b, 0) + gap * (widths.length - 1);

export function plan_fit(input: FitInput): FitPlan {
  const present = DROP_ORDER.filter((k) => typeof input.widths[k] === 'number');
  const width_of = (k: FitKey) => input.widths[k] ?? 0;

  const layout = (hidden: ReadonlySet<FitKey>) => {
    const shown = present.filter((k) => !hidden.has(k));
    const start = group([input.fixed_start, ...shown.filter((k) => START.has(k)).map(width_of)], input.item_gap);
    const end_items = shown.filter((k) => !START.has(k) && !INNER.has(k)).map(width_of);
    if (hidden.size > 0) end_items.push(input.menu);
    const end = group(end_items, input.item_gap);
    const inner = shown.filter((k) => INNER.has(k)).reduce((sum, k) => sum + width_of(k) + input.inner_gap, 0);
    return { around: start + end + 2 * input.column_gap, inner };
  };

  const hidden = new Set<FitKey>();
  const plan = (address_min: number): FitPlan => ({
    hidden: present.filter((k) => hidden.has(k)),
    address_min: Math.max(0, address_min),
  });
  // First the controls around the bar leave, while the bar keeps its wanted width.
  for (const key of [undefined, ...present.filter((k) => !INNER.has(k))]) {
    if (key) hidden.add(key);
    const { around, inner } = layout(hidden);
    const address = Math.max(input.address_wanted, input.address_floor + inner);
    if (around + address <= input.width) return plan(address);
  }
  // Then the bar shrinks to its floor, and its own controls leave.
  for (const key of [undefined, ...present.filter((k) => INNER.has(k))]) {
    if (key) hidden.add(key);
    const { around, inner } = layout(hidden);
    if (around + input.address_floor + inner <= input.width) return plan(input.width - around);
  }
  return plan(input.address_floor);
}
