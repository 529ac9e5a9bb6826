// The New Tab page's pure rules: the stored choices and the recent-site tiles.
import { LAYOUTS, type Layout } from './texts';
import type { HistoryEntry } from '../../bridge/commands';
import { opens_web_page } from '../../stored_address';

export const STYLE_KEY = 'parvello-newtab-style';
export const RECENTS_KEY = 'parvello-newtab-recents';
export const PAGES_KEY = 'parvello-newtab-browser-pages';
export const WELCOME_KEY = 'parvello-newtab-welcome';

/** A stored layout counts only when it is exactly one of the three names. */
export function parse_layout(stored: string | null): Layout {
  return (LAYOUTS as readonly string[]).includes(stored ?? '') ? (stored as Layout) : 'focus';
}

/** A section is shown unless its key holds exactly "false". */
export const parse_shown = (stored: string | null): boolean => stored !== 'false';

export interface RecentTile {
  entry: HistoryEntry;
  host: string;
  monogram: string;
}

/** The host with its port, without a leading "www." in any case; null when the URL parser rejects it. */
export function tile_host(url: string): string | null {
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    return null;
  }
  return parsed.host.replace(/^www\./i, '');
}

/** The first ASCII letter or digit of the host, upper case; "?" when there is none. */
export function monogram(host: string): string {
  const first = host.match(/[A-Za-z0-9]/);
  return first ? first[0].toUpperCase() : '?';
}

export const MAX_TILES = 4;

/** One tile per host of a web address (http or https), in the answer's order, at most four. */
export function recent_tiles(entries: readonly HistoryEntry[]): RecentTile[] {
  const tiles: RecentTile[] = [];
  const seen = new Set<string>();
  for (const entry of entries) {
    if (tiles.length >= MAX_TILES) break;
    if (!entry || typeof entry.url !== 'string' || !opens_web_page(entry.url)) continue;
    const host = tile_host(entry.url);
    if (!host || seen.has(host)) continue;
    seen.add(host);
    tiles.push({ entry, host, monogram: monogram(host) });
  }
  return tiles;
}

/** The focus layout's mark: the position as two digits. */
export const position_mark = (index: number): string => String(index + 1).padStart(2, '0');
