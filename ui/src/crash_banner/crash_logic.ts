// What the crash banner says, from the previous run's record and the start
// step's answer. Pure.
import type { PreviousRun } from '../bridge/commands';

/** The previous run ended without an orderly exit. */
export function was_unclean(previous_run: PreviousRun | null): boolean {
  return previous_run?.outcome === 'unclean';
}

/**
 * Only a window whose `browser_ui_ready` answered "restored" got its tabs
 * back; a later, private or fresh window did not, and must not claim it.
 */
export function tabs_restored(startup: string | null): boolean {
  return startup === 'restored';
}
