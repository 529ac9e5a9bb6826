import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { launch, open, serve, settle, until } from './harness.mjs';

const PLAIN = `<!doctype html><title>Plain</title>
<body style="height:2000px"><p id="words">Some words to select</p>
<a id="blank" href="/next" target="_BLANK">next</a>
<a id="same" href="/next">same</a>
<a id="mail" href="mailto:a@example.com" target="_blank">mail</a>
<a id="long" href="/LONG">long</a>
<script>
  window.seen = [];
  // Modifier keys are pressed on their own first; only the main key counts here.
  const main = (e) => !['Control', 'Shift', 'Alt', 'Meta'].includes(e.key);
  window.addEventListener('keydown', (e) => main(e) && window.seen.push(e.key));
  document.addEventListener('keydown', (e) => main(e) && window.seen.push('doc:' + e.key));
</script></body>`;

const fields = (n) => Array.from({ length: n }, (_, i) => `<input name="email${i}">`).join('');

const FORMS = `<!doctype html><title>Forms</title><body>
<form id="login" action="/done" onsubmit="event.preventDefault()">
  <input id="user" name="username" style="width:200px">
  <input id="pass" type="password">
  <button id="go">Sign in</button>
</form>
<input id="hidden-size" name="email" style="display:none">
<input id="off" name="email" disabled>
</body>`;

let browser;
let server;
let base;

before(async () => {
  [browser, server] = await Promise.all([launch(), serve({
    '/plain': PLAIN.replace('/LONG', '/' + 'x'.repeat(3000)),
    '/next': '<!doctype html><title>Next</title>',
    '/forms': FORMS,
    '/many': `<!doctype html><body>${fields(100)}</body>`,
    '/icon': '<!doctype html><head><link rel="stylesheet" href="/s.css">' +
      '<link rel="Shortcut Icon" href="/img/i.png"></head>',
    '/kinds': `<!doctype html><body>
      <input name="a1" autocomplete="shipping street-address">
      <input name="a2" autocomplete="username webauthn">
      <input name="username" autocomplete="off">
      <input name="full name">
      <input name="q" type="search">
      <input name="b" type="checkbox">
      <input name="nothing">
      <textarea name="city"></textarea>
    </body>`,
  })]);
  base = server.url;
});

after(async () => {
  await browser?.close();
  await server?.close();
});

describe('shortcut intents', () => {
  // [keys pressed, intent or null]
  const table = [
    ['Control+f', 'find'],
    ['Meta+l', 'focus-address'],
    ['Control+Shift+F', null],
    ['Alt+Control+t', null],
    ['Control+Shift+T', 'reopen-tab'],
    ['Control+Shift+A', 'tab-search'],
    ['Control+w', 'close-tab'],
    ['Control+r', 'reload'],
    ['Control+Tab', 'next-tab'],
    ['Control+Shift+Tab', 'prev-tab'],
    ['Alt+ArrowLeft', 'back'],
    ['Alt+ArrowRight', 'forward'],
    ['Alt+ArrowUp', null],
    ['F5', 'reload'],
    // Keys a page may use for itself pass to it (below).
    ['Alt+Home', null],
    ['Control+2', null],
    ['Control+9', null],
    ['Control+d', null],
    ['Control+h', null],
    ['Control+j', null],
    ['Control+Comma', null],
    ['Control+Meta+f', null],
    ['Control+Shift+U', null],
    ['Control+Shift+B', null],
    ['Control+Equal', null],
    ['Control+Shift+Equal', null],
    ['Control+Minus', null],
    ['Control+0', null],
    ['Meta+p', null],
    ['Control+s', null],
    ['F11', null],
    ['F12', null],
    ['Escape', null],
    ['a', null],
    ['Control+q', null],
  ];

  test('real key presses become intents the page never sees', async () => {
    const { context, page, intents } = await open(browser);
    await page.goto(`${base}/plain`);
    for (const [keys, intent] of table) {
      intents.length = 0;
      await page.evaluate(() => { window.seen = []; });
      await page.keyboard.press(keys);
      await settle(page);
      assert.deepEqual(intents, intent ? [`/${intent}`] : [], keys);
      const seen = await page.evaluate(() => window.seen.length);
      assert.equal(seen > 0, intent === null, `${keys}: page handler saw the key`);
    }
    await context.close();
  });

  // The backend acts on a key the page leaves uncancelled (the engine reports
  // it unhandled), and does nothing for one the page cancels. Keys no page
  // may take never reach it, however early the page listens.
  test('the page has the keys it may use first; the keys it may not take never reach it', async () => {
    const { context, page, intents } = await open(browser);
    for (const cancels of [false, true]) {
      await page.goto(`${base}/plain`);
      await page.evaluate((cancels) => {
        window.ends = [];
        const main = (e) => !['Control', 'Shift', 'Alt', 'Meta'].includes(e.key);
        document.addEventListener('keydown', (e) => {
          if (!main(e)) return;
          if (cancels) e.preventDefault();
          // Read once the dispatch is over, as the engine reads it.
          setTimeout(() => window.ends.push([e.key, e.defaultPrevented]));
        }, true);
      }, cancels);
      const usable = [['Control+h', 'h'], ['Control+d', 'd'], ['Control+j', 'j'], ['Control+Comma', ','],
        ['Control+1', '1'], ['Control+9', '9'], ['Alt+Home', 'Home'], ['Escape', 'Escape'], ['Control+s', 's'],
        ['Control+p', 'p'], ['Control+Equal', '='], ['Control+Minus', '-'], ['Control+0', '0'],
        ['Control+Shift+B', 'B'], ['Control+Shift+U', 'U'], ['F11', 'F11'], ['F12', 'F12']];
      for (const [keys, key] of usable) {
        intents.length = 0;
        await page.evaluate(() => { window.ends = []; });
        await page.keyboard.press(keys);
        await until(() => page.evaluate(() => window.ends.length > 0), `${keys} reaches the page`);
        await settle(page);
        assert.deepEqual(await page.evaluate(() => window.ends), [[key, cancels]], `${keys}, page cancels: ${cancels}`);
        assert.deepEqual(intents, [], `${keys}, page cancels: ${cancels}`);
      }
      const reserved = [['Control+t', 'new-tab'], ['Control+n', 'new-window'], ['Control+w', 'close-tab'],
        ['Control+Shift+T', 'reopen-tab'], ['Control+Shift+N', 'new-private-window'], ['Control+Tab', 'next-tab'],
        ['Control+Shift+Tab', 'prev-tab']];
      for (const [keys, intent] of reserved) {
        intents.length = 0;
        await page.evaluate(() => { window.ends = []; window.seen = []; });
        await page.keyboard.press(keys);
        await until(() => intents.length > 0, `${keys} asks for ${intent}`);
        await settle(page);
        assert.deepEqual(intents, [`/${intent}`], keys);
        assert.deepEqual(await page.evaluate(() => [window.ends, window.seen]), [[], []], `${keys} reached the page`);
      }
    }
    await context.close();
  });

  test('synthetic key presses pass to the page untouched', async () => {
    const { context, page, intents } = await open(browser);
    await page.goto(`${base}/plain`);
    const prevented = await page.evaluate(() => {
      window.seen = [];
      const results = [];
      for (const init of [{ key: 'w', ctrlKey: true }, { key: 'p', ctrlKey: true }, { key: 'F5' }]) {
        const event = new KeyboardEvent('keydown', { ...init, bubbles: true, cancelable: true });
        document.body.dispatchEvent(event);
        results.push(event.defaultPrevented);
      }
      return results;
    });
    await settle(page);
    assert.deepEqual(prevented, [false, false, false]);
    assert.deepEqual(intents, []);
    assert.deepEqual(await page.evaluate(() => window.seen),
      ['doc:w', 'w', 'doc:p', 'p', 'doc:F5', 'F5']);
    await context.close();
  });
});

describe('the token stays hidden', () => {
  test('the page never sees an intent or hand-off address', async () => {
    const { context, page, intents } = await open(browser);
    await page.goto(`${base}/plain`);
    await page.evaluate(() => {
      window.leaked = [];
      navigation.addEventListener('navigate', (e) => window.leaked.push(e.destination.url));
      navigation.onnavigate = (e) => window.leaked.push(e.destination.url);
      // Strings passed through call, apply or stopImmediatePropagation are noted.
      const note = (values) => {
        for (const v of values) if (typeof v === 'string') window.leaked.push(v);
      };
      const call = Function.prototype.call;
      const apply = Function.prototype.apply;
      Function.prototype.call = function (...args) {
        note(args);
        return Reflect.apply(this, args[0], args.slice(1));
      };
      Function.prototype.apply = function (self, args) {
        note(Array.isArray(args) ? args : []);
        return Reflect.apply(this, self, args ?? []);
      };
      const stop = Event.prototype.stopImmediatePropagation;
      Event.prototype.stopImmediatePropagation = function () {
        if (this.destination) note([this.destination.url]);
        return Reflect.apply(stop, this, []);
      };
      window.restore = () => {
        Function.prototype.call = call;
        Function.prototype.apply = apply;
      };
    });
    await page.keyboard.press('Control+f');
    await page.click('#long', { button: 'right' });
    await page.click('#blank');
    await until(() => intents.some((i) => i.startsWith('/open-link')), 'the hand-off');
    await settle(page);
    assert.equal(intents.length, 3);
    const leaked = await page.evaluate(() => {
      window.restore();
      return window.leaked.filter((u) => u.includes('0123456789abcdef'));
    });
    assert.deepEqual(leaked, []);

    // The page's own navigations still reach its listeners.
    await page.evaluate(() => { location.hash = 'mine'; });
    assert.ok((await page.evaluate(() => window.leaked)).some((u) => u.endsWith('#mine')));
    await context.close();
  });
});

describe('context menu', () => {
  test('a link is cut to 2048 characters; empty area sends no parameters', async () => {
    const { context, page, intents } = await open(browser);
    await page.goto(`${base}/plain`);
    await page.click('#long', { button: 'right' });
    await settle(page);
    assert.equal(intents.length, 1);
    const link = new URL(`http://x${intents[0]}`).searchParams.get('link');
    assert.equal(link.length, 2048);
    assert.ok(link.startsWith(`${base}/xxx`));

    intents.length = 0;
    await page.mouse.click(600, 900, { button: 'right' });
    await settle(page);
    assert.deepEqual(intents, ['/context']);
    await context.close();
  });

  test('a selection is sent as text; a synthetic request does nothing', async () => {
    const { context, page, intents } = await open(browser);
    await page.goto(`${base}/plain`);
    await page.evaluate(() => getSelection().selectAllChildren(document.getElementById('words')));
    await page.click('#words', { button: 'right' });
    await settle(page);
    assert.deepEqual(intents, ['/context?text=Some%20words%20to%20select']);

    intents.length = 0;
    const prevented = await page.evaluate(() => {
      const event = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
      document.getElementById('same').dispatchEvent(event);
      return event.defaultPrevented;
    });
    await settle(page);
    assert.equal(prevented, false);
    assert.deepEqual(intents, []);
    await context.close();
  });
});

describe('context menu in text fields', () => {
  // [element, left to the engine]
  const table = [
    ['<input id="t">', true],
    ['<input id="t" type="password">', true],
    ['<input id="t" type="search">', true],
    ['<textarea id="t"></textarea>', true],
    ['<div id="t" contenteditable="true">words</div>', true],
    ['<input id="t" readonly>', false],
    ['<input id="t" disabled>', false],
    ['<input id="t" type="checkbox">', false],
    ['<p id="t">plain words</p>', false],
  ];

  test('a right-click in a field the user types into is left to the engine', async () => {
    const { context, page, intents } = await open(browser);
    await page.goto(`${base}/plain`);
    for (const [markup, engine] of table) {
      intents.length = 0;
      await page.evaluate((html) => {
        document.getElementById('t')?.remove();
        document.body.insertAdjacentHTML('afterbegin', html);
        window.prevented = null;
        window.addEventListener('contextmenu', (e) => { window.prevented = e.defaultPrevented; }, { once: true });
      }, markup);
      await page.click('#t', { button: 'right', force: true });
      await settle(page);
      assert.equal(await page.evaluate(() => window.prevented), !engine, markup);
      assert.deepEqual(intents, engine ? [] : ['/context'], markup);
    }
    await context.close();
  });
});

describe('context menu selection cut', () => {
  // [selection, text sent]: 240 characters, never half of a surrogate pair.
  const a239 = 'a'.repeat(239);
  const table = [
    [a239 + '\u{1F600}\u{1F600}', a239 + '\u{1F600}'],
    ['\u{1F600}'.repeat(300), '\u{1F600}'.repeat(240)],
    ['b'.repeat(300), 'b'.repeat(240)],
  ];

  test('a long selection is cut at a character boundary and still sent', async () => {
    const { context, page, intents } = await open(browser);
    await page.goto(`${base}/plain`);
    for (const [selection, sent] of table) {
      intents.length = 0;
      await page.evaluate((text) => {
        const words = document.getElementById('words');
        words.textContent = text;
        getSelection().selectAllChildren(words);
      }, selection);
      await page.click('#words', { button: 'right', position: { x: 4, y: 4 } });
      await until(() => intents.length > 0, 'the context request');
      assert.equal(new URL(`http://x${intents[0]}`).searchParams.get('text'), sent);
    }
    await context.close();
  });
});

describe('link hand-off', () => {
  test('a plain click on a _blank web link is handed to the browser', async () => {
    const { context, page, intents } = await open(browser);
    await page.goto(`${base}/plain`);
    await page.click('#blank');
    await until(() => intents.length > 0, 'the open-link request');
    assert.deepEqual(intents, [`/open-link?url=${encodeURIComponent(`${base}/next`)}`]);
    assert.equal(page.url(), `${base}/plain`);
    await context.close();
  });

  test('modified, middle, synthetic and non-web clicks are left alone', async () => {
    const { context, page, intents } = await open(browser);
    await page.goto(`${base}/plain`);
    await page.click('#blank', { button: 'middle' });
    await page.click('#blank', { modifiers: ['Control'] });
    await page.click('#mail');
    await page.click('#same', { button: 'right' });
    intents.length = 0;
    await page.evaluate(() => document.getElementById('blank').click());
    await settle(page);
    assert.deepEqual(intents.filter((i) => i.startsWith('/open-link')), []);
    await context.close();
  });
});

describe('popup gate', () => {
  test('window.open works for 5 s after a real gesture only', async () => {
    const { context, page } = await open(browser, { clock: true });
    await page.goto(`${base}/plain`);
    const tryOpen = () => page.evaluate(() => window.open('about:blank') !== null);

    assert.equal(await tryOpen(), false, 'before any gesture');
    await page.mouse.click(300, 400);
    await page.clock.runFor(2000);
    assert.equal(await tryOpen(), true, '2 s after a click');
    await page.clock.runFor(4000);
    assert.equal(await tryOpen(), false, '6 s after the click');

    // A gesture the page makes up does not reopen the gate.
    await page.evaluate(() => {
      for (const type of ['pointerdown', 'mousedown', 'keydown', 'touchend']) {
        window.dispatchEvent(new Event(type));
      }
    });
    assert.equal(await tryOpen(), false, 'after synthetic gestures');

    // An intent key press is not a gesture either, nor Escape.
    await page.keyboard.press('F5');
    assert.equal(await tryOpen(), false, 'after an intent key');
    await page.keyboard.press('Escape');
    assert.equal(await tryOpen(), false, 'after Escape');
    await page.keyboard.press('a');
    assert.equal(await tryOpen(), true, 'after a plain key');
    await context.close();
  });
});

describe('reports', () => {
  test('icon, then the favicon fallback; hash changes but not pushState', async () => {
    const { context, page, reports } = await open(browser);
    await page.goto(`${base}/icon`);
    await until(() => reports.some((r) => r.kind === 'icon' && r.value.endsWith('/img/i.png')), 'the icon');
    const icons = reports.filter((r) => r.kind === 'icon').map((r) => r.value);
    // The start-up report sees no link yet and names the fallback; then the link.
    assert.deepEqual(icons, [`${base}/favicon.ico`, `${base}/img/i.png`]);

    await page.evaluate(() => { history.pushState({}, '', '/pushed'); });
    await page.evaluate(() => { location.hash = 'part'; });
    await until(() => reports.some((r) => r.kind === 'url'), 'the address');
    await settle(page);
    assert.deepEqual(reports.filter((r) => r.kind === 'url'), [{ kind: 'url', value: `${base}/pushed#part` }]);
    await context.close();
  });
});

describe('autofill detection', () => {
  test('kinds from autocomplete tokens and from guesses', async () => {
    const { context, page, reports } = await open(browser);
    await page.goto(`${base}/kinds`);
    await until(() => reports.some((r) => r.kind === 'autofill' && r.value !== '[]'), 'the fields');
    const last = reports.filter((r) => r.kind === 'autofill').at(-1);
    assert.deepEqual(JSON.parse(last.value), [
      { kind: 'address', type: 'text', name: 'a1' },
      { kind: 'username', type: 'text', name: 'a2' },
      { kind: 'username', type: 'text', name: 'username' },
      { kind: 'name', type: 'text', name: 'full name' },
      { kind: 'address', type: 'text', name: 'city' },
    ]);
    await context.close();
  });

  test('100 fillable fields report 64', async () => {
    const { context, page, reports } = await open(browser);
    await page.goto(`${base}/many`);
    await until(() => reports.some((r) => r.kind === 'autofill' && r.value !== '[]'), 'the fields');
    const lists = reports.filter((r) => r.kind === 'autofill').map((r) => JSON.parse(r.value));
    assert.equal(lists.at(-1).length, 64);
    assert.equal(lists.at(-1)[63].name, 'email63');
    // The same list found again on load is not sent twice.
    assert.equal(lists.filter((l) => l.length === 64).length, 1);

    const count = () => reports.filter((r) => r.kind === 'autofill').length;
    const before = count();
    await page.evaluate(() => { window.__parvelloSetAutofill(false); window.__parvelloSetAutofill(true); });
    await page.focus('input[name=email3]');
    await until(() => count() === before + 1, 'the fresh report');
    await settle(page);
    assert.equal(count(), before + 1);
    await context.close();
  });

  test('nothing is detected or offered while autofill is off', async () => {
    const { context, page, reports } = await open(browser, { autofill: false });
    await page.goto(`${base}/forms`);
    await page.focus('#user');
    await page.fill('#pass', 'pw');
    await page.click('#go');
    await settle(page);
    assert.deepEqual(reports.filter((r) => r.kind !== 'icon'), []);
    await context.close();
  });
});

describe('fill and the page globals', () => {
  test('fill writes into a fillable, visible field and fires input and change', async () => {
    const { context, page } = await open(browser);
    await page.goto(`${base}/forms`);
    const results = await page.evaluate(() => {
      const events = [];
      const user = document.getElementById('user');
      user.addEventListener('input', () => events.push('input'));
      user.addEventListener('change', () => events.push('change'));
      user.setAttribute('data-parvello-fill-7', '1');
      return {
        filled: window.__parvelloFill('[data-parvello-fill-7]', 'ann'),
        value: user.value,
        events,
        missing: window.__parvelloFill('#nope', 'x'),
        invisible: window.__parvelloFill('#hidden-size', 'x'),
        disabled: window.__parvelloFill('#off', 'x'),
        broken: window.__parvelloFill('[[', 'x'),
      };
    });
    assert.deepEqual(results, {
      filled: true, value: 'ann', events: ['input', 'change'],
      missing: false, invisible: false, disabled: false, broken: false,
    });
    await context.close();
  });

  test('the globals cannot be replaced or removed by the page', async () => {
    const { context, page } = await open(browser);
    await page.goto(`${base}/forms`);
    const result = await page.evaluate(() => {
      const names = ['__parvelloFill', '__parvelloSetAutofill', '__parvelloCandidates'];
      const originals = names.map((n) => window[n]);
      const errors = [];
      for (const n of names) {
        window[n] = () => 'evil';
        delete window[n];
        try {
          Object.defineProperty(window, n, { value: () => 'evil' });
        } catch (e) {
          errors.push(e instanceof TypeError);
        }
      }
      const strict = (() => {
        'use strict';
        try { window.__parvelloFill = null; return false; } catch (e) { return true; }
      })();
      return { same: names.every((n, i) => window[n] === originals[i]), errors, strict };
    });
    assert.deepEqual(result, { same: true, errors: [true, true, true], strict: true });
    await context.close();
  });
});

describe('login capture', () => {
  test('one report per login within 1.5 s; synthetic submits are ignored', async () => {
    const { context, page, reports } = await open(browser, { clock: true });
    await page.goto(`${base}/forms`);
    await page.fill('#user', 'ann');
    await page.fill('#pass', 'secret');
    const offers = () => reports.filter((r) => r.kind === 'credential-submit');

    await page.evaluate(() => document.getElementById('login').dispatchEvent(
      new Event('submit', { bubbles: true, cancelable: true })));
    await settle(page);
    assert.equal(offers().length, 0, 'a page-made submit');

    await page.click('#go');
    await until(() => offers().length === 1, 'the first offer');
    assert.deepEqual(JSON.parse(offers()[0].value), { title: 'Forms', username: 'ann', password: 'secret' });
    await page.clock.runFor(1000);
    await page.click('#go');
    await settle(page);
    assert.equal(offers().length, 1, 'a second submit within a second');
    await page.clock.runFor(2000);
    await page.press('#pass', 'Enter');
    await until(() => offers().length === 2, 'the offer after two seconds');
    await context.close();
  });
});

describe('popover', () => {
  // Finds a node by class inside the closed shadow root through the
  // DevTools protocol, which sees closed roots, and returns its centre.
  async function centreOf(context, page, className, index = 0) {
    const cdp = await context.newCDPSession(page);
    const { root } = await cdp.send('DOM.getDocument', { depth: -1, pierce: true });
    const found = [];
    const walk = (node) => {
      const attrs = node.attributes ?? [];
      for (let i = 0; i < attrs.length; i += 2) {
        if (attrs[i] === 'class' && attrs[i + 1].split(' ').includes(className)) found.push(node);
      }
      for (const child of [...(node.children ?? []), ...(node.shadowRoots ?? [])]) walk(child);
    };
    walk(root);
    if (!found[index]) return null;
    const { model } = await cdp.send('DOM.getBoxModel', { backendNodeId: found[index].backendNodeId });
    const [x1, y1, , , x3, y3] = model.content;
    await cdp.detach();
    return { x: (x1 + x3) / 2, y: (y1 + y3) / 2 };
  }

  test('candidates appear under the field and a real click asks for a fill', async () => {
    const { context, page, reports } = await open(browser);
    await page.goto(`${base}/forms`);
    await page.focus('#user');
    await until(() => reports.some((r) => r.kind === 'vault-pick'), 'the candidate request');
    const asked = JSON.parse(reports.find((r) => r.kind === 'vault-pick').value);
    assert.deepEqual(asked, { request: 'candidates', host: '127.0.0.1' });

    await page.evaluate(() => window.__parvelloCandidates(
      [{ id: 'item-1', title: 'Acme', username: 'ann', itemType: 'login', fieldKinds: ['username', 'password'] }],
      false));
    const row = await centreOf(context, page, 'row');
    const field = await page.locator('#user').boundingBox();
    assert.ok(row.y > field.y + field.height, 'the card sits below the field');

    await page.mouse.click(row.x, row.y);
    await until(() => reports.filter((r) => r.kind === 'vault-pick').length === 2, 'the fill request');
    const pick = JSON.parse(reports.filter((r) => r.kind === 'vault-pick')[1].value);
    assert.deepEqual(pick, { request: 'fill', itemId: 'item-1', field: 'username', selector: '[data-parvello-fill-1]' });
    assert.equal(await page.evaluate(() => document.activeElement.id), 'user');
    assert.equal(await page.evaluate(() => window.__parvelloFill('[data-parvello-fill-1]', 'ann')), true);
    assert.equal(await centreOf(context, page, 'row'), null, 'the popover closed');
    await context.close();
  });

  // The card's border box through the DevTools protocol (null when none).
  async function cardBox(context, page) {
    const cdp = await context.newCDPSession(page);
    const { root } = await cdp.send('DOM.getDocument', { depth: -1, pierce: true });
    let card = null;
    const walk = (node) => {
      const attrs = node.attributes ?? [];
      for (let i = 0; i < attrs.length; i += 2) {
        if (!card && attrs[i] === 'class' && attrs[i + 1].split(' ').includes('card')) card = node;
      }
      for (const child of [...(node.children ?? []), ...(node.shadowRoots ?? [])]) walk(child);
    };
    walk(root);
    let box = null;
    if (card) {
      const { model } = await cdp.send('DOM.getBoxModel', { backendNodeId: card.backendNodeId });
      const [x1, y1, , , x3, y3] = model.border;
      box = { x: x1, y: y1, width: x3 - x1, height: y3 - y1 };
    }
    await cdp.detach();
    return box;
  }

  const overlap = (a, b) => a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;

  // Login forms the card used to cover: each field is focused in turn, and
  // the card must leave it and the form's submit button free.
  const STACKED = (style) => `<!doctype html><title>Sign in</title><body style="margin:0">
    <form onsubmit="event.preventDefault()" style="display:grid;gap:8px;${style}">
      <input id="user" name="username" autocomplete="username">
      <input id="pass" type="password" autocomplete="current-password">
      <button id="submit" type="submit">Continue</button>
    </form></body>`;
  const layouts = [
    { name: 'a narrow stacked form with room beside it', viewport: [1280, 720], html: STACKED('width:260px;margin:40px') },
    { name: 'a stacked form as wide as a phone screen', viewport: [360, 640], html: STACKED('margin:12px') },
    { name: 'a form at the bottom of the view', viewport: [800, 400], html: STACKED('width:300px;margin:250px 20px 0') },
    {
      name: 'fields and a sign-in button without a form',
      viewport: [480, 600],
      html: `<!doctype html><body style="margin:0"><div style="display:grid;gap:6px;margin:10px">
        <input id="user" name="email" type="email"><input id="pass" type="password">
        <button id="submit" type="button">Sign in</button></div></body>`,
    },
    // Sign-in controls the card cannot know by their type or words: each
    // submits the form or follows the password field, right under it.
    ...[
      ['a submit button outside the form, tied to it by form=',
        '', '<button id="submit" form="login" style="width:260px">Continue</button>'],
      ['a role=button element', '<div id="submit" role="button" tabindex="0">Sign in now</div>', ''],
      ['a type=button "Log In ›"', '<button id="submit" type="button">Log In ›</button>', ''],
      ['a type=button "Anmelden"', '<button id="submit" type="button">Anmelden</button>', ''],
      ['a submit button inside a shadow root', '<login-button id="submit" style="display:block"></login-button>', ''],
    ].map(([name, inside, after]) => ({
      name,
      viewport: [1280, 720],
      html: `<!doctype html><body style="margin:0;display:grid;gap:8px;width:260px;padding:40px">
        <form id="login" onsubmit="event.preventDefault()" style="display:grid;gap:8px">
          <input id="user" name="username" autocomplete="username">
          <input id="pass" type="password" autocomplete="current-password">${inside}
        </form>${after}
        <script>customElements.define('login-button', class extends HTMLElement {
          constructor() {
            super();
            this.attachShadow({ mode: 'open' }).innerHTML = '<button type="submit" style="width:100%">Sign in</button>';
          }
        });</script></body>`,
    })),
  ];

  for (const layout of layouts) {
    test(`the locked card covers neither the focused field nor the submit button: ${layout.name}`, async () => {
      const { context, page, reports } = await open(browser);
      await page.setViewportSize({ width: layout.viewport[0], height: layout.viewport[1] });
      await page.route(`${base}/layout`, (route) => route.fulfill({ contentType: 'text/html', body: layout.html }));
      await page.goto(`${base}/layout`);
      const submit = await page.locator('#submit').boundingBox();
      for (const id of ['user', 'pass']) {
        const asked = reports.filter((r) => r.kind === 'vault-pick').length;
        await page.focus(`#${id}`);
        await until(() => reports.filter((r) => r.kind === 'vault-pick').length > asked, 'the candidate request');
        await page.evaluate(() => window.__parvelloCandidates([], true));
        const card = await cardBox(context, page);
        assert.ok(card, `a card for #${id}`);
        const field = await page.locator(`#${id}`).boundingBox();
        assert.ok(!overlap(card, field), `#${id} is free: ${JSON.stringify({ card, field })}`);
        assert.ok(!overlap(card, submit), `the submit button is free for #${id}: ${JSON.stringify({ card, submit })}`);
        assert.ok(card.x >= 0 && card.y >= 0 && card.x + card.width <= layout.viewport[0] &&
          card.y + card.height <= layout.viewport[1], 'the card is inside the view');
      }
      await context.close();
    });
  }

  test('a locked vault shows its row; Escape with Ctrl closes the popover', async () => {
    const { context, page } = await open(browser);
    await page.goto(`${base}/forms`);
    await page.focus('#pass');
    await page.evaluate(() => window.__parvelloCandidates('not a list', true));
    assert.ok(await centreOf(context, page, 'row'));
    await page.keyboard.press('Control+Escape');
    assert.equal(await centreOf(context, page, 'row'), null);
    await context.close();
  });
});
