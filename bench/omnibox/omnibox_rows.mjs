// Time per keystroke to compute the omnibox rows (5000 history entries, 1000
// bookmarks, 40 tabs), in Debian's Chromium and in the desktop engine (the
// real browser's chrome page under a virtual display). Prints median and p95.
//
//   node --experimental-websocket bench/omnibox/omnibox_rows.mjs [--rounds N] [--parvello PATH]
import { join } from 'node:path';
import { option, bundle_driver, in_both_engines } from '../interface_engines.mjs';

const here = new URL('.', import.meta.url).pathname;
const rounds = Number(option('rounds', 20));
const bundle = bundle_driver(join(here, 'rows_driver.ts'), 'omnibox_bench');

const expression = `(() => { ${bundle}; omnibox_bench.run(2); return omnibox_bench.run(${rounds}); })()`;

function report(engine, times) {
  const at = (q) => times[Math.min(times.length - 1, Math.floor(q * times.length))];
  console.log(`${engine}: ${times.length} keystrokes, median ${at(0.5).toFixed(3)} ms, p95 ${at(0.95).toFixed(3)} ms`);
}

await in_both_engines(expression, report);
