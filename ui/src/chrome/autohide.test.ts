import { describe, expect, it } from 'vitest';
import { should_collapse, parse_behaviour, type CollapseInputs } from './autohide';

const calm: CollapseInputs = {
  behaviour: 'autoHide',
  pointer_over_chrome: false,
  omnibox_editing: false,
  suggestions_shown: false,
  find_open: false,
  active_tab_pdf: false,
  save_offer_showing: false,
  permission_waiting: false,
  download_running: false,
  tab_search_open: false,
};

describe('should_collapse', () => {
  it('collapses an autoHide chrome with nothing holding it open', () => {
    expect(should_collapse(calm)).toBe(true);
  });
  it('never collapses with "always"', () => {
    expect(should_collapse({ ...calm, behaviour: 'always' })).toBe(false);
  });
  it.each(Object.keys(calm).filter((k) => k !== 'behaviour'))('%s keeps it open', (key) => {
    expect(should_collapse({ ...calm, [key]: true })).toBe(false);
  });
  it('reads the behaviour, defaulting to "always"', () => {
    expect(parse_behaviour('autoHide')).toBe('autoHide');
    expect(parse_behaviour('autohide')).toBe('always');
    expect(parse_behaviour(undefined)).toBe('always');
  });
});
