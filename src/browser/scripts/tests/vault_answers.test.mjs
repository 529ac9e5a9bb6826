// The vault's answer scripts, as the browser writes them (the test-support
// tool prints them from the same code), run against the content script in
// Chromium: the popover lists the candidates, a fill writes the marked
// field and fires input and change, and a fill that arrives after the page
// went to another origin writes nothing; a vault that no unlock here could
// open shows no popover.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { launch, open, serve, until } from './harness.mjs';

const TOOL = process.env.PARVELLO_ANSWER_SCRIPT_TOOL;

function answerScript(...args) {
  assert.ok(TOOL, 'PARVELLO_ANSWER_SCRIPT_TOOL names the built murzen_answer_script_tool');
  return execFileSync(TOOL, args, { encoding: 'utf8' });
}

const LOGIN = `<!doctype html><title>Sign in</title><body>
<form onsubmit="event.preventDefault()">
  <input id="user" name="username" autocomplete="username" style="width:200px">
  <input id="pass" type="password" autocomplete="current-password">
  <textarea id="note"></textarea>
</form>
<script>
  window.seen = [];
  for (const type of ['input', 'change']) {
    document.addEventListener(type, (e) => window.seen.push(type + ':' + e.target.id), true);
  }
</script></body>`;

// Another site that marks a field of its own the way the content script would.
const OTHER = `<!doctype html><title>Other</title><body>
<input id="pass" type="password" data-parvello-fill-1="1"></body>`;

let browser;
let site;
let other;

before(async () => {
  [browser, site, other] = await Promise.all([
    launch(),
    serve({ '/login': LOGIN }),
    serve({ '/other': OTHER }, '127.0.0.2'),
  ]);
});

after(async () => {
  await browser?.close();
  await site?.close();
  await other?.close();
});

// The texts of the popover's row labels, read through the DevTools protocol,
// which sees the closed shadow root.
async function rowLabels(context, page) {
  const cdp = await context.newCDPSession(page);
  const { root } = await cdp.send('DOM.getDocument', { depth: -1, pierce: true });
  const labels = [];
  const walk = (node) => {
    const attrs = node.attributes ?? [];
    for (let i = 0; i < attrs.length; i += 2) {
      if (attrs[i] === 'class' && attrs[i + 1] === 'label') {
        labels.push((node.children ?? []).map((c) => c.nodeValue ?? '').join(''));
      }
    }
    for (const child of [...(node.children ?? []), ...(node.shadowRoots ?? [])]) walk(child);
  };
  walk(root);
  await cdp.detach();
  return labels;
}

async function centreOfFirstRow(context, page) {
  const cdp = await context.newCDPSession(page);
  const { root } = await cdp.send('DOM.getDocument', { depth: -1, pierce: true });
  let found = null;
  const walk = (node) => {
    const attrs = node.attributes ?? [];
    for (let i = 0; i < attrs.length; i += 2) {
      if (!found && attrs[i] === 'class' && attrs[i + 1] === 'row' && node.nodeName === 'BUTTON') found = node;
    }
    for (const child of [...(node.children ?? []), ...(node.shadowRoots ?? [])]) walk(child);
  };
  walk(root);
  const { model } = await cdp.send('DOM.getBoxModel', { backendNodeId: found.backendNodeId });
  await cdp.detach();
  const [x1, y1, , , x3, y3] = model.content;
  return { x: (x1 + x3) / 2, y: (y1 + y3) / 2 };
}

describe('vault answers in the page', () => {
  test('the popover lists the candidates and a chosen login fills its field', async () => {
    const { context, page, reports } = await open(browser);
    await page.goto(`${site.url}/login`);
    await page.focus('#pass');
    await until(() => reports.some((r) => r.kind === 'vault-pick'), 'the candidate request');

    const candidates = JSON.stringify([
      { id: 'item-1', title: 'Acme', username: 'ann', itemType: 'login', fieldKinds: ['password', 'username'] },
      { id: 'item-2', title: 'Acme admin', username: null, itemType: 'login', fieldKinds: ['password'] },
    ]);
    await page.evaluate(answerScript('candidates', candidates, 'false'));
    const labels = await rowLabels(context, page);
    assert.ok(labels.includes('Acme') && labels.includes('Acme admin'), labels.join('|'));

    const row = await centreOfFirstRow(context, page);
    await page.mouse.click(row.x, row.y);
    await until(() => reports.filter((r) => r.kind === 'vault-pick').length === 2, 'the fill request');
    const pick = JSON.parse(reports.filter((r) => r.kind === 'vault-pick')[1].value);
    assert.equal(pick.request, 'fill');
    assert.equal(pick.field, 'password');

    await page.evaluate(() => { window.seen = []; });
    await page.evaluate(answerScript('fill', site.url, pick.selector, 'p"w\\1'));
    assert.equal(await page.inputValue('#pass'), 'p"w\\1');
    assert.deepEqual(await page.evaluate(() => window.seen), ['input:pass', 'change:pass']);
    await context.close();
  });

  test('a locked vault shows its row', async () => {
    const { context, page } = await open(browser);
    await page.goto(`${site.url}/login`);
    await page.focus('#user');
    await page.evaluate(answerScript('candidates', '[]', 'true'));
    assert.ok((await rowLabels(context, page)).includes('Your vault is locked'));
    await context.close();
  });

  test('a vault that cannot be unlocked here shows no popover, until an answer says it can', async () => {
    const { context, page, reports } = await open(browser);
    await page.goto(`${site.url}/login`);
    const asked = () => reports.filter((r) => r.kind === 'vault-pick').length;
    for (const id of ['user', 'pass']) {
      const before = asked();
      await page.focus(`#${id}`);
      await until(() => asked() > before, 'the candidate request');
      assert.deepEqual(await rowLabels(context, page), [], `nothing drawn while #${id} waits for the vault`);
      await page.evaluate(answerScript('candidates', '[]', 'cannot-unlock'));
      assert.deepEqual(await rowLabels(context, page), [], `no popover for #${id}`);
    }
    // Signed in meanwhile: the next answer shows the locked row again.
    const before = asked();
    await page.focus('#user');
    await until(() => asked() > before, 'the candidate request');
    await page.evaluate(answerScript('candidates', '[]', 'true'));
    assert.deepEqual(await rowLabels(context, page), ['Your vault is locked']);
    await context.close();
  });

  test('a value with a quote, a backslash and a line break arrives intact', async () => {
    const { context, page } = await open(browser);
    await page.goto(`${site.url}/login`);
    await page.evaluate(() => document.querySelector('#note').setAttribute('data-parvello-fill-7', '1'));
    await page.evaluate(answerScript('fill', site.url, '[data-parvello-fill-7]', 'a"b\\c\nd</script>'));
    assert.equal(await page.inputValue('#note'), 'a"b\\c\nd</script>');
    await context.close();
  });

  test('a fill that arrives after a cross-origin navigation writes nothing', async () => {
    const { context, page } = await open(browser);
    await page.goto(`${site.url}/login`);
    const script = answerScript('fill', site.url, '[data-parvello-fill-1]', 'secret');
    await page.goto(`${other.url}/other`);
    assert.equal(await page.evaluate(script), false);
    assert.equal(await page.inputValue('#pass'), '');
    await context.close();
  });
});
