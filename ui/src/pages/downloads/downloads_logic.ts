// Which buttons a download row offers, what a retry opens, and the order of
// the list.
import { is_active_download } from '../../downloads/download_texts';
import type { CommandCall, Download } from '../../bridge/commands';
import { download_source, opens_web_page } from '../../stored_address';
import { plan_open } from '../../chrome/open_stored';

export type DownloadButtonKind = 'pause' | 'resume' | 'cancel' | 'retry' | 'show' | 'remove';

export interface DownloadButton {
  kind: DownloadButtonKind;
  /** The accessible name. */
  name: string;
  /** The tooltip, when the button has one. */
  tip: string | null;
}

/**
 * The row's buttons in their fixed order. Removing is offered once the
 * download has ended: the backend keeps a running or paused download listed,
 * so that it can still be paused or cancelled, and a Remove there would do
 * nothing.
 */
export function download_buttons(record: Download): DownloadButton[] {
  const file = record.fileName;
  const buttons: DownloadButton[] = [];
  const received_known = record.received !== null && record.received !== undefined;
  if (record.state === 'running' && received_known) buttons.push({ kind: 'pause', name: `Pause ${file}`, tip: 'Pause' });
  if (record.state === 'paused') buttons.push({ kind: 'resume', name: `Resume ${file}`, tip: 'Resume' });
  if (is_active_download(record)) buttons.push({ kind: 'cancel', name: `Cancel ${file}`, tip: 'Cancel' });
  if (retry_call(record) !== null) {
    buttons.push({ kind: 'retry', name: `Retry ${file}`, tip: 'Open the address again to download it' });
  }
  if (record.state === 'done') buttons.push({ kind: 'show', name: `Show ${file} in folder`, tip: null });
  if (!is_active_download(record)) buttons.push({ kind: 'remove', name: `Remove ${file} from this list`, tip: null });
  return buttons;
}

/**
 * The call that retries a failed or cancelled download by opening its
 * address in a new tab, or null where a retry cannot act. The address is
 * the page's, stored with the download: it opens through the one way for
 * stored addresses, never as typed text, and only an http or https address
 * is opened again (a page's data: or blob: address opens nothing).
 */
export function retry_call(record: Download): CommandCall | null {
  if (record.state !== 'failed' && record.state !== 'cancelled') return null;
  const address = download_source(record);
  if (!opens_web_page(address)) return null;
  const plan = plan_open(address, { new_tab: true });
  return 'call' in plan ? plan.call : null;
}

/** Retries a download through `open`; false, and nothing opened, where a retry cannot act. */
export function retry_download(record: Download, open: (call: CommandCall) => void): boolean {
  const call = retry_call(record);
  if (call === null) return false;
  open(call);
  return true;
}

/** Newest first: the backend answers in the order the downloads started. */
export const newest_first = <T>(records: readonly T[]): T[] => [...records].reverse();
