// The Bookmarks page drawn by the chrome for a tab on the bookmarks route, on
// the stand-in bridge.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { ARTIFACTS, SIGNED_OUT, SETTINGS, WHATS_NEW, WINDOW, calls, calls_since, emit, launch, open, set_answer, tab, wait_for_calls, type Answer, type Served, serve, WAIT_LIMIT_MS } from './harness';

let browser: Browser;
let served: Served;

beforeAll(async () => {
  [browser, served] = await Promise.all([launch(), serve()]);
  mkdirSync(join(ARTIFACTS, 'bookmarks'), { recursive: true });
});
afterAll(async () => {
  await browser?.close();
  await served?.close();
});

const ADDED = Date.UTC(2026, 2, 14, 9, 30);
const folder = (id: number, name: string, parent: number | null = null) => ({ id, name, parent, added_at: ADDED, position: 0 });
const mark = (id: number, title: string, folder_id: number | null = null, url = `https://site${id}.test/page`) => ({
  id,
  url,
  title,
  added_at: ADDED,
  folder: folder_id,
  position: 0,
});

const BOOKMARKS_TAB = tab('tab-1', { active: true, url: 'parvello//bookmarks', target: { kind: 'internal', route: 'bookmarks' } });

async function bookmarks_page(
  marks: unknown[],
  folders: unknown[],
  answers: Record<string, Answer> = {},
  options: { color_scheme?: 'light' | 'dark'; height?: number } = {},
): Promise<Page> {
  const page = await open(browser, served, {
    width: 1100,
    height: options.height ?? 900,
    color_scheme: options.color_scheme,
    reduced_motion: true,
    answers: {
      window_info: WINDOW,
      bui_complete: { value: true },
      get_tabs: { value: [BOOKMARKS_TAB] },
      get_browser_settings: SETTINGS({ searchEngines: [], showBookmarksBar: false }),
      account_status: SIGNED_OUT,
      whats_new_state: WHATS_NEW(false),
      get_bookmarks: { value: marks },
      get_bookmark_folders: { value: folders },
      ...answers,
    },
  });
  await page.waitForSelector('.bm-page .bm-toolbar');
  await page.waitForFunction(() => !document.querySelector('.bm-page .bm-hint:not(.bm-search-hint)'));
  return page;
}

const page_calls = async (page: Page, names: string[]) => (await calls(page)).filter((c) => names.includes(c.command));
const row_titles = (page: Page) => page.$$eval('.bm-list > li', (rows) => rows.map((r) => r.querySelector('.store-row-title')?.textContent ?? r.className));

/**
 * A drag of the bookmark row `from` (index among the list's rows) as the
 * engine sends it: dragstart with a DataTransfer, dragover on the list at the
 * pointer, then the drop on `drop_on` (a row index, or the list) and dragend.
 * `y` is where the pointer is, as a fraction of the target row's height, or
 * "below" the last row.
 */
async function drag(page: Page, from: number, over: number, y: number | 'below', drop_on: 'row' | 'list' = 'list') {
  await page.evaluate(
    ([from_index, over_index, fraction, on]) => {
      const list = document.querySelector('.bm-list')!;
      const rows = [...list.children] as HTMLElement[];
      const source = rows[from_index];
      const target = rows[over_index];
      const box = target.getBoundingClientRect();
      const clientY = fraction === 'below' ? box.bottom + 4 : box.top + box.height * (fraction as number);
      const clientX = box.left + 40;
      const data = new DataTransfer();
      const fire = (el: Element, type: string) =>
        el.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: data, clientX, clientY }));
      fire(source, 'dragstart');
      window.__dragData = { plain: data.getData('text/plain'), effect: data.effectAllowed };
      fire(target, 'dragover');
      fire(on === 'row' ? target : list, 'drop');
      fire(source, 'dragend');
    },
    [from, over, y, drop_on] as const,
  );
}

describe('bookmarks page', () => {
  it('lists the current folder, walks into folders with a trail, and searches every folder', async () => {
    const folders = [folder(1, 'Work'), folder(2, 'Reading'), folder(3, 'Projects', 1)];
    const marks = [
      mark(10, 'Parvello release notes'),
      mark(11, 'Weather'),
      mark(12, 'Team board', 1),
      mark(13, 'Design review', 3),
      mark(14, 'Orphaned board', 77),
    ];
    for (const scheme of ['light', 'dark'] as const) {
      const page = await bookmarks_page(marks, folders, {}, { color_scheme: scheme });
      expect(await row_titles(page)).toEqual(['Work', 'Reading', 'Parvello release notes', 'Weather']);
      expect(await page.textContent('.bm-folder-row >> nth=0')).toContain('1 page');
      expect(await page.textContent('.bm-badges')).toBe('5 saved3 folders');
      expect(await page.$('.bm-trail')).toBeNull();

      await page.click('.bm-folder-row >> nth=0 >> .store-row-main');
      await page.click('.bm-folder-row >> .store-row-main');
      await page.waitForSelector('.bm-trail');
      expect(await page.$$eval('.bm-trail .bm-crumb', (c) => c.map((x) => x.textContent))).toEqual(['All bookmarks', 'Work', 'Projects']);
      expect(await row_titles(page)).toEqual(['Design review']);
      await page.click('.bm-crumb >> text=Work');
      expect(await row_titles(page)).toEqual(['Projects', 'Team board']);
      await page.screenshot({ path: join(ARTIFACTS, 'bookmarks', `folders-trail-${scheme}.png`) });

      await page.fill('.bm-search', '  BOARD ');
      await page.waitForSelector('.bm-search-hint');
      expect(await page.textContent('.bm-search-hint')).toBe('2 matches across every folder.');
      expect(await page.getAttribute('.bm-search', 'placeholder')).toBe('Searching every folder…');
      expect(await page.$('.bm-trail')).toBeNull();
      expect(await page.$$eval('.bm-list .store-row-url', (u) => u.map((x) => x.textContent))).toEqual([
        'Work · https://site12.test/page',
        'Top level · https://site14.test/page',
      ]);
      await page.screenshot({ path: join(ARTIFACTS, 'bookmarks', `search-${scheme}.png`) });

      await page.fill('.bm-search', 'Nowhere ');
      await page.waitForSelector('.ip-empty');
      expect(await page.textContent('.bm-search-hint')).toBe('Nothing matches “Nowhere”.');
      expect(await page.textContent('.ip-empty-title')).toBe('This folder is empty');
      await page.context().close();
    }
  });

  it('returns to the top level when the open folder vanishes', async () => {
    const page = await bookmarks_page([mark(12, 'Inside', 1)], [folder(1, 'Work')]);
    await page.click('.bm-folder-row .store-row-main');
    await page.waitForSelector('.bm-trail');
    await set_answer(page, 'get_bookmark_folders', { value: [] });
    await emit(page, 'bookmarks-changed');
    await page.waitForSelector('.bm-trail', { state: 'detached' });
    expect(await page.textContent('.ip-empty-title')).toBe('No bookmarks yet');
    await page.context().close();
  });

  it('a drop on the first row’s upper half reorders to index 0, carrying the id as a move', async () => {
    const page = await bookmarks_page([mark(10, 'One'), mark(11, 'Two'), mark(12, 'Three')], []);
    await page.evaluate(() =>
      document.addEventListener('drop', (e) => {
        window.__realDrop = { plain: e.dataTransfer!.getData('text/plain'), effect: e.dataTransfer!.effectAllowed };
      }),
    );
    // A real pointer drag, as the engine runs it.
    await page.locator('.bm-row >> nth=2').dragTo(page.locator('.bm-row >> nth=0'), { targetPosition: { x: 60, y: 4 } });
    const [reorder] = await wait_for_calls(page, 'reorder_bookmark');
    expect(reorder.args).toEqual({ id: 12, index: 0 });
    expect(await page.evaluate(() => window.__realDrop)).toEqual({ plain: '12', effect: 'move' });
    await drag(page, 2, 0, 0.25);
    expect((await wait_for_calls(page, 'reorder_bookmark', 2))[1].args).toEqual({ id: 12, index: 0 });
    expect(await page.$('.bm-list.is-dropping')).toBeNull();
    await page.context().close();
  });

  it('with 2 folders and the new-folder row, a drop below the last of 3 bookmarks gives index 3', async () => {
    const page = await bookmarks_page([mark(10, 'One'), mark(11, 'Two'), mark(12, 'Three')], [folder(1, 'A'), folder(2, 'B')]);
    await page.click('button:has-text("New folder")');
    await page.waitForSelector('.bm-new-folder-row');
    expect(await page.$$eval('.bm-list > li', (r) => r.length)).toBe(6);
    // The new-folder input keeps its row while the drag runs: start it without blurring.
    await drag(page, 3, 5, 'below');
    const reorders = await wait_for_calls(page, 'reorder_bookmark');
    expect(reorders.map((c) => c.args)).toEqual([{ id: 10, index: 3 }]);
    await page.context().close();
  });

  it('a drop on a folder row moves the bookmark there and reorders nothing', async () => {
    const page = await bookmarks_page([mark(10, 'One'), mark(11, 'Two')], [folder(1, 'A'), folder(2, 'B')]);
    await drag(page, 3, 1, 0.5, 'row');
    await wait_for_calls(page, 'move_bookmark');
    // No reorder may follow the move: a negative check needs time.
    await page.waitForTimeout(100);
    const changes = await page_calls(page, ['move_bookmark', 'reorder_bookmark']);
    expect(changes).toEqual([{ command: 'move_bookmark', args: { id: 11, folder: 2 } }]);
    await page.context().close();
  });

  it('shows the drop marker and the dragged row while a bookmark is dragged', async () => {
    for (const scheme of ['light', 'dark'] as const) {
      const page = await bookmarks_page(
        [mark(10, 'Parvello release notes'), mark(11, 'Weather'), mark(12, 'Train times')],
        [folder(1, 'Work')],
        {},
        { color_scheme: scheme, height: 640 },
      );
      await page.evaluate(() => {
        const rows = [...document.querySelectorAll('.bm-list > li')] as HTMLElement[];
        const data = new DataTransfer();
        const box = rows[2].getBoundingClientRect();
        rows[3].dispatchEvent(new DragEvent('dragstart', { bubbles: true, dataTransfer: data }));
        rows[2].dispatchEvent(
          new DragEvent('dragover', { bubbles: true, cancelable: true, dataTransfer: data, clientY: box.top + 2, clientX: box.left + 30 }),
        );
      });
      await page.waitForSelector('.bm-row.is-drop-target');
      expect(await page.textContent('.bm-row.is-drop-target .store-row-title')).toBe('Weather');
      expect(await page.textContent('.bm-row.is-dragging .store-row-title')).toBe('Train times');
      expect(await page.$('.bm-list.is-dropping')).not.toBeNull();
      await page.screenshot({ path: join(ARTIFACTS, 'bookmarks', `drop-marker-${scheme}.png`) });
      await page.evaluate(() =>
        document.querySelector('.bm-list')!.dispatchEvent(new DragEvent('dragleave', { bubbles: true, relatedTarget: document.body })),
      );
      await page.waitForSelector('.bm-row.is-drop-target', { state: 'detached' });
      await page.context().close();
    }
  });

  it('Enter commits an edit once, blanks commit nothing, Escape cancels', async () => {
    const page = await bookmarks_page([mark(10, 'One'), mark(11, 'Two')], []);
    await page.click('[aria-label="Rename One"]');
    const input = page.getByRole('textbox', { name: 'Bookmark name' });
    expect(await input.inputValue()).toBe('One');
    await input.fill('  First  ');
    await input.press('Enter');
    await wait_for_calls(page, 'rename_bookmark');
    await page.waitForSelector('.bm-edit-input', { state: 'detached' });
    await page.click('[aria-label="Rename Two"]');
    await page.getByRole('textbox', { name: 'Bookmark name' }).fill('   ');
    await page.getByRole('textbox', { name: 'Bookmark name' }).press('Enter');
    await page.click('[aria-label="Edit address of Two"]');
    await page.getByRole('textbox', { name: 'Bookmark address' }).fill('https://elsewhere.test/');
    await page.getByRole('textbox', { name: 'Bookmark address' }).press('Escape');
    await page.click('[aria-label="Edit address of Two"]');
    await page.getByRole('textbox', { name: 'Bookmark address' }).fill(' https://two.test/ ');
    await page.click('.ip-title'); // losing the focus commits
    await wait_for_calls(page, 'set_bookmark_url');
    // The blank name and the cancelled address send nothing: a negative check needs time.
    await page.waitForTimeout(100);
    expect(await page_calls(page, ['rename_bookmark', 'set_bookmark_url'])).toEqual([
      { command: 'rename_bookmark', args: { id: 10, title: 'First' } },
      { command: 'set_bookmark_url', args: { id: 11, url: 'https://two.test/' } },
    ]);
    await page.context().close();
  });

  it('opens a bookmark as the address it is, says why an imported one opens nothing, and reads a typed address once, when it is saved', async () => {
    const page = await bookmarks_page(
      [
        mark(10, 'Shop', null, 'https://shop.test/a b'),
        mark(11, 'Tax return', null, 'file:///home/anna/Steuererklärung 2026.pdf'),
        mark(12, 'Share', null, "javascript:(function(){location='https://tracker.test/?u='+document.cookie})()"),
      ],
      [],
      { set_bookmark_url: { value: true } },
    );
    for (const title of ['Tax return', 'Share', 'Shop']) await page.click(`.store-row-main >> text=${title}`);
    // Clicked in order: once the web bookmark's call is there, the others had their turn.
    await wait_for_calls(page, 'open_stored_address');
    expect(await page_calls(page, ['open_stored_address', 'navigate_tab', 'create_tab'])).toEqual([
      { command: 'open_stored_address', args: { tabId: 'tab-1', url: 'https://shop.test/a b' } },
    ]);
    await page.click('.store-row-main >> text=Tax return');
    await page.waitForSelector('.not-opened-notice');
    expect(await page.textContent('.not-opened-notice .crash-banner-text')).toBe(
      'Not opened: file: addresses open no page here; only web addresses (http, https) and browser pages open.',
    );

    // Typed into the address box: kept as the field would read it.
    await page.click('[aria-label="Edit address of Shop"]');
    await page.getByRole('textbox', { name: 'Bookmark address' }).fill(' example.com ');
    await page.getByRole('textbox', { name: 'Bookmark address' }).press('Enter');
    expect((await wait_for_calls(page, 'set_bookmark_url'))[0].args).toEqual({ id: 10, url: 'https://example.com/' });
    // Words the field would search for are no address: refused, with a word.
    await page.click('[aria-label="Edit address of Tax return"]');
    await page.getByRole('textbox', { name: 'Bookmark address' }).fill('tax return 2026');
    await page.getByRole('textbox', { name: 'Bookmark address' }).press('Enter');
    await page.waitForSelector('.bm-notice');
    expect(await page.textContent('.bm-notice')).toContain('“tax return 2026” is no address, so it was not saved; the bookmark keeps its address.');
    expect(await page_calls(page, ['set_bookmark_url'])).toHaveLength(1);
    await page.context().close();
  });

  it('a new folder is made in the current folder, a renamed one keeps its id', async () => {
    const page = await bookmarks_page([], [folder(1, 'Work')]);
    await page.click('.bm-folder-row .store-row-main');
    await page.click('button:has-text("New folder")');
    await page.getByRole('textbox', { name: 'New folder name' }).fill(' Ideas ');
    await page.getByRole('textbox', { name: 'New folder name' }).press('Enter');
    expect((await wait_for_calls(page, 'create_bookmark_folder'))[0].args).toEqual({ name: 'Ideas', parent: 1 });
    await page.click('.bm-crumb >> text=All bookmarks');
    await page.click('[aria-label="Rename folder Work"]');
    await page.getByRole('textbox', { name: 'Folder name' }).fill('Job');
    await page.getByRole('textbox', { name: 'Folder name' }).press('Enter');
    expect((await wait_for_calls(page, 'rename_bookmark_folder'))[0].args).toEqual({ id: 1, name: 'Job' });
    await page.click('[aria-label="Delete folder Work"]');
    expect((await wait_for_calls(page, 'delete_bookmark_folder'))[0].args).toEqual({ id: 1 });
    await page.context().close();
  });

  it.each<[string, Answer, string | null]>([
    ['0', { value: 0 }, 'Nothing new to import - those pages are already saved.'],
    ['1', { value: 1 }, 'Imported 1 page.'],
    ['null', { value: null }, null],
    ['a failure', { fail: 'no bookmarks found in this file' }, 'Could not import: no bookmarks found in this file'],
  ])('import from a file answering %s', async (_name, answer, notice) => {
    const page = await bookmarks_page([mark(10, 'One')], [], { pick_bookmarks_file: answer });
    const before = (await page_calls(page, ['get_bookmarks'])).length;
    await page.click('button:has-text("Import from file")');
    await wait_for_calls(page, 'pick_bookmarks_file');
    if ('fail' in answer) {
      await page.waitForSelector('.bm-notice');
    } else {
      await wait_for_calls(page, 'get_bookmarks', before + 1);
      const names = (await calls(page)).map((c) => c.command);
      expect(names.lastIndexOf('get_bookmarks')).toBeGreaterThan(names.indexOf('pick_bookmarks_file'));
    }
    const shown = () => page.$eval('.bm-page', (p) => p.querySelector('.bm-notice span')?.textContent ?? null);
    if (notice !== null) await expect.poll(shown, { timeout: WAIT_LIMIT_MS }).toBe(notice);
    // No notice, or no reload after a failure: a negative check needs time.
    if (notice === null || 'fail' in answer) await page.waitForTimeout(100);
    expect(await shown()).toBe(notice);
    if ('fail' in answer) expect((await page_calls(page, ['get_bookmarks'])).length).toBe(before);
    await page.context().close();
  });

  it('export: disabled with no bookmarks, and no reload after it', async () => {
    const empty = await bookmarks_page([], []);
    expect(await empty.isDisabled('button:has-text("Export")')).toBe(true);
    expect(await empty.textContent('.ip-empty-title')).toBe('No bookmarks yet');
    await empty.context().close();
    const page = await bookmarks_page([mark(10, 'One')], [], { pick_bookmarks_export_path: { value: 1 } });
    const before = (await page_calls(page, ['get_bookmarks'])).length;
    await page.click('button:has-text("Export")');
    await page.waitForSelector('.bm-notice');
    expect(await page.textContent('.bm-notice span')).toBe('Exported 1 page.');
    expect((await page_calls(page, ['get_bookmarks'])).length).toBe(before);
    await page.click('[aria-label="Dismiss"]');
    await page.waitForSelector('.bm-notice', { state: 'detached' });
    await page.context().close();
  });

  it('imports a found profile by its path, then reloads and looks again', async () => {
    const profile = { browser: 'Chromium', profile: 'Default', path: '/home/u/.config/chromium/Default/Bookmarks', count: 2 };
    const page = await bookmarks_page([], [], {
      find_browser_bookmarks: { value: [profile] },
      import_found_bookmarks: { value: 2 },
    });
    expect(await page.textContent('.bm-bring-head .mf-button')).toBe('Look for browsers');
    await page.click('.bm-bring-head .mf-button');
    await page.waitForSelector('.bm-found');
    expect(await page.textContent('.bm-found .store-row')).toBe('Chromium Default2 bookmarksImport');
    expect(await page.textContent('.bm-bring-head .mf-button')).toBe('Look again');
    const start = (await calls(page)).length;
    await page.click('.bm-found button');
    await wait_for_calls(page, 'find_browser_bookmarks', 2);
    const after = (await calls_since(page, start)).map((c) => c.command).filter((c) => c !== 'get_bookmark_folders');
    expect(after).toEqual(['import_found_bookmarks', 'get_bookmarks', 'find_browser_bookmarks']);
    expect((await page_calls(page, ['import_found_bookmarks']))[0].args).toEqual({ path: profile.path });
    expect(await page.textContent('.bm-notice span')).toBe('Imported 2 pages from Chromium.');

    await set_answer(page, 'find_browser_bookmarks', { value: [] });
    await page.click('.bm-bring-head .mf-button');
    await page.waitForSelector('.bm-found', { state: 'detached' });
    expect(await page.textContent('.bm-notice span')).toBe(
      'No Chromium-based bookmarks found on this machine. You can still choose a file to import.',
    );
    await page.context().close();
  });

  it('draws titles as text', async () => {
    const evil = '<img src=x onerror=window.__pwned=1>';
    const page = await bookmarks_page([mark(10, evil, null, `https://x.test/?q=${evil}`)], [folder(1, evil)]);
    await page.fill('.bm-search', 'img');
    await page.waitForSelector('.bm-search-hint');
    await page.fill('.bm-search', '');
    await page.waitForSelector('.bm-search-hint', { state: 'detached' });
    // No markup of a title may run its handler: a negative check needs time.
    await page.waitForTimeout(200);
    expect(await page.textContent('.bm-row .store-row-title')).toBe(evil);
    expect(await page.textContent('.bm-folder-row .store-row-title')).toBe(evil);
    expect(await page.$('.bm-page img:not(.tab-favicon-img)')).toBeNull();
    expect(await page.evaluate(() => window.__pwned)).toBeUndefined();
    await page.context().close();
  });
});
