import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { FIND_TOKEN, findEngine, launch, serve, until } from './harness.mjs';

let browser;
let server;
let crossOrigin;

const FRAME_TEXT = '<!doctype html><body><p>inside the frame needle</p>';

before(async () => {
  crossOrigin = await serve({ '/frame': FRAME_TEXT }, '127.0.0.3');
  const port = new URL(crossOrigin.url).port;
  [browser, server] = await Promise.all([
    launch(),
    serve({
      '/frame': FRAME_TEXT,
      '/frames': '<!doctype html><body><p>top</p><iframe src="/frame"></iframe>' +
        `<iframe src="http://127.0.0.3:${port}/frame"></iframe>`,
      '/blank': '<!doctype html><body></body>',
    }),
  ]);
});

after(async () => {
  await browser?.close();
  await server?.close();
  await crossOrigin?.close();
});

// A page with the engine installed; `highlights: false` removes the
// highlight registry before the engine runs, as in Chromium 102.
async function pageWith(body, { highlights = true, path = '/blank' } = {}) {
  const context = await browser.newContext();
  const page = await context.newPage();
  page.on('pageerror', (error) => console.error('page error:', error.message));
  if (!highlights) {
    await page.addInitScript({ content: 'delete CSS.highlights; delete window.Highlight;' });
  }
  await page.addInitScript({ content: findEngine() });
  await page.goto(server.url + path);
  if (body !== null) await page.evaluate((html) => { document.body.innerHTML = html; }, body);
  return { context, page };
}

const run = (page, command) =>
  page.evaluate(([token, cmd]) => window[token].run(cmd), [FIND_TOKEN, command]);
const search = (page, query, caseSensitive = false) => run(page, { op: 'search', query, caseSensitive });
const ranges = (page) =>
  page.evaluate(() => {
    const h = CSS.highlights.get('parvello-find-match');
    return h ? [...h].map((r) => r.toString()) : [];
  });

test('answers in the documented shape; matches never overlap', async () => {
  const { context, page } = await pageWith('<p>aaaa</p>');
  const answer = await search(page, 'aa');
  assert.deepEqual(Object.keys(answer), ['supported', 'match_count', 'current_match']);
  assert.deepEqual(answer, { supported: true, match_count: 2, current_match: 1 });
  assert.deepEqual(await search(page, ''), { supported: true, match_count: 0, current_match: 0 });
  assert.deepEqual(await run(page, null), { supported: true, match_count: 0, current_match: 0 });
  assert.deepEqual(await run(page, { op: 'bogus' }), { supported: true, match_count: 0, current_match: 0 });
  await context.close();
});

test('next and previous wrap around; counts 0 with no matches', async () => {
  const { context, page } = await pageWith('<p>x y x y x</p>');
  assert.equal((await search(page, 'x')).match_count, 3);
  assert.equal((await run(page, { op: 'previous' })).current_match, 3);
  assert.equal((await run(page, { op: 'next' })).current_match, 1);
  await run(page, { op: 'next' });
  await run(page, { op: 'next' });
  assert.equal((await run(page, { op: 'next' })).current_match, 1);
  await search(page, 'zzz');
  assert.deepEqual(await run(page, { op: 'next' }), { supported: true, match_count: 0, current_match: 0 });
  await context.close();
});

test('a page with 6000 occurrences answers 5000', async () => {
  const { context, page } = await pageWith(null);
  await page.evaluate(() => { document.body.textContent = 'ab '.repeat(6000); });
  assert.deepEqual(await search(page, 'ab'), { supported: true, match_count: 5000, current_match: 1 });
  await context.close();
});

test('case folding keeps exact ranges after U+0130', async () => {
  const { context, page } = await pageWith('<p>\u0130x \u0130x ix</p>');
  // U+0130 lower-cases to two code units; the ranges still cover the document's characters.
  const answer = await search(page, '\u0130x');
  assert.equal(answer.match_count, 2);
  assert.deepEqual(await ranges(page), ['\u0130x', '\u0130x']);
  assert.equal((await search(page, 'x')).match_count, 3);
  assert.deepEqual(await ranges(page), ['x', 'x', 'x']);
  assert.equal((await search(page, 'IX')).match_count, 1);
  assert.deepEqual(await ranges(page), ['ix']);
  assert.equal((await search(page, 'IX', true)).match_count, 0);
  await context.close();
});

test('no match runs across paragraphs; skipped and hidden text is not found', async () => {
  const { context, page } = await pageWith(
    '<p>ab</p><p>cd</p><textarea>needle</textarea><div hidden>needle</div>' +
      '<span aria-hidden="true">needle</span><span>ne</span><span>edle</span>');
  assert.equal((await search(page, 'bc')).match_count, 0);
  assert.equal((await search(page, 'needle')).match_count, 1);
  await context.close();
});

test('a same-origin frame is searched, a cross-origin one is not', async () => {
  const { context, page } = await pageWith(null, { path: '/frames' });
  await page.waitForFunction(() => [...document.querySelectorAll('iframe')].every((f) => {
    try { return f.contentDocument === null || f.contentDocument.readyState === 'complete'; } catch { return true; }
  }));
  // The cross-origin frame really loaded: its page is there, out of reach.
  await page.waitForFunction(() => window.frames.length === 2 && window.frames[1].length === 0);
  assert.ok(page.frames().some((f) => f.url().startsWith('http://127.0.0.3:')));
  await until(async () => {
    const f = page.frames().find((x) => x.url().startsWith('http://127.0.0.3:'));
    return f && (await f.evaluate(() => document.body?.textContent ?? '')).includes('needle');
  }, 'the cross-origin frame');
  const answer = await search(page, 'needle');
  assert.equal(answer.match_count, 1);
  await context.close();
});

test('changes to the page are seen; the engine\'s own style is not a change', async () => {
  const { context, page } = await pageWith('<p>one</p>');
  assert.equal((await search(page, 'one')).match_count, 1);
  assert.equal(await page.evaluate(() => document.querySelectorAll('#parvello-find-style').length), 1);
  await page.evaluate(() => document.body.insertAdjacentHTML('beforeend', '<p>one</p>'));
  await page.evaluate(() => new Promise((r) => setTimeout(r, 0)));
  assert.equal((await search(page, 'one')).match_count, 2);
  assert.equal((await run(page, { op: 'clear' })).match_count, 0);
  assert.deepEqual(await ranges(page), []);
  await context.close();
});

test('a second install keeps the first engine; the property is locked', async () => {
  const { context, page } = await pageWith('<p>kept</p>');
  await search(page, 'kept');
  const outcome = await page.evaluate(([token, script]) => {
    const first = window[token];
    (0, eval)(script);
    let replaced = true;
    try { window[token] = { run: () => 'page' }; } catch { replaced = false; }
    const d = Object.getOwnPropertyDescriptor(window, token);
    return { same: window[token] === first, writable: d.writable, configurable: d.configurable,
      enumerable: d.enumerable, keys: Object.keys(window).includes(token), replaced: window[token] !== first };
  }, [FIND_TOKEN, findEngine()]);
  assert.deepEqual(outcome, { same: true, writable: false, configurable: false, enumerable: false, keys: false,
    replaced: false });
  assert.equal((await run(page, { op: 'refresh' })).match_count, 1);
  await context.close();
});

test('without the highlight registry the markup is unchanged and the selection is the current match', async () => {
  const { context, page } = await pageWith('<p>alpha beta alpha</p>', { highlights: false });
  const before = await page.evaluate(() => document.documentElement.outerHTML);
  assert.deepEqual(await search(page, 'alpha'), { supported: true, match_count: 2, current_match: 1 });
  await run(page, { op: 'next' });
  const after = await page.evaluate(() => ({
    html: document.documentElement.outerHTML,
    selected: getSelection().toString(),
    offset: getSelection().getRangeAt(0).startOffset,
  }));
  assert.equal(after.html, before);
  assert.equal(after.selected, 'alpha');
  assert.equal(after.offset, 11);
  await context.close();
});
