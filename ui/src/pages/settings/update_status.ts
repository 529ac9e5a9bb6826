// The update state as the backend answers it, and the status sentence the
// Updates card shows for it, as a list of pieces the page draws.
import type { UpdateState } from '../../bridge/commands';

type UpdateStatus = UpdateState['status'];

export type Piece =
  | { kind: 'icon'; icon: 'check' | 'download' | 'warning' }
  | { kind: 'text'; text: string }
  | { kind: 'bold'; text: string }
  | { kind: 'detail'; text: string };

/** A release date as a long date in the user's locale; no text when missing or unreadable. */
export function release_date_text(released: string | null | undefined, locale?: string): string {
  if (!released) return '';
  // A bare year-month-day is that calendar day wherever the user is.
  const day = /^(\d{4})-(\d{2})-(\d{2})$/.exec(released);
  const time = day ? Date.UTC(+day[1], +day[2] - 1, +day[3]) : Date.parse(released);
  if (!Number.isFinite(time)) return '';
  return new Date(time).toLocaleDateString(locale, {
    year: 'numeric',
    month: 'long',
    day: 'numeric',
    ...(day ? { timeZone: 'UTC' } : {}),
  });
}

const FAILURES: Record<string, string> = {
  unreachable: 'Could not reach the update service.',
  untrusted: 'The update service could not be verified.',
};

export function status_sentence(status: UpdateStatus, locale?: string): Piece[] {
  const v = ('version' in status ? status.version : undefined) ?? '';
  switch (status.kind) {
    case 'upToDate':
      return [{ kind: 'icon', icon: 'check' }, { kind: 'text', text: ' You are up to date.' }];
    case 'available': {
      const date = release_date_text(status.released, locale);
      let tail = `${date ? ` - published ${date}` : ''}.`;
      if (status.reboot) tail += ' Applying it will ask you to restart the browser.';
      if (!status.signed) tail += ' That build is not signed, so this browser will not install it.';
      else if (!status.installable) tail += ' Automatic installation is not supported on this platform.';
      return [
        { kind: 'icon', icon: 'download' },
        { kind: 'text', text: ' Version ' },
        { kind: 'bold', text: v },
        { kind: 'text', text: ` is available${tail}` },
      ];
    }
    case 'notForThisPlatform':
      return [{ kind: 'text', text: `Version ${v} has been released, but there is no build for this computer yet.` }];
    case 'cannotInstall':
      return [
        {
          kind: 'text',
          text: `Version ${v} has been released, but this copy of Parvello is too old to update straight to it. It will need an intermediate release first.`,
        },
      ];
    case 'skipped':
      return [{ kind: 'text', text: `Version ${v} is available and you asked not to be told.` }];
    case 'failed':
      return [
        { kind: 'icon', icon: 'warning' },
        {
          kind: 'text',
          text: ` ${FAILURES[status.problem ?? ''] ?? 'The update service answered, but not with a release description.'} `,
        },
        { kind: 'detail', text: status.detail ?? '' },
      ];
    default:
      return [{ kind: 'text', text: 'Nothing has been checked this session.' }];
  }
}

/** "Install <v>" works only for a signed, installable release while no check runs. */
export const can_install = (state: UpdateState): boolean =>
  state.status.kind === 'available' && state.status.signed === true && state.status.installable === true && !state.checking;
