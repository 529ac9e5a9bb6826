// The Site permissions section: the count of sites with stored decisions,
// each site with the decisions that differ from the default, and resets.
import { ShieldCheck } from 'lucide-preact';
import { Badge, Button, Divider } from '../../kit/kit';
import { permission_state_text } from '../../permissions/permission_labels';
import { Card } from './card';
import { Row } from './row';
import { SETTINGS_TEXTS as T } from './texts';
import type { SettingsCommands } from './use_settings_commands';

export function SitePermissions({ sites, decisions, reset_then_read }: Pick<SettingsCommands, 'sites' | 'decisions' | 'reset_then_read'>) {
  const site_count = sites?.length ?? 0;
  return (
    <Card>
      <Row
        icon={<ShieldCheck size={15} />}
        label={T.permissions.row}
        hint={sites === null ? T.permissions.reading : site_count === 0 ? T.permissions.none : T.permissions.count(site_count)}
      >
        <Button variant="outline" disabled={site_count === 0} onClick={() => void reset_then_read({ command: 'reset_all_site_permissions', args: {} })}>
          {T.permissions.reset_all}
        </Button>
      </Row>
      {site_count > 0 && (
        <>
          <Divider />
          <ul class="ip-sites">
            {(sites ?? []).map((origin) => (
              <li class="ip-site" key={origin}>
                <div class="ip-site-head">
                  <span class="ip-site-origin">{origin}</span>
                  <Button variant="quiet" onClick={() => void reset_then_read({ command: 'reset_site_permissions', args: { origin } })}>
                    {T.permissions.reset}
                  </Button>
                </div>
                <div class="ip-site-decisions">
                  {(decisions?.[origin] ?? []).map((r) => (
                    <Badge key={r.kind} variant={r.state === 'allow' ? 'success' : 'warning'}>
                      {`${r.label}: ${permission_state_text(r.state)}`}
                    </Badge>
                  ))}
                </div>
              </li>
            ))}
          </ul>
        </>
      )}
    </Card>
  );
}
