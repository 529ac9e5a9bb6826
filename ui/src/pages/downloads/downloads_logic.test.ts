import { describe, expect, it } from 'vitest';
import type { Download } from '../../bridge/commands';
import { download_buttons, newest_first } from './downloads_logic';

// A state outside the record's words stands for one the backend may add.
const record = (state: string, received: number | null = 10): Download => ({
  id: 1,
  url: 'https://files.test/a.zip',
  fileName: 'a.zip',
  path: '/home/u/Downloads/a.zip',
  startedAt: 1,
  state: state as Download['state'],
  received,
  total: 100,
  speed: null,
  failure: null,
  finishedAt: null,
});

describe('download buttons', () => {
  it.each<[string, number | null, string[]]>([
    ['running', 10, ['pause', 'cancel', 'remove']],
    ['running', null, ['cancel', 'remove']],
    ['paused', 10, ['resume', 'cancel', 'remove']],
    ['paused', null, ['resume', 'cancel', 'remove']],
    ['failed', 10, ['retry', 'remove']],
    ['cancelled', null, ['retry', 'remove']],
    ['done', 100, ['show', 'remove']],
    ['unknown-state', 10, ['remove']],
  ])('%s with received %s offers %j', (state, received, kinds) => {
    expect(download_buttons(record(state, received)).map((b) => b.kind)).toEqual(kinds);
  });

  it('names each button after the file, with the tooltips of the table', () => {
    const names = (state: string) => download_buttons(record(state)).map((b) => [b.name, b.tip]);
    expect(names('running')).toEqual([
      ['Pause a.zip', 'Pause'],
      ['Cancel a.zip', 'Cancel'],
      ['Remove a.zip from this list', null],
    ]);
    expect(names('paused')[0]).toEqual(['Resume a.zip', 'Resume']);
    expect(names('failed')[0]).toEqual(['Retry a.zip', 'Open the address again to download it']);
    expect(names('done')[0]).toEqual(['Show a.zip in folder', null]);
  });

  it('lists the newest first without touching the answer', () => {
    const answer = [1, 2, 3];
    expect(newest_first(answer)).toEqual([3, 2, 1]);
    expect(answer).toEqual([1, 2, 3]);
  });
});
