import { describe, expect, it } from 'vitest';
import {
  connection_icon,
  editing_icon,
  split_enabled,
  velmoray_text,
  velmoray_tooltip,
  page_to_bookmark,
  lists_hint,
  no_list_note,
  no_list_text,
} from './toolbar_logic';
import { permission_summary, permission_state_text, permission_choice_text, permissions_are_set } from '../permissions/permission_labels';
import { failure_texts } from '../pages/failure_pages';
import type { PermissionEntry, TabView, VelmorayActivity } from '../bridge/commands';
import { tab_view } from '../runtime/tab_fixture';
import { stored } from '../runtime/address_fixture';

const tab = (url: string, target: TabView['target'] = { kind: 'web', url: stored(url) }): TabView => tab_view('t', { title: '', url: stored(url), active: true, target });

describe('connection icon', () => {
  it.each([
    [tab('https://a.test/', { kind: 'failed', url: stored('https://a.test/'), reason: 'offline' }), 'warning', 'This page failed to load'],
    [tab('parvello//history', { kind: 'internal', route: 'history' }), 'route', null],
    [tab('https://a.test/'), 'lock', 'Secure connection'],
    [tab('http://a.test/'), 'shield', 'Not secure'],
    [tab('https://www.google.de/search?q=x'), 'search', null],
    [null, 'search', null],
  ])('showing %#', (t, icon, label) => {
    expect(connection_icon(t, '')).toMatchObject({ icon, label });
  });
  it('adds the permission summary', () => {
    expect(connection_icon(tab('https://a.test/'), 'Permissions set: Camera Allowed').label).toBe(
      'Secure connection. Permissions set: Camera Allowed',
    );
  });
  it.each([
    ['parvello//bookmarks', 'route', null],
    ['parvello//nope', 'warning', 'No such browser page'],
    ['https://a.test', 'lock', 'Secure address'],
    ['a.test', 'lock', 'Secure address'],
    ['http://a.test', 'shield', 'Not secure'],
    [' two words ', 'search', 'Search for two words'],
    ['  ', 'search', 'Search or enter address'],
  ])('editing %j', (text, icon, label) => {
    expect(editing_icon(text)).toMatchObject({ icon, label });
  });
});

describe('permission labels', () => {
  it.each([
    ['allow', 'Allowed', 'Allow'],
    ['block', 'Blocked', 'Block'],
    ['ask', 'Ask', 'Ask'],
    ['weird', 'Ask', 'Ask'],
  ])('%s', (state, text, choice) => {
    expect(permission_state_text(state)).toBe(text);
    expect(permission_choice_text(state)).toBe(choice);
  });
  it('summarises only records that differ from their default, in list order', () => {
    const records: PermissionEntry[] = [
      { kind: 'camera', label: 'Camera', state: 'block', defaultState: 'ask' },
      { kind: 'autoplay', label: 'Autoplay', state: 'allow', defaultState: 'allow' },
      { kind: 'geolocation', label: 'Location', state: 'allow', defaultState: 'ask' },
    ];
    expect(permission_summary(records)).toBe('Permissions set: Camera Blocked, Location Allowed');
    expect(permissions_are_set(records.slice(1, 2))).toBe(false);
    expect(permission_summary([])).toBe('');
  });
});

describe('indicator, star, split and failure texts', () => {
  it('indicator text and tooltip', () => {
    expect(velmoray_text(false, null)).toBe('Off');
    // No claim before the first activity answer: it may say no list is loaded.
    expect(velmoray_text(true, null)).toBe('');
    expect(velmoray_text(true, { blocked: 4, domains: [], cosmeticRules: 0, networkCountsAvailable: false, listsLoaded: true, nextListTry: null })).toBe('On');
    expect(velmoray_tooltip(false, { blocked: 0, domains: [], cosmeticRules: 1, networkCountsAvailable: false, listsLoaded: true, nextListTry: null })).toBe(
      [
        'Parvello Velmoray off',
        'Native filtering active; request counts unavailable on this platform',
        '1 cosmetic rules applied',
        'No blocked domains reported',
        'Click to enable in all windows; reload to restore blocked content.',
      ].join('\n'),
    );
  });
  it('while no filter list is loaded, every text says so and when the next try is', () => {
    const now = Date.UTC(2026, 0, 1, 9, 0);
    const next = Date.UTC(2026, 0, 1, 10, 5);
    const none: VelmorayActivity = {
      blocked: 0, domains: [], cosmeticRules: 0, networkCountsAvailable: true, listsLoaded: false, nextListTry: next,
    };
    const at = new Date(next).toLocaleTimeString(undefined, { hour: '2-digit', minute: '2-digit' });
    expect(velmoray_text(true, none)).toBe('No list yet');
    expect(velmoray_text(false, none)).toBe('Off');
    expect(velmoray_tooltip(true, none, now).split('\n')[1]).toBe(`No filter list loaded yet · next try at ${at}`);
    expect(no_list_note(none, now)).toBe(`No list yet · next try at ${at}`);
    const hint = 'Blocks ads using EasyList. Lists update automatically each day.';
    expect(lists_hint(hint, none, now)).toBe(`Blocks ads using EasyList. No filter list loaded yet · next try at ${at}.`);
    // A try that is due or under way; a backend that has not tried yet.
    expect(no_list_text(none, next)).toBe('No filter list loaded yet · trying now');
    expect(no_list_text({ ...none, nextListTry: null }, now)).toBe('No filter list loaded yet');
    // Lists loaded, or an answer that does not say: the usual texts.
    for (const loaded of [{ ...none, listsLoaded: true }, { blocked: 0, domains: [], cosmeticRules: 0, networkCountsAvailable: true } as Partial<VelmorayActivity> as VelmorayActivity]) {
      expect(velmoray_text(true, loaded)).toBe('0');
      expect(no_list_note(loaded, now)).toBe(null);
      expect(lists_hint(hint, loaded, now)).toBe(hint);
      expect(velmoray_tooltip(true, loaded, now).split('\n')[1]).toBe('0 requests blocked on this page');
    }
  });
  it('the star and the split control', () => {
    expect(page_to_bookmark(tab('https://a.test/'))).toEqual({ url: 'https://a.test/', title: '' });
    expect(page_to_bookmark(tab('', { kind: 'web', url: stored('') }))).toBe(null);
    // A blank page keeps no address that opens a page again.
    expect(page_to_bookmark(tab('about:blank', { kind: 'web', url: stored('about:blank') }))).toBe(null);
    expect(page_to_bookmark(tab('https://a.test/', { kind: 'failed', url: stored('https://a.test/'), reason: 'offline' }))).toBe(null);
    // A typed address still loading is no page yet, whatever the field shows.
    expect(page_to_bookmark({ ...tab('https://b.test/'), page: null })).toBe(null);
    const web = tab('https://a.test/');
    const page = tab('parvello//newtab', { kind: 'internal', route: 'newtab' });
    expect(split_enabled(web, [web, page])).toBe(false);
    expect(split_enabled(web, [web, { ...web, id: 'u' }])).toBe(true);
    expect(split_enabled(page, [page, web, { ...web, id: 'u' }])).toBe(false);
  });
  it.each([
    ['insecure', 'insecure', 'Your connection is not private'],
    ['refused', 'refused', 'This address is blocked'],
    ['weird', 'unknown', 'This page could not be loaded'],
    ['toString', 'unknown', 'This page could not be loaded'],
    [undefined, 'unknown', 'This page could not be loaded'],
  ])('failure reason %s', (reason, key, title) => {
    expect(failure_texts(reason)).toMatchObject({ reason: key, texts: { title } });
  });
});
