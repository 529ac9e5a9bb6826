import { describe, expect, it } from 'vitest';
import { is_drag_area, type ElementLike } from './drag_area';

function el(tagName: string, attrs: Record<string, string> = {}, parent: ElementLike | null = null, editable = false): ElementLike {
  return {
    tagName,
    isContentEditable: editable,
    hasAttribute: (n) => n in attrs,
    getAttribute: (n) => attrs[n] ?? null,
    parentElement: parent,
  };
}

const region = el('DIV', { class: 'chrome-region' }, el('MAIN'));

describe('is_drag_area', () => {
  it.each([
    { name: 'empty filler', target: el('DIV', {}, region), want: true },
    { name: 'svg inside a plain div', target: el('svg', {}, el('DIV', {}, region)), want: true },
    { name: 'a button', target: el('BUTTON', {}, region), want: false },
    { name: 'an icon inside a button', target: el('svg', {}, el('BUTTON', {}, region)), want: false },
    { name: 'a tab', target: el('SPAN', {}, el('DIV', { role: 'tab' }, region)), want: false },
    { name: 'inside a no-drag block', target: el('DIV', {}, el('DIV', { 'data-no-drag': '' }, region)), want: false },
    { name: 'an input', target: el('input', {}, region), want: false },
    { name: 'a link', target: el('A', {}, region), want: false },
    { name: 'editable text', target: el('DIV', {}, region, true), want: false },
    { name: 'a switch role', target: el('SPAN', { role: 'switch' }, region), want: false },
    { name: 'a tablist role is still a drag area', target: el('DIV', { role: 'tablist' }, region), want: true },
    { name: 'no element', target: null, want: true },
  ])('$name', ({ target, want }) => {
    expect(is_drag_area(target)).toBe(want);
  });
});
