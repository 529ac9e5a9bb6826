// The Browsing section: the search engine, startup and the homepage.
import { Card } from './card';
import { SectionControls } from './controls';
import type { SettingsCommands } from './use_settings_commands';

export function Browsing(props: Pick<SettingsCommands, 'settings' | 'change' | 'drafts' | 'set_draft' | 'commit_text'>) {
  return (
    <Card>
      <SectionControls section="browsing" {...props} />
    </Card>
  );
}
