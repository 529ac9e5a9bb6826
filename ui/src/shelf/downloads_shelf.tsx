// The downloads shelf in the toolbar's end group: up to two chips for the
// downloads that run, are paused or finished in the last 8 s, and a "more"
// button for the rest. Every chip leads to the Downloads page. Chips are of
// one width whatever their texts, so a changing status moves nothing.
import { useEffect, useReducer, useRef } from 'preact/hooks';
import { Check, Download as DownloadIcon, TriangleAlert, X } from 'lucide-preact';
import type { Download } from '../bridge/commands';
import { Button } from '../kit/kit';
import { is_active_download, progress_fraction, status_line } from '../downloads/download_texts';
import { REAL_TIME, ShelfClock, shelf_view, type ShelfTime } from './shelf_clock';
import { SHELF_TEXTS as T } from './shelf_texts';
import '../styles/shelf.css';

export interface ShelfProps {
  /** The list as `get_downloads` last answered. */
  downloads: readonly Download[];
  open_downloads(): void;
  /** The window's shelf clock (use_shelf_clock): it outlives the shelf moving between row and tray. */
  clock: ShelfClock;
}

/** One shelf clock for the toolbar's life; its changes draw the caller again. */
export function use_shelf_clock(time: ShelfTime = REAL_TIME): ShelfClock {
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  const clock = useRef<ShelfClock | null>(null);
  clock.current ??= new ShelfClock(time, () => redraw(undefined));
  useEffect(() => () => clock.current?.stop(), []);
  return clock.current;
}

function ChipIcon({ state }: { state: string }) {
  if (state === 'failed') return <TriangleAlert class="dl-chip-icon" size={13} />;
  if (state === 'done') return <Check class="dl-chip-icon" size={13} />;
  return <DownloadIcon class="dl-chip-icon" size={13} />;
}

function Chip({ record, open, dismiss }: { record: Download; open(): void; dismiss(): void }) {
  const status = status_line(record);
  const active = is_active_download(record);
  const fraction = active ? progress_fraction(record.received, record.total) : null;
  // The dismiss control sits inside the chip's button: its event must not
  // reach the chip, and a key's default (the button's activation) is cancelled.
  const on_dismiss_click = (e: MouseEvent) => {
    e.stopPropagation();
    e.preventDefault();
    dismiss();
  };
  const on_dismiss_key = (e: KeyboardEvent) => {
    if (e.key !== 'Enter' && e.key !== ' ') return;
    e.stopPropagation();
    e.preventDefault();
    dismiss();
  };
  return (
    <button
      type="button"
      class={`dl-chip${record.state === 'failed' ? ' is-failed' : ''}`}
      title={T.chip_title(record.fileName, status)}
      aria-label={T.chip_label(record.fileName, status)}
      onClick={open}
    >
      <ChipIcon state={record.state} />
      <span class="dl-chip-copy">
        <span class="dl-chip-name">{record.fileName}</span>
        <span class="dl-chip-detail">{status}</span>
      </span>
      {fraction !== null && (
        <span class="dl-chip-bar">
          <span class="dl-chip-bar-fill" style={{ width: `${fraction * 100}%` }} />
        </span>
      )}
      {!active && (
        <span
          class="dl-chip-close"
          role="button"
          tabIndex={0}
          aria-label={T.dismiss(record.fileName)}
          onClick={on_dismiss_click}
          onKeyDown={on_dismiss_key}
          onKeyUp={(e) => {
            // Space activates a button on its release: keep it from the chip.
            if (e.key === ' ') e.preventDefault();
          }}
        >
          <X size={12} />
        </span>
      )}
    </button>
  );
}

export function DownloadsShelf({ downloads, open_downloads, clock }: ShelfProps) {
  if (clock.list !== downloads) clock.set_list(downloads, false);

  const { chips, more } = shelf_view(clock.listed());
  if (chips.length === 0) return null;
  return (
    <div class="dl-shelf" data-no-drag>
      {chips.map((record) => (
        <Chip key={record.id} record={record} open={open_downloads} dismiss={() => clock.dismiss(record.id)} />
      ))}
      {more > 0 && (
        <Button variant="quiet" class="dl-shelf-more" onClick={open_downloads}>
          {T.more(more)}
        </Button>
      )}
    </div>
  );
}
