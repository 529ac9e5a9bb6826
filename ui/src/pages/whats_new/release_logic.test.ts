import { afterEach, describe, expect, it, vi } from 'vitest';
import { Sparkles, Zap } from 'lucide-preact';
import { big_number, card_number, release_date, section_icon } from './release_logic';

describe('the release date', () => {
  afterEach(() => {
    vi.unstubAllEnvs();
  });

  // The zones 24 hours apart: noon local time is the same day in both.
  it.each([
    ['Pacific/Kiritimati', -840],
    ['America/Adak', 600],
    ['UTC', 0],
  ])('names the same calendar day in %s', (zone, offset) => {
    vi.stubEnv('TZ', zone);
    expect(new Date('2024-03-01T12:00:00').getTimezoneOffset()).toBe(offset);
    expect(release_date('2024-03-01', 'en-US')).toBe('March 1, 2024');
    expect(release_date('2023-12-31', 'en-US')).toBe('December 31, 2023');
  });

  it.each([[''], ['not a date'], ['2024-13-40'], [null], [undefined]])('gives none for %j', (released) => {
    expect(release_date(released, 'en-US')).toBeNull();
  });
});

describe('the big number', () => {
  it.each([
    ['1.0.0-preview.13', '13'],
    ['2.0.0-preview.7', '7'],
    ['1.0.0', '1.0.0'],
    ['1.0.0-preview.', '1.0.0-preview.'],
    ['1.0.0-preview.13-hotfix', '1.0.0-preview.13-hotfix'],
    ['1.0.0-beta.4', '1.0.0-beta.4'],
  ])('%s shows %s', (version, shown) => {
    expect(big_number(version)).toBe(shown);
  });
});

describe('the cards', () => {
  it('numbers from 01 and gives sparkles for an unknown icon name', () => {
    expect([card_number(0), card_number(9), card_number(11)]).toEqual(['01', '10', '12']);
    expect(section_icon('zap')).toBe(Zap);
    expect(section_icon('toString')).toBe(Sparkles);
    expect(section_icon('rocket')).toBe(Sparkles);
  });
});
