import { describe, expect, it } from 'vitest';
import type { TabView } from '../bridge/commands';
import { EVENT_CHECKS, RECORD_CHECKS } from '../bridge/commands';
import { misfit } from '../bridge/check';
import { replace_tab_list, active_tab } from './tab_list';
import { tab_view } from './tab_fixture';

const tab = (id: string, active = false): TabView => tab_view(id, { active });

describe('replace_tab_list', () => {
  it.each([
    { name: 'takes the active record of the new list', prev: 'tab-1', next: [tab('tab-1'), tab('tab-2', true)], want: 'tab-2' },
    { name: 'keeps the old id when no record is active', prev: 'tab-1', next: [tab('tab-1'), tab('tab-2')], want: 'tab-1' },
    { name: 'keeps the old id even when the tab is gone', prev: 'tab-9', next: [tab('tab-1')], want: 'tab-9' },
    { name: 'keeps none when there was none', prev: null, next: [tab('tab-1')], want: null },
    { name: 'an empty list keeps the old id', prev: 'tab-1', next: [], want: 'tab-1' },
  ])('$name', ({ prev, next, want }) => {
    const state = replace_tab_list({ tabs: [tab('old')], active_id: prev }, next);
    expect(state.tabs).toBe(next);
    expect(state.active_id).toBe(want);
  });

  it('finds no active tab when the kept id is no longer in the list', () => {
    const state = replace_tab_list({ tabs: [], active_id: 'tab-9' }, [tab('tab-1')]);
    expect(active_tab(state)).toBeNull();
    expect(active_tab({ tabs: [tab('tab-1'), tab('tab-9')], active_id: 'tab-9' })?.id).toBe('tab-9');
  });

  it('accepts only a list of tab records', () => {
    expect(misfit(null, EVENT_CHECKS['tabs-changed'], RECORD_CHECKS, 'value')).not.toBeNull();
    expect(misfit({ id: 'tab-1' }, EVENT_CHECKS['tabs-changed'], RECORD_CHECKS, 'value')).not.toBeNull();
    expect(misfit([], EVENT_CHECKS['tabs-changed'], RECORD_CHECKS, 'value')).toBeNull();
    expect(misfit([tab('tab-1')], EVENT_CHECKS['tabs-changed'], RECORD_CHECKS, 'value')).toBeNull();
  });
});
