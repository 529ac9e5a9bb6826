import { describe, expect, it } from 'vitest';
import type { Download } from '../bridge/commands';
import {
  is_active_download,
  progress_fraction,
  progress_text,
  size_text,
  status_line,
  time_left_text,
} from './download_texts';

const record = (over: Partial<Download>): Download => ({
  id: 1,
  url: 'https://files.test/a.zip',
  fileName: 'a.zip',
  path: '/home/u/Downloads/a.zip',
  startedAt: 0,
  state: 'running',
  received: null,
  total: null,
  speed: null,
  failure: null,
  finishedAt: null,
  ...over,
});

describe('download texts', () => {
  it.each([
    [1023, '1023 B'],
    [512.5, '512.5 B'],
    [0, '0 B'],
    [1024, '1.0 KB'],
    [10240, '10 KB'],
    [1048576, '1.0 MB'],
    [1024 ** 4, '1.0 TB'],
    [2 ** 60, '1048576 TB'],
    [-1, ''],
    [Number.NaN, ''],
    [Number.POSITIVE_INFINITY, ''],
  ])('size of %s bytes is "%s"', (bytes, text) => {
    expect(size_text(bytes)).toBe(text);
  });

  it.each([
    [59, 1, '59s left'],
    [90, 1, '2 min left'],
    [3600, 1, '1.0 h left'],
    [5400, 1, '1.5 h left'],
    [100, 0, ''],
    [100, -5, ''],
    [-1, 10, ''],
    [Number.POSITIVE_INFINITY, 10, ''],
  ])('%s bytes left at %s B/s read "%s"', (remaining, speed, text) => {
    expect(time_left_text(remaining, speed)).toBe(text);
  });

  it.each([
    [50, 100, 0.5],
    [150, 100, 1],
    [null, 100, null],
    [50, null, null],
    [50, 0, null],
    [50, -3, null],
  ])('fraction of %s over %s is %s', (received, total, fraction) => {
    expect(progress_fraction(received, total)).toBe(fraction);
  });

  it('counts running and paused downloads as active', () => {
    expect(['running', 'paused', 'done', 'failed', 'cancelled'].filter((state) => is_active_download({ state }))).toEqual([
      'running',
      'paused',
    ]);
  });

  it.each<[Partial<Download>, string]>([
    [{ state: 'paused' }, 'Paused'],
    [{ state: 'done' }, 'Done'],
    [{ state: 'cancelled' }, 'Cancelled'],
    [{ state: 'failed', failure: 'Disk full' }, 'Disk full'],
    [{ state: 'failed' }, 'Failed'],
    [{ received: null }, 'Starting…'],
    [{ received: 2048, total: 10240 }, '2.0 KB of 10 KB'],
    [{ received: 2048, total: 0, speed: 1024 }, '2.0 KB · 1.0 KB/s'],
    [{ received: 2048, total: 10240, speed: 1024 }, '2.0 KB of 10 KB · 1.0 KB/s · 8s left'],
    [{ received: 20480, total: 10240, speed: 1024 }, '20 KB of 10 KB · 1.0 KB/s'],
  ])('status line of %o is "%s"', (over, text) => {
    expect(status_line(record(over))).toBe(text);
  });

  it.each([
    [{ received: null }, ''],
    [{ received: 5000, total: null }, '4.9 KB downloaded'],
    [{ received: 5000, total: 0, speed: 1000 }, '4.9 KB downloaded · 1000 B/s'],
    [{ received: 1024, total: 4096, speed: 1024 }, '1.0 KB of 4.0 KB · 1.0 KB/s · 3s left'],
  ])('progress text of %o is "%s"', (over, text) => {
    expect(progress_text(record(over))).toBe(text);
  });
});
