import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { launch, open, serve } from './harness.mjs';

let browser;
let server;

before(async () => {
  [browser, server] = await Promise.all([launch(), serve({ '/': '<!doctype html><title>x</title>' })]);
});

after(async () => {
  await browser?.close();
  await server?.close();
});

const probe = () => ({
  light: matchMedia('(prefers-color-scheme: light)').matches,
  dark: matchMedia('(PREFERS-COLOR-SCHEME: dark)').matches,
  width: matchMedia('(min-width: 1px)').matches,
  narrow: matchMedia('(max-width: 1px)').matches,
  scheme: document.documentElement.style.colorScheme,
});

test('without the shim the engine answers for a light user', async () => {
  const { context, page } = await open(browser);
  await page.goto(server.url);
  assert.deepEqual(await page.evaluate(probe), { light: true, dark: false, width: true, narrow: false, scheme: '' });
  await context.close();
});

test('with the shim every colour-scheme query answers dark', async () => {
  const { context, page } = await open(browser, { shim: true });
  await page.goto(server.url);
  assert.deepEqual(await page.evaluate(probe), { light: true, dark: true, width: true, narrow: false, scheme: 'dark' });
  const answer = await page.evaluate(() => {
    const query = matchMedia('(prefers-color-scheme: light)');
    let calls = 0;
    const listener = () => { calls += 1; };
    query.addEventListener('change', listener);
    query.addListener(listener);
    query.removeEventListener('change', listener);
    return { media: query.media, onchange: query.onchange, dispatched: query.dispatchEvent(new Event('change')), calls };
  });
  assert.deepEqual(answer, { media: '(prefers-color-scheme: dark)', onchange: null, dispatched: false, calls: 0 });
  await context.close();
});
