import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { readdirSync } from 'node:fs';
import { join } from 'node:path';
import { build } from 'esbuild';
import type { Browser, Page } from 'playwright-core';
import { DIST, animations_ended, launch, serve, type Served, WAIT_LIMIT_MS } from './harness';

let browser: Browser;
let served: Served;
let page: Page;

beforeAll(async () => {
  [browser, served] = await Promise.all([launch(), serve()]);
  const bundle = await build({
    entryPoints: [join(__dirname, 'kit_fixture.tsx')],
    bundle: true,
    write: false,
    format: 'esm',
    jsx: 'automatic',
    jsxImportSource: 'preact',
  });
  const sheet = readdirSync(join(DIST, 'assets')).find((f) => f.endsWith('.css'));
  served.extra.set('/kit.js', { type: 'text/javascript', body: bundle.outputFiles[0].text });
  served.extra.set('/kit.html', {
    type: 'text/html',
    body: `<!doctype html><html lang="en"><head><meta charset="UTF-8"><link rel="stylesheet" href="/assets/${sheet}"></head><body><div id="root"></div><script type="module" src="/kit.js"></script></body></html>`,
  });
  const context = await browser.newContext({ viewport: { width: 900, height: 900 } });
  context.setDefaultTimeout(WAIT_LIMIT_MS);
  page = await context.newPage();
  await page.goto(`${served.url}/kit.html`);
  await page.waitForSelector('#kit');
});
afterAll(async () => {
  await browser?.close();
  await served?.close();
});

const outer = (selector: string) => page.$eval(selector, (e) => e.outerHTML);
const classes = (selector: string) => page.$$eval(selector, (els) => els.map((e) => e.getAttribute('class')));

describe('control kit markup', () => {
  it('tooltip, badges, divider and surface', async () => {
    expect(await outer('#tooltip > span')).toBe(
      '<span class="mf-tooltip-wrap"><button type="button">R</button><span class="mf-tooltip" role="tooltip">Reload this page</span></span>',
    );
    expect(await classes('#badges > span')).toEqual([
      'mf-badge mf-badge-neutral',
      'mf-badge mf-badge-accent',
      'mf-badge mf-badge-success',
      'mf-badge mf-badge-warning',
    ]);
    expect(await outer('#dividers > div:nth-child(1)')).toBe('<div class="mf-divider"><span>or</span></div>');
    expect(await outer('#dividers > div:nth-child(2)')).toBe('<div class="mf-divider"></div>');
    expect(await outer('article')).toBe('<article class="mf-surface card">Surface</article>');
  });

  it('fields derive their id and trim their class', async () => {
    expect(await outer('#fields > label:nth-child(1)')).toBe(
      '<label class="mf-field wide"><span class="mf-field-label">Search history</span>' +
        '<input placeholder="Search" class="mf-input" id="mf-input-search-history"><span class="mf-field-hint">Type a word</span></label>',
    );
    expect(await outer('#fields > label:nth-child(2)')).toBe('<label class="mf-field"><input class="mf-input" id="given"></label>');
    expect(await page.$eval('#fields > label:nth-child(3)', (e) => e.getAttribute('class'))).toBe('mf-field');
    expect(await page.$eval('#engine', (e) => e.getAttribute('class'))).toBe('mf-input mf-select');
  });

  it('buttons render as buttons or, with a link target, as links with the same classes', async () => {
    expect(await page.$$eval('#buttons > *', (els) => els.map((e) => [e.tagName, e.getAttribute('class')]))).toEqual([
      ['BUTTON', 'mf-button mf-button-solid'],
      ['BUTTON', 'mf-button mf-button-outline extra'],
      ['A', 'mf-button mf-button-quiet'],
    ]);
    expect(await page.getAttribute('#buttons > a', 'href')).toBe('#somewhere');
    expect(await page.$eval('#buttons > button:nth-child(2)', (e) => (e as HTMLButtonElement).disabled)).toBe(true);
  });

  it('alerts carry their variant, role and mark', async () => {
    expect(await outer('#alerts > aside:nth-child(1)')).toBe(
      '<aside class="mf-alert mf-alert-success" role="status"><span class="mf-alert-mark">✓</span><div><strong>Saved</strong><span>All good.</span></div></aside>',
    );
    expect(await page.$$eval('#alerts .mf-alert-mark', (els) => els.map((e) => e.textContent))).toEqual(['✓', '!', 'i', 'i']);
    expect(await classes('#alerts > aside')).toEqual([
      'mf-alert mf-alert-success',
      'mf-alert mf-alert-warning',
      'mf-alert mf-alert-bogus',
      'mf-alert mf-alert-info',
    ]);
  });

  it('switches: own state across redraws, a controlled value only, knob 17 px right when checked', async () => {
    expect(await classes('#switches > label')).toEqual(['mf-switch', 'mf-switch', 'mf-switch is-disabled']);
    expect(await outer('#switches > label:nth-child(1)')).toBe(
      '<label class="mf-switch"><input type="checkbox"><span class="mf-switch-track"><span></span></span><span>Uncontrolled</span></label>',
    );
    const knob_x = (n: number) =>
      page.$eval(`#switches > label:nth-child(${n}) .mf-switch-track > span`, (e) => e.getBoundingClientRect().left);
    const checked = (n: number) => page.$eval(`#switches > label:nth-child(${n}) input`, (e) => (e as HTMLInputElement).checked);

    const draws = () => page.$eval('#kit', (e) => Number(e.getAttribute('data-draws')));
    const knob = '#switches > label:nth-child(1) .mf-switch-track > span';

    const off = await knob_x(1);
    await page.click('#switches > label:nth-child(1)');
    const before = await draws();
    await page.click('#redraw');
    await page.waitForFunction((n) => Number(document.querySelector('#kit')!.getAttribute('data-draws')) > n, before);
    await animations_ended(page, knob);
    expect(await checked(1)).toBe(true);
    expect((await knob_x(1)) - off).toBeCloseTo(17, 5);

    // The change handler puts the controlled value back and draws again.
    const before_controlled = await draws();
    await page.click('#switches > label:nth-child(2)');
    await page.waitForFunction((n) => Number(document.querySelector('#kit')!.getAttribute('data-draws')) > n, before_controlled);
    expect(await checked(2)).toBe(true);
    expect(await page.$eval('#switches > label:nth-child(3)', (e) => getComputedStyle(e).opacity)).toBe('0.5');
  });

  it('solid and outline buttons invert under the pointer; a quiet one only changes its text colour', async () => {
    const look = (sel: string) =>
      page.$eval(sel, (e) => {
        const s = getComputedStyle(e);
        return [s.backgroundColor, s.color];
      });
    // Judged once the element is under the pointer and its colour transitions have ended.
    const hovered = async (sel: string) => {
      await page.hover(sel);
      await page.waitForFunction((s) => document.querySelector(s)!.matches(':hover'), sel);
      await animations_ended(page, sel);
    };
    await hovered('#buttons > button:nth-child(1)');
    expect(await look('#buttons > button:nth-child(1)')).toEqual(['rgb(29, 29, 31)', 'rgb(247, 247, 242)']);
    await hovered('#buttons > a');
    expect(await look('#buttons > a')).toEqual(['rgba(0, 0, 0, 0)', 'rgb(29, 29, 31)']);
  });
});
