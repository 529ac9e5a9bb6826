// How a desktop suite waits: for conditions, bounded only against a hang.

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Every limit of the harness bounds a hang, never the speed of the machine:
// on a busy machine a step may take long, and a limit only stops a run that
// would otherwise never end. One bound for all of them.
export const HANG_LIMIT_MS = 120000;

// Fails at once when `browser` (start_browser's) has ended: a suite's steps
// must not wait out their limits on a browser that is gone.
export function check_running(browser) {
  const ended = browser?.ended();
  if (ended) throw new Error(`the browser ended during the run: ${ended}`);
}

// Polls `fn` until it gives a truthy value (not an Error) and answers it.
// Fails with the last error once HANG_LIMIT_MS has passed (a hang, never a
// slow machine), or at once when `browser` is given and has ended. A wait
// takes no limit of its own: a number where the browser goes is refused, so
// no call reads as a limit that does not hold.
export async function wait_until(what, fn, browser = null) {
  if (typeof browser === 'number') throw new TypeError(`wait_until(${what}): a wait takes no limit of its own`);
  const end = Date.now() + HANG_LIMIT_MS;
  let last;
  while (Date.now() < end) {
    check_running(browser);
    last = await fn().catch((e) => (e instanceof Error ? e : new Error(String(e?.message ?? e))));
    if (last && !(last instanceof Error)) return last;
    await sleep(100);
  }
  throw new Error(`${what}: ${last instanceof Error ? last.message : 'not within the time'}`);
}
