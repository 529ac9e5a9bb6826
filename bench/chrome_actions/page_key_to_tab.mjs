// Time from Ctrl+T pressed in a web page to the new tab in the chrome's tab
// strip, on the desktop backend: the page script turns the key into a
// shortcut navigation, the backend sends the `shortcut` event, the chrome
// runs `new-tab`, and the new tab list is drawn. The key goes in over the
// DevTools protocol; the strip's change is stamped in the chrome page by a
// mutation observer (both clocks are the machine's wall clock). Prints the
// median, p95 and range.
//
//   node --experimental-websocket bench/chrome_actions/page_key_to_tab.mjs [--rounds N] [--parvello PATH]
import { join } from 'node:path';
import {
  start_display, start_browser, start_page_server, find_chrome_page, attach, sleep, CALL_SCRIPT, wait_until,
} from '../../tests/e2e/harness.mjs';

const here = new URL('.', import.meta.url).pathname;
const argv = process.argv.slice(2);
const option = (name, fallback) => {
  const i = argv.indexOf(`--${name}`);
  return i >= 0 ? argv[i + 1] : fallback;
};
const rounds = Number(option('rounds', 20));
const parvello = option('parvello', join(here, '..', '..', 'build', 'default', 'src', 'parvello'));

const display = await start_display();
const pages = await start_page_server();
const { browser } = await start_browser(parvello, display.display);
try {
  const chrome_page = (label) => wait_until(`${label} chrome page`, () => find_chrome_page(browser.port, label));
  const setup = await chrome_page('setup');
  await setup.eval(`setTimeout(() => ${CALL_SCRIPT}('complete_bui', {}), 200), true`);
  setup.close();
  const chrome = await chrome_page('main');
  const call = async (command, args) => {
    const [ok, payload] = await chrome.eval(`${CALL_SCRIPT}(${JSON.stringify(command)}, ${JSON.stringify(args ?? {})})`);
    if (!ok) throw new Error(`${command}: ${payload}`);
    return JSON.parse(payload);
  };
  const [first] = await wait_until('first tab', async () => {
    const tabs = await call('get_tabs');
    return tabs.length > 0 ? tabs : null;
  });
  await call('navigate_tab', { tabId: first.id, url: `${pages.base}/one` });
  const target = await wait_until('page one', async () => (await browser.targets()).find((x) => x.url === `${pages.base}/one` && x.title === 'Page one'));
  const page = await attach(target);
  await wait_until('page loaded', () => page.eval(`document.readyState === 'complete' || null`));

  // Every change of the strip's tab count, stamped.
  await chrome.eval(`(() => {
    window.__strip = [];
    let n = document.querySelectorAll('.tab').length;
    new MutationObserver(() => {
      const now = document.querySelectorAll('.tab').length;
      if (now !== n) { n = now; window.__strip.push({ n, at: Date.now() }); }
    }).observe(document.body, { childList: true, subtree: true });
    return true; })()`);

  const key = { key: 't', code: 'KeyT', windowsVirtualKeyCode: 84, nativeVirtualKeyCode: 84, modifiers: 2 };
  const times = [];
  for (let round = 0; round < rounds; round++) {
    await call('activate_tab', { tabId: first.id });
    await wait_until('web tab in front', async () => ((await call('get_tabs')).find((t) => t.id === first.id)?.active ? true : null));
    await sleep(300);
    const count = await chrome.eval(`document.querySelectorAll('.tab').length`);
    const pressed = Date.now();
    await page.send('Input.dispatchKeyEvent', { type: 'rawKeyDown', ...key });
    await page.send('Input.dispatchKeyEvent', { type: 'keyUp', ...key });
    const drawn = await wait_until('new tab drawn', () =>
      chrome.eval(`window.__strip.find((s) => s.n > ${count} && s.at >= ${pressed})?.at ?? null`),
    );
    times.push(drawn - pressed);
  }
  times.sort((a, b) => a - b);
  const at = (q) => times[Math.min(times.length - 1, Math.floor(q * times.length))];
  console.log(`Ctrl+T in a web page to the new tab in the strip: ${times.length} presses, median ${at(0.5)} ms, p95 ${at(0.95)} ms, min ${times[0]} ms, max ${times.at(-1)} ms`);
  page.close();
  chrome.close();
} finally {
  await browser.stop();
  await pages.close();
  display.stop();
}
