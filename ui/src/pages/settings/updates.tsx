// The Updates card of the About section: the version and channel, a check,
// the status sentence, automatic checks, and installing, skipping or
// forgetting a skipped release.
import { Check, HardDriveDownload, RefreshCw, TriangleAlert } from 'lucide-preact';
import { Button, Divider, Switch } from '../../kit/kit';
import { Card } from './card';
import { Row } from './row';
import { SETTINGS_TEXTS as T } from './texts';
import { can_install, status_sentence, type Piece } from './update_status';
import type { SettingsCommands } from './use_settings_commands';

function StatusSentence({ pieces }: { pieces: Piece[] }) {
  const icon = pieces[0]?.kind === 'icon' ? pieces[0] : null;
  const words = icon ? pieces.slice(1) : pieces;
  return (
    <>
      {icon?.kind === 'icon' &&
        (icon.icon === 'check' ? (
          <Check size={13} aria-hidden="true" />
        ) : icon.icon === 'download' ? (
          <HardDriveDownload size={13} aria-hidden="true" />
        ) : (
          <TriangleAlert size={13} aria-hidden="true" />
        ))}
      <span>
        {words.map((p, i) =>
          p.kind === 'bold' ? (
            <strong key={i}>{p.text}</strong>
          ) : p.kind === 'detail' ? (
            <span key={i} class="up-detail">
              {p.text}
            </span>
          ) : (
            p.kind === 'text' && p.text
          ),
        )}
      </span>
    </>
  );
}

export function Updates({ update, update_error, update_action }: Pick<SettingsCommands, 'update' | 'update_error' | 'update_action'>) {
  return (
    <Card>
      {update === null ? (
        <Row label={T.updates.row} hint={update_error ?? T.updates.reading} />
      ) : (
        <>
          <Row icon={<HardDriveDownload size={15} />} label={T.updates.row} hint={T.updates.version(update.currentVersion, update.channel)}>
            <Button variant="outline" disabled={update.checking} onClick={() => update_action({ command: 'check_for_updates', args: {} })}>
              <RefreshCw size={14} aria-hidden="true" />
              {update.checking ? T.updates.checking : T.updates.check}
            </Button>
          </Row>
          <p class="up-status" role="status">
            <StatusSentence pieces={status_sentence(update.status)} />
          </p>
          {update_error !== null && <p class="up-notes up-error">{update_error}</p>}
          <Divider />
          <Row label={T.updates.auto} hint={T.updates.auto_hint}>
            <Switch
              checked={update.autoCheck}
              label={T.updates.auto_switch}
              on_change={(v) => update_action({ command: 'set_update_auto_check', args: { enabled: v } })}
            />
          </Row>
          {update.status.kind === 'available' && (
            <>
              <Divider />
              <Row label={T.updates.skip_row} hint={T.updates.skip_hint(update.status.version ?? '')}>
                <Button variant="outline" disabled={!can_install(update)} onClick={() => update_action({ command: 'install_update', args: {} })}>
                  <HardDriveDownload size={14} aria-hidden="true" />
                  {T.updates.install(update.status.version ?? '')}
                </Button>
                <Button variant="quiet" onClick={() => update_action({ command: 'skip_update_version', args: { version: ('version' in update.status ? update.status.version : undefined) ?? '' } })}>
                  {T.updates.skip(update.status.version ?? '')}
                </Button>
              </Row>
            </>
          )}
          {update.status.kind === 'skipped' && (
            <>
              <Divider />
              <Row label={T.updates.skipped_row(update.status.version ?? '')} hint={T.updates.skipped_hint(update.status.version ?? '')}>
                <Button variant="quiet" onClick={() => update_action({ command: 'forget_skipped_update', args: {} })}>
                  {T.updates.forget}
                </Button>
              </Row>
            </>
          )}
        </>
      )}
    </Card>
  );
}
