import { describe, expect, it } from 'vitest';
import type { Args, Bridge, Json } from '../bridge/bridge';
import type { ThemePreference } from '../theme';
import { FirstRunFlow, progress_dots, failure_message } from './flow';
import { FIRST_RUN_TEXTS } from './texts';
import SETTINGS_VIEW from '../../../src/store/testdata/settings_view.json';

// A fresh profile's view (the Store's golden test file) with three engines and no chrome choices.
const SETTINGS = {
  ...SETTINGS_VIEW,
  searchEngines: [
    { label: 'Google', value: 'google' },
    { label: 'DuckDuckGo', value: 'duckDuckGo' },
    { label: 'Bing', value: 'bing' },
  ],
  chromeOptions: [],
};

type Answer = Json | { fail: unknown };

// Answers from a table; logs every call.
function fake(answers: Record<string, Answer | ((args: Args | undefined) => Answer)>) {
  const log: [string, Args | undefined][] = [];
  const invoke = async (command: string, args?: Args): Promise<Json> => {
    log.push([command, args]);
    const a = answers[command];
    const value = typeof a === 'function' ? a(args) : a;
    if (value && typeof value === 'object' && 'fail' in value) throw (value as { fail: unknown }).fail;
    return (value ?? null) as Json;
  };
  const bridge: Bridge = {
    invoke,
    label: 'setup',
    listen: () => Promise.reject(new Error('the flow listens to nothing')),
    start_dragging: async () => undefined,
    minimize: async () => undefined,
    toggle_maximize: async () => undefined,
    close: async () => undefined,
    keys_ready: () => undefined,
  };
  return { bridge, invoke, log, names: () => log.map(([c]) => c) };
}

function themes(start: ThemePreference = 'system') {
  const t = {
    preference: start,
    applied: 0,
    apply: () => void t.applied++,
    set_preference: (v: ThemePreference) => void (t.preference = v),
  };
  return t;
}

const started = async (answers: Parameters<typeof fake>[0], theme = themes()) => {
  const f = fake(answers);
  const flow = new FirstRunFlow(f.bridge, theme);
  await flow.start();
  return { flow, f, theme };
};

describe('first-run flow', () => {
  it('lights every dot up to the current step', () => {
    expect(progress_dots('welcome')).toEqual([true, false, false, false]);
    expect(progress_dots('essentials')).toEqual([true, true, true, false]);
    expect(progress_dots('ready')).toEqual([true, true, true, true]);
  });

  it('applies the theme before it reads the settings', async () => {
    const { flow, f, theme } = await started({ get_browser_settings: SETTINGS });
    expect(theme.applied).toBe(1);
    expect(f.names()).toEqual(['get_browser_settings']);
    expect(flow.state.settings).toEqual(SETTINGS);
    expect(flow.choices_enabled).toBe(true);
  });

  it.each([
    ['a backend text', 'store gone', 'Could not load browser settings.'],
    ['a page error', new Error('bridge closed'), 'bridge closed'],
  ])('shows the load failure for %s', async (_, failure, text) => {
    const { flow } = await started({ get_browser_settings: { fail: failure } });
    expect(flow.state.error).toBe(text);
    expect(flow.state.settings).toBeNull();
    expect(flow.choices_enabled).toBe(false);
  });

  // Each row: the choices made in order, the calls they log, the settings' engine and startup at the end.
  const bing_new_tab = { ...SETTINGS, searchEngine: 'bing', startup: 'newTab' };
  it.each<[string, ['engine' | 'startup', string][], Record<string, Answer>, string[], string, string]>([
    ['a new engine', [['engine', 'bing']], { set_search_engine: { ...SETTINGS, searchEngine: 'bing' } }, ['set_search_engine'], 'bing', 'restore'],
    ['the same engine', [['engine', 'google']], {}, [], 'google', 'restore'],
    ['the same startup', [['startup', 'restore']], {}, [], 'google', 'restore'],
    ['a new startup', [['startup', 'newTab']], { set_startup: { ...SETTINGS, startup: 'newTab' } }, ['set_startup'], 'google', 'newTab'],
    // The engine's answer already carries the new startup: the startup choice compares with it.
    ['startup already changed by the answer', [['engine', 'bing'], ['startup', 'newTab']], { set_search_engine: bing_new_tab }, ['set_search_engine'], 'bing', 'newTab'],
  ])('%s', async (_, choices, answers, calls, engine, startup) => {
    const { flow, f } = await started({ get_browser_settings: SETTINGS, ...answers });
    for (const [kind, value] of choices) await (kind === 'engine' ? flow.choose_engine(value) : flow.choose_startup(value));
    expect(f.names().slice(1)).toEqual(calls);
    expect(flow.state.settings?.searchEngine).toBe(engine);
    expect(flow.state.settings?.startup).toBe(startup);
    expect(flow.state.busy).toBe(false);
  });

  it('sends the chosen value and is busy while the call runs', async () => {
    let busy_during: boolean | null = null;
    const { flow, f } = await started({ get_browser_settings: SETTINGS });
    f.log.length = 0;
    const invoke = f.bridge.invoke;
    f.bridge.invoke = async (c, a) => {
      busy_during = flow.state.busy;
      return invoke(c, a);
    };
    await flow.choose_engine('duckDuckGo');
    expect(busy_during).toBe(true);
    expect(f.log).toEqual([['set_search_engine', { engine: 'duckDuckGo' }]]);
  });

  it('keeps the settings and shows the save failure; the next choice clears it', async () => {
    const { flow } = await started({ get_browser_settings: SETTINGS, set_startup: { fail: 'disk full' } });
    await flow.choose_startup('newTab');
    expect(flow.state.error).toBe('Could not save that setting.');
    expect(flow.state.settings).toEqual(SETTINGS);
    expect(flow.state.busy).toBe(false);
    await flow.choose_engine('google');
    expect(flow.state.error).toBe('');
  });

  it('chooses nothing before the settings arrive', async () => {
    const { flow, f } = await started({ get_browser_settings: { fail: 'no' } });
    await flow.choose_engine('bing');
    expect(f.names()).toEqual(['get_browser_settings']);
  });

  it('hands the appearance to the theme store and keeps the error', async () => {
    const { flow, theme, f } = await started({ get_browser_settings: { fail: 'no' } });
    flow.choose_appearance('dark');
    expect(theme.preference).toBe('dark');
    expect(flow.state.appearance).toBe('dark');
    expect(flow.state.error).toBe('Could not load browser settings.');
    expect(f.names()).toEqual(['get_browser_settings']);
  });

  it.each<[string, Answer, string, string]>([
    ['one', 1, '', '1 bookmark added.'],
    ['none new', 0, '', '0 bookmarks added.'],
    ['many', 12, '', '12 bookmarks added.'],
    ['a cancelled dialog', null, '', 'before'],
    ['a failure', { fail: 'the file dialog closed without an answer' }, 'Could not import bookmarks.', 'before'],
  ])('imports: %s', async (_, answer, error, note) => {
    const { flow } = await started({ get_browser_settings: SETTINGS, pick_bookmarks_file: answer });
    (flow as unknown as { state_: { import_note: string } }).state_.import_note = 'before';
    await flow.import_bookmarks();
    expect(flow.state.error).toBe(error);
    expect(flow.state.import_note).toBe(note === 'before' ? 'before' : note);
  });

  it('stays busy after a successful finish, and is usable again after a failed one', async () => {
    const ok = await started({ get_browser_settings: SETTINGS });
    await ok.flow.finish();
    expect(ok.flow.state.busy).toBe(true);
    expect(ok.f.names()).toEqual(['get_browser_settings', 'complete_bui']);

    const bad = await started({ get_browser_settings: SETTINGS, complete_bui: { fail: 'main window is unavailable' } });
    await bad.flow.finish();
    expect(bad.flow.state).toMatchObject({ busy: false, error: 'Could not finish setup.' });
    await bad.flow.finish();
    expect(bad.f.names().filter((c) => c === 'complete_bui')).toHaveLength(2);
  });

  it('says when setup could not be saved, and then closes its window to open the browser', async () => {
    let closed = 0;
    const { flow, f } = await started({
      get_browser_settings: SETTINGS,
      complete_bui: { fail: 'could not save /d/settings.json: No space left on device' },
      bui_complete: true,
    });
    f.bridge.close = async () => void closed++;
    await flow.finish();
    expect(flow.state).toMatchObject({ busy: false, unsaved: true, error: FIRST_RUN_TEXTS.errors.unsaved });
    expect(f.names()).toEqual(['get_browser_settings', 'complete_bui', 'bui_complete']);
    expect(closed).toBe(0);
    await flow.finish();
    expect(closed).toBe(1);
    expect(flow.state.busy).toBe(true);
    expect(f.names().filter((c) => c === 'complete_bui')).toHaveLength(1);
  });

  it('returns from essentials to the card last shown, and keeps its choices across moves', async () => {
    const { flow } = await started({ get_browser_settings: SETTINGS, pick_bookmarks_file: 2 });
    flow.begin_tour();
    flow.tour_forward();
    flow.tour_forward();
    expect(flow.state.tour_card).toBe(2);
    flow.tour_forward();
    expect(flow.state.step).toBe('essentials');
    flow.choose_appearance('light');
    await flow.import_bookmarks();
    flow.back();
    expect(flow.state).toMatchObject({ step: 'tour', tour_card: 2 });
    flow.tour_forward();
    flow.continue_to_ready();
    flow.back();
    expect(flow.state).toMatchObject({ step: 'essentials', appearance: 'light', import_note: '2 bookmarks added.', settings: SETTINGS });
  });

  it('fixed texts for backend failures, own messages for page errors', () => {
    expect(failure_message('anything', 'Fixed.')).toBe('Fixed.');
    expect(failure_message(new TypeError('bad'), 'Fixed.')).toBe('bad');
  });
});
