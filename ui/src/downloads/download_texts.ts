// Texts for a download record, shared by the downloads shelf, the Downloads
// page and the chrome. Pure functions: no bridge, no DOM.
import type { Download } from '../bridge/commands';

const UNITS = ['KB', 'MB', 'GB', 'TB'];

/** Running and paused downloads are active; the chrome's auto-hide checks the same. */
export function is_active_download(record: { state?: string }): boolean {
  return record.state === 'running' || record.state === 'paused';
}

/** "1023 B", "1.0 KB", "10 KB"; values past the TB range stay in TB. */
export function size_text(bytes: number | null | undefined): string {
  if (typeof bytes !== 'number' || !Number.isFinite(bytes) || bytes < 0) return '';
  if (bytes < 1024) return `${bytes} B`;
  let value = bytes / 1024;
  let unit = 0;
  while (value >= 1024 && unit < UNITS.length - 1) {
    value /= 1024;
    unit += 1;
  }
  const number = value >= 10 ? String(Math.round(value)) : value.toFixed(1);
  return `${number} ${UNITS[unit]}`;
}

/** "59s left", "2 min left", "1.0 h left"; empty without a usable speed. */
export function time_left_text(remaining: number, speed: number | null | undefined): string {
  if (typeof speed !== 'number' || !(speed > 0)) return '';
  if (!Number.isFinite(remaining) || remaining < 0) return '';
  const seconds = Math.round(remaining / speed);
  if (seconds < 60) return `${seconds}s left`;
  if (seconds < 3600) return `${Math.round(seconds / 60)} min left`;
  return `${(seconds / 3600).toFixed(1)} h left`;
}

/** received / total, at most 1; null while either is unknown or the total is not above 0. */
export function progress_fraction(received: number | null | undefined, total: number | null | undefined): number | null {
  if (typeof received !== 'number' || typeof total !== 'number' || !(total > 0)) return null;
  return Math.min(1, received / total);
}

// Appends " · <speed>/s" and " · <time left>" as far as the record allows.
// A time left that has no text (more received than the total) adds nothing,
// so the line never ends in a bare separator.
function with_speed_and_time(head: string, record: Download, show_time: boolean): string {
  const speed = record.speed ?? 0;
  let line = head;
  if (speed > 0) line += ` · ${size_text(speed)}/s`;
  if (show_time && speed > 0) {
    const left = time_left_text((record.total ?? 0) - (record.received ?? 0), speed);
    if (left) line += ` · ${left}`;
  }
  return line;
}

/** The one-line state of a record, as the shelf shows it. */
export function status_line(record: Download): string {
  switch (record.state) {
    case 'paused':
      return 'Paused';
    case 'done':
      return 'Done';
    case 'cancelled':
      return 'Cancelled';
    case 'failed':
      return record.failure ? record.failure : 'Failed';
  }
  if (record.received === null || record.received === undefined) return 'Starting…';
  const total = record.total ?? 0;
  const head = total > 0 ? `${size_text(record.received)} of ${size_text(total)}` : size_text(record.received);
  return with_speed_and_time(head, record, total > 0);
}

/** The text under a running download's bar; empty before the first reading. */
export function progress_text(record: Download): string {
  if (record.received === null || record.received === undefined) return '';
  const fraction = progress_fraction(record.received, record.total);
  const head =
    fraction === null ? `${size_text(record.received)} downloaded` : `${size_text(record.received)} of ${size_text(record.total)}`;
  return with_speed_and_time(head, record, fraction !== null);
}
