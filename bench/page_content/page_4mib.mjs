// Find in page and the page source view on a 4 MiB page, in the real
// browser under its own virtual display (tests/e2e/harness.mjs): the times
// the commands take to answer, through the interface's bridge as the find
// bar and the menu call them, and whether the source view holds the live
// document byte for byte. A second page just over the limit shows how long
// the refusal takes.
//
//   node --experimental-websocket bench/page_content/page_4mib.mjs [--runs N] [--exe PATH]
import { createServer } from 'node:http';
import { start_display, start_browser, find_chrome_page, attach, CALL_SCRIPT, wait_until, call_command } from '../../tests/e2e/harness.mjs';

const argv = process.argv.slice(2);
const option = (name, fallback) => {
  const i = argv.indexOf(`--${name}`);
  return i >= 0 ? argv[i + 1] : fallback;
};
const runs = Number(option('runs', 5));
const exe = option('exe', process.env.PARVELLO_EXE ?? new URL('../../build/default/src/parvello', import.meta.url).pathname);
const LIMIT = 4 * 1024 * 1024;

// Paragraphs of ASCII text, each with one "needle", filled to exactly
// `bytes` of outerHTML (the head and the closing tags included).
function page(bytes) {
  const head = '<html><head><title>Big</title></head><body>';
  const tail = '</body></html>';
  // About 680 bytes each: some 6,000 paragraphs, so over 5,000 matches.
  const words = 'a haystack of plain words that goes on for a while '.repeat(12);
  const para = (i) => `<p>paragraph ${String(i).padStart(6, '0')} has a needle in ${words}</p>`;
  const parts = [];
  let size = head.length + tail.length;
  for (let i = 0; ; i++) {
    const p = para(i);
    if (size + p.length > bytes) break;
    parts.push(p);
    size += p.length;
  }
  const pad = bytes - size;
  return { html: `${head}${parts.join('')}${'x'.repeat(pad)}${tail}`, paragraphs: parts.length };
}

const under = page(LIMIT);
const over = page(LIMIT + 1);
const server = createServer((req, res) => {
  const body = req.url === '/over' ? over.html : under.html;
  res.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
  res.end(`<!doctype html>${body}`);
});
await new Promise((r) => server.listen(0, '127.0.0.2', r));
const base = `http://127.0.0.2:${server.address().port}`;

const display = await start_display();
const { browser } = await start_browser(exe, display.display);
// A 4 MiB text does not come back through the DevTools connection whole:
// both sides are compared by their length and an FNV-1a hash of their
// UTF-16 units, computed in the page.
const FNV = `((s) => { let h = 0x811c9dc5; for (let i = 0; i < s.length; i++) { h ^= s.charCodeAt(i); h = Math.imul(h, 0x01000193) >>> 0; } return s.length + ':' + h.toString(16); })`;
const HEADER = '<!DOCTYPE html>\n<!-- Saved by Parvello from the live page. -->\n<!-- Title: Big -->\n';
const markup = async (content) =>
  (await content.send('Runtime.evaluate', { expression: `${FNV}(${JSON.stringify(HEADER)} + document.documentElement.outerHTML)`, returnByValue: true }, 120000)).result.value;
const source_entry = async (chrome, tab_id) =>
  (await chrome.send('Runtime.evaluate', { expression: `${CALL_SCRIPT}('view_source_for', { tabId: ${JSON.stringify(tab_id)} }).then(([ok, p]) => ok ? ${FNV}(JSON.parse(p).source) : p)`, awaitPromise: true, returnByValue: true }, 120000)).result.value;
const ms = (t0) => Number(process.hrtime.bigint() - t0) / 1e6;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const stats = (xs) => `median ${median(xs).toFixed(1)} ms, min ${Math.min(...xs).toFixed(1)}, max ${Math.max(...xs).toFixed(1)} (${xs.length} runs)`;

try {
  const chrome_page = (label) => wait_until(label, () => find_chrome_page(browser.port, label));
  const setup = await chrome_page('setup');
  await setup.eval(`setTimeout(() => ${CALL_SCRIPT}('complete_bui', {}), 200), true`);
  setup.close();
  const chrome = await chrome_page('main');
  const ok = async (command, args) => {
    const a = await call_command(chrome, command, args, browser);
    if (!a.ok) throw new Error(`${command}: ${JSON.stringify(a.value)}`);
    return a.value;
  };
  const timed = async (command, args) => {
    if (process.env.BENCH_TRACE) console.error('call', command);
    const t0 = process.hrtime.bigint();
    const a = await call_command(chrome, command, args, browser);
    return { ms: ms(t0), answer: a };
  };
  const tab = await wait_until('first tab', async () => (await ok('get_tabs')).find((t) => t.active) ?? null);

  async function load(path) {
    await ok('navigate_tab', { tabId: tab.id, url: `${base}${path}` });
    const target = await wait_until(`${path} listed`, async () =>
      (await browser.targets()).find((x) => x.url === `${base}${path}` && x.type === 'page') ?? null);
    const content = await attach(target);
    await wait_until(`${path} loaded`, () => content.eval(`(document.title === 'Big' && document.readyState === 'complete') || null`));
    return content;
  }

  const content = await load('/under');
  const live = { length: await content.eval('document.documentElement.outerHTML.length') };
  console.log(`page: ${live.length} bytes of outerHTML (limit ${LIMIT}), ${under.paragraphs} paragraphs, one "needle" each`);

  // Find: a fresh query (the engine builds its index), the same query again,
  // and the query after the page changed.
  const first = [], repeat = [], mutated = [];
  let count = 0;
  let last_support = '';
  for (let i = 0; i < runs; i++) {
    await ok('find_close');
    let r = await timed('find_search', { query: i % 2 ? 'needle' : 'Needle', caseSensitive: false });
    first.push(r.ms);
    count = r.answer.value.match_count;
    last_support = r.answer.value.support;
    r = await timed('find_search', { query: i % 2 ? 'needle' : 'Needle', caseSensitive: false });
    repeat.push(r.ms);
    await content.eval(`document.body.appendChild(document.createElement('p')).textContent = 'one more needle', true`);
    r = await timed('find_search', { query: i % 2 ? 'needle' : 'Needle', caseSensitive: false });
    mutated.push(r.ms);
    await content.eval(`document.body.lastChild.remove(), true`);
  }
  await ok('find_close');
  console.log(`find_search, first search: ${stats(first)}; ${count} matches counted (0 with support "${last_support}": the page missed the 1.5 s deadline)`);
  console.log(`find_search, same query again: ${stats(repeat)}`);
  console.log(`find_search, after a mutation: ${stats(mutated)}`);

  // The page source view: time to answer, and the entry against the live
  // document.
  const view = [];
  let equal = null;
  for (let i = 0; i < runs; i++) {
    const active = (await ok('get_tabs')).find((t) => t.active);
    if (active.id !== tab.id) await ok('focus_tab', { tabId: tab.id });
    const r = await timed('view_source');
    view.push(r.ms);
    // The page has 1.5 s to hand its markup over; a busy machine can miss it.
    if (!r.answer.ok) {
      equal = `no entry: ${r.answer.value}`;
      continue;
    }
    const entry = await source_entry(chrome, r.answer.value.id);
    const now = await markup(content);
    equal = `${entry === now} (${entry})`;
    await ok('close_tab', { tabId: r.answer.value.id });
  }
  console.log(`view_source, ${live.length} bytes: ${stats(view)}; source equals header + live document: ${equal}`);
  content.close();

  const big = await load('/over');
  const refused = [];
  let text = '';
  for (let i = 0; i < runs; i++) {
    const r = await timed('view_source');
    refused.push(r.ms);
    text = r.answer.ok ? 'accepted' : r.answer.value;
  }
  console.log(`view_source, ${LIMIT + 1} bytes: ${stats(refused)}; answer: ${text}`);
  big.close();
  chrome.close();
} finally {
  await browser.stop();
  display.stop();
  server.close();
}
