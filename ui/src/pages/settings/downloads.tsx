// The Downloads section: the folder downloads are saved to, chosen through
// the browser's own dialog.
import { HardDriveDownload } from 'lucide-preact';
import { Button } from '../../kit/kit';
import { Card } from './card';
import { Row } from './row';
import { SETTINGS_TEXTS as T } from './texts';
import { FOLDER_KEY, type SettingsCommands } from './use_settings_commands';

export function Downloads({
  folder,
  pick_folder,
  clear_folder,
  unsaved,
}: Pick<SettingsCommands, 'folder' | 'pick_folder' | 'clear_folder' | 'unsaved'>) {
  return (
    <Card>
      <Row
        icon={<HardDriveDownload size={15} />}
        label={T.downloads.row}
        hint={folder === undefined ? T.reading : folder ?? T.downloads.system}
        unsaved={unsaved?.key === FOLDER_KEY ? unsaved.reason : null}
      >
        <Button
          variant="outline"
          onClick={pick_folder}
        >
          {T.downloads.choose}
        </Button>
        <Button
          variant="outline"
          disabled={!folder}
          onClick={clear_folder}
        >
          {T.downloads.default}
        </Button>
      </Row>
    </Card>
  );
}
