// The settings of the settings table that name a section (SETTING_CONTROLS,
// then SETTING_SWITCHES): the shell (settings_page.tsx) hands them to every
// section's body, so a setting in any section is shown.
import { Divider } from '../../kit/kit';
import { SETTING_CONTROLS, SETTING_SWITCHES, type SettingsSection } from '../../bridge/commands';
import { SectionControls } from './controls';
import { SectionSwitches } from './switches';
import type { SettingsCommands } from './use_settings_commands';

export type RowProps = Pick<SettingsCommands, 'settings' | 'change' | 'drafts' | 'set_draft' | 'commit_text' | 'unsaved'>;

/** Whether any setting names the section. */
export const has_setting_rows = (section: SettingsSection) =>
  SETTING_CONTROLS.some((row) => row.section === section) || SETTING_SWITCHES.some((row) => row.section === section);

/** The section's settings, for a card the section draws; nothing when none names it. */
export function SettingRows({ section, ...props }: RowProps & { section: SettingsSection }) {
  const controls = SETTING_CONTROLS.some((row) => row.section === section);
  const switches = SETTING_SWITCHES.some((row) => row.section === section);
  return (
    <>
      {controls && <SectionControls section={section} {...props} />}
      {controls && switches && <Divider />}
      {switches && <SectionSwitches section={section} {...props} />}
    </>
  );
}
