// Time per keystroke to rank the rows of tab search (300 open tabs in 6
// windows, 25 closed tabs), in Debian's Chromium and in the desktop engine (the
// real browser's chrome page under a virtual display). Prints median and p95
// per keystroke, and per opening (the first ranking of fresh lists).
//
//   node --experimental-websocket bench/tab_search/ranking.mjs [--rounds N] [--parvello PATH]
import { createRequire } from 'node:module';
import { join } from 'node:path';
import {
  start_display, start_browser, find_chrome_page, sleep, CALL_SCRIPT,
} from '../../tests/e2e/harness.mjs';

const here = new URL('.', import.meta.url).pathname;
const ui = join(here, '..', '..', 'ui');
const require = createRequire(join(ui, 'package.json'));
const esbuild = require('esbuild');
const { chromium } = require('playwright-core');

const argv = process.argv.slice(2);
const option = (name, fallback) => {
  const i = argv.indexOf(`--${name}`);
  return i >= 0 ? argv[i + 1] : fallback;
};
const rounds = Number(option('rounds', 20));
const parvello = option('parvello', join(here, '..', '..', 'build', 'default', 'src', 'parvello'));

const bundle = esbuild.buildSync({
  entryPoints: [join(here, 'rank_driver.ts')],
  bundle: true,
  write: false,
  format: 'iife',
  globalName: 'tab_search_bench',
  target: 'chrome102',
  nodePaths: [join(ui, 'node_modules')],
  jsx: 'automatic',
  jsxImportSource: 'preact',
}).outputFiles[0].text;

const expression = `(() => { ${bundle}; tab_search_bench.run(2); return tab_search_bench.run(${rounds}); })()`;

function report(engine, { openings, keystrokes }) {
  const line = (what, times) => {
    const at = (q) => times[Math.min(times.length - 1, Math.floor(q * times.length))];
    return `${times.length} ${what}, median ${at(0.5).toFixed(3)} ms, p95 ${at(0.95).toFixed(3)} ms`;
  };
  console.log(`${engine}: ${line('keystrokes', keystrokes)}; ${line('openings', openings)}`);
}

const browser = await chromium.launch({ executablePath: process.env.PARVELLO_CHROMIUM ?? '/usr/bin/chromium', args: ['--headless', '--no-sandbox'] });
const page = await browser.newPage();
await page.goto('about:blank');
report('Debian Chromium', await page.evaluate(expression));
await browser.close();

const display = await start_display();
const started = await start_browser(parvello, display.display);
try {
  if (started.unavailable) throw new Error(`the browser opened no window: ${started.unavailable}`);
  const find = async (label) => {
    for (let i = 0; i < 600; i++) {
      const p = await find_chrome_page(started.browser.port, label).catch(() => null);
      if (p) return p;
      await sleep(100);
    }
    throw new Error(`no ${label} page`);
  };
  const setup = await find('setup');
  await setup.eval(`setTimeout(() => ${CALL_SCRIPT}('complete_bui', {}), 200), true`);
  setup.close();
  const chrome = await find('main');
  const r = await chrome.send('Runtime.evaluate', { expression, returnByValue: true }, 120000);
  report('desktop engine (Qt WebEngine)', r.result.value);
  chrome.close();
} finally {
  await started.browser.stop();
  display.stop();
}
