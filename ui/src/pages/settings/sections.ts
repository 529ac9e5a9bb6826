// The Settings page's section table (navigation, search and body follow its
// order, which is the contract's SETTINGS_SECTIONS), the choice lists, and
// the section search.
import type { ComponentType } from 'preact';
import { AppWindow, CircleUserRound, EyeOff, HardDriveDownload, Info, Palette, RectangleEllipsis, Scale, Search, ShieldCheck } from 'lucide-preact';
import { SETTINGS_SECTIONS, type SettingsSection } from '../../bridge/commands';

export type SectionIcon = ComponentType<{ size?: number; class?: string; strokeWidth?: number }>;

export interface Section {
  id: SettingsSection;
  nav: string;
  icon: SectionIcon;
  title: string;
  hint: string | null;
}

// Each section's navigation label, icon, title and hint, by its id.
const SECTION_TEXTS: { readonly [S in SettingsSection]: Omit<Section, 'id'> } = {
  appearance: { nav: 'Appearance', icon: Palette, title: 'Appearance', hint: null },
  browsing: {
    nav: 'Browsing',
    icon: Search,
    title: 'Browsing',
    hint: 'How the address bar searches, and what opens at startup.',
  },
  performance: {
    nav: 'Performance',
    icon: Scale,
    title: 'Performance',
    hint: 'Control background work and keep resources available for the page you are using.',
  },
  booster: { nav: 'Booster', icon: Scale, title: 'Booster', hint: null },
  autofill: {
    nav: 'Autofill',
    icon: RectangleEllipsis,
    title: 'Autofill',
    hint: 'Detect login fields, fill saved Murzen items, and offer to save submitted passwords.',
  },
  downloads: {
    nav: 'Downloads',
    icon: HardDriveDownload,
    title: 'Downloads',
    hint: 'Folder that downloads are saved to. Chosen by the browser, not by the page.',
  },
  // Its hint carries a code-styled scheme word, drawn by its section (browser_pages.tsx).
  pages: { nav: 'Browser pages', icon: AppWindow, title: 'Browser pages', hint: null },
  permissions: {
    nav: 'Site permissions',
    icon: ShieldCheck,
    title: 'Site permissions',
    hint: 'Stored permission decisions per site. Private windows keep their decisions in memory for the session and do not change these.',
  },
  privacy: {
    nav: 'Privacy',
    icon: EyeOff,
    title: 'Privacy',
    hint: "Behaviour of private windows. These are properties of the window's session, not settings.",
  },
  velmoray: {
    nav: 'Velmoray',
    icon: ShieldCheck,
    title: 'Parvello Velmoray',
    hint: 'Blocks advertising and tracking requests and hides matching ad elements using EasyList, EasyPrivacy, and Tabrinhold additions. Lists update automatically each day.',
  },
  account: {
    nav: 'Corvanta ID',
    icon: CircleUserRound,
    title: 'Corvanta ID',
    hint: 'Your Tabrinhold identity, organization, and account status.',
  },
  about: { nav: 'About', icon: Info, title: 'About', hint: null },
};

export const SECTIONS: readonly Section[] = SETTINGS_SECTIONS.map((id) => ({ id, ...SECTION_TEXTS[id] }));

export const SECTION_IDS: readonly SettingsSection[] = SETTINGS_SECTIONS;

export const section_element_id = (id: string) => `settings-${id}`;

export const THEME_CHOICES = [
  { label: 'Light', value: 'light' },
  { label: 'Dark', value: 'dark' },
  { label: 'System', value: 'system' },
] as const;

export const ZOOM_PERCENTS = [50, 67, 75, 80, 90, 100, 110, 125, 150, 175, 200] as const;

export const ZOOM_CHOICES = ZOOM_PERCENTS.map((n) => ({ factor: n / 100, label: `${n}%` }));

/** The zoom choice that shows a stored factor: matched as a number; 1 when absent. */
export function zoom_choice_index(stored: number | null | undefined): number {
  const factor = typeof stored === 'number' && Number.isFinite(stored) ? stored : 1;
  return ZOOM_CHOICES.findIndex((c) => Math.abs(c.factor - factor) < 1e-9);
}

/** The search text as words: trimmed, lower-cased, split at white space. */
export function search_words(text: string): string[] {
  const trimmed = text.trim().toLowerCase();
  return trimmed ? trimmed.split(/\s+/) : [];
}

/** A section is visible when its collected text contains every word. */
export function section_matches(words: readonly string[], text: string): boolean {
  const haystack = text.toLowerCase();
  return words.every((w) => haystack.includes(w));
}

/** The visible section ids, in table order, for the collected texts by id. */
export function visible_sections(words: readonly string[], texts: Record<string, string>): SettingsSection[] {
  return SECTION_IDS.filter((id) => section_matches(words, texts[id] ?? ''));
}

/** The active section stays while visible; otherwise the first visible one, or none. */
export function keep_active(active: string | null, visible: readonly string[]): string | null {
  if (active !== null && visible.includes(active)) return active;
  return visible[0] ?? null;
}
