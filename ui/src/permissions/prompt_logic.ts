// The permission prompt's pure rules: the prompt's shape, its lines and its
// icon.

export interface PermissionPrompt {
  id: number;
  tabId: string;
  origin: string;
  topLevelOrigin: string | null;
  thirdParty: boolean;
  kinds: string[];
  phrases: string[];
}

const is_texts = (v: unknown): v is string[] => Array.isArray(v) && v.every((x) => typeof x === 'string');

/** A `permission_prompts` answer, or null when it has another shape. */
export function as_prompts(value: unknown): PermissionPrompt[] | null {
  if (!Array.isArray(value)) return null;
  const ok = value.every((p) => {
    const q = p as PermissionPrompt | null;
    return (
      q !== null &&
      typeof q === 'object' &&
      typeof q.id === 'number' &&
      typeof q.origin === 'string' &&
      typeof q.thirdParty === 'boolean' &&
      is_texts(q.kinds) &&
      is_texts(q.phrases)
    );
  });
  return ok ? (value as PermissionPrompt[]) : null;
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
