// What the interface benchmarks share: their options, a driver bundled for
// the interface's engine, and one expression evaluated first in Debian's
// Chromium and then in the real browser's chrome page under a virtual display.
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { start_display, start_browser, find_chrome_page, sleep, CALL_SCRIPT } from '../tests/e2e/harness.mjs';

const root = join(new URL('.', import.meta.url).pathname, '..');
const ui = join(root, 'ui');
const require = createRequire(join(ui, 'package.json'));
const esbuild = require('esbuild');
const { chromium } = require('playwright-core');

const argv = process.argv.slice(2);
export const option = (name, fallback) => {
  const i = argv.indexOf(`--${name}`);
  return i >= 0 ? argv[i + 1] : fallback;
};
export const parvello_binary = () => option('parvello', join(root, 'build', 'default', 'src', 'parvello'));

// The driver at `entry` as one script that defines `global_name`.
export function bundle_driver(entry, global_name) {
  return esbuild.buildSync({
    entryPoints: [entry],
    bundle: true,
    write: false,
    format: 'iife',
    globalName: global_name,
    target: 'chrome102',
    nodePaths: [join(ui, 'node_modules')],
    jsx: 'automatic',
    jsxImportSource: 'preact',
  }).outputFiles[0].text;
}

// Evaluates `expression` in both engines and hands each answer to `report`.
export async function in_both_engines(expression, report) {
  const browser = await chromium.launch({ executablePath: process.env.PARVELLO_CHROMIUM ?? '/usr/bin/chromium', args: ['--headless', '--no-sandbox'] });
  const page = await browser.newPage();
  await page.goto('about:blank');
  report('Debian Chromium', await page.evaluate(expression));
  await browser.close();

  const display = await start_display();
  const started = await start_browser(parvello_binary(), display.display);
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
}
