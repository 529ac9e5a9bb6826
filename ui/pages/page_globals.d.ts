// What the page tests find on the page's window: the stand-in bridge
// (stand_in.js, installed by harness.ts) and the marks the tests' own scripts
// leave there. Each mark is absent until a script sets it.
import type { Answer, Call } from './harness';

export interface HeldCall {
  command: string;
  resolve(value: unknown): void;
  reject(text: string): void;
}

export interface StandIn {
  calls: Call[];
  held: HeldCall[];
  refused: string[];
  answers: Record<string, Answer>;
  emit(event: string, payload: unknown): void;
  release(command: string, value: unknown): void;
  fail_held(command: string, text: string): void;
  listening(event: string): boolean;
}

declare global {
  interface Window {
    __standIn: StandIn;
    /** Set by a hostile script that ran (markup in a title, an event handler, …). */
    __pwned?: number;
    __owned?: number;
    __ran?: number;
    __inlineRan?: boolean;
    __handlerRan?: boolean;
    /** Content-policy violations, "directive blocked-address". */
    __violations?: string[];
    __dragData?: { plain: string; effect: string };
    __realDrop?: { plain: string; effect: string };
    __prevented?: string[];
    __keys?: { cancelled: boolean[]; chip: number };
    __chosenAt?: number;
    __shownAt?: number;
    __written?: number;
    __seen?: number;
  }
  interface Element {
    /** A mark a test leaves on an element, to see whether a draw kept it. */
    __mark?: string;
  }
}
