import { describe, expect, it } from 'vitest';
import { keep_active, search_words, section_matches, visible_sections, zoom_choice_index, ZOOM_CHOICES, SECTION_IDS } from './sections';
import type { UpdateState, UpdateStatusAvailable } from '../../bridge/commands';
import { can_install, release_date_text, status_sentence, type Piece } from './update_status';

type UpdateStatus = UpdateState['status'];

const flat = (pieces: Piece[]) =>
  pieces.map((p) => (p.kind === 'icon' ? `[${p.icon}]` : p.kind === 'bold' ? `*${p.text}*` : p.text)).join('');

describe('section search', () => {
  it.each([
    ['', []],
    ['   ', []],
    ['  Memory  SAVER ', ['memory', 'saver']],
    ['a\tb\nc', ['a', 'b', 'c']],
  ])('splits %j into words', (text, words) => {
    expect(search_words(text)).toEqual(words);
  });

  const texts: Record<string, string> = {
    appearance: 'Appearance Theme Light Dark System Default page zoom',
    browsing: 'Browsing Homepage Search engine New Tab page',
    performance: 'Performance Memory Saver Energy Saver',
    permissions: 'Site permissions decisions in memory for the session',
    about: 'About',
  };
  it.each<[string, readonly string[]]>([
    ['', SECTION_IDS],
    ['homepage', ['browsing']],
    ['memory', ['performance', 'permissions']],
    ['memory saver', ['performance']],
    ['SAVER memory', ['performance']],
    ['zzzz', []],
    ['page', ['appearance', 'browsing']],
  ])('%j leaves %j', (query, ids) => {
    const all = Object.fromEntries(SECTION_IDS.map((id) => [id, texts[id] ?? (query ? '' : 'x')]));
    expect(visible_sections(search_words(query), all)).toEqual(ids);
  });

  it('needs every word, in any order and case', () => {
    expect(section_matches(['energy', 'booster'], 'Energy Saver … Takes priority over Booster.')).toBe(true);
    expect(section_matches(['energy', 'velmoray'], 'Energy Saver')).toBe(false);
  });

  it.each<[string | null, string[], string | null]>([
    ['browsing', ['appearance', 'browsing'], 'browsing'],
    ['about', ['performance', 'permissions'], 'performance'],
    ['about', [], null],
    [null, ['booster'], 'booster'],
  ])('active %j among %j stays or falls back to %j', (active, visible, expected) => {
    expect(keep_active(active, visible)).toBe(expected);
  });
});

describe('zoom choices', () => {
  it.each<[number | null | undefined, string]>([
    [1, '100%'],
    [1.0, '100%'],
    [1.25, '125%'],
    [0.67, '67%'],
    [2, '200%'],
    [undefined, '100%'],
    [null, '100%'],
  ])('%j shows %s', (stored, label) => {
    expect(ZOOM_CHOICES[zoom_choice_index(stored)].label).toBe(label);
  });
  it('has no choice for a factor outside the list', () => {
    expect(zoom_choice_index(0.3)).toBe(-1);
  });
});

describe('update status sentences', () => {
  const available = (extra: Partial<UpdateStatusAvailable>): UpdateStatusAvailable => ({
    kind: 'available',
    version: '1.1.0',
    notes: null,
    released: null,
    reboot: false,
    signed: true,
    installable: true,
    ...extra,
  });
  it.each<[string, UpdateStatus, string]>([
    ['unknown', { kind: 'unknown' }, 'Nothing has been checked this session.'],
    ['up to date', { kind: 'upToDate' }, '[check] You are up to date.'],
    ['available, plain', available({}), '[download] Version *1.1.0* is available.'],
    [
      'available, dated, restart',
      available({ released: '2026-03-05', reboot: true }),
      '[download] Version *1.1.0* is available - published March 5, 2026. Applying it will ask you to restart the browser.',
    ],
    [
      'available, unsigned',
      available({ signed: false, installable: true }),
      '[download] Version *1.1.0* is available. That build is not signed, so this browser will not install it.',
    ],
    [
      'available, signed, not installable',
      available({ installable: false }),
      '[download] Version *1.1.0* is available. Automatic installation is not supported on this platform.',
    ],
    ['available, unreadable date', available({ released: 'soon' }), '[download] Version *1.1.0* is available.'],
    [
      'not for this platform',
      { kind: 'notForThisPlatform', version: '2.0.0' },
      'Version 2.0.0 has been released, but there is no build for this computer yet.',
    ],
    [
      'cannot install',
      { kind: 'cannotInstall', version: '3.0.0' },
      'Version 3.0.0 has been released, but this copy of Parvello is too old to update straight to it. It will need an intermediate release first.',
    ],
    ['skipped', { kind: 'skipped', version: '1.2.0' }, 'Version 1.2.0 is available and you asked not to be told.'],
    [
      'failed, unreachable',
      { kind: 'failed', problem: 'unreachable', detail: 'connection refused' },
      '[warning] Could not reach the update service. connection refused',
    ],
    [
      'failed, untrusted',
      { kind: 'failed', problem: 'untrusted', detail: 'bad signature' },
      '[warning] The update service could not be verified. bad signature',
    ],
    [
      'failed, unreadable',
      { kind: 'failed', problem: 'unreadable', detail: 'not JSON' },
      '[warning] The update service answered, but not with a release description. not JSON',
    ],
  ])('%s', (_, status, sentence) => {
    expect(flat(status_sentence(status, 'en-US'))).toBe(sentence);
  });

  it('keeps the detail apart, in its own piece', () => {
    const pieces = status_sentence({ kind: 'failed', problem: 'unreachable', detail: 'timeout' }, 'en-US');
    expect(pieces.at(-1)).toEqual({ kind: 'detail', text: 'timeout' });
  });

  it.each([
    ['2026-01-31', 'January 31, 2026'],
    ['', ''],
    [null, ''],
    ['not a date', ''],
  ])('dates %j as %j', (released, text) => {
    expect(release_date_text(released, 'en-US')).toBe(text);
  });

  const state = (status: UpdateStatus, checking = false): UpdateState => ({
    currentVersion: '1.0.0',
    channel: 'stable',
    autoCheck: true,
    checking,
    lastChecked: null,
    status,
  });
  it.each<[string, UpdateState, boolean]>([
    ['signed and installable', state(available({})), true],
    ['unsigned', state(available({ signed: false })), false],
    ['not installable', state(available({ installable: false })), false],
    ['while a check runs', state(available({}), true), false],
    ['nothing available', state({ kind: 'upToDate' }), false],
  ])('install is offered when %s: %j', (_, s, yes) => {
    expect(can_install(s)).toBe(yes);
  });
});
