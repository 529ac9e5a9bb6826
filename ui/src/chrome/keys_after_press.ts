// Where the keys typed right after a press in the chrome go. The desktop
// backend holds what is typed after Enter, Escape or a click in the chrome
// until the chrome says where it goes: once every listener has had the
// press, and once the calls it made that move the keyboard (a navigation, a
// tab shown, the page given the keyboard back) have answered, the held keys
// go where the keyboard is then.
import type { Bridge } from '../bridge/bridge';

let waited: Promise<unknown>[] = [];

/** A call made for the press being handled: the keys typed after it wait for its answer. */
export function keys_wait_for<T>(sent: Promise<T>): Promise<T> {
  waited.push(sent);
  return sent;
}

/**
 * A press whose following keys the backend holds starts: the calls made
 * before it are not its own.
 */
export function press_begins(): void {
  waited = [];
}

/**
 * The press has reached the chrome's listeners: once they have all had it
 * (the next task) and its calls have answered (they never fail), the held
 * keys go on.
 */
export function press_handled(bridge: Pick<Bridge, 'keys_ready'>): void {
  setTimeout(() => {
    const sent = waited;
    waited = [];
    void Promise.all(sent).then(() => bridge.keys_ready());
  }, 0);
}
