// The check of stand-in answers against the records of the typed client.
import { describe, expect, it } from 'vitest';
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
