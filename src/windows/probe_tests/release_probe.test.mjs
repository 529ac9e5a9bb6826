// The release probe (src/windows/release_probe.h) in Debian's Chromium, on
// pages served from 127.0.0.1: true only for a loaded page with nothing to
// lose; false for playing or streamed media, an area editable in place, a
// form field changed from its default, and a page still loading.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launch, until } from '../../browser/scripts/tests/harness.mjs';

const HERE = dirname(fileURLToPath(import.meta.url));
const header = readFileSync(join(HERE, '..', 'release_probe.h'), 'utf8');
const PROBE = header.slice(header.indexOf('R"JS(') + 5, header.indexOf(')JS"'));

// One second of silent 8-bit mono PCM, looped, for a player that really plays.
function silentWav() {
  const rate = 8000;
  const data = Buffer.alloc(rate, 128);
  const head = Buffer.alloc(44);
  head.write('RIFF', 0);
  head.writeUInt32LE(36 + data.length, 4);
  head.write('WAVEfmt ', 8);
  head.writeUInt32LE(16, 16);
  head.writeUInt16LE(1, 20);
  head.writeUInt16LE(1, 22);
  head.writeUInt32LE(rate, 24);
  head.writeUInt32LE(rate, 28);
  head.writeUInt16LE(1, 32);
  head.writeUInt16LE(8, 34);
  head.write('data', 36);
  head.writeUInt32LE(data.length, 40);
  return Buffer.concat([head, data]);
}

const page = (body) => `<!doctype html><title>t</title><body>${body}</body>`;
const PAGES = {
  '/idle': page('<p>Read me</p><input value="kept"><input type="checkbox" checked>' +
    '<select><option>a</option><option selected>b</option></select><textarea>t</textarea>' +
    '<div contenteditable="false">not editable</div><audio src="/silence.wav"></audio>'),
  '/playing': page('<audio id="m" src="/silence.wav" loop></audio><button id="go" onclick="m.play()">play</button>'),
  '/stream': page('<video id="v" muted></video><canvas id="c" width="8" height="8"></canvas>'),
  '/editable': page('<div contenteditable="true">type here</div>'),
  '/input': page('<input id="f" value="start">'),
  '/checkbox': page('<input id="f" type="checkbox">'),
  '/select': page('<select id="f"><option>a</option><option>b</option></select>'),
  '/loading': page('<p>Almost</p><img src="/never">'),
};

let browser;
let server;
let base;
const hanging = [];

before(async () => {
  server = createServer((req, res) => {
    const path = new URL(req.url, 'http://127.0.0.1').pathname;
    if (path === '/never') return hanging.push(res);  // answered only at the end
    if (path === '/silence.wav') return res.writeHead(200, { 'content-type': 'audio/wav' }).end(silentWav());
    const body = PAGES[path];
    if (body === undefined) return res.writeHead(404).end();
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' }).end(body);
  });
  await new Promise((ready) => server.listen(0, '127.0.0.1', ready));
  base = `http://127.0.0.1:${server.address().port}`;
  browser = await launch();
});

after(async () => {
  for (const res of hanging) res.end();
  await browser?.close();
  await new Promise((done) => server.close(done));
});

async function probe(path, act) {
  const context = await browser.newContext();
  try {
    const tab = await context.newPage();
    await tab.goto(base + path, { waitUntil: path === '/loading' ? 'domcontentloaded' : 'load' });
    if (act) await act(tab);
    return await tab.evaluate(PROBE);
  } finally {
    await context.close();
  }
}

describe('release probe', () => {
  test('is the 506-character script', () => {
    assert.equal(PROBE.length, 506);
    assert.ok(PROBE.startsWith("(() => { if (document.readyState !== 'complete') return false;"));
  });

  test('a loaded page with defaults only answers true', async () => {
    assert.equal(await probe('/idle'), true);
  });

  const kept = [
    ['a playing player', '/playing', async (tab) => {
      await tab.click('#go');
      await until(() => tab.evaluate(() => !document.getElementById('m').paused), 'playback');
    }],
    ['a paused media element bound to a stream', '/stream', (tab) => tab.evaluate(() => {
      const v = document.getElementById('v');
      v.srcObject = document.getElementById('c').captureStream();
      v.pause();
    })],
    ['an area editable in place', '/editable'],
    ['a changed text field', '/input', (tab) => tab.fill('#f', 'typed')],
    ['a ticked checkbox', '/checkbox', (tab) => tab.check('#f')],
    ['a changed choice', '/select', (tab) => tab.selectOption('#f', 'b')],
    ['a page still loading', '/loading'],
  ];
  for (const [what, path, act] of kept) {
    test(`${what} answers false`, async () => {
      assert.equal(await probe(path, act), false);
    });
  }
});
