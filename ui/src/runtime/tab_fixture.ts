// A whole tab record as the backend writes it, for the tests to vary.
import type { TabView } from '../bridge/commands';
import { stored } from './address_fixture';

// Its page on screen is its address with its title unless `extra` says otherwise.
export const tab_view = (id: string, extra: Partial<TabView> = {}): TabView => ({
  id,
  label: id,
  title: id,
  url: stored(`https://example.test/${id}`),
  active: false,
  loading: false,
  target: { kind: 'web', url: stored(`https://example.test/${id}`) },
  page: { url: extra.url ?? stored(`https://example.test/${id}`), title: extra.title ?? id },
  favicon: null,
  pdf: false,
  pinned: false,
  audio: false,
  muted: false,
  autofill: [],
  group_id: null,
  group_name: null,
  group_color: null,
  group_collapsed: false,
  ...extra,
});
