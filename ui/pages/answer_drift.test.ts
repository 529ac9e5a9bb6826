// The check of stand-in answers and events against the records of the typed client.
import { describe, expect, it } from 'vitest';
import { answer_drift, event_drift } from './answer_drift';
// A fresh profile's settings view, as the Store's golden test file has it.
import SETTINGS_VIEW from '../../src/store/testdata/settings_view.json';

const download = {
  id: 1,
  url: 'https://a.test/f',
  fileName: 'f',
  path: '/d/f',
  startedAt: 1,
  finishedAt: 2,
  state: 'done',
  received: 10,
  total: 10,
  speed: null,
  failure: null,
};
const without = (record: object, key: string) => Object.fromEntries(Object.entries(record).filter(([k]) => k !== key));
const profile = {
  displayName: 'Ana',
  avatarUrl: null,
  country: null,
  ulmPlus: false,
  deactivated: false,
  organizationName: null,
  organizationLogoUrl: null,
  role: null,
  organizationId: null,
};
const account = { signedIn: true, userId: 'u', email: 'a@b.test', expiresAt: null, profile: null };

describe('stand-in answers against their records', () => {
  it.each([
    ['a full list', 'get_downloads', [download]],
    ['an empty list', 'get_downloads', []],
    ['an optional member null', 'get_downloads', [{ ...download, finishedAt: null }]],
    ['a nested record or null', 'account_status', account],
    ['a nested record', 'account_status', { ...account, profile }],
    ['a record or null', 'reopen_tab', null],
    ['nothing where the command answers nothing', 'close_tab', null],
    ['a number', 'zoom_window', 1.5],
  ] as const)('accepts %s', (_what, command, value) => {
    expect(answer_drift(command, value)).toBe('');
  });

  it.each([
    ['a renamed member', 'get_downloads', [{ ...without(download, 'fileName'), file_name: 'f' }], 'get_downloads[0].fileName is missing'],
    ['a member left out', 'get_downloads', [without(download, 'speed')], 'get_downloads[0].speed is missing'],
    ['a member more', 'get_downloads', [{ ...download, extra: 1 }], 'get_downloads[0].extra is not a member of Download'],
    ['a member of another type', 'get_downloads', [{ ...download, startedAt: '1' }], 'get_downloads[0].startedAt is not number'],
    ['a word outside the list', 'get_downloads', [{ ...download, state: 'stopped' }], "get_downloads[0].state is not 'running' | 'paused' | 'cancelled' | 'done' | 'failed'"],
    ['an object for a list', 'get_downloads', download, 'get_downloads is not a list of Download'],
    ['nothing for a list', 'get_downloads', null, 'get_downloads is not a list of Download'],
    ['a nested drift', 'account_status', { ...account, profile: { ...profile, displayName: 3 } }, 'account_status.profile.displayName is not string | null'],
    ['a value where the command answers nothing', 'close_tab', true, 'close_tab is not null'],
    ['a text for a number', 'zoom_window', '1.5', 'zoom_window is not number'],
  ] as const)('refuses %s', (_what, command, value, message) => {
    expect(answer_drift(command, value)).toBe(message);
  });
});

describe('stand-in events against their records', () => {
  const offer = { tabId: 'tab-1', title: 'T', username: 'ann', password: 'p', url: 'https://a.test/' };

  it.each([
    ['an empty tab list', 'tabs-changed', []],
    ['a popup request', 'popup-requested', { background: false, predecessorVisitId: null, url: 'https://a.test/' }],
    ['an offer', 'password-save-offer', offer],
    ['a text', 'shortcut', 'reload'],
    ['no payload', 'bookmarks-changed', null],
    ['a settings view', 'settings-changed', SETTINGS_VIEW],
  ] as const)('accepts %s', (_what, event, payload) => {
    expect(event_drift(event, payload)).toBe('');
  });

  it.each([
    ['a target kind no record has', 'tabs-changed', [{ id: 'tab-1', target: { kind: 'page', url: 'x' } }], 'tabs-changed[0].'],
    ['a renamed member', 'popup-requested', { background: false, url: 'https://a.test/', predecessor_visit_id: 3 }, 'popup-requested.predecessorVisitId is missing'],
    ['a payload for an event that has none', 'bookmarks-changed', {}, 'bookmarks-changed is not null'],
    ['an object for a text', 'shortcut', { name: 'reload' }, 'shortcut is not string'],
    ['a word outside the list', 'find-changed', { support: 'maybe' }, 'find-changed.support is not '],
  ] as const)('refuses %s', (_what, event, payload, message) => {
    expect(event_drift(event, payload)).toContain(message);
  });
});
