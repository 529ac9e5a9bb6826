import { describe, expect, it } from 'vitest';
import { blur_ends_editing } from './field_blur';

const field = { name: 'field' };
const button = { name: 'button' };
const body = { name: 'body' };

describe('the address field losing the focus', () => {
  it.each([
    { name: 'the window lost the keyboard: the field is still the focused element', active: field, ends: false },
    { name: 'Tab or a click moved the focus to another control', active: button, ends: true },
    { name: 'the focus went to the document itself', active: body, ends: true },
    { name: 'nothing holds the focus', active: null, ends: true },
  ])('$name', ({ active, ends }) => {
    expect(blur_ends_editing({ active_element: active }, field)).toBe(ends);
  });

  it('a field no longer drawn ends the editing', () => {
    expect(blur_ends_editing({ active_element: null }, null)).toBe(true);
  });
});
