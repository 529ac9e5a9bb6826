import { describe, expect, it } from 'vitest';
import type { PermissionPrompt } from '../bridge/commands';
import { ANSWER_CHECKS, RECORD_CHECKS } from '../bridge/commands';
import { misfit } from '../bridge/check';
import { embedding_line, prompt_icon, prompt_phrases, shown_prompts, waiting_line } from './prompt_logic';

const prompt = (extra: Partial<PermissionPrompt> = {}): PermissionPrompt => ({
  id: 1,
  tabId: 'tab-1',
  origin: 'https://a.test',
  topLevelOrigin: 'https://a.test',
  thirdParty: false,
  kinds: ['camera', 'microphone'],
  phrases: ['use your camera', 'use your microphone'],
  ...extra,
});

describe('permission prompt', () => {
  it("shows only the prompts of the tabs on the screen, each back when its tab is", () => {
    const downloads = prompt({ id: 1, tabId: 'tab-1', kinds: ['automatic_downloads'] });
    const camera = prompt({ id: 2, tabId: 'tab-2' });
    const place = prompt({ id: 3, tabId: 'tab-1', kinds: ['geolocation'] });
    const all = [downloads, camera, place];
    expect(shown_prompts(all, ['tab-1'])).toEqual([downloads, place]);
    expect(shown_prompts(all, ['tab-2'])).toEqual([camera]);
    expect(shown_prompts(all, ['tab-3'])).toEqual([]);
    expect(shown_prompts(all, [null])).toEqual([]);
    expect(shown_prompts(all, ['tab-2', 'tab-1'])).toEqual(all);
  });

  it.each([
    [['camera', 'microphone'], 'camera'],
    [['microphone'], 'microphone'],
    [['geolocation'], 'pin'],
    [['notifications'], 'bell'],
    [['clipboard_read'], 'clipboard'],
    [['autoplay'], 'stopwatch'],
    [['automatic_downloads'], 'stopwatch'],
    [['midi'], 'shield-question'],
    [['midi', 'geolocation'], 'pin'],
    [[], 'shield-question'],
  ])('kinds %j show the %s icon', (kinds, icon) => {
    expect(prompt_icon(kinds)).toBe(icon);
  });

  it('joins the phrases with "and"', () => {
    expect(prompt_phrases(prompt())).toBe('use your camera and use your microphone');
  });

  it.each([
    [prompt(), null],
    [prompt({ thirdParty: true, topLevelOrigin: 'https://top.test' }), 'Embedded in https://top.test'],
    [prompt({ thirdParty: true, topLevelOrigin: '' }), 'Embedded content'],
    // A value the backend does not send.
    [prompt({ thirdParty: true, topLevelOrigin: null as unknown as string }), 'Embedded content'],
  ])('embedding line %#', (p, line) => {
    expect(embedding_line(p)).toBe(line);
  });

  it.each([
    [0, null],
    [1, '1 more request waiting'],
    [2, '2 more requests waiting'],
  ])('%i more: %s', (n, line) => {
    expect(waiting_line(n)).toBe(line);
  });

  it('accepts only a list of prompts', () => {
    expect(misfit([prompt()], ANSWER_CHECKS.permission_prompts, RECORD_CHECKS, 'value')).toBeNull();
    expect(misfit([{ id: '1' }], ANSWER_CHECKS.permission_prompts, RECORD_CHECKS, 'value')).not.toBeNull();
    expect(misfit(null, ANSWER_CHECKS.permission_prompts, RECORD_CHECKS, 'value')).not.toBeNull();
  });
});
