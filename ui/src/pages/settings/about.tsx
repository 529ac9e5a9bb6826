// The About section: the browser's name and maker, What's New (with a badge
// while there are unseen notes), and the Updates card.
import { Badge, Button, Divider } from '../../kit/kit';
import { use_theme } from '../../theme';
import type { PageProps } from '../page_props';
import { Card } from './card';
import { Row } from './row';
import { SETTINGS_TEXTS as T } from './texts';
import { Updates } from './updates';
import type { SettingsCommands } from './use_settings_commands';

export function About({
  openRoute,
  whats_new_unseen,
  ...updates
}: Pick<PageProps, 'openRoute'> & { whats_new_unseen: boolean } & Pick<SettingsCommands, 'update' | 'update_error' | 'update_action'>) {
  const themes = use_theme();
  return (
    <>
      <Card>
        <div class="ip-row ip-identity">
          <img class="about-mark" src={themes.wordmark} alt="" width={34} height={34} draggable={false} />
          <div class="ip-row-text">
            <span class="ip-row-label">{T.about.name}</span>
            <p class="ip-row-hint">{T.about.maker}</p>
          </div>
          <div class="ip-row-actions">
            <Badge variant="neutral">{T.about.rights}</Badge>
          </div>
        </div>
        <Divider />
        <Row label={T.about.whats_new} hint={T.about.whats_new_hint}>
          {whats_new_unseen && <Badge variant="accent">{T.about.new_badge}</Badge>}
          <Button variant="quiet" onClick={() => openRoute('whatsnew')}>
            {T.about.read}
          </Button>
        </Row>
      </Card>
      <Updates {...updates} />
    </>
  );
}
