import { describe, expect, it } from 'vitest';
import { plan_navigate } from './navigate';

describe('plan_navigate', () => {
  it.each([
    {
      name: 'a tab row activates that tab',
      args: ['ignored', 'tab-4', false, 'tab-1'] as const,
      want: { calls: [{ command: 'activate_tab', args: { tabId: 'tab-4' } }], end_editing: true },
    },
    {
      name: 'typed text navigates the active tab to its canonical address',
      args: ['example.test', undefined, false, 'tab-1'] as const,
      want: { calls: [{ command: 'navigate_tab', args: { tabId: 'tab-1', url: 'https://example.test/' } }], end_editing: true },
    },
    {
      name: 'the new-tab flag opens a tab, even with a tab id',
      args: ['PARVELLO://History', 'tab-4', true, 'tab-1'] as const,
      want: { calls: [{ command: 'create_tab', args: { url: 'parvello//history' } }], end_editing: true },
    },
    {
      name: 'blank input changes nothing and stays in editing',
      args: ['   ', undefined, false, 'tab-1'] as const,
      want: { calls: [], end_editing: false },
    },
    {
      name: 'without an active tab nothing navigates, but editing ends',
      args: ['two words', undefined, false, null] as const,
      want: { calls: [], end_editing: true },
    },
  ])('$name', ({ args, want }) => {
    const [text, tab_id, new_tab, active] = args;
    expect(plan_navigate(text, tab_id, new_tab, active)).toEqual(want);
  });

  // The address field names the tab it edited; a switch that came between
  // the typing and the choice leaves every tab as it was.
  it.each([
    { name: 'typed text', args: ['example.test', undefined, false] as const },
    { name: 'a row in a new tab', args: ['example.test', undefined, true] as const },
    { name: 'a tab row', args: ['ignored', 'tab-4', false] as const },
  ])('$name typed over another tab sends nothing and ends the editing', ({ args }) => {
    const [text, tab_id, new_tab] = args;
    expect(plan_navigate(text, tab_id, new_tab, 'tab-3', 'tab-1')).toEqual({ calls: [], end_editing: true });
    expect(plan_navigate(text, tab_id, new_tab, 'tab-1', 'tab-1').calls).toHaveLength(1);
  });
});
