import { describe, expect, it } from 'vitest';
import { plan_fit, type FitInput } from './toolbar_fit';

// The row as toolbar.css draws it: 32 px buttons, a 74 px shield.
const ROW: Omit<FitInput, 'width'> = {
  widths: { forward: 32, home: 32, split: 32, shield: 74, star: 32, account: 32, theme: 32, panels: 66 },
  fixed_start: 66,
  menu: 32,
  column_gap: 8,
  item_gap: 2,
  inner_gap: 6,
  address_wanted: 320,
  address_floor: 100,
};

describe('plan_fit', () => {
  it.each([
    ['a wide row keeps everything', 1084, [], 320],
    ['the end group leaves first, then split view', 520, ['theme', 'account', 'panels', 'split'], 320],
    ['a 400 px popup keeps the shield and the star in a narrower bar', 384, ['theme', 'account', 'panels', 'split', 'home', 'forward'], 270],
    ['a 240 px popup keeps the address alone', 224, ['theme', 'account', 'panels', 'split', 'home', 'forward', 'shield', 'star'], 110],
  ] as const)('%s', (_, width, hidden, address_min) => {
    expect(plan_fit({ ...ROW, width })).toEqual({ hidden, address_min });
  });

  it('skips what is not drawn, and gives the bar its floor when even that does not fit', () => {
    expect(plan_fit({ ...ROW, width: 500, widths: { star: 32 } })).toEqual({ hidden: [], address_min: 320 });
    expect(plan_fit({ ...ROW, width: 150, widths: { star: 32 } })).toEqual({ hidden: ['star'], address_min: 100 });
  });

  it('a shield wider than its place keeps the bar wide enough for it', () => {
    const plan = plan_fit({ ...ROW, width: 1084, widths: { ...ROW.widths, shield: 300 } });
    expect(plan).toEqual({ hidden: [], address_min: 100 + 306 + 38 });
  });
});
