// A whole settings view as a fresh profile's backend writes it, for the tests to vary.
import type { SettingsView } from '../bridge/commands';

export const settings_view = (extra: Partial<SettingsView> = {}): SettingsView => ({
  searchEngine: 'google',
  startup: 'restore',
  chromeBehaviour: 'always',
  homepage: null,
  defaultZoom: 1.0,
  newTabRecents: true,
  showBookmarksBar: false,
  memorySaver: false,
  energySaver: false,
  booster: false,
  autofill: true,
  passwordSaveOffers: true,
  velmoray: true,
  zoomMin: 0.25,
  zoomMax: 5.0,
  searchEngines: [
    { value: 'google', label: 'Google' },
    { value: 'duckDuckGo', label: 'DuckDuckGo' },
    { value: 'bing', label: 'Bing' },
    { value: 'brave', label: 'Brave' },
  ],
  startupOptions: [
    { value: 'restore', label: 'Reopen previous tabs' },
    { value: 'newTab', label: 'New Tab page' },
  ],
  chromeOptions: [
    { value: 'always', label: 'Always visible' },
    { value: 'autoHide', label: 'Hide until pointer reaches top' },
  ],
  ...extra,
});
