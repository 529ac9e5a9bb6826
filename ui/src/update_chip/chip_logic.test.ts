import { describe, expect, it } from 'vitest';
import type { UpdateState } from '../bridge/commands';
import { chip_row, chip_texts, type ChipInput } from './chip_logic';

const state = (status: UpdateState['status']): UpdateState => ({
  currentVersion: '1.0.0-preview.13',
  channel: 'stable',
  autoCheck: true,
  checking: false,
  lastChecked: null,
  status,
});
const available = (signed: boolean, installable: boolean): UpdateState =>
  state({ kind: 'available', version: '1.0.0-preview.14', signed, installable, notes: '', released: null, reboot: false });
const up_to_date = state({ kind: 'upToDate' });

describe('update chip rows', () => {
  // [what, input, row, label]
  const cases: [string, ChipInput, string | null, string | null][] = [
    ['nothing read yet', { state: null, installing: false, error: null }, null, null],
    ['up to date', { state: up_to_date, installing: false, error: null }, null, null],
    ['signed and installable', { state: available(true, true), installing: false, error: null }, 'installable', 'Update & restart'],
    ['unsigned', { state: available(false, true), installing: false, error: null }, 'available', 'Update available'],
    ['not installable', { state: available(true, false), installing: false, error: null }, 'available', 'Update available'],
    ['installing beats a failure', { state: available(true, true), installing: true, error: 'x' }, 'installing', 'Updating…'],
    ['a failure beats the offer', { state: available(true, true), installing: false, error: 'x' }, 'failed', 'Retry update'],
    ['a failure stays without an offer', { state: up_to_date, installing: false, error: 'x' }, 'failed', 'Retry update'],
    ['installing without an offer', { state: up_to_date, installing: true, error: null }, 'installing', 'Updating…'],
  ];
  it.each(cases)('%s', (_what, input, row, label) => {
    const got = chip_row(input);
    expect(got).toBe(row);
    if (got) expect(chip_texts(got, input).label).toBe(label);
  });

  it('writes the tooltips and live texts with the version and the error', () => {
    const installable = { state: available(true, true), installing: false, error: null };
    expect(chip_texts('installable', installable)).toEqual({
      label: 'Update & restart',
      tooltip: 'Install Parvello 1.0.0-preview.14. Parvello will restart; save unfinished work first.',
      live: 'Parvello 1.0.0-preview.14 is available.',
    });
    expect(chip_texts('installing', { ...installable, installing: true }).tooltip).toBe(
      'Install Parvello 1.0.0-preview.14. Parvello will restart; save unfinished work first.',
    );
    expect(chip_texts('available', { state: available(false, true), installing: false, error: null }).tooltip).toBe(
      'Parvello 1.0.0-preview.14 is available. Open update details.',
    );
    const failed = { state: up_to_date, installing: false, error: 'the artifact has no signature' };
    expect(chip_texts('failed', failed)).toEqual({
      label: 'Retry update',
      tooltip: 'the artifact has no signature',
      live: 'Update failed: the artifact has no signature',
    });
  });
});
