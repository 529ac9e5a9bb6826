// The Downloads page (route `downloads`): every recorded download, newest
// first, with live progress. The list reloads on every `downloads-changed`,
// so running downloads follow the backend's progress passes without a
// poll of their own.
import { useRef, useState } from 'preact/hooks';
import { Download as DownloadIcon, FolderOpen, Pause, Play, RotateCcw, X } from 'lucide-preact';
import { bridge, failure_text, log_failure } from '../../bridge/bridge';
import { invoke_call, invoke_command } from '../../bridge/commands';
import { Badge, Button, Surface } from '../../kit/kit';
import { progress_fraction, progress_text } from '../../downloads/download_texts';
import { DownloadsSource } from '../sources';
import { use_loader } from '../list_loader';
import { date_time_text } from '../date_text';
import { IpEmpty, IpPage } from '../scaffold';
import { download_buttons, newest_first, retry_download, type DownloadButtonKind } from './downloads_logic';
import { DOWNLOADS_TEXTS as T, STATE_BADGES } from './texts';
import '../../styles/downloads.css';
import type { Download } from '../../bridge/commands';

const BUTTON_ICONS: Record<DownloadButtonKind, typeof Pause> = {
  pause: Pause,
  resume: Play,
  cancel: X,
  retry: RotateCcw,
  show: FolderOpen,
  remove: X,
};

function Progress({ record }: { record: Download }) {
  if (record.received === null || record.received === undefined) return null;
  const fraction = progress_fraction(record.received, record.total);
  const track =
    fraction === null
      ? { class: 'dl-progress-track is-indeterminate', 'aria-label': T.indeterminate }
      : { class: 'dl-progress-track', 'aria-valuemin': 0, 'aria-valuemax': record.total ?? 0, 'aria-valuenow': record.received };
  return (
    <div class="dl-progress">
      <div role="progressbar" {...track}>
        <div class="dl-progress-fill" style={fraction === null ? undefined : { width: `${fraction * 100}%` }} />
      </div>
      <span class="dl-progress-text">{progress_text(record)}</span>
    </div>
  );
}

export function DownloadsPage() {
  const source = use_loader(() => new DownloadsSource(bridge()));
  const [message, set_message] = useState<string | null>(null);
  const loaded_once = useRef(false);
  // Rows that were running or paused while shown keep the line of their
  // progress when they end, so the rows under them stay under the pointer.
  const had_detail = useRef(new Set<number>());
  if (!source.loading) loaded_once.current = true;
  const records = newest_first(source.items);

  const open_file = (record: Download) => {
    set_message(null);
    invoke_command(bridge(), 'open_download', { id: record.id }).catch((e) => set_message(failure_text(e)));
  };
  // Told here as a failed open is: without a file manager nothing else shows.
  const show_in_folder = (record: Download) => {
    set_message(null);
    invoke_command(bridge(), 'reveal_download', { id: record.id }).catch((e) => set_message(failure_text(e)));
  };
  const control = (record: Download, action: 'pause' | 'resume' | 'cancel') => {
    set_message(null);
    source.control(record.id, action).catch((e) => set_message(failure_text(e)));
  };
  const act = (record: Download, kind: DownloadButtonKind) => {
    switch (kind) {
      case 'pause':
      case 'resume':
      case 'cancel':
        control(record, kind);
        return;
      case 'retry':
        if (retry_download(record, (call) => invoke_call(bridge(), call).catch((e) => log_failure(call.command, e)))) {
          set_message(T.retrying);
        }
        return;
      case 'show':
        show_in_folder(record);
        return;
      case 'remove':
        source.remove(record.id).catch((e) => log_failure('remove_download', e));
    }
  };

  return (
    <IpPage icon={DownloadIcon} title="Downloads" description={T.description} className="dl-page">
      {source.loading && !loaded_once.current && <p class="dl-hint">{T.loading}</p>}
      {source.error !== null && <p class="dl-hint dl-error">{T.load_failed + source.error}</p>}
      {message !== null && records.length === 0 && (
        <p class="dl-hint dl-message" role="status">
          {message}
        </p>
      )}

      {loaded_once.current && source.error === null && records.length === 0 && (
        <IpEmpty icon={DownloadIcon} title={T.empty_title} description={T.empty_text} />
      )}

      {records.length > 0 && (
        <>
          {/* The message line sits beside "Clear list", in a row of fixed
              height: it comes and goes without moving the list under the
              pointer that asked for it. */}
          <div class="ip-actions dl-actions">
            <Button variant="outline" onClick={() => void source.clear().catch((e) => log_failure('clear_downloads', e))}>
              {T.clear_list}
            </Button>
            {message !== null && (
              <p class="dl-hint dl-message" role="status" title={message}>
                {message}
              </p>
            )}
          </div>
          <Surface class="ip-card parvello-texture dl-card">
            <ul class="store-list dl-list">
              {records.map((record) => {
                const badge = STATE_BADGES[record.state];
                if (record.state === 'running' || record.state === 'paused') had_detail.current.add(record.id);
                const progress = record.state === 'running' && record.received !== null && record.received !== undefined;
                const failure = record.state === 'failed' && !!record.failure;
                const main_parts = (
                  <>
                    <span class="store-row-title">{record.fileName}</span>
                    <span class="store-row-url">{record.url}</span>
                  </>
                );
                return (
                  <li class="store-row dl-row" key={record.id} data-state={record.state}>
                    {record.state === 'done' ? (
                      <button type="button" class="store-row-main" title={record.path} onClick={() => open_file(record)}>
                        {main_parts}
                      </button>
                    ) : (
                      <div class="store-row-main store-row-static" title={record.path}>
                        {main_parts}
                      </div>
                    )}
                    {progress && <Progress record={record} />}
                    {failure && <p class="dl-failure">{record.failure}</p>}
                    {!progress && !failure && had_detail.current.has(record.id) && <span class="dl-detail-place" aria-hidden="true" />}
                    <span class="store-row-when">{date_time_text(record.startedAt)}</span>
                    {badge && <Badge variant={badge.variant}>{badge.text}</Badge>}
                    <span class="dl-buttons">
                      {download_buttons(record).map((b) => {
                        const Icon = BUTTON_ICONS[b.kind];
                        return (
                          <Button
                            variant="quiet"
                            key={b.kind}
                            class={`dl-${b.kind}`}
                            aria-label={b.name}
                            title={b.tip ?? undefined}
                            onClick={() => act(record, b.kind)}
                          >
                            <Icon size={14} aria-hidden="true" />
                          </Button>
                        );
                      })}
                    </span>
                  </li>
                );
              })}
            </ul>
          </Surface>
        </>
      )}
    </IpPage>
  );
}
