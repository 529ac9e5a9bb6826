import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { DIST, SETTINGS, WINDOW, launch, open, serve, type Served } from './harness';

let browser: Browser;
let served: Served;

beforeAll(async () => {
  [browser, served] = await Promise.all([launch(), serve()]);
});
afterAll(async () => {
  await browser?.close();
  await served?.close();
});

// Records every load or script the page's policy refused.
const RECORD_VIOLATIONS = `
  window.__violations = [];
  document.addEventListener('securitypolicyviolation', (e) =>
    window.__violations.push(e.effectiveDirective + ' ' + (e.blockedURI || 'inline')));
`;

const answers = { window_info: WINDOW, bui_complete: { value: true }, get_browser_settings: SETTINGS() };
const violations = (page: Page): Promise<string[] | undefined> => page.evaluate(() => window.__violations);

describe('content policy', () => {
  it('the built page carries the policy and the interface draws under it with nothing refused', async () => {
    const html = readFileSync(join(DIST, 'index.html'), 'utf8');
    expect(html).toMatch(/<meta http-equiv="Content-Security-Policy" content="default-src 'none'; script-src 'self';/);
    expect(html).not.toMatch(/<script>/);
    const page = await open(browser, served, { answers, init: RECORD_VIOLATIONS });
    await page.waitForSelector('.browser-shell', { state: 'attached' });
    expect(await page.evaluate(() => document.getElementById('root')!.childElementCount)).toBeGreaterThan(0);
    await page.evaluate(() => document.fonts.ready);
    expect(await violations(page)).toEqual([]);
    await page.context().close();
  });

  it('an inline script added to the page does not run, and the interface still draws', async () => {
    const html = readFileSync(join(DIST, 'index.html'), 'utf8').replace(
      '</head>',
      '<script>window.__inlineRan = true;</script></head>',
    );
    served.extra.set('/inline.html', { type: 'text/html', body: html });
    const page = await open(browser, served, { answers, init: RECORD_VIOLATIONS, path: '/inline.html' });
    await page.waitForSelector('.browser-shell', { state: 'attached' });
    expect(await page.evaluate(() => window.__inlineRan)).toBeUndefined();
    expect(await violations(page)).toEqual(['script-src-elem inline']);
    // An attribute handler is inline script too.
    // Judged once the error has been dispatched: a listener added after the
    // attribute runs after the attribute's handler would have.
    await page.evaluate(
      () =>
        new Promise<void>((done) => {
          const img = document.createElement('img');
          img.setAttribute('onerror', 'window.__handlerRan = true');
          img.addEventListener('error', () => done());
          img.src = 'data:image/png;base64,AAAA';
          document.body.append(img);
        }),
    );
    expect(await page.evaluate(() => window.__handlerRan)).toBeUndefined();
    await page.context().close();
  });
});
