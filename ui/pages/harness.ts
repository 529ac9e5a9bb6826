// Serves the built interface on 127.0.0.1 the way the application origin
// does, and opens it in Debian's Chromium with the stand-in bridge.
import { createServer, type Server } from 'node:http';
import { readFileSync, existsSync, statSync } from 'node:fs';
import { join, resolve, sep } from 'node:path';
import type { AddressInfo } from 'node:net';
import { afterAll, afterEach, beforeAll, expect } from 'vitest';
import { chromium, type Browser, type Page } from 'playwright-core';
import { COMMAND_NAMES, EVENT_CHECKS, is_command, type EventName } from '../src/bridge/commands';
import { answer_drift, event_drift } from './answer_drift';
import { NO_PROFILE, SIGNED_OUT_STATUS } from '../src/account/account_fixture';
import { tab_view } from '../src/runtime/tab_fixture';
import type { TabView } from '../src/bridge/commands';
// A fresh profile's settings view, as the Store's golden test file has it.
import SETTINGS_VIEW from '../../src/store/testdata/settings_view.json';

export const DIST = resolve(process.env.PARVELLO_UI_DIST ?? join(__dirname, '..', 'dist'));
export const ARTIFACTS = process.env.PARVELLO_ARTIFACTS_DIR ?? join(__dirname, '..', 'dist-artifacts');
// Debian's headless build of Chromium: the same engine without the full
// browser around it, at well under half the CPU per suite.
const CHROMIUM = process.env.PARVELLO_CHROMIUM ?? '/usr/bin/chromium-headless-shell';
const STAND_IN = readFileSync(join(__dirname, 'stand_in.js'), 'utf8');

const TYPES: Record<string, string> = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.woff2': 'application/font-woff',
  '.png': 'image/png',
  '.ico': 'image/vnd.microsoft.icon',
};

export interface Served {
  url: string;
  /** Every path the page asked for, in order. */
  requests: string[];
  /** Extra pages by path, for fixtures. */
  extra: Map<string, { type: string; body: string }>;
  close(): Promise<void>;
}

function file_for(path: string): string {
  const inside = (rel: string) => {
    const full = resolve(DIST, rel);
    return full.startsWith(DIST + sep) && existsSync(full) && statSync(full).isFile() ? full : null;
  };
  const key = path.replace(/^\//, '');
  if (!key) return join(DIST, 'index.html');
  return inside(key) ?? inside(`${key}.html`) ?? inside(`${key}/index.html`) ?? join(DIST, 'index.html');
}

export async function serve(): Promise<Served> {
  const requests: string[] = [];
  const extra = new Map<string, { type: string; body: string }>();
  const server: Server = createServer((req, res) => {
    const path = decodeURIComponent(new URL(req.url ?? '/', 'http://127.0.0.1').pathname);
    requests.push(path);
    const fixture = extra.get(path);
    if (fixture) {
      res.writeHead(200, { 'content-type': fixture.type });
      res.end(fixture.body);
      return;
    }
    const file = file_for(path);
    const ext = file.slice(file.lastIndexOf('.'));
    res.writeHead(200, { 'content-type': TYPES[ext] ?? 'application/octet-stream' });
    res.end(readFileSync(file));
  });
  await new Promise<void>((r) => server.listen(0, '127.0.0.1', r));
  const { port } = server.address() as AddressInfo;
  return {
    url: `http://127.0.0.1:${port}`,
    requests,
    extra,
    close: () => new Promise((r) => server.close(() => r())),
  };
}

export function launch(): Promise<Browser> {
  return chromium.launch({
    executablePath: CHROMIUM,
    args: [
      '--headless',
      '--no-sandbox',
      '--disable-gpu',
      '--disable-background-networking',
      '--disable-component-update',
      '--no-first-run',
    ],
  });
}

/**
 * How long a wait for something the page will do may last before it counts
 * as a hang. It bounds a hang, not a slow machine: a page that gets there
 * does so far sooner, even on two loaded cores.
 */
export const WAIT_LIMIT_MS = 120_000;

export type Answer = { value: unknown } | { hold: true } | { fail: string };

/** Fails the test when a stand-in answer is not what the command answers. */
function check_answer(command: string, value: unknown): void {
  // A name outside the table is refused by the stand-in, as by the program.
  if (is_command(command)) expect(answer_drift(command, value), `the stand-in answer of ${command}`).toBe('');
}

export interface OpenOptions {
  label?: string;
  answers?: Record<string, Answer>;
  storage?: Record<string, string>;
  color_scheme?: 'light' | 'dark';
  reduced_motion?: boolean;
  width?: number;
  /** Plays the page's animations at this rate from before it loads. */
  animation_rate?: number;
  height?: number;
  /** Installs a fake clock before the page loads (page.clock). */
  clock?: boolean;
  /** The path to open (default "/"). */
  path?: string;
  /** A script run before the page's own, in every document. */
  init?: string;
  /** The page's time zone and locale (default: the machine's). */
  timezone?: string;
  locale?: string;
}

export interface Call {
  command: string;
  args: Record<string, unknown>;
}

export async function open(browser: Browser, served: Served, options: OpenOptions = {}): Promise<Page> {
  const context = await browser.newContext({
    viewport: { width: options.width ?? 1100, height: options.height ?? 420 },
    colorScheme: options.color_scheme ?? 'light',
    reducedMotion: options.reduced_motion ? 'reduce' : 'no-preference',
    timezoneId: options.timezone,
    locale: options.locale,
  });
  context.setDefaultTimeout(WAIT_LIMIT_MS);
  const page = await context.newPage();
  page.on('pageerror', (e) => console.error('page error:', e.message));
  const storage = options.storage ?? {};
  await page.addInitScript({
    content: `for (const [k, v] of Object.entries(${JSON.stringify(storage)})) localStorage.setItem(k, v);`,
  });
  await page.exposeBinding('__standInRefused', (_source, command: string) => void refused.push(command));
  for (const [command, answer] of Object.entries(options.answers ?? {})) if ('value' in answer) check_answer(command, answer.value);
  const config = { label: options.label ?? 'main', answers: options.answers ?? {}, commands: COMMAND_NAMES };
  await page.addInitScript({ content: `(${STAND_IN.trim().replace(/;$/, '')})(${JSON.stringify(config)});` });
  if (options.animation_rate !== undefined) await set_animation_rate(page, options.animation_rate);
  if (options.clock) await page.clock.install();
  if (options.init) await page.addInitScript({ content: options.init });
  await page.goto(`${served.url}${options.path ?? '/'}`);
  return page;
}

/**
 * From here the page's time moves only when the test moves it (runFor and
 * the like), however long the test's own steps take on a busy machine; a
 * clock installed with `clock` flows with real time until then. `ahead_ms`
 * first moves it on by that much. A pause at a time that real time has
 * already passed is refused after the clock has stopped, so the clock then
 * simply stays where it stopped.
 */
export async function hold_clock(page: Page, ahead_ms = 0): Promise<void> {
  const now = await page.evaluate(() => Date.now());
  try {
    await page.clock.pauseAt(now + ahead_ms);
  } catch (e) {
    if (!String(e).includes('Cannot fast-forward to the past')) throw e;
  }
}

// The rate holds for the documents the page loads after it is set.
export async function set_animation_rate(page: Page, rate: number) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Animation.enable');
  await cdp.send('Animation.setPlaybackRate', { playbackRate: rate });
}

const refused: string[] = [];

/**
 * The calls of names outside the command table since the last look, from
 * every page opened so far (closed ones too); the stand-in refused each with
 * the program's text.
 */
export function refused_calls(): string[] {
  return refused.splice(0);
}

export const calls = (page: Page): Promise<Call[]> => page.evaluate(() => window.__standIn.calls);

export const commands = async (page: Page) => (await calls(page)).map((c) => c.command);

/**
 * Commands the chrome asks again on a timer, whatever the test does: the
 * ad-blocking activity (every 5 s) and the vault panel's reads. On a slow
 * machine one falls inside any step, so a step's own calls leave them out.
 */
export const TIMED_POLLS: readonly string[] = ['velmoray_activity', 'vault_snapshot', 'vault_poll_enrollment'];

/** The calls after the first `start` ones (a length of `calls`), less the chrome's timed polls. */
export const calls_since = async (page: Page, start: number): Promise<Call[]> =>
  (await calls(page)).slice(start).filter((c) => !TIMED_POLLS.includes(c.command));

export async function wait_for_calls(page: Page, command: string, count = 1): Promise<Call[]> {
  await page.waitForFunction(
    ([c, n]) => window.__standIn.calls.filter((x) => x.command === c).length >= n,
    [command, count] as const,
  );
  return (await calls(page)).filter((c) => c.command === command);
}

/**
 * Waits until every finite animation and transition of the element (or, with
 * no selector, of the whole document) has ended; an endless one (a spinner)
 * does not count. Reading the animations brings the styles up to date first,
 * so a transition that a change just started is waited for too.
 */
export async function animations_ended(page: Page, selector?: string): Promise<void> {
  await page.waitForFunction((sel) => {
    const root = sel === null ? document : document.querySelector(sel);
    if (!root) return false;
    return root.getAnimations().every((a) => a.playState !== 'running' || a.effect?.getComputedTiming().endTime === Infinity);
  }, selector ?? null);
}

/** The page is ready for a picture: its fonts are loaded and nothing in it moves. */
export async function picture_ready(page: Page): Promise<void> {
  await page.evaluate(() => document.fonts.ready.then(() => undefined));
  await animations_ended(page);
}

/**
 * The chrome is at rest: nothing in the page moves and the last height it
 * reported is the height its region has now.
 */
export async function chrome_at_rest(page: Page): Promise<void> {
  await page.waitForFunction(() => {
    const moving = document.getAnimations().some((a) => a.playState === 'running' && a.effect?.getComputedTiming().endTime !== Infinity);
    const region = document.querySelector('.chrome-region');
    const last = window.__standIn.calls.filter((c) => c.command === 'set_chrome_height').at(-1);
    return !moving && !!region && last?.args.height === region.getBoundingClientRect().height;
  });
}

export function set_answer(page: Page, command: string, answer: Answer) {
  if ('value' in answer) check_answer(command, answer.value);
  return page.evaluate(([c, a]) => (window.__standIn.answers[c] = a), [command, answer] as const);
}

/** Fails the test when a stand-in event is not one the backend sends, with its payload. */
function check_event(event: string, payload: unknown): void {
  expect(Object.hasOwn(EVENT_CHECKS, event), `${event} is an event of the table`).toBe(true);
  if (Object.hasOwn(EVENT_CHECKS, event)) expect(event_drift(event as EventName, payload), `the stand-in payload of ${event}`).toBe('');
}

/** Sends an event of the table with a payload the backend would send (checked against its record). */
export const emit = (page: Page, event: EventName, payload: unknown = null) => {
  check_event(event, payload);
  return emit_off_contract(page, event, payload);
};

/** Sends a payload the backend never sends, for a test of how the interface bears it. */
export const emit_off_contract = (page: Page, event: string, payload: unknown) =>
  page.evaluate(([e, p]) => window.__standIn.emit(e, p), [event, payload] as const);

export function release(page: Page, command: string, value: unknown = null) {
  check_answer(command, value);
  return page.evaluate(([c, v]) => window.__standIn.release(c, v), [command, value] as const);
}

/** A tab record as the backend sends it, its page on screen at its address and title. */
export function tab(id: string, extra: Record<string, unknown> = {}) {
  return tab_view(id, { title: `Page ${id}`, ...(extra as Partial<TabView>) });
}

/** An account status without a session. */
export const SIGNED_OUT = { value: SIGNED_OUT_STATUS };
export { NO_PROFILE };
/** A What's New state whose notes the user has, or has not, seen. */
export const WHATS_NEW = (unseen: boolean) => ({
  value: { currentVersion: '1.0.0', notesVersion: '1.0.0', seenVersion: unseen ? null : '1.0.0', updated: false, unseen },
});
export const WINDOW = { value: { kind: 'main', isPrivate: false, platform: 'linux', chrome: 'full' } };
export const SETTINGS = (extra: Record<string, unknown> = {}) => ({
  value: {
    ...SETTINGS_VIEW,
    searchEngine: 'duckDuckGo',
    searchEngines: [{ value: 'duckDuckGo', label: 'Search engine' }],
    startupOptions: [],
    chromeOptions: [],
    ...extra,
  },
});

/**
 * One browser and one page server for a test file, started before its first
 * test and closed after its last; after each test, the access list refused
 * nothing. The fields are set once the file's first hook has run.
 */
export function page_suite(): { browser: Browser; served: Served } {
  const suite = {} as { browser: Browser; served: Served };
  beforeAll(async () => {
    [suite.browser, suite.served] = await Promise.all([launch(), serve()]);
  });
  afterAll(async () => {
    await suite.browser?.close();
    await suite.served?.close();
  });
  afterEach(() => {
    expect(refused_calls()).toEqual([]);
  });
  return suite;
}
