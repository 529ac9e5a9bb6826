// The New Tab page drawn by the chrome on the stand-in bridge: recent sites,
// the stored choices, and the background picture in the indexed database.
import { beforeAll, describe, expect, it } from 'vitest';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { ARTIFACTS, SETTINGS, WINDOW, calls, open, page_suite, tab, wait_for_calls, type Answer } from './harness';

const suite = page_suite();
const OUT = join(ARTIFACTS, 'newtab');

beforeAll(async () => {
  mkdirSync(OUT, { recursive: true });
});

const NEWTAB = tab('tab-1', { active: true, url: 'parvello//newtab', target: { kind: 'internal', route: 'newtab' } });
const visit = (url: string, title = '', visited_at = 1_700_000_000_000) => ({
  url,
  title,
  visited_at,
  visit_id: 1,
  journey_id: 1,
  predecessor_id: null,
  window_id: 'main',
  tab_id: 'tab-1',
});

async function newtab_page(
  answers: Record<string, Answer> = {},
  options: { storage?: Record<string, string>; color_scheme?: 'light' | 'dark'; width?: number; height?: number; init?: string } = {},
): Promise<Page> {
  const page = await open(suite.browser, suite.served, {
    width: options.width ?? 1280,
    height: options.height ?? 900,
    color_scheme: options.color_scheme,
    reduced_motion: true,
    storage: options.storage,
    init: options.init,
    answers: {
      window_info: WINDOW,
      bui_complete: { value: true },
      get_tabs: { value: [NEWTAB] },
      get_browser_settings: SETTINGS({ newTabRecents: true }),
      recent_pages: { value: [] },
      ...answers,
    },
  });
  await page.waitForSelector('.ntp');
  return page;
}

const hosts = (page: Page) => page.$$eval('.ntp-recent-host', (els) => els.map((e) => e.textContent));

// A PNG drawn in the page: `photo` is a gradient with shapes and grain,
// `clear` fully transparent, `light`/`dark` a soft gradient of that tone.
async function png(page: Page, width: number, height: number, kind: 'photo' | 'clear' | 'light' | 'dark'): Promise<Buffer> {
  const base64 = await page.evaluate(
    async ([w, h, k]) => {
      const c = document.createElement('canvas');
      c.width = w;
      c.height = h;
      const g = c.getContext('2d')!;
      if (k !== 'clear') {
        const sky = g.createLinearGradient(0, 0, w, h);
        const stops: Record<string, string[]> = {
          photo: ['#2d4f7c', '#e8a55a', '#3b2a1f'],
          light: ['#fdf6e3', '#dfe9f3', '#f3e7d3'],
          dark: ['#0b1020', '#1d2b4a', '#120d0a'],
        };
        stops[k].forEach((s, i) => sky.addColorStop(i / 2, s));
        g.fillStyle = sky;
        g.fillRect(0, 0, w, h);
        let seed = 7;
        const rnd = () => ((seed = (seed * 16807) % 2147483647) / 2147483647);
        for (let i = 0; i < 60; i++) {
          g.fillStyle = `hsla(${rnd() * 360}, 50%, ${k === 'dark' ? 20 : k === 'light' ? 88 : 50}%, 0.35)`;
          g.beginPath();
          g.arc(rnd() * w, rnd() * h, (rnd() * h) / 3, 0, Math.PI * 2);
          g.fill();
        }
        if (k === 'photo') {
          const data = g.getImageData(0, 0, w, h);
          for (let i = 0; i < data.data.length; i += 4) {
            const n = (rnd() - 0.5) * 24;
            data.data[i] += n;
            data.data[i + 1] += n;
            data.data[i + 2] += n;
          }
          g.putImageData(data, 0, 0);
        }
      }
      const blob: Blob = await new Promise((r) => c.toBlob((b) => r(b!), 'image/png'));
      const bytes = new Uint8Array(await blob.arrayBuffer());
      let text = '';
      for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
      return btoa(text);
    },
    [width, height, kind] as const,
  );
  return Buffer.from(base64, 'base64');
}

async function open_panel(page: Page) {
  if (!(await page.$('.ntp-customization-panel'))) await page.click('.ntp-customize');
  await page.waitForSelector('.ntp-customization-panel');
}

// Chooses a file and waits until the page is no longer busy.
async function choose(page: Page, buffer: Buffer, name = 'picture.png', mimeType = 'image/png') {
  await open_panel(page);
  await page.setInputFiles('.ntp-background-input', { name, mimeType, buffer });
  await page.waitForFunction(() => {
    const b = [...document.querySelectorAll('.ntp-background-controls button')].find((x) => x.textContent !== 'Remove image');
    return b && b.textContent === 'Choose image' && !(b as HTMLButtonElement).disabled;
  });
}

const error_text = (page: Page) => page.$eval('.ntp-background-controls', (e) => e.querySelector('[role=alert]')?.textContent ?? '');

// The stored record, read straight from the indexed database.
const stored = (page: Page) =>
  page.evaluate(
    () =>
      new Promise<null | { type: string; size: number; width: number; height: number; light: boolean }>((resolve, reject) => {
        const request = indexedDB.open('parvello-newtab', 1);
        request.onerror = () => reject(request.error);
        request.onsuccess = () => {
          const db = request.result;
          const get = db.transaction('preferences').objectStore('preferences').get('background');
          get.onsuccess = async () => {
            db.close();
            const record = get.result;
            if (!record) return resolve(null);
            const bitmap = await createImageBitmap(record.image);
            resolve({ type: record.image.type, size: record.image.size, width: bitmap.width, height: bitmap.height, light: record.light });
          };
        };
      }),
  );

// Records every load the page's content policy refused.
const RECORD_VIOLATIONS = `
  window.__violations = [];
  document.addEventListener('securitypolicyviolation', (e) => window.__violations.push(e.effectiveDirective + ' ' + e.blockedURI));
`;

// Chooses a file made in the page: a small PNG padded with zeros to `size`
// bytes (decoders stop at the PNG's end), without carrying megabytes over
// the protocol.
async function choose_padded(page: Page, size: number) {
  await open_panel(page);
  await page.evaluate(async (total) => {
    const c = document.createElement('canvas');
    c.width = c.height = 64;
    const g = c.getContext('2d')!;
    g.fillStyle = '#101820';
    g.fillRect(0, 0, 64, 64);
    const png: Blob = await new Promise((r) => c.toBlob((b) => r(b!), 'image/png'));
    const file = new File([png, new Uint8Array(total - png.size)], 'big.png', { type: 'image/png' });
    const input = document.querySelector<HTMLInputElement>('.ntp-background-input')!;
    const list = new DataTransfer();
    list.items.add(file);
    input.files = list.files;
    input.dispatchEvent(new Event('change', { bubbles: true }));
  }, size);
  await page.waitForFunction(() => {
    const b = [...document.querySelectorAll('.ntp-background-controls button')].find((x) => x.textContent !== 'Remove image');
    return b && b.textContent === 'Choose image' && !(b as HTMLButtonElement).disabled;
  });
}

const root_classes = (page: Page) => page.$eval('.ntp-page-shell', (e) => e.className);

describe('new tab page', () => {
  it('asks for eight recent pages and makes one tile per host with its port', async () => {
    const same = Array.from({ length: 8 }, (_, i) => visit(`https://www.same.test/${i}`, `Same ${i}`));
    const page = await newtab_page({ recent_pages: { value: same } });
    expect((await wait_for_calls(page, 'recent_pages'))[0].args).toEqual({ limit: 8 });
    await page.waitForSelector('.ntp-recent');
    expect(await hosts(page)).toEqual(['same.test']);
    await page.context().close();

    const ports = await newtab_page({
      recent_pages: { value: [visit('http://127.0.0.1:8080/', ''), visit('http://127.0.0.1:9090/a', 'Nine'), visit('::bad', 'x')] },
    });
    await ports.waitForSelector('.ntp-recent');
    expect(await hosts(ports)).toEqual(['127.0.0.1:8080', '127.0.0.1:9090']);
    // An empty title shows the host, the url as tooltip; focus marks are positions.
    expect(await ports.textContent('.ntp-recent-title')).toBe('127.0.0.1:8080');
    expect(await ports.getAttribute('.ntp-recent', 'title')).toBe('http://127.0.0.1:8080/');
    expect(await ports.$$eval('.ntp-recent-mark', (e) => e.map((x) => x.textContent))).toEqual(['01', '02']);
    await ports.click('.ntp-recent >> nth=1');
    expect((await wait_for_calls(ports, 'open_stored_address'))[0].args).toEqual({ tabId: 'tab-1', url: 'http://127.0.0.1:9090/a' });
    await ports.context().close();
  });

  it('lets the backend setting beat the stored "true", until the box is ticked', async () => {
    const page = await newtab_page(
      { get_browser_settings: SETTINGS({ newTabRecents: false }), recent_pages: { value: [visit('https://a.test/')] } },
      { storage: { 'parvello-newtab-recents': 'true' } },
    );
    await wait_for_calls(page, 'get_browser_settings');
    // The stored "true" must not draw the recents: a negative check needs time.
    await page.waitForTimeout(150);
    expect(await page.$('#ntp-recents-title')).toBeNull();
    await open_panel(page);
    const box = page.locator('.ntp-section-options label', { hasText: 'Recent sites' }).locator('input');
    expect(await box.isChecked()).toBe(false);
    await box.check();
    await page.waitForSelector('#ntp-recents-title');
    expect(await page.evaluate(() => localStorage.getItem('parvello-newtab-recents'))).toBe('true');
    expect((await calls(page)).filter((c) => c.command === 'set_new_tab_recents')).toEqual([]);
    await page.context().close();
  });

  it('reads the layout and sections from storage and writes each choice at once', async () => {
    const page = await newtab_page({}, { storage: { 'parvello-newtab-style': 'Quiet', 'parvello-newtab-welcome': 'False' } });
    expect(await root_classes(page)).toContain('ntp-style-focus');
    expect(await page.$('.ntp-title')).not.toBeNull();
    await open_panel(page);
    await page.click('.ntp-style-choice >> nth=2');
    expect(await root_classes(page)).toContain('ntp-style-quiet');
    expect(await page.getAttribute('.ntp-style-choice >> nth=2', 'aria-pressed')).toBe('true');
    expect(await page.evaluate(() => localStorage.getItem('parvello-newtab-style'))).toBe('quiet');
    await page.locator('.ntp-section-options label', { hasText: 'Browser pages' }).locator('input').uncheck();
    expect(await page.$('#ntp-pages-title')).toBeNull();
    expect(await page.evaluate(() => localStorage.getItem('parvello-newtab-browser-pages'))).toBe('false');
    await page.context().close();
  });

  it('searches in the current tab, ignores blanks, and opens browser pages in a new tab', async () => {
    const page = await newtab_page();
    await page.fill('.ntp-search-input', '   ');
    expect(await page.isDisabled('.ntp-search-go')).toBe(true);
    await page.press('.ntp-search-input', 'Enter');
    await page.fill('.ntp-search-input', '  example.com  ');
    await page.press('.ntp-search-input', 'Enter');
    expect((await wait_for_calls(page, 'navigate_tab'))[0].args).toEqual({ tabId: 'tab-1', url: 'https://example.com/' });
    expect(await page.inputValue('.ntp-search-input')).toBe('');
    expect(await page.$$eval('.ntp-page-title', (e) => e.map((x) => x.textContent))).toEqual(['History', 'Bookmarks', 'Downloads', 'Settings']);
    await page.click('.ntp-page >> nth=0');
    expect((await wait_for_calls(page, 'open_stored_address'))[0].args).toEqual({ url: 'parvello//history' });
    await page.context().close();
  });

  it('stores a 4000 × 1000 picture as a 2048 × 512 WebP and shows it after a reload (figures)', async () => {
    const page = await newtab_page({}, { init: RECORD_VIOLATIONS });
    const photo = await png(page, 4000, 1000, 'photo');
    await open_panel(page);
    // From the file's arrival to the page showing the stored picture.
    await page.evaluate(() => {
      const input = document.querySelector('.ntp-background-input')!;
      input.addEventListener('change', () => (window.__chosenAt = performance.now()), { capture: true });
      new MutationObserver(() => {
        if (document.querySelector('.ntp-custom-background') && !window.__shownAt) window.__shownAt = performance.now();
      }).observe(document.body, { subtree: true, attributes: true, attributeFilter: ['class'] });
    });
    await choose(page, photo, 'photo.png');
    const record = await stored(page);
    expect(record).toMatchObject({ type: 'image/webp', width: 2048, height: 512 });
    const ms = await page.evaluate(() => window.__shownAt! - window.__chosenAt!);
    const line = `4000x1000 PNG of ${photo.length} bytes: stored as ${record!.width}x${record!.height} image/webp of ${record!.size} bytes in ${ms.toFixed(0)} ms (choice to picture shown: decode, scale, brightness, WebP 0.85, IndexedDB write)\n`;
    writeFileSync(join(OUT, 'background-figures.txt'), line);
    console.log(line.trim());
    expect(await page.$eval('.ntp-page-shell', (e) => getComputedStyle(e).getPropertyValue('--ntp-photo'))).toMatch(/^\s*url\("blob:/);

    await page.reload();
    await page.waitForSelector('.ntp-custom-background');
    // The object address is drawn under the page's content policy.
    await page.waitForFunction(() => {
      const url = getComputedStyle(document.querySelector('.ntp-page-shell')!).getPropertyValue('--ntp-photo').match(/"(.*)"/)?.[1];
      if (!url) return false;
      const img = new Image();
      img.src = url;
      return img.decode().then(() => img.naturalWidth === 2048, () => false);
    });
    expect(await page.evaluate(() => window.__violations)).toEqual([]);
    await page.context().close();
  });

  it('puts a transparent PNG on the off-white ground and calls it light', async () => {
    const page = await newtab_page();
    await choose(page, await png(page, 100, 100, 'clear'));
    expect(await stored(page)).toMatchObject({ width: 100, height: 100, light: true });
    expect(await root_classes(page)).toContain('ntp-background-light');
    await page.context().close();
  });

  it('refuses a file over 12,582,912 bytes and takes one of exactly that size', async () => {
    const page = await newtab_page();
    await choose_padded(page, 12_582_913);
    expect(await error_text(page)).toBe('Choose an image smaller than 12 MB.');
    expect(await stored(page)).toBeNull();
    await choose_padded(page, 12_582_912);
    expect(await error_text(page)).toBe('');
    expect(await stored(page)).toMatchObject({ width: 64, height: 64, light: false });
    await choose(page, Buffer.from('GIF89a'), 'x.gif', 'image/gif');
    expect(await error_text(page)).toBe('Choose a JPEG, PNG, WebP, or AVIF image.');
    await page.context().close();
  });

  it('refuses what an engine without a WebP encoder gives back', async () => {
    const page = await newtab_page(
      {},
      {
        init: `{ const own = HTMLCanvasElement.prototype.toBlob;
          HTMLCanvasElement.prototype.toBlob = function (done) { return own.call(this, done, 'image/png'); }; }`,
      },
    );
    await choose(page, await png(page, 40, 40, 'light'));
    expect(await error_text(page)).toBe('Could not save this image.');
    expect(await stored(page)).toBeNull();
    await page.context().close();
  });

  it('keeps the old record when the write aborts without an error, and removes it on request', async () => {
    const page = await newtab_page();
    await choose(page, await png(page, 40, 40, 'light'));
    expect(await stored(page)).toMatchObject({ light: true });
    await page.evaluate(() => {
      const own = IDBObjectStore.prototype.put;
      IDBObjectStore.prototype.put = function (...args: Parameters<typeof own>) {
        const request = own.apply(this, args);
        this.transaction.abort();
        return request;
      };
    });
    await choose(page, await png(page, 40, 40, 'dark'));
    expect(await error_text(page)).toBe('Could not save this background. Your local storage may be full.');
    expect(await stored(page)).toMatchObject({ light: true });
    expect(await root_classes(page)).toContain('ntp-background-light');

    await page.click('text=Remove image');
    await page.waitForFunction(() => !document.querySelector('.ntp-custom-background'));
    expect(await stored(page)).toBeNull();
    expect(await error_text(page)).toBe('');
    await page.context().close();
  });
});

describe('screenshots', () => {
  const RECENTS = [
    visit('https://news.example.org/today', 'Morning briefing'),
    visit('https://docs.example.com/guide', 'Guide to the platform'),
    visit('https://9gag.com/', ''),
    visit('https://www.maps.example.net/', 'Maps'),
  ];
  for (const scheme of ['light', 'dark'] as const) {
    for (const layout of ['focus', 'dashboard', 'quiet'] as const) {
      it(`${scheme}: the ${layout} layout`, async () => {
        const page = await newtab_page({ recent_pages: { value: RECENTS } }, { color_scheme: scheme, storage: { 'parvello-newtab-style': layout } });
        await page.waitForSelector('.ntp-recent');
        await page.screenshot({ path: join(OUT, `newtab-${layout}-${scheme}.png`) });
        await page.context().close();
      });
    }
    for (const tone of ['light', 'dark'] as const) {
      it(`${scheme}: a ${tone} background`, async () => {
        const page = await newtab_page({ recent_pages: { value: RECENTS } }, { color_scheme: scheme });
        await choose(page, await png(page, 1600, 900, tone));
        expect(await root_classes(page)).toContain(`ntp-background-${tone}`);
        await page.click('.ntp-customize');
        await page.waitForSelector('.ntp-recent');
        await page.$eval('.ntp-page-shell', (e) => e.scrollTo(0, 0));
        await page.screenshot({ path: join(OUT, `newtab-background-${tone}-${scheme}.png`) });
        await page.context().close();
      });
    }
  }
});
