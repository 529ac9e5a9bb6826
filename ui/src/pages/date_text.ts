// Date and time in the user's locale, for the lists of the internal pages.
const FORMAT: Intl.DateTimeFormatOptions = {
  year: 'numeric',
  month: 'short',
  day: 'numeric',
  hour: '2-digit',
  minute: '2-digit',
};

/** Milliseconds since the epoch as text; zero or absent gives the empty text. */
export function date_time_text(ms: number | null | undefined, locale?: string): string {
  if (!ms) return '';
  return new Date(ms).toLocaleString(locale, FORMAT);
}
