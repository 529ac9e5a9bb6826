// Which buttons a download row offers, and the order of the list. Pure.
import { is_active_download } from '../../downloads/download_texts';
import type { Download } from '../../bridge/commands';

export type DownloadButtonKind = 'pause' | 'resume' | 'cancel' | 'retry' | 'show' | 'remove';

export interface DownloadButton {
  kind: DownloadButtonKind;
  /** The accessible name. */
  name: string;
  /** The tooltip, when the button has one. */
  tip: string | null;
}

/** The row's buttons in their fixed order; removing is always offered. */
export function download_buttons(record: Download): DownloadButton[] {
  const file = record.fileName;
  const buttons: DownloadButton[] = [];
  const received_known = record.received !== null && record.received !== undefined;
  if (record.state === 'running' && received_known) buttons.push({ kind: 'pause', name: `Pause ${file}`, tip: 'Pause' });
  if (record.state === 'paused') buttons.push({ kind: 'resume', name: `Resume ${file}`, tip: 'Resume' });
  if (is_active_download(record)) buttons.push({ kind: 'cancel', name: `Cancel ${file}`, tip: 'Cancel' });
  if (record.state === 'failed' || record.state === 'cancelled') {
    buttons.push({ kind: 'retry', name: `Retry ${file}`, tip: 'Open the address again to download it' });
  }
  if (record.state === 'done') buttons.push({ kind: 'show', name: `Show ${file} in folder`, tip: null });
  buttons.push({ kind: 'remove', name: `Remove ${file} from this list`, tip: null });
  return buttons;
}

/** Newest first: the backend answers in the order the downloads started. */
export const newest_first = <T>(records: readonly T[]): T[] => [...records].reverse();
