// The permission prompt's pure rules: its lines and its icon.
import type { PermissionPrompt } from '../bridge/commands';

/**
 * The prompts of the tabs on the screen (the active one, and the right-hand
 * one of a split), in their order: a tab's prompt belongs to it, hidden
 * while it is not shown and back when it is.
 */
export function shown_prompts(
  prompts: readonly PermissionPrompt[],
  shown_tabs: readonly (string | null | undefined)[],
): PermissionPrompt[] {
  return prompts.filter((p) => shown_tabs.includes(p.tabId));
}

/** What follows "{origin} wants to ". */
export const prompt_phrases = (p: PermissionPrompt): string => p.phrases.join(' and ');

export function embedding_line(p: PermissionPrompt): string | null {
  if (!p.thirdParty) return null;
  return p.topLevelOrigin ? `Embedded in ${p.topLevelOrigin}` : 'Embedded content';
}

/** `more` is the number of prompts after the one shown. */
export function waiting_line(more: number): string | null {
  if (more <= 0) return null;
  return more === 1 ? '1 more request waiting' : `${more} more requests waiting`;
}

export type PromptIcon = 'camera' | 'microphone' | 'pin' | 'bell' | 'clipboard' | 'stopwatch' | 'shield-question';

const ICON_ORDER: [string[], PromptIcon][] = [
  [['camera'], 'camera'],
  [['microphone'], 'microphone'],
  [['geolocation'], 'pin'],
  [['notifications'], 'bell'],
  [['clipboard_read'], 'clipboard'],
  [['autoplay', 'automatic_downloads'], 'stopwatch'],
];

export function prompt_icon(kinds: readonly string[]): PromptIcon {
  for (const [wanted, icon] of ICON_ORDER) if (wanted.some((k) => kinds.includes(k))) return icon;
  return 'shield-question';
}
