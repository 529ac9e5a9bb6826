import { describe, expect, it } from 'vitest';
import type { SitePermissions, TabView } from '../bridge/commands';
import { context_key, context_kind, context_title, deck_sections, type DeckDo, type DeckInput } from './deck_sections';
import { tab_view } from '../runtime/tab_fixture';
import { stored } from '../runtime/address_fixture';

const tab = (extra: Partial<TabView> = {}): TabView =>
  tab_view('tab-1', { title: 'Example', url: stored('https://a.test/'), active: true, target: { kind: 'web', url: stored('https://a.test/') }, ...extra });

function recorder() {
  const done: unknown[][] = [];
  const act = new Proxy({} as DeckDo, { get: (_t, name) => (...args: unknown[]) => void done.push([name, ...args]) });
  return { act, done };
}

const input = (extra: Partial<DeckInput> = {}): DeckInput => ({
  tab: tab(),
  site: { origin: null, records: [] },
  ad_blocking: true,
  activity: null,
  account: null,
  whats_new_unseen: false,
  ...extra,
});

const titles = (i: DeckInput) => deck_sections(i, recorder().act).map((s) => s.title);

describe('deck context', () => {
  it.each([
    ['no tab', null, 'Browser page'],
    ['failed load', tab({ target: { kind: 'failed', url: stored('x'), reason: 'offline' } }), 'Page unavailable'],
    ['pdf', tab({ pdf: true, audio: true }), 'PDF document'],
    ['audio', tab({ audio: true, muted: true }), 'Playing media'],
    ['muted', tab({ muted: true }), 'Muted tab'],
    ['web', tab(), 'Website'],
    ['internal', tab({ target: { kind: 'internal', route: 'history' } }), 'Browser page'],
    ['not found', tab({ target: { kind: 'notfound', route: 'x' } }), 'Browser page'],
  ])('%s', (_n, t, kind) => {
    expect(context_kind(t)).toBe(kind);
  });

  it('titles and keys the context', () => {
    expect(context_title(null)).toBe('Parvello');
    expect(context_title(tab({ title: '' }))).toBe('Parvello');
    expect(context_key(tab())).toBe('tab-1:https://a.test/');
  });
});

describe('deck sections', () => {
  it('shows only the two browser sections off the web', () => {
    for (const t of [null, tab({ target: { kind: 'internal', route: 'history' } }), tab({ target: { kind: 'failed', url: stored('https://a.test/'), reason: 'offline' } })]) {
      expect(titles(input({ tab: t }))).toEqual(['Everyday tools', 'More browser tools']);
    }
  });

  it('shows the page sections for a web page, "This site" only with an origin', () => {
    expect(titles(input())).toEqual(['Everyday tools', 'On this page', 'View', 'More browser tools']);
    const site: SitePermissions = { origin: 'https://a.test', records: [{ kind: 'camera', label: 'Camera', state: 'ask', defaultState: 'ask' }] };
    const autofill = [{ kind: 'password', type: 'password', name: '' }];
    expect(titles(input({ tab: tab({ pdf: true, autofill }), site }))).toEqual([
      'Everyday tools',
      'Reading this PDF',
      'This site',
      'Autofill',
      'View',
      'More browser tools',
    ]);
  });

  it('keys collapsed sections by the context, the others persistently', () => {
    const a = deck_sections(input(), recorder().act).map((s) => s.key);
    const b = deck_sections(input({ tab: tab({ url: stored('https://a.test/next') }) }), recorder().act).map((s) => s.key);
    expect(a[0]).toBe(b[0]);
    expect(a[1]).toBe(b[1]);
    expect(a[2]).not.toBe(b[2]);
  });

  it('draws the site rows and sends the chosen state', () => {
    const { act, done } = recorder();
    const site: SitePermissions = {
      origin: 'https://a.test',
      records: [{ kind: 'geolocation', label: 'Location', state: 'allow', defaultState: 'ask' }],
    };
    const section = deck_sections(input({ site }), act).find((s) => s.title === 'This site')!;
    const [head, row, reset] = section.items;
    expect([head.label, head.note, head.act]).toEqual(['https://a.test', 'Set', undefined]);
    expect(row.choices!.map((c) => [c.label, c.active, c.title])).toEqual([
      ['Allow', true, 'Location: Allowed'],
      ['Block', false, 'Location: Allowed'],
      ['Ask', false, 'Location: Allowed'],
    ]);
    row.choices![1].act();
    reset.act!();
    expect(done).toEqual([
      ['set_permission', 'https://a.test', 'geolocation', 'block'],
      ['reset_permissions', 'https://a.test'],
    ]);
    expect([reset.label, reset.note]).toEqual(['Reset for this site', 'All']);
  });

  it('notes blocked requests, mute state, the account and What\'s New', () => {
    const sections = deck_sections(
      input({
        tab: tab({ muted: true }),
        activity: { blocked: 4, domains: [], cosmeticRules: 0, networkCountsAvailable: true, listsLoaded: true, nextListTry: null },
        account: {
          signedIn: true,
          userId: null,
          email: 'a@b.test',
          expiresAt: null,
          profile: {
            displayName: '',
            avatarUrl: null,
            country: null,
            ulmPlus: true,
            deactivated: false,
            organizationName: null,
            organizationLogoUrl: null,
            role: null,
            organizationId: null,
          },
        },
        whats_new_unseen: true,
      }),
      recorder().act,
    );
    const labels = (title: string) => sections.find((s) => s.title === title)!.items.map((i) => [i.label, i.note]);
    expect(labels('On this page')).toEqual([
      ['Find in page', undefined],
      ['Print', undefined],
      ['Unmute this tab', undefined],
      ['Velmoray is on', '4 blocked'],
    ]);
    const more = labels('More browser tools');
    expect(more[0]).toEqual(['a@b.test', 'Ulm Plus']);
    expect(more[4]).toEqual(["What's New", 'New']);
  });

  it('says that no filter list is loaded yet, and when the next try is, instead of a count', () => {
    const next = Date.UTC(2026, 0, 1, 10, 5);
    const activity = { blocked: 0, domains: [], cosmeticRules: 0, networkCountsAvailable: true, listsLoaded: false, nextListTry: next };
    const at = new Date(next).toLocaleTimeString(undefined, { hour: '2-digit', minute: '2-digit' });
    const item = (ad_blocking: boolean) =>
      deck_sections(input({ activity, ad_blocking, now_ms: next - 60_000 }), recorder().act)
        .find((s) => s.title === 'On this page')!
        .items.find((i) => i.icon === 'shield')!;
    expect(item(true)).toMatchObject({ label: 'Velmoray is on', note: `No list yet · next try at ${at}`, note_below: true });
    expect(item(false)).toMatchObject({ label: 'Velmoray is off', note: '0 blocked', note_below: undefined });
  });
});
