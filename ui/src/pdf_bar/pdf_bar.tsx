// The strip shown while the active tab displays a PDF document: its name,
// zoom out, the zoom level (which resets), zoom in and print. The chrome
// draws a new bar for each tab, so each showing reads the zoom afresh.
import { useEffect, useRef, useState } from 'preact/hooks';
import { FileText, Printer, ZoomIn, ZoomOut } from 'lucide-preact';
import type { Bridge } from '../bridge/bridge';
import { call_or_log as call } from '../bridge/call';
import { Tooltip } from '../kit/kit';
import { PDF_TEXTS as T, zoom_label, zoom_text } from './pdf_texts';
import '../styles/pdf_bar.css';

export interface PdfBarProps {
  bridge: Bridge;
  tab_id: string;
  /** The tab's title, taken as the file name. */
  title: string;
  /** Raised by every zoom action of the chrome: the level is read again. */
  refresh: number;
}

export function PdfBar({ bridge, tab_id, title, refresh }: PdfBarProps) {
  const [zoom, set_zoom] = useState<number | null>(null);
  const shown = useRef(true);
  // Only the newest read counts: an older answer that comes later is dropped.
  const reads = useRef(0);
  useEffect(
    () => () => {
      shown.current = false;
    },
    [],
  );
  const take = (zoom: number | undefined) => {
    if (shown.current && zoom !== undefined) set_zoom(zoom);
  };

  useEffect(() => {
    const read = ++reads.current;
    void call(bridge, 'get_zoom').then((answer) => {
      if (read === reads.current) take(answer);
    });
  }, [bridge, refresh]);

  const zoom_window = (direction: 'out' | 'reset' | 'in') => () => void call(bridge, 'zoom_window', { direction }).then(take);

  return (
    <div class="pdf-bar">
      <div class="pdf-bar-inner">
        <div class="pdf-bar-file">
          <FileText size={15} />
          <span class="pdf-bar-name" title={title}>
            {title}
          </span>
        </div>
        <div class="pdf-bar-actions">
          <Tooltip text={T.zoom_out}>
            <button type="button" class="icon-button" aria-label={T.zoom_out} onClick={zoom_window('out')}>
              <ZoomOut size={15} />
            </button>
          </Tooltip>
          <Tooltip text={T.reset}>
            <button type="button" class="pdf-bar-zoom" aria-label={zoom_label(zoom)} onClick={zoom_window('reset')}>
              {zoom_text(zoom)}
            </button>
          </Tooltip>
          <Tooltip text={T.zoom_in}>
            <button type="button" class="icon-button" aria-label={T.zoom_in} onClick={zoom_window('in')}>
              <ZoomIn size={15} />
            </button>
          </Tooltip>
          <Tooltip text={T.print}>
            <button type="button" class="icon-button" aria-label={T.print} onClick={() => void call(bridge, 'print_tab', { tabId: tab_id })}>
              <Printer size={15} />
            </button>
          </Tooltip>
        </div>
      </div>
    </div>
  );
}
