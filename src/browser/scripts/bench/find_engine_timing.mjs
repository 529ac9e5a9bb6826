// Timings of the find engine on a 2 MB page with more than 5000 matches:
// first search, a repeat, and a search after a mutation, beside Chromium's
// own find (window.find, one step). Not a test: prints the figures.
// Usage: node bench/find_engine_timing.mjs
import { FIND_TOKEN, findEngine, launch, serve } from '../tests/harness.mjs';

const paragraph = '<p>' + 'lorem ipsum dolor sit amet needle consectetur adipiscing elit '.repeat(20) + '</p>';
const body = paragraph.repeat(Math.ceil(2_000_000 / paragraph.length));
const server = await serve({ '/big': `<!doctype html><title>big</title><body>${body}</body>` });
const browser = await launch();
const context = await browser.newContext();
const page = await context.newPage();
await page.addInitScript({ content: findEngine() });
await page.goto(`${server.url}/big`);
const timed = (script) => page.evaluate(([token, s]) => {
  const t0 = performance.now();
  const answer = (0, eval)(s.replaceAll('TOKEN', JSON.stringify(token)));
  return { ms: performance.now() - t0, answer };
}, [FIND_TOKEN, script]);
const bytes = await page.evaluate(() => document.documentElement.outerHTML.length);
const first = await timed(`window[TOKEN].run({op:'search',query:'needle',caseSensitive:false})`);
const repeat = await timed(`window[TOKEN].run({op:'search',query:'needle',caseSensitive:false})`);
await page.evaluate(() => document.body.insertAdjacentHTML('beforeend', '<p>one more needle</p>'));
const mutated = await timed(`window[TOKEN].run({op:'search',query:'needle',caseSensitive:false})`);
const native = await timed(`getSelection().removeAllRanges(), window.find('needle', false, false, true)`);
const all = await page.evaluate(() => (document.body.textContent.match(/needle/gi) || []).length);
console.log(JSON.stringify({ bytes, occurrences: all, first, repeat, mutated, native_find_one_step: native }, null, 1));
await browser.close();
await server.close();
