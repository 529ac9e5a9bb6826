// The Appearance section: the theme (kept by the interface, not a setting of
// the program), then the section's settings and switches.
import { Divider } from '../../kit/kit';
import { use_theme, type ThemePreference } from '../../theme';
import { Card } from './card';
import { Choice } from './choice';
import { SectionControls } from './controls';
import { Row } from './row';
import { THEME_CHOICES } from './sections';
import { SectionSwitches } from './switches';
import { SETTINGS_TEXTS as T } from './texts';
import type { SettingsCommands } from './use_settings_commands';

export function Appearance(props: Pick<SettingsCommands, 'settings' | 'change' | 'drafts' | 'set_draft' | 'commit_text'>) {
  const themes = use_theme();
  return (
    <Card>
      <Row label={T.appearance.theme} hint={themes.is_forced ? T.appearance.theme_forced_hint : T.appearance.theme_hint}>
        <Choice
          label={T.appearance.theme}
          options={THEME_CHOICES}
          selected={themes.preference}
          disabled={false}
          on_choose={(v) => themes.set_preference(v as ThemePreference)}
        />
      </Row>
      <Divider />
      <SectionControls section="appearance" {...props} />
      <Divider />
      <SectionSwitches section="appearance" settings={props.settings} change={props.change} />
    </Card>
  );
}
