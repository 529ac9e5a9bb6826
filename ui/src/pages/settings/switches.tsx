// The switches a section draws from the settings table's flags
// (SETTING_SWITCHES, generated with the client): each row's texts are in
// texts.ts under its view key; its icon, if any, is here.
import { Fragment, type ComponentChildren } from 'preact';
import { Bookmark, History, Leaf, RectangleEllipsis, Scale, ShieldCheck } from 'lucide-preact';
import { SETTING_SWITCHES, type SettingsSection, type SwitchKey } from '../../bridge/commands';
import { Divider, Switch } from '../../kit/kit';
import { Row } from './row';
import { SETTINGS_TEXTS as T, type SwitchTexts } from './texts';
import type { SettingsCommands } from './use_settings_commands';

const ICONS: Partial<Record<SwitchKey, ComponentChildren>> = {
  newTabRecents: <History size={15} />,
  showBookmarksBar: <Bookmark size={15} />,
  memorySaver: <Scale size={15} />,
  energySaver: <Leaf size={15} />,
  autofill: <RectangleEllipsis size={15} />,
  velmoray: <ShieldCheck size={15} />,
};

// These hints say what the switch does whatever its state, so they show
// while the settings are still being read.
const STEADY_HINTS: ReadonlySet<SwitchKey> = new Set<SwitchKey>(['booster', 'passwordSaveOffers', 'velmoray']);

// Sections whose switches are set apart by a divider.
const DIVIDED_SECTIONS: ReadonlySet<SettingsSection> = new Set<SettingsSection>(['performance']);

export function SectionSwitches({
  section,
  settings,
  change,
  unsaved,
}: Pick<SettingsCommands, 'settings' | 'change' | 'unsaved'> & { section: SettingsSection }) {
  const reading = settings === null;
  return (
    <>
      {SETTING_SWITCHES.filter((row) => row.section === section).map((row, i) => {
        const texts: SwitchTexts = T.switches[row.key];
        const on = settings?.[row.key] ?? row.fallback;
        const hint = reading && !STEADY_HINTS.has(row.key) ? T.reading : !on && texts.hint_off !== undefined ? texts.hint_off : texts.hint;
        return (
          <Fragment key={row.key}>
            {i > 0 && DIVIDED_SECTIONS.has(section) && <Divider />}
            <Row icon={ICONS[row.key]} label={texts.label} hint={hint} unsaved={unsaved?.key === row.key ? unsaved.reason : null}>
              <Switch checked={on} disabled={reading} label={texts.switch ?? texts.label} on_change={(v) => change(row.call(v), row.key)} />
            </Row>
          </Fragment>
        );
      })}
    </>
  );
}
