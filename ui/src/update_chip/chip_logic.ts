// What the update chip shows: which row applies and its texts. Pure.
import type { UpdateState, UpdateStatusAvailable } from '../bridge/commands';

export type AvailableUpdate = Pick<UpdateStatusAvailable, 'version' | 'signed' | 'installable'>;

export interface ChipInput {
  /** The last update state read, or null before the first or after an answer that is not one. */
  state: UpdateState | null;
  installing: boolean;
  /** The text of the last failed installation, kept until the next attempt. */
  error: string | null;
}

export type ChipRow = 'installing' | 'failed' | 'installable' | 'available';

export interface ChipTexts {
  label: string;
  tooltip: string;
  live: string;
}

/** The status when its kind is "available", otherwise none. */
export function available_update(state: UpdateState | null): AvailableUpdate | null {
  const status = state?.status;
  if (!status || status.kind !== 'available') return null;
  return { version: status.version, signed: status.signed, installable: status.installable };
}

/** An update is installed from the chip only when it is both signed and installable. */
export const is_installable = (update: AvailableUpdate | null): boolean => update !== null && update.signed && update.installable;

export const is_checking = (state: UpdateState | null): boolean => state?.checking === true;

/** The first row that applies, or null when the chip is not drawn. */
export function chip_row({ state, installing, error }: ChipInput): ChipRow | null {
  if (installing) return 'installing';
  if (error !== null) return 'failed';
  const update = available_update(state);
  if (is_installable(update)) return 'installable';
  if (update) return 'available';
  return null;
}

export const CHIP_TEXTS = {
  installing: 'Updating…',
  installing_live: 'Downloading, verifying and installing the update.',
  failed: 'Retry update',
  failed_live: (error: string) => `Update failed: ${error}`,
  installable: 'Update & restart',
  installable_tooltip: (v: string) => `Install Parvello ${v}. Parvello will restart; save unfinished work first.`,
  available: 'Update available',
  available_tooltip: (v: string) => `Parvello ${v} is available. Open update details.`,
  available_live: (v: string) => `Parvello ${v} is available.`,
} as const;

const T = CHIP_TEXTS;

export function chip_texts(row: ChipRow, input: ChipInput): ChipTexts {
  const update = available_update(input.state);
  const v = update?.version ?? '';
  const offer_tooltip = is_installable(update) ? T.installable_tooltip(v) : update ? T.available_tooltip(v) : '';
  switch (row) {
    case 'installing':
      return { label: T.installing, tooltip: offer_tooltip, live: T.installing_live };
    case 'failed':
      return { label: T.failed, tooltip: input.error ?? '', live: T.failed_live(input.error ?? '') };
    case 'installable':
      return { label: T.installable, tooltip: T.installable_tooltip(v), live: T.available_live(v) };
    case 'available':
      return { label: T.available, tooltip: T.available_tooltip(v), live: T.available_live(v) };
  }
}
