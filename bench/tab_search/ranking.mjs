// Time per keystroke to rank the rows of tab search (300 open tabs in 6
// windows, 25 closed tabs), in Debian's Chromium and in the desktop engine (the
// real browser's chrome page under a virtual display). Prints median and p95
// per keystroke, and per opening (the first ranking of fresh lists).
//
//   node --experimental-websocket bench/tab_search/ranking.mjs [--rounds N] [--parvello PATH]
import { join } from 'node:path';
import { option, bundle_driver, in_both_engines } from '../interface_engines.mjs';

const here = new URL('.', import.meta.url).pathname;
const rounds = Number(option('rounds', 20));
const bundle = bundle_driver(join(here, 'rank_driver.ts'), 'tab_search_bench');

const expression = `(() => { ${bundle}; tab_search_bench.run(2); return tab_search_bench.run(${rounds}); })()`;

function report(engine, { openings, keystrokes }) {
  const line = (what, times) => {
    const at = (q) => times[Math.min(times.length - 1, Math.floor(q * times.length))];
    return `${times.length} ${what}, median ${at(0.5).toFixed(3)} ms, p95 ${at(0.95).toFixed(3)} ms`;
  };
  console.log(`${engine}: ${line('keystrokes', keystrokes)}; ${line('openings', openings)}`);
}

await in_both_engines(expression, report);
