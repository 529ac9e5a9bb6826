// The Privacy section: what a private window keeps, and a button that opens one.
import { EyeOff } from 'lucide-preact';
import { bridge, log_failure } from '../../bridge/bridge';
import { invoke_command } from '../../bridge/commands';
import { Button, Divider } from '../../kit/kit';
import { Card } from './card';
import { Row } from './row';
import { SETTINGS_TEXTS as T } from './texts';

export function Privacy() {
  return (
    <Card>
      <ul class="ip-facts">
        {T.privacy.facts.map((fact) => (
          <li key={fact}>{fact}</li>
        ))}
      </ul>
      <Divider />
      <Row icon={<EyeOff size={15} />} label={T.privacy.row} hint={T.privacy.hint}>
        <Button
          variant="outline"
          onClick={() => invoke_command(bridge(), 'create_private_window').catch((e) => log_failure('create_private_window', e))}
        >
          {T.privacy.open}
        </Button>
      </Row>
    </Card>
  );
}
