import { describe, expect, it } from 'vitest';
import type { Download } from '../../bridge/commands';
import { download_buttons, newest_first, retry_download } from './downloads_logic';

// A state outside the record's words stands for one the backend may add.
const record = (state: string, received: number | null = 10, url = 'https://files.test/a.zip'): Download => ({
  id: 1,
  url,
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
    ['running', 10, ['pause', 'cancel']],
    ['running', null, ['cancel']],
    ['paused', 10, ['resume', 'cancel']],
    ['paused', null, ['resume', 'cancel']],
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
    ]);
    expect(names('done')[1]).toEqual(['Remove a.zip from this list', null]);
    expect(names('paused')[0]).toEqual(['Resume a.zip', 'Resume']);
    expect(names('failed')[0]).toEqual(['Retry a.zip', 'Open the address again to download it']);
    expect(names('done')[0]).toEqual(['Show a.zip in folder', null]);
  });

  // A page's own download can have any address; create_tab would read one
  // that is not a web address as typed text and search for it.
  const PAGE_MADE = [
    'data:text/csv,name%2Cpassword%0Aann%2Chunter2',
    'blob:https://files.test/6f1c9a52-3c1e-4d0e-9b1a-0c9d2f7e4a11',
    'blob:null/6f1c9a52-3c1e-4d0e-9b1a-0c9d2f7e4a11',
    'javascript:alert(1)',
    'about:blank',
    'filesystem:https://files.test/temporary/a.zip',
    'file:///home/u/a.zip',
    'not an address',
  ];

  it.each(['failed', 'cancelled'])('a %s download of a page-made address offers no retry, and a retry opens nothing', (state) => {
    for (const url of PAGE_MADE) {
      const opened: unknown[] = [];
      expect(download_buttons(record(state, 10, url)).map((b) => b.kind), url).toEqual(['remove']);
      expect(retry_download(record(state, 10, url), (args) => opened.push(args)), url).toBe(false);
      expect(opened, url).toEqual([]);
    }
  });

  it.each(['https://files.test/a.zip', 'http://127.0.0.2:8000/f.csv', 'HTTPS://Files.TEST/a.zip'])('a retry of %s opens it in a new tab', (url) => {
    for (const state of ['failed', 'cancelled']) {
      const opened: unknown[] = [];
      expect(retry_download(record(state, 10, url), (args) => opened.push(args))).toBe(true);
      expect(opened).toEqual([{ command: 'open_stored_address', args: { url } }]);
    }
    const opened: unknown[] = [];
    for (const state of ['running', 'paused', 'done']) expect(retry_download(record(state, 10, url), (args) => opened.push(args))).toBe(false);
    expect(opened).toEqual([]);
  });

  it('lists the newest first without touching the answer', () => {
    const answer = [1, 2, 3];
    expect(newest_first(answer)).toEqual([3, 2, 1]);
    expect(answer).toEqual([1, 2, 3]);
  });
});
