// The page bridge: the only way the interface reaches the backend.

export type Json = null | boolean | number | string | Json[] | { [key: string]: Json };
export type JsonObject = { [key: string]: Json };
export type Args = Record<string, Json | undefined>;
export type Unlisten = () => Promise<void>;
export type EventHandler = (payload: Json) => void;

export interface Bridge {
  /**
   * Calls a backend command; settles exactly once with its answer or failure.
   * The interface calls program commands through the typed client
   * (`invoke_command` in ./commands.ts), never through this directly.
   */
  invoke(command: string, args?: Args): Promise<Json>;
  /**
   * Registers a listener for an event of the current window. The interface
   * listens for program events through the typed client (`listen_event` in
   * ./commands.ts), never through this directly.
   */
  listen(event: string, handler: EventHandler): Promise<Unlisten>;
  /** The current window's label, known at once. */
  readonly label: string;
  start_dragging(): Promise<void>;
  minimize(): Promise<void>;
  toggle_maximize(): Promise<void>;
  close(): Promise<void>;
  /**
   * Says that this window's keyboard is where the keys typed meanwhile
   * belong: the address field has it after a key that asked for the field,
   * or the window's first tabs are drawn. The desktop backend holds those
   * keys until then and hands them on in order; elsewhere it does nothing.
   */
  keys_ready(): void;
}

/** Drops the keys whose value is absent, so the backend sees them as missing. */
export function clean_args(args: Args | undefined): Record<string, Json> {
  const out: Record<string, Json> = {};
  if (!args) return out;
  for (const [key, value] of Object.entries(args)) if (value !== undefined) out[key] = value;
  return out;
}

/**
 * The text of a failure: a backend failure is a plain text shown unchanged;
 * a failure raised in the page is an error object with a message.
 */
export function failure_text(failure: unknown): string {
  if (typeof failure === 'string') return failure;
  if (failure instanceof Error) return failure.message;
  if (failure && typeof failure === 'object' && 'message' in failure) {
    const message = (failure as { message: unknown }).message;
    if (typeof message === 'string') return message;
  }
  return String(failure);
}

/** Whether a failure came from inside the page rather than from the backend. */
export function is_page_error(failure: unknown): boolean {
  return typeof failure !== 'string';
}

/**
 * The failure of a call whose answer does not fit the command's type; the
 * typed client has logged it already.
 */
export class RefusedAnswer extends Error {}

/** Logs, in one line, an answer that does not fit its command's type, and gives the call's failure. */
export function refused_answer(command: string, problem: string): RefusedAnswer {
  const line = `refused the answer of ${command}: ${problem}`;
  console.error(line);
  return new RefusedAnswer(line);
}

/** Logs, in one line, an event payload that does not fit its type (the listeners never see it). */
export function refused_payload(event: string, problem: string): void {
  console.error(`refused the payload of ${event}: ${problem}`);
}

/** Writes a failure that has no visible place to the console (a refused answer is there already). */
export function log_failure(what: string, failure: unknown): void {
  if (failure instanceof RefusedAnswer) return;
  console.error(`${what}:`, failure_text(failure));
}

let current: Bridge | null = null;

declare global {
  interface Window {
    /** A bridge put in place before the script loads (used by the test stand-in). */
    __parvelloBridge?: Bridge;
    qt?: { webChannelTransport?: QtTransport };
  }
}

export interface QtTransport {
  send(message: string): void;
  onmessage: ((message: { data: string }) => void) | null;
}

export function set_bridge(bridge: Bridge): void {
  current = bridge;
}

export function bridge(): Bridge {
  if (!current) throw new Error('the page bridge is not ready');
  return current;
}
