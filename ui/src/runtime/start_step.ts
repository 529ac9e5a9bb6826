// The start step of a browser window: runs at most once in the life of the
// page, whichever comes first of a true `bui_complete` and `bui-completed`.
// The answer of `browser_ui_ready` (what the backend did with the window's
// first tabs: "restored", "staged", "fresh" or "existing") is handed on.
import type { Bridge } from '../bridge/bridge';
import { log_failure } from '../bridge/bridge';
import { invoke_command, type TabView } from '../bridge/commands';

export class StartStep {
  private started = false;

  constructor(
    private readonly bridge: Bridge,
    private readonly on_tabs: (tabs: TabView[]) => void,
    private readonly is_alive: () => boolean = () => true,
    private readonly on_ready: (answer: string) => void = () => undefined,
    // The step is over: its tab list has come, or a call failed.
    private readonly on_done: () => void = () => undefined,
  ) {}

  get has_started(): boolean {
    return this.started;
  }

  /** `browser_ui_ready`, then `get_tabs` once it has answered. */
  run(): void {
    if (this.started) return;
    this.started = true;
    invoke_command(this.bridge, 'browser_ui_ready')
      .then(
        (answer) => {
          if (this.is_alive()) this.on_ready(answer);
          return invoke_command(this.bridge, 'get_tabs');
        },
        (e) => {
          log_failure('browser_ui_ready', e);
          return undefined;
        },
      )
      .then(
        (tabs) => {
          if (tabs !== undefined && this.is_alive()) this.on_tabs(tabs);
        },
        (e) => log_failure('get_tabs', e),
      )
      .finally(() => {
        if (this.is_alive()) this.on_done();
      });
  }
}
