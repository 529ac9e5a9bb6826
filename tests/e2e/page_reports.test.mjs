// Page reports on the real browser, across two sites: a page on 127.0.0.2
// starts a navigation to 127.0.0.3 and, while the new page is held back by
// its server, still posts reports: a vault-pick for the new site's host, a
// credential-submit, its own address as a "url" report. Until the new page is
// there the old one is on screen: the tab loads, the address bar keeps the
// old page's address, and none of its reports speaks for the site the tab is
// going to (an offer from them names the old site, never the new one); once
// the new page is there the address bar never goes back to the old page.
// Then the new page itself reports (a javascript: icon, which no tab keeps,
// and a login, whose offer names the new site): the reports of the tab's
// current document still arrive.
// Usage: node --experimental-websocket --test page_reports.test.mjs with
// PARVELLO_EXE and PARVELLO_ARTIFACTS_DIR.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { desktop_suite, AT_REST, frame_drawn } from './harness.mjs';

const suite = desktop_suite();
const { until, shot } = suite;

// Two sites: two hosts of the loopback range, so that they differ in host
// (the vault's key) as well as in origin. The second one answers /held only
// once the test lets it.
async function start_sites() {
  let release;
  const released = new Promise((r) => (release = r));
  // The old page waits for `go` before it reports, and says when it has.
  const old_state = { go: false, sent: false };
  const page = (title) => `<!doctype html><title>${title}</title><body style="font:16px sans-serif;margin:40px">${title}</body>`;
  const serve = (host, handler) => new Promise((resolve) => {
    const server = createServer(async (req, res) => {
      const body = await handler(req);
      res.writeHead(body ? 200 : 404, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
      res.end(body ?? '');
    });
    server.listen(0, host, () => resolve({ base: `http://${host}:${server.address().port}`, close: () => new Promise((r) => server.close(r)) }));
  });
  const old_site = await serve('127.0.0.2', (req) => {
    if (req.url === '/go') return old_state.go ? 'go' : 'wait';
    if (req.url === '/sent') return (old_state.sent = true), 'ok';
    return req.url === '/start' ? page('Old site') : null;
  });
  const new_site = await serve('127.0.0.3', async (req) => {
    if (req.url !== '/held') return null;
    await released;
    return page('New site');
  });
  return { old_site, new_site, release, old_state };
}

// Reports as the content script posts them, from the page's own world.
const post_reports = (reports) => `for (const [kind, value] of ${JSON.stringify(reports)}) {
  window.chrome.webview.postMessage(JSON.stringify({ kind, value }));
}`;

let sites, browser, chrome;

suite.before(async () => {
  ({ browser, chrome } = suite);
  sites = await start_sites();
});

suite.after(async () => {
  sites?.release();
  await sites?.old_site.close();
  await sites?.new_site.close();
});

// Commands through the main window's interface page.
const ok = (command, args) => suite.ok(chrome, command, args);

const active_tab = async () => (await ok('get_tabs')).find((t) => t.active) ?? null;

const page_at = (url) => suite.loaded_page(url);

test('a page being replaced by another site speaks only for itself', async (t) => {
  const { old_site, new_site } = sites;
  const tab = await until('an active tab', active_tab);
  const start = `${old_site.base}/start`;
  const held = `${new_site.base}/held`;
  await ok('navigate_tab', { tabId: tab.id, url: start });
  const old_page = await page_at(start);
  // Its load has finished for the browser too, so no late finish of it can
  // come after the navigation below has started.
  await until('the old page loaded', async () => {
    const now = await active_tab();
    return now?.url === start && !now.loading ? true : null;
  });

  // Everything the chrome shows from here on: each offer's text and each host
  // in the address bar.
  await chrome.eval(`(() => {
    window.__seen = { offers: [], hosts: [] };
    const look = () => {
      const offer = document.querySelector('.password-save-offer');
      if (offer && !window.__seen.offers.includes(offer.textContent)) window.__seen.offers.push(offer.textContent);
      const host = document.querySelector('.address-host');
      if (host && window.__seen.hosts.at(-1) !== host.textContent) window.__seen.hosts.push(host.textContent);
    };
    new MutationObserver(look).observe(document.body, { subtree: true, childList: true, characterData: true });
    look();
    return true;
  })()`);

  // The old page starts the navigation; until the new page commits the tab
  // loads and keeps the old page's address. The old document stays (the new
  // one is held back) and, once told, reports.
  // It is told through its own server: a page whose navigation is under way
  // no longer answers the DevTools protocol.
  await old_page.eval(`(() => {
    location.href = ${JSON.stringify(held)};
    (async () => {
      while ((await (await fetch('/go', { cache: 'no-store' })).text()) !== 'go') await new Promise((r) => setTimeout(r, 50));
      ${post_reports([
        ['vault-pick', JSON.stringify({ request: 'candidates', host: '127.0.0.3' })],
        ['credential-submit', JSON.stringify({ title: 'New site', username: 'planted-user', password: 'planted-password' })],
        ['url', start],
      ])}
      await fetch('/sent', { cache: 'no-store' });
    })();
    return true;
  })()`);
  await until('the tab loading, still at the old page', async () => {
    const now = await active_tab();
    return now?.url === start && now.loading ? true : null;
  });
  sites.old_state.go = true;
  await until('the old page\'s reports sent', async () => sites.old_state.sent || null);
  const old_host = old_site.base.replace('http://', '');
  const new_host = new_site.base.replace('http://', '');
  const pending = await chrome.eval('window.__seen');
  assert.ok(!pending.hosts.includes(new_host), `the new site's host before its page: ${pending.hosts.join(' | ')}`);
  assert.equal((await active_tab()).url, start);
  sites.release();
  const new_page = await page_at(held);
  old_page.close();

  // The new page's own reports count: its login becomes an offer for its site.
  await new_page.eval(`${post_reports([
    ['icon', 'javascript:alert(document.cookie)'],
    ['credential-submit', JSON.stringify({ title: 'New site', username: 'own-user', password: 'own-password' })],
  ])}; true`);
  const offer = await until('the new page\'s offer', () => chrome.eval(`(() => {
    const s = document.querySelector('.password-save-offer');
    return s && s.textContent.includes('own-user') ? s.textContent : null; })()`));
  assert.ok(offer.includes(new_site.base), offer);
  // At rest: no animation that ends still runs (a loading tab's bar runs for as long as it loads).
  await until('the offer at rest', () => chrome.eval(
    `${AT_REST} || null`));
  await frame_drawn(chrome, browser);
  t.diagnostic(`screenshot: ${shot('e2e-page-reports-offer')}`);

  const seen = await chrome.eval('window.__seen');
  t.diagnostic(`offers shown: ${seen.offers.join(' | ')}; hosts shown: ${seen.hosts.join(' | ')}`);
  for (const text of seen.offers.filter((o) => o.includes('planted'))) {
    assert.ok(text.includes(old_site.base) && !text.includes(new_site.base), `an old page's offer: ${text}`);
  }
  assert.equal(seen.hosts.indexOf(old_host, seen.hosts.indexOf(new_host)), -1, seen.hosts.join(' | '));
  const final = (await ok('get_tabs')).find((x) => x.id === tab.id);
  assert.equal(final.url, held);
  assert.ok(!String(final.favicon ?? '').toLowerCase().startsWith('javascript:'), final.favicon);
  new_page.close();
});
