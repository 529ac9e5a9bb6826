import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launch, serve } from './harness.mjs';

const SCRIPTS = join(dirname(fileURLToPath(import.meta.url)), '..');
const read = (name) => readFileSync(join(SCRIPTS, name), 'utf8');
const PROBE = read('velmoray_probe.js');
const CLEANUP = read('velmoray_cleanup.js');
// The backend fills the two slots with JSON literals.
const inject = (url, selectors) => read('velmoray_inject.js')
  .replace('__VELMORAY_URL__', JSON.stringify(url))
  .replace('__VELMORAY_SELECTORS__', JSON.stringify(selectors));

const ADS = `<!doctype html><body>
<div class="ad-slot wide" id="top">ad</div>
<p class="text" id="para">words</p>
<div id="${'x'.repeat(257)}" class="${'y'.repeat(257)}">long</div>
<div id="sky">sky</div>
</body>`;
// Forty plain elements, then the ad element at the very end.
const LONG = `<!doctype html><body>${Array.from({ length: 40 }, (_, i) => `<p class="p${i}"></p>`).join('')}
<div class="ad-slot" id="slot">ad</div></body>`;
const many = (n) => `<!doctype html><body>${Array.from({ length: n }, (_, i) => `<i class="c${i}"></i>`).join('')}</body>`;

let browser;
let server;

before(async () => {
  [browser, server] = await Promise.all([launch(), serve({ '/ads': ADS, '/long': LONG, '/many': many(5000) })]);
});

after(async () => {
  await browser?.close();
  await server?.close();
});

// Runs a page script as the engine's script execution does: its completion value is the answer.
const run = (page, script) => page.evaluate((source) => (0, eval)(source), script);
const display = (page, selector) => page.evaluate((s) => getComputedStyle(document.querySelector(s)).display, selector);

test('probe reports once, then null until the tree changes', async () => {
  const page = await browser.newPage();
  await page.goto(`${server.url}/ads`);
  // A busy machine must not end the walk on its time budget before the first element.
  await page.evaluate(() => { performance.now = () => 0; });
  const first = await run(page, PROBE);
  assert.equal(first.url, `${server.url}/ads`);
  assert.deepEqual(first.classes, ['ad-slot', 'wide', 'text']);
  assert.deepEqual(first.ids, ['top', 'para', 'sky']);
  assert.equal(await run(page, PROBE), null);
  await page.evaluate(() => { document.getElementById('para').className = 'sponsored'; });
  const again = await run(page, PROBE);
  assert.ok(again && again.classes.includes('sponsored'));
  assert.equal(await run(page, PROBE), null);
  await page.close();
});

test('hidden or loading documents answer null', async () => {
  const page = await browser.newPage();
  await page.goto(`${server.url}/ads`);
  await page.evaluate(() => Object.defineProperty(document, 'hidden', { configurable: true, get: () => true }));
  assert.equal(await run(page, PROBE), null);
  await page.evaluate(() => {
    delete document.hidden;
    Object.defineProperty(document, 'readyState', { configurable: true, get: () => 'loading' });
  });
  assert.equal(await run(page, PROBE), null);
  assert.equal(await page.evaluate(() => window.__parvelloVelmorayProbe), undefined);
  await page.close();
});

test('probe visits at most 4000 elements', async () => {
  const page = await browser.newPage();
  await page.goto(`${server.url}/many`);
  // The head and body count as elements too; the clock must not end the walk first.
  await page.evaluate(() => { performance.now = () => 0; });
  const answer = await run(page, PROBE);
  assert.equal(answer.classes.length, 4000 - 2);
  assert.equal(answer.classes.at(-1), 'c3997');
  await page.close();
});

// A clock that moves 1 ms each time it is read: the 4 ms budget of a call
// runs out after five elements, as on a machine too busy to walk further.
const slow_clock = (page) => page.evaluate(() => { let t = 0; performance.now = () => t++; });

test('a walk cut short by its time budget resumes at the next call until the document is seen', async () => {
  const page = await browser.newPage();
  await page.goto(`${server.url}/long`);
  await slow_clock(page);
  const answers = [];
  for (let call = 0; call < 20; call++) {
    const answer = await run(page, PROBE);
    if (answer === null) break;
    answers.push(answer);
  }
  // head, body, 40 paragraphs and the ad: 43 elements, five per call.
  assert.equal(answers.length, 9);
  assert.deepEqual(answers[0].classes, ['p0', 'p1', 'p2']);
  for (let i = 1; i < answers.length; i++) {
    // Each call reports all that was gathered so far, and adds at most five elements.
    assert.deepEqual(answers[i].classes.slice(0, answers[i - 1].classes.length), answers[i - 1].classes);
    assert.ok(answers[i].classes.length - answers[i - 1].classes.length <= 5);
  }
  const last = answers.at(-1);
  assert.equal(last.url, `${server.url}/long`);
  assert.equal(last.classes.length, 41);
  assert.equal(last.classes.at(-1), 'ad-slot');
  assert.deepEqual(last.ids, ['slot']);
  assert.equal(await run(page, PROBE), null);
  await page.close();
});

test('a change during a resumed walk starts it over from the top', async () => {
  const page = await browser.newPage();
  await page.goto(`${server.url}/long`);
  await slow_clock(page);
  assert.deepEqual((await run(page, PROBE)).classes, ['p0', 'p1', 'p2']);
  await page.evaluate(() => { document.querySelector('.p0').className = 'changed'; });
  assert.deepEqual((await run(page, PROBE)).classes, ['changed', 'p1', 'p2']);
  let answer;
  for (let call = 0; call < 20; call++) {
    const next = await run(page, PROBE);
    if (next === null) break;
    answer = next;
  }
  assert.equal(answer.classes.includes('p0'), false);
  assert.equal(answer.classes.at(-1), 'ad-slot');
  await page.close();
});

test('a walk cut short by the element budget resumes; the name bound ends it', async () => {
  const page = await browser.newPage();
  await page.goto(`${server.url}/many`);
  await page.evaluate(() => { performance.now = () => 0; });
  assert.equal((await run(page, PROBE)).classes.length, 4000 - 2);
  // Two more names reach the bound of 4000: the walk is over for this document.
  const second = await run(page, PROBE);
  assert.equal(second.classes.length, 4000);
  assert.equal(second.classes.at(-1), 'c3999');
  assert.equal(await run(page, PROBE), null);
  await page.close();
});

test('injection hides, keeps its sheet for the same list, and skips rejected selectors', async () => {
  const page = await browser.newPage();
  await page.goto(`${server.url}/ads`);
  await page.evaluate(() => {
    const own = new CSSStyleSheet();
    own.replaceSync('p { color: red; }');
    document.adoptedStyleSheets = [own];
  });
  const url = `${server.url}/ads`;
  await run(page, inject(url, ['#sky', '.ad-slot', 'div:-abp-has(.x)']));
  assert.equal(await display(page, '.ad-slot'), 'none');
  assert.equal(await display(page, '#sky'), 'none');
  assert.equal(await display(page, '#para'), 'block');
  const sheets = await page.evaluate(() => ({
    count: document.adoptedStyleSheets.length,
    rules: window.__parvelloVelmorayCosmetics.sheet.cssRules.length,
    signature: window.__parvelloVelmorayCosmetics.signature,
  }));
  assert.deepEqual(sheets, { count: 2, rules: 2, signature: '["#sky",".ad-slot","div:-abp-has(.x)"]' });

  await page.evaluate(() => { window.__kept = window.__parvelloVelmorayCosmetics.sheet; });
  await run(page, inject(url, ['#sky', '.ad-slot', 'div:-abp-has(.x)']));
  assert.equal(await page.evaluate(() => window.__parvelloVelmorayCosmetics.sheet === window.__kept), true);

  // Another address: the page moved on, nothing changes.
  await run(page, inject(`${url}#elsewhere`, ['#para']));
  assert.equal(await display(page, '#para'), 'block');

  // A new list replaces the sheet and keeps the page's own.
  await run(page, inject(url, ['#para']));
  assert.equal(await display(page, '#para'), 'none');
  assert.equal(await display(page, '.ad-slot'), 'block');
  assert.equal(await page.evaluate(() => document.adoptedStyleSheets.length), 2);
  await page.close();
});

test('cleanup removes the sheet and both globals; the next probe reports in full', async () => {
  const page = await browser.newPage();
  await page.goto(`${server.url}/ads`);
  await run(page, CLEANUP);  // nothing to do on a fresh page
  const url = `${server.url}/ads`;
  assert.ok(await run(page, PROBE));
  await run(page, inject(url, ['.ad-slot']));
  assert.equal(await display(page, '.ad-slot'), 'none');
  await run(page, CLEANUP);
  assert.equal(await display(page, '.ad-slot'), 'block');
  assert.deepEqual(await page.evaluate(() => [
    window.__parvelloVelmorayProbe, window.__parvelloVelmorayCosmetics, document.adoptedStyleSheets.length,
  ]), [undefined, undefined, 0]);
  const full = await run(page, PROBE);
  assert.deepEqual(full.classes, ['ad-slot', 'wide', 'text']);
  await page.close();
});
