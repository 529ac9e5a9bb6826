// Which buttons a download row offers, what a retry opens, and the order of
// the list.
import { is_active_download } from '../../downloads/download_texts';
import { is_web_address } from '../../chrome/popup_request';
import type { CommandArgs, Download } from '../../bridge/commands';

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
  if (retry_args(record) !== null) {
    buttons.push({ kind: 'retry', name: `Retry ${file}`, tip: 'Open the address again to download it' });
  }
  if (record.state === 'done') buttons.push({ kind: 'show', name: `Show ${file} in folder`, tip: null });
  buttons.push({ kind: 'remove', name: `Remove ${file} from this list`, tip: null });
  return buttons;
}

/**
 * The `create_tab` arguments that retry a failed or cancelled download, or
 * null where a retry cannot act. `create_tab` reads its text as typed input,
 * so a page's data: or blob: address would become a search of its content:
 * only an http or https address is opened again.
 */
export function retry_args(record: Download): CommandArgs['create_tab'] | null {
  if (record.state !== 'failed' && record.state !== 'cancelled') return null;
  return is_web_address(record.url) ? { url: record.url } : null;
}

/**
 * Retries a download by opening its address in a new tab through `open`;
 * false, and nothing opened, where a retry cannot act.
 */
export function retry_download(record: Download, open: (args: CommandArgs['create_tab']) => void): boolean {
  const args = retry_args(record);
  if (args === null) return false;
  open(args);
  return true;
}

/** Newest first: the backend answers in the order the downloads started. */
export const newest_first = <T>(records: readonly T[]): T[] => [...records].reverse();
