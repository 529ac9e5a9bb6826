// A page's element full screen on the real browser under a window manager
// (openbox), as a user meets it: a video's own full-screen button clicked
// with the real mouse fills the screen with the video and hides the
// browser's chrome; Escape brings the window back as it was. A window
// already full screen by F11 stays so when the element's full screen ends,
// and a tab switch or a tab close ends it too. A page that fills the screen
// with a make-believe browser bar cannot hide the browser's notice of which
// site it is and how to leave, shown at each entry and gone after a while;
// a frame without an address of its own (about:srcdoc, about:blank that its
// page filled) is named by its page's site.
// What the screen shows is read from the virtual display's framebuffer. Usage: node
// --experimental-websocket --test element_fullscreen.test.mjs with
// PARVELLO_EXE and PARVELLO_ARTIFACTS_DIR.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { desktop_suite, frame_drawn, screen_image, start_html_site } from './harness.mjs';

const SCREEN = { width: 1280, height: 800 };
const BOX = [230, 120, 20];

// A video the page records itself (a canvas drawn in one green, as WebM),
// with the engine's own controls, and a box of one colour. On a loaded
// machine a recording can come out as a file the engine cannot read (a
// video without data keeps its full-screen button disabled, and a disabled
// button takes no pointer): the page records again until its video loads,
// and counts the recordings in window.__recordings.
const VIDEO_PAGE = `<!doctype html><title>Video</title>
<body style="margin:0;background:rgb(34,34,34)">
<video id="v" controls muted style="display:block;width:640px;height:360px;margin:40px;background:black"></video>
<div id="box" style="width:200px;height:100px;margin:0 40px;background:rgb(${BOX})"></div>
<script>
const record = async () => {
  const canvas = document.createElement('canvas');
  canvas.width = 320;
  canvas.height = 180;
  const g = canvas.getContext('2d');
  const recorder = new MediaRecorder(canvas.captureStream(25), { mimeType: 'video/webm;codecs=vp8' });
  const chunks = [];
  recorder.ondataavailable = (e) => chunks.push(e.data);
  const stopped = new Promise((r) => (recorder.onstop = r));
  recorder.start();
  let frames = 0;
  const draw = () => {
    g.fillStyle = 'rgb(20,160,60)';
    g.fillRect(0, 0, 320, 180);
    if (++frames < 20) requestAnimationFrame(draw);
    else recorder.stop();
  };
  draw();
  await stopped;
  return new Blob(chunks, { type: 'video/webm' });
};
window.__recordings = 0;
(async () => {
  const video = document.getElementById('v');
  for (let loaded = false; !loaded; ) {
    window.__recordings++;
    video.src = URL.createObjectURL(await record());
    loaded = await new Promise((r) => {
      video.onloadeddata = () => r(true);
      video.onerror = () => r(false);
    });
  }
  document.title = 'Video ready';
})();
</script>`;

// A page that draws a browser bar with a bank's address over the whole
// screen, and keeps drawing it on every frame.
const FAKE_BAR = [222, 225, 230];
const BANK_PAGE = `<!doctype html><title>Bank</title>
<body style="margin:0;background:rgb(240,240,240)">
<div id="fake" style="background:rgb(240,240,240);width:100%;height:100%">
<div style="height:96px;background:rgb(${FAKE_BAR});display:flex;align-items:center;justify-content:center;font:15px sans-serif">
<span style="background:#fff;border-radius:16px;padding:8px 18px">https://www.bank.example/sign-in</span></div>
<h1 style="font:32px sans-serif;margin:40px">Sign in to your bank</h1></div>
<script>
window.__frames = 0;
const tick = () => { window.__frames++; document.getElementById('fake').style.outline = '0 solid rgb(' + (window.__frames % 2) + ',0,0)'; requestAnimationFrame(tick); };
requestAnimationFrame(tick);
</script>`;

// A page whose frames have no address of their own: one of about:srcdoc and
// one of about:blank that the page fills. Their documents are the page's
// site's.
const FRAMES_PAGE = `<!doctype html><title>Frames</title>
<body style="margin:0;background:rgb(240,240,240)">
<iframe id="srcdoc" allowfullscreen style="width:45%;height:300px;border:0"
  srcdoc="<body style='margin:0;background:rgb(200,230,255)'><p>srcdoc</p>"></iframe>
<iframe id="blank" allowfullscreen style="width:45%;height:300px;border:0"></iframe>
<script>
const d = document.getElementById('blank').contentDocument;
d.open();
d.write("<body style='margin:0;background:rgb(255,230,200)'><p>filled by the page</p>");
d.close();
</script>`;

const suite = desktop_suite({ window_manager: true, display_size: `${SCREEN.width}x${SCREEN.height}` });
const { until, shot } = suite;
const { xdotool, named, geometry } = suite.windows;
let display, browser, server, base, chrome, page, tab_id, main;

const ok = (command, args) => suite.ok(chrome, command, args);

// Whether the window manager has the window full screen.
const window_fullscreen = () =>
  execFileSync('xprop', ['-id', main, '_NET_WM_STATE'], { env: { ...process.env, DISPLAY: display.display } })
    .toString().includes('_NET_WM_STATE_FULLSCREEN');

// Pixels of the chrome's light surfaces in the band where its tab bar and
// toolbar are drawn (the top 90 px of the window's place on the screen).
function chrome_pixels(place) {
  const image = screen_image(display.display);
  let count = 0;
  for (let y = Math.max(place.Y, 0); y < Math.min(place.Y + 90, SCREEN.height); y += 2) {
    for (let x = Math.max(place.X, 0); x < Math.min(place.X + place.WIDTH, SCREEN.width); x += 2) {
      const [r, g, b] = image.pixel(x, y);
      if (r > 200 && g > 200 && b > 200) count += 1;
    }
  }
  return count;
}

// The share of the screen in the box's colour.
function box_share() {
  const image = screen_image(display.display);
  let hits = 0;
  let all = 0;
  for (let y = 0; y < SCREEN.height; y += 8) {
    for (let x = 0; x < SCREEN.width; x += 8) {
      const [r, g, b] = image.pixel(x, y);
      all += 1;
      if (Math.abs(r - BOX[0]) < 12 && Math.abs(g - BOX[1]) < 12 && Math.abs(b - BOX[2]) < 12) hits += 1;
    }
  }
  return hits / all;
}

// The window under the pointer and every window on the screen, for a failure's message.
const under_pointer = () => {
  const { WINDOW, X, Y } = Object.fromEntries(xdotool('getmouselocation', '--shell').split('\n').map((l) => l.split('=')));
  const all = suite.windows.shown().map((id) => {
    const g = geometry(id);
    let name = '';
    try { name = xdotool('getwindowname', id); } catch { /* none */ }
    return `${id} "${name}" ${g.X},${g.Y} ${g.WIDTH}x${g.HEIGHT}`;
  });
  return `the pointer at ${X},${Y} over window ${WINDOW} (main ${main}); shown: ${all.join('; ')}`;
};

const fullscreen_element = () => page.eval('document.fullscreenElement?.id ?? null');

// Waits until the window is as it was: its place and size, full screen or
// not as before, the page's element back in its box and the chrome drawn
// above the page.
async function back_as(before_place, what, { fullscreen = false } = {}) {
  await until(`${what}: the window back as it was`, async () => {
    const now = geometry(main);
    const same = ['X', 'Y', 'WIDTH', 'HEIGHT'].every((k) => now[k] === before_place[k]);
    if (!same || window_fullscreen() !== fullscreen) {
      return new Error(`the window at ${JSON.stringify(now)}, full screen ${window_fullscreen()}`);
    }
    if ((await fullscreen_element()) !== null) return new Error('the page still has a full-screen element');
    // The interface laid out at the window's width again, and drawn.
    const laid_out = await chrome.eval('innerWidth');
    if (laid_out !== now.WIDTH) return new Error(`the interface ${laid_out} px wide in a window of ${now.WIDTH}`);
    return chrome_pixels(now) > 1000 ? true : new Error('no chrome drawn');
  });
}

// The box full screen, asked for by the page with a user's gesture.
async function box_full_screen() {
  const answer = await page.send('Runtime.evaluate', {
    expression: `document.getElementById('box').requestFullscreen().then(() => 'shown', (e) => String(e))`,
    awaitPromise: true, userGesture: true, returnByValue: true,
  });
  assert.equal(answer.result.value, 'shown');
  await until('the box fills the screen', async () =>
    (box_share() > 0.95 ? true : new Error(`${Math.round(box_share() * 100)} % of the screen`)));
}

suite.before(async () => {
  ({ display, browser, chrome } = suite);
  server = await start_html_site((path) => {
    if (path === '/other') return '<!doctype html><title>Other</title><p>another tab';
    if (path === '/bank') return BANK_PAGE;
    if (path === '/frames') return FRAMES_PAGE;
    return VIDEO_PAGE;
  });
  ({ base } = server);
  const tab = await until('an active tab', async () => (await ok('get_tabs')).find((t) => t.active) ?? null);
  tab_id = tab.id;
  const url = `${base}/video`;
  await ok('navigate_tab', { tabId: tab_id, url });
  page = await suite.loaded_page(url);
  // The page answers true, or its state as text (an Error made in the page
  // would come back as an object, which reads as done).
  await until('the video ready', async () => {
    const seen = await page.eval(`document.title === 'Video ready' || JSON.stringify({ title: document.title,
      state: document.getElementById('v').readyState, error: document.getElementById('v').error?.message ?? null,
      recordings: window.__recordings, hidden: document.hidden, url: location.href })`);
    return seen === true ? true : new Error(seen);
  });
  await frame_drawn(page, browser);
  // The main window by its title.
  main = await until('the main window', async () => named('Parvello'));
  xdotool('windowactivate', '--sync', main);
});

suite.after(async () => {
  page?.close();
  await server?.close();
});

test("the video's full-screen button fills the screen; Escape brings the window back as it was", async () => {
  const before_place = geometry(main);
  assert.equal(window_fullscreen(), false);
  // The content view's place in the window, and the button's in the page
  // (inside the video's own controls, which the protocol reaches).
  const frame = await chrome.eval(`(() => { const r = document.querySelector('.content-frame').getBoundingClientRect();
    return { x: r.left, y: r.top }; })()`);
  const { root } = await page.send('DOM.getDocument', { depth: -1, pierce: true });
  const find = (node) => {
    const attrs = node.attributes ?? [];
    for (let i = 0; i < attrs.length; i += 2) {
      if (attrs[i] === 'pseudo' && attrs[i + 1] === '-webkit-media-controls-fullscreen-button') return node;
    }
    for (const child of [...(node.children ?? []), ...(node.shadowRoots ?? [])]) {
      const found = find(child);
      if (found) return found;
    }
    return null;
  };
  const button = find(root);
  assert.ok(button, "the video's controls have a full-screen button");
  // The page has seen the pointer over the button before it is pressed, as
  // after a person's hand has moved there.
  await page.eval(`window.__pointer = null; addEventListener('mousemove',
    (e) => (window.__pointer = [e.clientX, e.clientY]), true);
    window.__seen = [];
    for (const type of ['mousedown', 'mouseup', 'click']) {
      addEventListener(type, (e) => __seen.push(type + ' ' + e.clientX + ',' + e.clientY), true);
    }
    for (const type of ['fullscreenchange', 'fullscreenerror']) {
      document.addEventListener(type, () => __seen.push(type));
    }
    true`);
  // The controls may still be laid out again (their menu button comes once
  // the video is known, and moves the full-screen button aside): the button
  // is found where it is drawn now, and pressed only once the page has the
  // pointer over it and nothing else there.
  let nudge = 0;
  await until('the pointer over the button', async () => {
    const { model } = await page.send('DOM.getBoxModel', { backendNodeId: button.backendNodeId });
    const [x1, y1, , , x3, y3] = model.content;
    const inside = { x: Math.round((x1 + x3) / 2), y: Math.round((y1 + y3) / 2) };
    const at = { x: before_place.X + Math.round(frame.x) + inside.x, y: before_place.Y + Math.round(frame.y) + inside.y };
    // Moved there (again, a pixel aside first, when the page has not seen it).
    xdotool('mousemove', at.x + (nudge++ % 2), at.y);
    xdotool('mousemove', at.x, at.y);
    const seen = await page.eval('window.__pointer');
    if (!seen || Math.abs(seen[0] - inside.x) > 1 || Math.abs(seen[1] - inside.y) > 1) {
      return new Error(`the page saw the pointer at ${JSON.stringify(seen)}, the button is at ${JSON.stringify(inside)}`);
    }
    const under = await page.send('DOM.getNodeForLocation', { ...inside, includeUserAgentShadowDOM: true });
    return under.backendNodeId === button.backendNodeId
      ? true : new Error(`another element is at ${JSON.stringify(inside)}: ${JSON.stringify((await page.send('DOM.describeNode', { backendNodeId: under.backendNodeId })).node.attributes)}`);
  }).catch((e) => {
    shot('element-fullscreen-pointer-not-seen');
    throw new Error(`${e.message}; ${under_pointer()}`);
  });
  xdotool('click', 1);

  await until('the video fills the screen', async () => {
    const now = geometry(main);
    if (!window_fullscreen() || now.WIDTH !== SCREEN.width || now.HEIGHT !== SCREEN.height) {
      return new Error(`the window at ${JSON.stringify(now)}, full screen ${window_fullscreen()}; ` +
        `the page's full-screen element ${await fullscreen_element()}, it saw ${await page.eval('JSON.stringify(__seen)')}; ` +
        under_pointer());
    }
    if ((await fullscreen_element()) !== 'v') return new Error('the page has no full-screen video');
    const seen = await page.eval('[innerWidth, innerHeight]');
    if (seen[0] !== SCREEN.width || seen[1] !== SCREEN.height) return new Error(`the page sees ${seen.join(' x ')}`);
    return chrome_pixels({ X: 0, Y: 0, WIDTH: SCREEN.width }) === 0 ? true : new Error('the chrome is still drawn');
  });
  // The picture once the page has drawn itself at the screen's size.
  await frame_drawn(page, browser);
  shot('element-fullscreen-video');

  xdotool('key', 'Escape');
  await back_as(before_place, 'Escape');
  shot('element-fullscreen-after-escape');
});

test('the page ends its own full screen; a window full screen by F11 stays so', async () => {
  const before_place = geometry(main);
  await box_full_screen();
  await page.eval('document.exitFullscreen().then(() => true)');
  await back_as(before_place, 'exitFullscreen');

  xdotool('key', 'F11');
  await until('the window full screen by F11', async () => (window_fullscreen() ? true : null));
  const f11_place = await until('the window covers the screen', async () => {
    const now = geometry(main);
    return now.WIDTH === SCREEN.width && now.HEIGHT === SCREEN.height ? now : null;
  });
  await box_full_screen();
  xdotool('key', 'Escape');
  await until('the box back in the page', async () => ((await fullscreen_element()) === null ? true : null));
  await back_as(f11_place, 'Escape in a window full screen by F11', { fullscreen: true });
  shot('element-fullscreen-f11-kept');
  xdotool('key', 'F11');
  await back_as(before_place, 'F11 again');
});

test('a tab switch and a tab close end the full screen', async () => {
  const before_place = geometry(main);
  const other = await ok('create_tab', { url: `${base}/other` });
  await ok('activate_tab', { tabId: tab_id });
  await until('the video tab active', async () => ((await ok('get_tabs')).find((t) => t.active)?.id === tab_id ? true : null));
  await box_full_screen();
  xdotool('key', 'ctrl+Tab');
  await back_as(before_place, 'a tab switch');
  assert.equal((await ok('get_tabs')).find((t) => t.active)?.id, other.id);

  await ok('activate_tab', { tabId: tab_id });
  await until('the video tab active again', async () =>
    ((await ok('get_tabs')).find((t) => t.active)?.id === tab_id ? true : null));
  await box_full_screen();
  xdotool('key', 'ctrl+w');
  await until('the video tab closed', async () =>
    ((await ok('get_tabs')).some((t) => t.id === tab_id) ? null : true));
  await until('the window back as it was after a tab close', async () => {
    const now = geometry(main);
    const same = ['X', 'Y', 'WIDTH', 'HEIGHT'].every((k) => now[k] === before_place[k]);
    return same && !window_fullscreen() && chrome_pixels(now) > 1000 ? true : new Error(JSON.stringify(now));
  });
  shot('element-fullscreen-after-tab-close');
});

// The browser's notice while a page's element fills the screen: a window of
// its own inside the browser's, named with its words.
const NOTICE = 'is full screen';
// Where a window lies on the screen (xdotool counts a child window's place
// in its parent twice).
const placed = (id) => {
  const info = execFileSync('xwininfo', ['-id', id], { env: { ...process.env, DISPLAY: display.display } }).toString();
  const read = (label) => Number(info.match(new RegExp(`${label}:\\s+(-?\\d+)`))[1]);
  return { X: read('Absolute upper-left X'), Y: read('Absolute upper-left Y'), WIDTH: read('Width'), HEIGHT: read('Height') };
};
const notice_window = () => {
  try {
    return xdotool('search', '--onlyvisible', '--name', NOTICE).split('\n').filter(Boolean)[0] ?? null;
  } catch {
    return null; // none shown
  }
};

test("entering full screen shows which site it is and how to leave, above the page, then it goes", async () => {
  const bank = await ok('create_tab', { url: `${base}/bank` });
  await until('the bank page active', async () => ((await ok('get_tabs')).find((t) => t.active)?.id === bank.id ? true : null));
  const bank_page = await suite.loaded_page(`${base}/bank`);
  try {
    await frame_drawn(bank_page, browser);
    const site = new URL(base).host;
    assert.equal(notice_window(), null, 'no notice before full screen');
    for (const entry of ['first', 'second']) {
      const answer = await bank_page.send('Runtime.evaluate', {
        expression: `document.getElementById('fake').requestFullscreen().then(() => 'shown', (e) => String(e))`,
        awaitPromise: true, userGesture: true, returnByValue: true,
      });
      assert.equal(answer.result.value, 'shown');
      // Shown at once, naming the site that asked and the key that leaves.
      const notice = await until(`the notice at the ${entry} entry`, async () => notice_window());
      assert.equal(xdotool('getwindowname', notice), `${site} is full screen. Press Esc to exit full screen.`);
      await until('the page fills the screen', async () => {
        const seen = await bank_page.eval('[innerWidth, innerHeight]');
        return seen[0] === SCREEN.width && seen[1] === SCREEN.height ? true : new Error(`the page sees ${seen.join(' x ')}`);
      });
      // Still there once the page has drawn itself over the whole screen,
      // frame after frame, and on top of what it drew: in the middle of the
      // top of the screen, where the page draws its make-believe bar.
      const frames = await bank_page.eval('window.__frames');
      await until('the page drawing at full screen', async () =>
        ((await bank_page.eval('window.__frames')) > frames + 2 ? true : null));
      await frame_drawn(bank_page, browser);
      // Read at once, before the picture: the notice is shown for a few
      // seconds only, and saving a picture on a busy machine can take longer.
      assert.equal(notice_window(), notice, 'the notice stays a moment');
      const box = placed(notice);
      assert.ok(box.Y >= 0 && box.Y < 96 && Math.abs(box.X + box.WIDTH / 2 - SCREEN.width / 2) <= 1, JSON.stringify(box));
      const image = screen_image(display.display);
      const [r, g, b] = image.pixel(box.X + 6, box.Y + Math.round(box.HEIGHT / 2));
      assert.ok(r < 60 && g < 60 && b < 60, `the notice's surface on the screen, not the page's: ${[r, g, b]}`);
      const [pr, pg, pb] = image.pixel(box.X - 20, box.Y + Math.round(box.HEIGHT / 2));
      assert.ok([pr, pg, pb].every((v, i) => Math.abs(v - FAKE_BAR[i]) < 12), `the page's bar beside the notice: ${[pr, pg, pb]}`);
      shot(`element-fullscreen-notice-${entry}`);
      // Then it goes, while the page keeps the screen.
      await until('the notice gone', async () => (notice_window() === null ? true : null));
      assert.equal(await bank_page.eval("document.fullscreenElement?.id ?? null"), 'fake');
      shot(`element-fullscreen-notice-gone-${entry}`);
      xdotool('key', 'Escape');
      await until('the page back in its tab', async () =>
        ((await bank_page.eval('document.fullscreenElement')) === null ? true : null));
    }
  } finally {
    bank_page.close();
  }
});

test('a frame without an address of its own that fills the screen is named by its page\'s site', async () => {
  const framed = await ok('create_tab', { url: `${base}/frames` });
  await until('the frames page active', async () =>
    ((await ok('get_tabs')).find((t) => t.active)?.id === framed.id ? true : null));
  const framed_page = await suite.loaded_page(`${base}/frames`);
  try {
    await frame_drawn(framed_page, browser);
    await until('the srcdoc frame loaded', () =>
      framed_page.eval("document.getElementById('srcdoc').contentDocument?.readyState === 'complete' || null"));
    const site = new URL(base).host;
    for (const frame of ['srcdoc', 'blank']) {
      assert.equal(notice_window(), null, `no notice before the ${frame} frame's full screen`);
      const answer = await framed_page.send('Runtime.evaluate', {
        expression: `document.getElementById('${frame}').contentDocument.documentElement.requestFullscreen()
          .then(() => 'shown', (e) => String(e))`,
        awaitPromise: true, userGesture: true, returnByValue: true,
      });
      assert.equal(answer.result.value, 'shown');
      const notice = await until(`the notice of the ${frame} frame`, async () => notice_window());
      assert.equal(xdotool('getwindowname', notice), `${site} is full screen. Press Esc to exit full screen.`, frame);
      shot(`element-fullscreen-notice-frame-${frame}`);
      xdotool('key', 'Escape');
      await until(`the ${frame} frame back in its page`, async () =>
        ((await framed_page.eval('document.fullscreenElement')) === null ? true : null));
      await until('the notice gone', async () => (notice_window() === null ? true : null));
    }
  } finally {
    framed_page.close();
    await ok('close_tab', { tabId: framed.id });
  }
});
