// Timings of the cosmetic probe on pages of 4,000 elements below the
// document element, in Debian's Chromium: the walk in the page (the probe's
// own cost, bounded at 4,000 elements, 4 ms and 4,000 names), the whole
// evaluation as the engine's script call sees it (the answer made into
// JSON included), the probe of an unchanged page (null), and the walk of all
// 4,000 elements with the 4 ms budget taken away (its clock stopped), which
// shows what the budget cuts off. Each run starts from a page the cleanup
// script has reset, so every probe walks. Chromium gives pages a clock of
// 0.1 ms steps.
// Not a test: prints the figures.
// Usage: node bench/velmoray_probe_timing.mjs [--runs N]
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launch, serve } from '../tests/harness.mjs';

const SCRIPTS = join(dirname(fileURLToPath(import.meta.url)), '..');
const PROBE = readFileSync(join(SCRIPTS, 'velmoray_probe.js'), 'utf8');
const CLEANUP = readFileSync(join(SCRIPTS, 'velmoray_cleanup.js'), 'utf8');
const runsAt = process.argv.indexOf('--runs');
const RUNS = runsAt > 0 ? Number(process.argv[runsAt + 1]) : 31;

// <head> and <body> are two of the 4,000; the last element carries
// "probe-end", so an answer holding it comes from a walk that reached the end.
const BODY_ELEMENTS = 3998;
function page(element) {
  const parts = [];
  for (let i = 0; i < BODY_ELEMENTS - 1; i += 1) parts.push(element(i));
  parts.push('<i class="probe-end"></i>');
  return `<!doctype html><body>${parts.join('')}</body>`;
}
const pages = {
  // A typical layout: names from a pool of 600 classes, one element in 20 with an id.
  '/shared': page((i) => `<div class="cell c${i % 600} ${i % 3 ? 'wide' : 'narrow'}"${i % 20 ? '' : ` id="n${i}"`}></div>`),
  // Every element a name of its own: an answer of up to 3,998 names, and
  // the elements visited are the names plus <head> and <body>.
  '/unique': page((i) => `<div class="u${i}"></div>`),
};

const server = await serve(pages);
const browser = await launch();
const percentile = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * p))];
const summary = (values) => {
  const s = [...values].sort((a, b) => a - b);
  return { median: +percentile(s, 0.5).toFixed(3), p90: +percentile(s, 0.9).toFixed(3), max: +s[s.length - 1].toFixed(3) };
};

const results = {};
for (const path of Object.keys(pages)) {
  const tab = await browser.newPage();
  await tab.goto(`${server.url}${path}`);
  const elements = await tab.evaluate(() => document.documentElement.querySelectorAll('*').length);
  const walk = [];
  const call = [];
  const unchanged = [];
  const unbounded = [];
  const visited = [];
  let complete = 0;
  let names = 0;
  let bytes = 0;
  for (let run = 0; run < RUNS; run += 1) {
    await tab.evaluate((s) => (0, eval)(s), CLEANUP);
    // The walk timed inside the page, and its answer as the engine's call returns it (JSON).
    const t0 = performance.now();
    const inPage = await tab.evaluate((s) => {
      const start = performance.now();
      const answer = (0, eval)(s);
      const ms = performance.now() - start;
      return { ms, text: JSON.stringify(answer) };
    }, PROBE);
    call.push(performance.now() - t0);
    walk.push(inPage.ms);
    const answer = JSON.parse(inPage.text);
    names = answer.classes.length + answer.ids.length;
    bytes = inPage.text.length;
    if (answer.classes.includes('probe-end')) complete += 1;
    if (path === '/unique') visited.push(names + 2);
    unchanged.push(await tab.evaluate((s) => {
      const start = performance.now();
      const answer = (0, eval)(s);
      if (answer !== null) throw new Error('an unchanged page answered again');
      return performance.now() - start;
    }, PROBE));
    await tab.evaluate((s) => (0, eval)(s), CLEANUP);
    unbounded.push(await tab.evaluate((s) => {
      const now = performance.now.bind(performance);
      performance.now = () => 0;
      try {
        const start = now();
        const answer = (0, eval)(s);
        if (!answer.classes.includes('probe-end')) throw new Error('the walk stopped before the end');
        return now() - start;
      } finally {
        delete performance.now;
      }
    }, PROBE));
  }
  results[path.slice(1)] = {
    elements,
    names,
    answer_bytes: bytes,
    walks_reaching_the_end: `${complete}/${RUNS}`,
    ...(visited.length ? { elements_visited: summary(visited) } : {}),
    walk_ms: summary(walk),
    walk_without_budget_ms: summary(unbounded),
    call_ms: summary(call),
    unchanged_ms: summary(unchanged),
  };
  await tab.close();
}
console.log(JSON.stringify({ chromium: browser.version(), runs: RUNS, pages: results }, null, 1));
await browser.close();
await server.close();
