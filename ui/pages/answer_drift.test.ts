// The check of stand-in answers and events against the records of the typed client.
import { describe, expect, it } from 'vitest';
import { EVENT_TYPES } from '../src/bridge/commands';
import { drift } from './answer_drift';

const download = { id: 1, url: 'https://a.test/f', fileName: 'f', path: '/d/f', startedAt: 1, state: 'done' };

describe('stand-in answers against their records', () => {
  it.each([
    ['a full list', [download], 'Download[]'],
    ['members left out', [{ id: 1 }], 'Download[]'],
    ['an optional member null', [{ ...download, finishedAt: null }], 'Download[]'],
    ['a nested record or null', { signedIn: true, profile: null }, 'AccountStatus'],
    ['one alternative of a union', { kind: 'failed', problem: 'untrusted', detail: 'x' }, 'UpdateStatusPlain | UpdateStatusAvailable | UpdateStatusVersion | UpdateStatusFailed'],
    ['a record or null', null, 'Bookmark | null'],
  ])('accepts %s', (_what, value, type) => {
    expect(drift(value, type)).toBe('');
  });

  it.each([
    ['a renamed member', [{ ...download, file_name: 'f' }], 'Download[]', 'answer[0]: file_name is not a member of Download'],
    ['a member of another type', [{ ...download, startedAt: '1' }], 'Download[]', 'answer[0].startedAt: "1" is not number'],
    ['a word outside the list', { ...download, state: 'stopped' }, 'Download', 'answer.state: "stopped" is not'],
    ['an object for a list', download, 'Download[]', 'is not Download[]'],
    ['a kind no alternative has', { kind: 'sideways' }, 'UpdateStatusPlain | UpdateStatusFailed', 'is not UpdateStatusPlain | UpdateStatusFailed'],
    ['a nested drift', { signedIn: true, profile: { displayName: 3 } }, 'AccountStatus', 'answer.profile'],
  ])('refuses %s', (_what, value, type, message) => {
    expect(drift(value, type)).toContain(message);
  });
});

describe('stand-in events against their records', () => {
  const offer = { tabId: 'tab-1', title: 'T', username: 'ann', password: 'p', url: 'https://a.test/' };

  it.each([
    ['a tab list', 'tabs-changed', [{ id: 'tab-1', target: { kind: 'web', url: 'https://a.test/' }, favicon: null }]],
    ['a popup request', 'popup-requested', { url: 'https://a.test/', predecessorVisitId: null }],
    ['an offer', 'password-save-offer', offer],
    ['a text', 'shortcut', 'reload'],
    ['no payload', 'bookmarks-changed', null],
    ['a settings view', 'settings-changed', { showBookmarksBar: true }],
  ] as const)('accepts %s', (_what, event, payload) => {
    expect(drift(payload, EVENT_TYPES[event], event)).toBe('');
  });

  it.each([
    ['a target kind no record has', 'tabs-changed', [{ id: 'tab-1', target: { kind: 'page', url: 'x' } }], 'tabs-changed[0].target'],
    ['a renamed member', 'popup-requested', { url: 'https://a.test/', predecessor_visit_id: 3 }, 'predecessor_visit_id is not a member of PopupRequest'],
    ['a payload for an event that has none', 'bookmarks-changed', {}, 'is not null'],
    ['an object for a text', 'shortcut', { name: 'reload' }, 'is not string'],
    ['a word outside the list', 'find-changed', { support: 'maybe' }, 'find-changed.support'],
  ] as const)('refuses %s', (_what, event, payload, message) => {
    expect(drift(payload, EVENT_TYPES[event], event)).toContain(message);
  });
});
