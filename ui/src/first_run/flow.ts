// The first-run flow's state and every move it makes. The component draws
// the state; this file decides which commands run and what the state becomes.
import type { Bridge } from '../bridge/bridge';
import { failure_text, is_page_error } from '../bridge/bridge';
import { invoke_command, type SettingOption, type SettingsView } from '../bridge/commands';
import type { ThemePreference } from '../theme';
import { FIRST_RUN_TEXTS as T } from './texts';

export const STEPS = ['welcome', 'tour', 'essentials', 'ready'] as const;
export type Step = (typeof STEPS)[number];
export const TOUR_CARD_COUNT = 3;

export type { SettingOption };

/** The part of the browser settings the flow reads. */
export type FlowSettings = Partial<Pick<SettingsView, 'searchEngine' | 'searchEngines' | 'startup' | 'startupOptions'>>;

export interface FlowState {
  step: Step;
  tour_card: number;
  settings: FlowSettings | null;
  appearance: ThemePreference;
  import_note: string;
  busy: boolean;
  error: string;
  /** Setup ended for this run but could not be saved: the next finish closes the window. */
  unsaved: boolean;
}

/** What the flow needs of the theme store. */
export interface FlowThemes {
  readonly preference: ThemePreference;
  apply(): void;
  set_preference(value: ThemePreference): void;
}

/** The position of a step, from 1. */
export const step_number = (step: Step): number => STEPS.indexOf(step) + 1;

/** Which of the four progress dots are lit: every one up to the current step. */
export const progress_dots = (step: Step): boolean[] => STEPS.map((_, i) => i < step_number(step));

/** The fixed text for a backend failure; a failure raised in the page shows its own message. */
export function failure_message(failure: unknown, fixed: string): string {
  return is_page_error(failure) ? failure_text(failure) : fixed;
}

export class FirstRunFlow {
  private state_: FlowState;
  private readonly listeners = new Set<(state: FlowState) => void>();

  constructor(
    private readonly bridge: Bridge,
    private readonly themes: FlowThemes,
  ) {
    this.state_ = {
      step: 'welcome',
      tour_card: 0,
      settings: null,
      appearance: themes.preference,
      import_note: '',
      busy: false,
      error: '',
      unsaved: false,
    };
  }

  get state(): FlowState {
    return this.state_;
  }

  subscribe(listener: (state: FlowState) => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  private set(change: Partial<FlowState>): void {
    this.state_ = { ...this.state_, ...change };
    for (const listener of [...this.listeners]) listener(this.state_);
  }

  /** Applies the stored theme, then reads the settings. */
  async start(): Promise<void> {
    this.themes.apply();
    try {
      const settings = await invoke_command(this.bridge, 'get_browser_settings');
      this.set({ settings });
    } catch (failure) {
      this.set({ error: failure_message(failure, T.errors.load) });
    }
  }

  // ---- step moves: they keep the settings, appearance, note and error ----

  begin_tour(): void {
    this.set({ step: 'tour' });
  }

  show_card(index: number): void {
    if (index < 0 || index >= TOUR_CARD_COUNT) return;
    this.set({ tour_card: index });
  }

  /** "Next", or "Make it yours" on the last card. */
  tour_forward(): void {
    if (this.state_.tour_card < TOUR_CARD_COUNT - 1) this.set({ tour_card: this.state_.tour_card + 1 });
    else this.set({ step: 'essentials' });
  }

  tour_back(): void {
    this.show_card(this.state_.tour_card - 1);
  }

  /** "Back" from essentials shows the tour at the card last shown; from ready, essentials. */
  back(): void {
    if (this.state_.step === 'essentials') this.set({ step: 'tour' });
    else if (this.state_.step === 'ready') this.set({ step: 'essentials' });
  }

  continue_to_ready(): void {
    this.set({ step: 'ready' });
  }

  // ---- choices ----

  /** Whether the engine and startup options can be chosen now. */
  get choices_enabled(): boolean {
    return this.state_.settings !== null && !this.state_.busy;
  }

  choose_engine(engine: string): Promise<void> {
    return this.choose({ engine });
  }

  choose_startup(startup: string): Promise<void> {
    return this.choose({ startup });
  }

  private async choose(choice: { engine?: string; startup?: string }): Promise<void> {
    if (!this.choices_enabled) return;
    this.set({ busy: true, error: '' });
    try {
      let settings = this.state_.settings as FlowSettings;
      if (choice.engine !== undefined && choice.engine !== settings.searchEngine) {
        settings = await invoke_command(this.bridge, 'set_search_engine', { engine: choice.engine });
        this.set({ settings });
      }
      if (choice.startup !== undefined && choice.startup !== settings.startup) {
        settings = await invoke_command(this.bridge, 'set_startup', { startup: choice.startup });
        this.set({ settings });
      }
    } catch (failure) {
      this.set({ error: failure_message(failure, T.errors.save) });
    } finally {
      this.set({ busy: false });
    }
  }

  /** Goes to the theme store only; never disabled, clears no error. */
  choose_appearance(value: ThemePreference): void {
    this.themes.set_preference(value);
    this.set({ appearance: value });
  }

  async import_bookmarks(): Promise<void> {
    this.set({ error: '' });
    try {
      const added = await invoke_command(this.bridge, 'pick_bookmarks_file');
      if (added !== null) this.set({ import_note: T.import_note(added) });
    } catch (failure) {
      this.set({ error: failure_message(failure, T.errors.import) });
    }
  }

  /**
   * "Skip setup" or "Open Parvello". On success the window closes, and the flow stays busy until then.
   * A failure after which setup counts as complete is a choice that could not be saved: setup is over
   * for this run only, the flow says so, and the next finish closes the window, which opens the browser.
   */
  async finish(): Promise<void> {
    if (this.state_.busy) return;
    if (this.state_.unsaved) {
      this.set({ busy: true });
      try {
        await this.bridge.close();
      } catch {
        this.set({ busy: false });
      }
      return;
    }
    this.set({ busy: true, error: '' });
    try {
      await invoke_command(this.bridge, 'complete_bui');
    } catch (failure) {
      if (await this.complete_for_this_run()) {
        this.set({ busy: false, unsaved: true, error: T.errors.unsaved });
      } else {
        this.set({ busy: false, error: failure_message(failure, T.errors.finish) });
      }
    }
  }

  private async complete_for_this_run(): Promise<boolean> {
    try {
      return (await invoke_command(this.bridge, 'bui_complete')) === true;
    } catch {
      return false;
    }
  }
}
