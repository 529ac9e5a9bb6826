// The first-run flow drawn in the `setup` window: a header with the progress,
// four steps, and a footer. It calls none of the chrome's commands and draws
// no window buttons: the setup window has the system's frame.
import type { ComponentChildren } from 'preact';
import { useEffect, useMemo, useState } from 'preact/hooks';
import {
  ArrowLeft,
  ArrowRight,
  Bookmark,
  Check,
  Compass,
  Download,
  Globe,
  Keyboard,
  Layers,
  Search,
  ShieldCheck,
  Sparkles,
} from 'lucide-preact';
import type { Bridge } from '../bridge/bridge';
import { theme_store, type ThemePreference } from '../theme';
import { FirstRunFlow, progress_dots, step_number, TOUR_CARD_COUNT, type FlowState, type SettingOption } from './flow';
import { FIRST_RUN_TEXTS as T } from './texts';

const TOUR_ICONS = [Layers, Search, Bookmark];

function Primary({
  children,
  disabled,
  onClick,
}: {
  children: ComponentChildren;
  disabled?: boolean;
  onClick: () => void;
}) {
  return (
    <button type="button" class="bui-primary" disabled={disabled} onClick={onClick}>
      {children}
    </button>
  );
}

function Secondary({ children, onClick }: { children: ComponentChildren; onClick: () => void }) {
  return (
    <button type="button" class="bui-secondary" onClick={onClick}>
      {children}
    </button>
  );
}

function Option({
  label,
  selected,
  disabled,
  onClick,
}: {
  label: string;
  selected: boolean;
  disabled: boolean;
  onClick: () => void;
}) {
  return (
    <button
      type="button"
      class={`bui-option${selected ? ' is-selected' : ''}`}
      aria-pressed={selected ? 'true' : 'false'}
      disabled={disabled}
      onClick={onClick}
    >
      {label}
      {selected && <Check size={14} aria-hidden="true" />}
    </button>
  );
}

function ChoiceGroup({
  icon,
  heading,
  text,
  label,
  children,
}: {
  icon: ComponentChildren;
  heading: string;
  text: string;
  label: string;
  children?: ComponentChildren;
}) {
  return (
    <section class="bui-choice-group">
      <div class="bui-choice-heading">
        <span class="bui-choice-icon" aria-hidden="true">
          {icon}
        </span>
        <div>
          <h2>{heading}</h2>
          <p>{text}</p>
        </div>
      </div>
      <div class="bui-options" role="group" aria-label={label}>
        {children}
      </div>
    </section>
  );
}

function Welcome({ flow }: { flow: FirstRunFlow }) {
  return (
    <div class="bui-welcome">
      <div class="bui-orbit" aria-hidden="true">
        <Compass size={44} strokeWidth={1.5} />
        <span class="bui-orbit-spark">
          <Sparkles size={14} />
        </span>
      </div>
      <p class="bui-eyebrow">{T.welcome.eyebrow}</p>
      <h1>
        <span>{T.welcome.heading[0]}</span> <span>{T.welcome.heading[1]}</span>
      </h1>
      <p class="bui-lede">{T.welcome.lede}</p>
      <div class="bui-welcome-actions">
        <Primary onClick={() => flow.begin_tour()}>
          {T.welcome.start}
          <ArrowRight size={16} aria-hidden="true" />
        </Primary>
        <p>{T.welcome.note}</p>
      </div>
    </div>
  );
}

function Tour({ flow, state }: { flow: FirstRunFlow; state: FlowState }) {
  const index = state.tour_card;
  const card = T.tour.cards[index];
  const Icon = TOUR_ICONS[index];
  const last = index === TOUR_CARD_COUNT - 1;
  return (
    <div class="bui-tour">
      <p class="bui-eyebrow">{T.tour.eyebrow}</p>
      <article class="bui-tour-card" key={index}>
        <span class="bui-tour-icon" aria-hidden="true">
          <Icon size={24} />
        </span>
        <p class="bui-tour-number">{card.number}</p>
        <h1>{card.heading}</h1>
        <p class="bui-lede">{card.text}</p>
        <p class="bui-shortcut">
          <Keyboard size={15} aria-hidden="true" />
          {card.keys}
        </p>
      </article>
      <div class="bui-tour-controls">
        <div class="bui-tour-pips" role="group" aria-label={T.tour.pips(index + 1)}>
          {T.tour.cards.map((_, n) => (
            <button
              type="button"
              key={n}
              class={n === index ? 'is-current' : undefined}
              aria-label={T.tour.show(n + 1)}
              aria-current={n === index ? 'step' : undefined}
              onClick={() => flow.show_card(n)}
            />
          ))}
        </div>
        <div class="bui-actions-inline">
          {index > 0 && (
            <Secondary onClick={() => flow.tour_back()}>
              <ArrowLeft size={16} aria-hidden="true" />
              {T.tour.back}
            </Secondary>
          )}
          <Primary onClick={() => flow.tour_forward()}>
            {last ? T.tour.last : T.tour.next}
            <ArrowRight size={16} aria-hidden="true" />
          </Primary>
        </div>
      </div>
    </div>
  );
}

function Essentials({ flow, state }: { flow: FirstRunFlow; state: FlowState }) {
  const settings = state.settings;
  const disabled = !flow.choices_enabled;
  const options = (list: SettingOption[] | undefined, current: string | undefined, choose: (value: string) => void) =>
    (list ?? []).map((o) => (
      <Option key={o.value} label={o.label} selected={o.value === current} disabled={disabled} onClick={() => void choose(o.value)} />
    ));
  return (
    <div class="bui-essentials">
      <p class="bui-eyebrow">{T.essentials.eyebrow}</p>
      <h1>{T.essentials.heading}</h1>
      <p class="bui-lede">{T.essentials.lede}</p>
      <ChoiceGroup icon={<Search size={16} />} {...T.essentials.engine}>
        {settings && options(settings.searchEngines, settings.searchEngine, (v) => flow.choose_engine(v))}
      </ChoiceGroup>
      <ChoiceGroup icon={<Sparkles size={16} />} {...T.essentials.startup}>
        {settings && options(settings.startupOptions, settings.startup, (v) => flow.choose_startup(v))}
      </ChoiceGroup>
      <ChoiceGroup
        icon={<ShieldCheck size={16} />}
        heading={T.essentials.appearance.heading}
        text={T.essentials.appearance.text}
        label={T.essentials.appearance.label}
      >
        {T.essentials.appearance.options.map((o) => (
          <Option
            key={o.value}
            label={o.label}
            selected={o.value === state.appearance}
            disabled={false}
            onClick={() => flow.choose_appearance(o.value as ThemePreference)}
          />
        ))}
      </ChoiceGroup>
      <div class="bui-import-row">
        <span class="bui-import-icon" aria-hidden="true">
          <Download size={18} />
        </span>
        <div class="bui-import-copy">
          <h2>{T.essentials.import_heading}</h2>
          <p>{state.import_note || T.essentials.import_empty}</p>
        </div>
        <Secondary onClick={() => void flow.import_bookmarks()}>
          <Bookmark size={15} aria-hidden="true" />
          {T.essentials.import_button}
        </Secondary>
      </div>
      <p class="bui-default-note">{T.essentials.default_note}</p>
      <div class="bui-footer-actions">
        <Secondary onClick={() => flow.back()}>
          <ArrowLeft size={16} aria-hidden="true" />
          {T.essentials.back}
        </Secondary>
        <Primary onClick={() => flow.continue_to_ready()}>
          {T.essentials.next}
          <ArrowRight size={16} aria-hidden="true" />
        </Primary>
      </div>
    </div>
  );
}

function Ready({ flow, state }: { flow: FirstRunFlow; state: FlowState }) {
  return (
    <div class="bui-ready">
      <span class="bui-ready-icon" aria-hidden="true">
        <Check size={30} strokeWidth={2.5} />
      </span>
      <p class="bui-eyebrow">{T.ready.eyebrow}</p>
      <h1>{T.ready.heading}</h1>
      <p class="bui-lede">{T.ready.lede}</p>
      <p class="bui-ready-tip">
        <Globe size={15} aria-hidden="true" />
        {T.ready.tip}
      </p>
      <div class="bui-footer-actions">
        <Secondary onClick={() => flow.back()}>
          <ArrowLeft size={16} aria-hidden="true" />
          {T.ready.back}
        </Secondary>
        <Primary disabled={state.busy} onClick={() => void flow.finish()}>
          {T.ready.open}
          <ArrowRight size={16} aria-hidden="true" />
        </Primary>
      </div>
    </div>
  );
}

export function FirstRun({ bridge }: { bridge: Bridge }) {
  const flow = useMemo(() => new FirstRunFlow(bridge, theme_store()), [bridge]);
  const [state, set_state] = useState(flow.state);
  useEffect(() => {
    const stop = flow.subscribe(set_state);
    void flow.start();
    return stop;
  }, [flow]);
  // Drawn: the keys the desktop backend held while the window opened go
  // where the keyboard is. So do the keys after any key or click the
  // backend holds them for (a Ctrl+L or Ctrl+F, for a field the flow does
  // not have; an Enter or an Escape; a click), heard before any control of
  // the flow can stop it.
  useEffect(() => {
    bridge.keys_ready();
    const placed = () => bridge.keys_ready();
    window.addEventListener('keydown', placed, true);
    window.addEventListener('mouseup', placed, true);
    return () => {
      window.removeEventListener('keydown', placed, true);
      window.removeEventListener('mouseup', placed, true);
    };
  }, [bridge]);

  const current = step_number(state.step);
  return (
    <div class="bui-root">
      <header class="bui-header">
        <div class="bui-brand">
          <span class="bui-brand-mark" aria-hidden="true">
            <Globe size={17} />
          </span>
          {T.brand}
        </div>
        <div class="bui-progress" role="img" aria-label={T.progress(current)}>
          {progress_dots(state.step).map((active, i) => (
            <span key={i} class={`bui-progress-dot${active ? ' is-active' : ''}`} />
          ))}
        </div>
        <button type="button" class="bui-skip" disabled={state.busy} onClick={() => void flow.finish()}>
          {T.skip}
        </button>
      </header>
      <main class="bui-content" aria-live="polite">
        <div class="bui-step" key={state.step}>
          {state.step === 'welcome' && <Welcome flow={flow} />}
          {state.step === 'tour' && <Tour flow={flow} state={state} />}
          {state.step === 'essentials' && <Essentials flow={flow} state={state} />}
          {state.step === 'ready' && <Ready flow={flow} state={state} />}
        </div>
        {state.error && (
          <p class="bui-error" role="alert">
            {state.error}
          </p>
        )}
      </main>
      <footer class="bui-bottom">
        <span>{T.footer.left}</span>
        <span>{T.footer.right}</span>
      </footer>
    </div>
  );
}
