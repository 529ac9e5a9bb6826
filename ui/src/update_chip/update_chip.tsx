// The update chip at the start of the toolbar's end group: shown while an
// update is available, an installation started here runs, or it failed.
import { useEffect, useRef, useState } from 'preact/hooks';
import { Download, TriangleAlert } from 'lucide-preact';
import type { Bridge, Unlisten } from '../bridge/bridge';
import { failure_text, log_failure } from '../bridge/bridge';
import { call_or_log as call } from '../bridge/call';
import { invoke_command, listen_event, type UpdateState } from '../bridge/commands';
import { Tooltip } from '../kit/kit';
import { available_update, chip_row, chip_texts, is_checking, is_installable } from './chip_logic';
import '../styles/update_chip.css';

export function UpdateChip({ bridge, open_settings }: { bridge: Bridge; open_settings(): void }) {
  const [state, set_state] = useState<UpdateState | null>(null);
  const [installing, set_installing] = useState(false);
  const [error, set_error] = useState<string | null>(null);
  // A second click while an installation runs does nothing; a ref, so two
  // clicks before the next draw see it too.
  const in_flight = useRef(false);
  const alive = useRef(true);

  useEffect(() => {
    alive.current = true;
    const read = () =>
      void call(bridge, 'get_update_state').then((answer) => {
        if (alive.current && answer !== undefined) set_state(answer);
      });
    // The first read waits until the listener stands, so no change between
    // the two is missed.
    const registration: Promise<Unlisten | null> = listen_event(bridge, 'update-changed', read).then(
      (unlisten) => {
        read();
        return unlisten;
      },
      (e) => {
        log_failure('listen update-changed', e);
        return null;
      },
    );
    return () => {
      alive.current = false;
      void registration.then((unlisten) => unlisten?.().catch((e) => log_failure('unlisten', e)));
    };
  }, [bridge]);

  const input = { state, installing, error };
  const row = chip_row(input);
  if (row === null) return null;
  const texts = chip_texts(row, input);

  const click = () => {
    if (in_flight.current) return;
    if (!is_installable(available_update(state))) {
      open_settings();
      return;
    }
    in_flight.current = true;
    set_installing(true);
    set_error(null);
    invoke_command(bridge, 'install_update')
      .then(
        (answer) => {
          if (alive.current) set_state(answer);
        },
        (e) => {
          if (alive.current) set_error(failure_text(e));
        },
      )
      .finally(() => {
        in_flight.current = false;
        if (alive.current) set_installing(false);
      });
  };

  return (
    <div class="chrome-update" aria-busy={installing ? 'true' : undefined} data-no-drag>
      <Tooltip text={texts.tooltip}>
        <button type="button" class="chrome-update-button" disabled={installing || is_checking(state)} onClick={click}>
          {row === 'failed' ? <TriangleAlert size={14} /> : <Download size={14} />}
          <span>{texts.label}</span>
        </button>
      </Tooltip>
      <span class="mf-visually-hidden" role={row === 'failed' ? 'alert' : 'status'}>
        {texts.live}
      </span>
    </div>
  );
}
