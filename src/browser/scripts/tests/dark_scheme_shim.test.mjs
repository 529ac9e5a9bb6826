import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { launch, open, serve } from './harness.mjs';

let browser;
let server;

// Colours that come only from the page's own colour-scheme rules: in a
// <style>, nested in @supports, in a sheet added later and in a rule added
// through the CSSOM.
const STYLED = `<!doctype html><title>styled</title>
<style>
  body { background: rgb(255, 255, 255); color: rgb(0, 0, 0) }
  @media (prefers-color-scheme: dark) { body { background: rgb(20, 20, 20) } }
  @media screen and (prefers-color-scheme: light) { body { color: rgb(200, 0, 0) } }
  @supports (display: block) { @media not all and (prefers-color-scheme: dark) { h1 { color: rgb(0, 0, 200) } } }
</style>
<h1>head</h1><p id="later">later</p><p id="inserted">inserted</p>`;

before(async () => {
  [browser, server] = await Promise.all([launch(), serve({ '/': '<!doctype html><title>x</title>', '/styled': STYLED })]);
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

const colours = () => {
  const of = (selector, property) => getComputedStyle(document.querySelector(selector))[property];
  return {
    background: of('body', 'backgroundColor'),
    text: of('body', 'color'),
    head: of('h1', 'color'),
    later: of('#later', 'color'),
    inserted: of('#inserted', 'color'),
  };
};

// Adds a sheet and a CSSOM rule once the page has loaded, as a page script would.
const addLater = () => {
  const style = document.createElement('style');
  style.textContent = '@media (prefers-color-scheme: dark) { #later { color: rgb(0, 150, 0) } }';
  document.head.appendChild(style);
  const sheet = document.styleSheets[0];
  sheet.insertRule('@media (prefers-color-scheme: dark) { #inserted { color: rgb(150, 0, 150) } }', sheet.cssRules.length);
};

test('the page style sheets take their dark rules with the shim, their light ones without', async () => {
  const light = { background: 'rgb(255, 255, 255)', text: 'rgb(200, 0, 0)', head: 'rgb(0, 0, 200)',
    later: 'rgb(200, 0, 0)', inserted: 'rgb(200, 0, 0)' };
  const dark = { background: 'rgb(20, 20, 20)', text: 'rgb(0, 0, 0)', head: 'rgb(0, 0, 0)',
    later: 'rgb(0, 150, 0)', inserted: 'rgb(150, 0, 150)' };
  for (const [shim, expected] of [[false, light], [true, dark]]) {
    const { context, page } = await open(browser, { shim });
    await page.goto(`${server.url}/styled`);
    await page.evaluate(addLater);
    // The observer turns a new sheet after the task that added it.
    await page.waitForFunction((want) => getComputedStyle(document.getElementById('later')).color === want,
      expected.later);
    assert.deepEqual(await page.evaluate(colours), expected, `shim ${shim}`);
    await context.close();
  }
});
