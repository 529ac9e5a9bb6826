// The settings a section draws from the settings table's choices, numbers and
// texts (SETTING_CONTROLS, generated with the client), in table order and set
// apart by dividers: each row's texts are in texts.ts under its view key; its
// icon and the look of its control are here.
import { Fragment, type ComponentChildren } from 'preact';
import { AppWindow, House, PanelsTopLeft, Scale, Search } from 'lucide-preact';
import { SETTING_CONTROLS, type ControlKey, type SettingControl, type SettingOption, type SettingsSection, type SettingsView } from '../../bridge/commands';
import { Divider, SelectField } from '../../kit/kit';
import { Choice } from './choice';
import { Row } from './row';
import { ZOOM_CHOICES, zoom_choice_index } from './sections';
import { SETTINGS_TEXTS as T } from './texts';
import type { SettingsCommands } from './use_settings_commands';

type Kind<K extends SettingControl['kind']> = Extract<SettingControl, { kind: K }>;
type OptionListKey = { [K in keyof SettingsView]-?: SettingsView[K] extends SettingOption[] ? K : never }[keyof SettingsView];

const ICONS: Record<ControlKey, ComponentChildren> = {
  searchEngine: <Search size={15} />,
  startup: <AppWindow size={15} />,
  chromeBehaviour: <PanelsTopLeft size={15} />,
  homepage: <House size={15} />,
  defaultZoom: <Scale size={15} />,
};

// These hints say what the setting does whatever its value, so they show
// while the settings are still being read.
const STEADY_HINTS: ReadonlySet<ControlKey> = new Set<ControlKey>(['searchEngine', 'homepage']);

// The view's list that labels a choice's values, and whether the choice is a
// drop-down list rather than a row of buttons.
const CHOICES: { [K in Kind<'choice'>['key']]: { options: OptionListKey; list: boolean } } = {
  searchEngine: { options: 'searchEngines', list: true },
  startup: { options: 'startupOptions', list: false },
  chromeBehaviour: { options: 'chromeOptions', list: false },
};

// The steps a number is chosen from, and the step that shows a stored value
// (-1 for none).
const STEPS: {
  [K in Kind<'number'>['key']]: {
    steps: readonly { factor: number; label: string }[];
    index: (stored: number | null | undefined) => number;
  };
} = {
  defaultZoom: { steps: ZOOM_CHOICES, index: zoom_choice_index },
};

// A text field's class and the keyboard it asks for.
const FIELDS: { [K in Kind<'text'>['key']]: { class: string; input_mode: 'url' | 'text' } } = {
  homepage: { class: 'ip-homepage-field', input_mode: 'url' },
};

type Props = Pick<SettingsCommands, 'settings' | 'change' | 'drafts' | 'set_draft' | 'commit_text' | 'unsaved'>;

function Control({ row, settings, change, drafts, set_draft, commit_text }: Omit<Props, 'unsaved'> & { row: SettingControl }) {
  const reading = settings === null;
  const label = T.controls[row.key].label;
  switch (row.kind) {
    case 'choice': {
      const look = CHOICES[row.key];
      const options = settings?.[look.options] ?? [];
      const selected = settings?.[row.key];
      return look.list ? (
        <SelectField
          label={label}
          disabled={reading}
          value={selected ?? ''}
          onChange={(e: Event) => change(row.call((e.currentTarget as HTMLSelectElement).value), row.key)}
        >
          {options.map((o) => (
            <option key={o.value} value={o.value}>
              {o.label}
            </option>
          ))}
        </SelectField>
      ) : (
        <Choice label={label} options={options} selected={selected} disabled={reading} on_choose={(v) => v !== selected && change(row.call(v), row.key)} />
      );
    }
    case 'number': {
      const { steps, index } = STEPS[row.key];
      return (
        <SelectField
          label={label}
          disabled={reading}
          value={String(index(settings?.[row.key] ?? row.fallback))}
          onChange={(e: Event) => {
            const step = steps[Number((e.currentTarget as HTMLSelectElement).value)];
            if (step) change(row.call(step.factor), row.key);
          }}
        >
          {steps.map((c, i) => (
            <option key={c.label} value={String(i)}>
              {c.label}
            </option>
          ))}
        </SelectField>
      );
    }
    case 'text': {
      const field = FIELDS[row.key];
      return (
        <label class={`mf-field ${field.class}`}>
          <span class="mf-field-label">{label}</span>
          <input
            class="mf-input ip-input"
            type="text"
            inputMode={field.input_mode}
            placeholder={T.controls[row.key].placeholder}
            spellcheck={false}
            autocomplete="off"
            disabled={reading}
            value={drafts[row.key]}
            onInput={(e) => set_draft(row.key, (e.currentTarget as HTMLInputElement).value)}
            onBlur={() => commit_text(row)}
            onKeyDown={(e) => {
              if (e.key !== 'Enter') return;
              e.preventDefault();
              commit_text(row);
            }}
          />
        </label>
      );
    }
  }
}

export function SectionControls({ section, unsaved, ...props }: Props & { section: SettingsSection }) {
  const reading = props.settings === null;
  return (
    <>
      {SETTING_CONTROLS.filter((row) => row.section === section).map((row, i) => {
        const texts = T.controls[row.key];
        return (
          <Fragment key={row.key}>
            {i > 0 && <Divider />}
            <Row
              icon={ICONS[row.key]}
              label={texts.label}
              hint={reading && !STEADY_HINTS.has(row.key) ? T.reading : texts.hint}
              unsaved={unsaved?.key === row.key ? unsaved.reason : null}
            >
              <Control row={row} {...props} />
            </Row>
          </Fragment>
        );
      })}
    </>
  );
}
