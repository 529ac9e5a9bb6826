// The History page's pure rules: newest-first order, the search, the day and
// journey groups and the summary figures.
import type { HistoryEntry } from '../../bridge/commands';

export interface VisitGroup {
  key: string;
  heading: string;
  visits: HistoryEntry[];
}

/** The backend answers oldest first; the page lists newest first. */
export const newest_first = (answer: readonly HistoryEntry[]): HistoryEntry[] => [...answer].reverse();

/** A plain, case-blind substring search over title and address; blank matches all. */
export function matching(visits: readonly HistoryEntry[], search: string): HistoryEntry[] {
  const query = search.trim().toLowerCase();
  if (!query) return [...visits];
  return visits.filter((v) => (v.title ?? '').toLowerCase().includes(query) || (v.url ?? '').toLowerCase().includes(query));
}

/** The local date: numeric year, full month name, numeric day, in the user's locale. */
export function day_text(ms: number, locale?: string): string {
  return new Intl.DateTimeFormat(locale, { year: 'numeric', month: 'long', day: 'numeric' }).format(ms);
}

/** Groups by local day in the walk's order; each group keeps the walk's order. */
export function timeline_groups(visits: readonly HistoryEntry[], locale?: string): VisitGroup[] {
  const groups = new Map<string, VisitGroup>();
  for (const visit of visits) {
    const key = day_text(visit.visited_at, locale);
    let group = groups.get(key);
    if (!group) groups.set(key, (group = { key, heading: key, visits: [] }));
    group.visits.push(visit);
  }
  return [...groups.values()];
}

/** `journey_id`, else `visit_id`, else `visited_at` (a zero or absent value does not count). */
export function journey_key(visit: HistoryEntry): string {
  if (visit.journey_id) return `j${visit.journey_id}`;
  if (visit.visit_id) return `v${visit.visit_id}`;
  return `t${visit.visited_at}`;
}

/** Chains oldest visit first; chains by their last visit, newest first, ties in order of creation. */
export function journey_groups(visits: readonly HistoryEntry[], heading: string): VisitGroup[] {
  const groups = new Map<string, VisitGroup>();
  for (const visit of visits) {
    const key = journey_key(visit);
    let group = groups.get(key);
    if (!group) groups.set(key, (group = { key, heading, visits: [] }));
    group.visits.push(visit);
  }
  const list = [...groups.values()];
  for (const group of list) group.visits.sort((a, b) => a.visited_at - b.visited_at);
  const last = (g: VisitGroup) => g.visits[g.visits.length - 1].visited_at;
  // Array.prototype.sort is stable: equal times keep the order of creation.
  return list.sort((a, b) => last(b) - last(a));
}

/** The host without port and a leading "www." (any case); an address the parser rejects counts whole. */
export function site_key(url: string): string {
  try {
    return new URL(url).hostname.replace(/^www\./i, '');
  } catch {
    return url;
  }
}

export interface Summary {
  visits: number;
  sites: number;
  journeys: number;
}

/** Visits and sites over every visit; journeys over the matching ones. */
export function summary(all: readonly HistoryEntry[], matching_journeys: number): Summary {
  return {
    visits: all.length,
    sites: new Set(all.map((v) => site_key(v.url))).size,
    journeys: matching_journeys,
  };
}
