import { describe, expect, it } from 'vitest';
import { plan_navigate, type FieldChoice } from './navigate';
import { stored } from '../runtime/address_fixture';
import { typed_in_field } from '../typed_text';

const typed = (text: string): FieldChoice => ({ typed: typed_in_field(text) });
const row = (address: string, tab_id?: string): FieldChoice =>
  tab_id === undefined ? { stored: stored(address) } : { stored: stored(address), tab_id };

describe('plan_navigate', () => {
  it.each([
    {
      name: 'a tab row activates that tab',
      args: [row('https://t.test/', 'tab-4'), false, 'tab-1'] as const,
      want: { calls: [{ command: 'activate_tab', args: { tabId: 'tab-4' } }], end_editing: true, refused: null },
    },
    {
      name: 'typed text navigates the active tab to its canonical address',
      args: [typed('example.test'), false, 'tab-1'] as const,
      want: { calls: [{ command: 'navigate_tab', args: { tabId: 'tab-1', url: 'https://example.test/' } }], end_editing: true, refused: null },
    },
    {
      name: 'typed text with the new-tab flag opens a tab',
      args: [typed('PARVELLO://History'), true, 'tab-1'] as const,
      want: { calls: [{ command: 'create_tab', args: { url: 'parvello//history' } }], end_editing: true, refused: null },
    },
    {
      name: 'a stored row opens as the address it is, never as typed text',
      args: [row('https://b.test/x y'), false, 'tab-1'] as const,
      want: { calls: [{ command: 'open_stored_address', args: { url: 'https://b.test/x y', tabId: 'tab-1' } }], end_editing: true, refused: null },
    },
    {
      name: 'the new-tab flag opens a stored row in a new tab, even a tab row',
      args: [row('https://t.test/', 'tab-4'), true, 'tab-1'] as const,
      want: { calls: [{ command: 'open_stored_address', args: { url: 'https://t.test/' } }], end_editing: true, refused: null },
    },
    {
      name: 'a stored row that opens no page sends nothing and says why',
      args: [row('javascript:alert(document.cookie)'), false, 'tab-1'] as const,
      want: {
        calls: [],
        end_editing: true,
        refused: 'javascript: addresses open no page here; only web addresses (http, https) and browser pages open.',
      },
    },
    {
      name: 'blank input changes nothing and stays in editing',
      args: [typed('   '), false, 'tab-1'] as const,
      want: { calls: [], end_editing: false, refused: null },
    },
    {
      name: 'without an active tab nothing navigates, but editing ends',
      args: [typed('two words'), false, null] as const,
      want: { calls: [], end_editing: true, refused: null },
    },
  ])('$name', ({ args, want }) => {
    const [choice, new_tab, active] = args;
    expect(plan_navigate(choice, new_tab, active)).toEqual(want);
  });

  // The address field names the tab it edited; a switch that came between
  // the typing and the choice leaves every tab as it was.
  it.each([
    { name: 'typed text', args: [typed('example.test'), false] as const },
    { name: 'typed text in a new tab', args: [typed('example.test'), true] as const },
    { name: 'a stored row', args: [row('https://b.test/'), false] as const },
    { name: 'a tab row', args: [row('https://t.test/', 'tab-4'), false] as const },
  ])('$name typed over another tab sends nothing and ends the editing', ({ args }) => {
    const [choice, new_tab] = args;
    expect(plan_navigate(choice, new_tab, 'tab-3', 'tab-1')).toEqual({ calls: [], end_editing: true, refused: null });
    expect(plan_navigate(choice, new_tab, 'tab-1', 'tab-1').calls).toHaveLength(1);
  });
});
