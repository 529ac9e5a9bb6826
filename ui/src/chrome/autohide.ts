// When the chrome of an "autoHide" window collapses.

export type ChromeBehaviour = 'always' | 'autoHide';

export interface CollapseInputs {
  behaviour: ChromeBehaviour;
  pointer_over_chrome: boolean;
  omnibox_editing: boolean;
  suggestions_shown: boolean;
  find_open: boolean;
  active_tab_pdf: boolean;
  save_offer_showing: boolean;
  permission_waiting: boolean;
  download_running: boolean;
  tab_search_open: boolean;
}

export function should_collapse(s: CollapseInputs): boolean {
  return (
    s.behaviour === 'autoHide' &&
    !s.pointer_over_chrome &&
    !s.omnibox_editing &&
    !s.suggestions_shown &&
    !s.find_open &&
    !s.active_tab_pdf &&
    !s.save_offer_showing &&
    !s.permission_waiting &&
    !s.download_running &&
    !s.tab_search_open
  );
}

export function parse_behaviour(value: unknown): ChromeBehaviour {
  return value === 'autoHide' ? 'autoHide' : 'always';
}
