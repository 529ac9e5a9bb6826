// The pure rules of the What's New page: the release date, the big number and
// the section icons by name.
import { Bookmark, CircleUser, History, LayoutGrid, PanelsTopLeft, RectangleEllipsis, ShieldCheck, Sparkles, WandSparkles, Zap } from 'lucide-preact';
import type { IconComponent } from '../../address';

/**
 * The release date: the year-month-day text read as noon local time, so that
 * it names the same calendar day in every time zone. Empty or unreadable text
 * gives none.
 */
export function release_date(released: unknown, locale?: string): string | null {
  if (typeof released !== 'string' || released === '') return null;
  const date = new Date(`${released}T12:00:00`);
  if (Number.isNaN(date.getTime())) return null;
  return date.toLocaleDateString(locale, { year: 'numeric', month: 'long', day: 'numeric' });
}

/** The digits after a final "preview.", or else the whole version. */
export function big_number(version: string): string {
  return /preview\.(\d+)$/.exec(version)?.[1] ?? version;
}

const SECTION_ICONS: Record<string, IconComponent> = {
  sparkles: Sparkles,
  user: CircleUser,
  history: History,
  tabs: PanelsTopLeft,
  bookmark: Bookmark,
  form: RectangleEllipsis,
  zap: Zap,
  layout: LayoutGrid,
  wand: WandSparkles,
  shield: ShieldCheck,
};

/** The icon of a section; an unknown name gives sparkles. */
export function section_icon(name: unknown): IconComponent {
  return (typeof name === 'string' && Object.prototype.hasOwnProperty.call(SECTION_ICONS, name) && SECTION_ICONS[name]) || Sparkles;
}

/** A position as two digits, from "01". */
export const card_number = (index: number): string => String(index + 1).padStart(2, '0');
