// The Appearance section: the theme (kept by the interface, not a setting of
// the program), then the settings that name the section.
import type { ComponentChildren } from 'preact';
import { Divider } from '../../kit/kit';
import { use_theme, type ThemePreference } from '../../theme';
import { Card } from './card';
import { Choice } from './choice';
import { Row } from './row';
import { THEME_CHOICES } from './sections';
import { SETTINGS_TEXTS as T } from './texts';

export function Appearance({ rows }: { rows: ComponentChildren }) {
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
      {rows && <Divider />}
      {rows}
    </Card>
  );
}
