// The site permissions of the active tab: read again whenever the tab, its
// address, its target kind or the permission revision changes; an answer
// that arrives after a later change is dropped.
import { invoke_command, type SitePermissions, type TabView } from '../bridge/commands';
import { useEffect, useState } from 'preact/hooks';
import type { Bridge } from '../bridge/bridge';
import { log_failure } from '../bridge/bridge';

const NONE: SitePermissions = { origin: null, records: [] };

export function use_site_permissions(bridge: Bridge, tab: TabView | null, revision: number): SitePermissions {
  const [value, set_value] = useState<SitePermissions>(NONE);
  const id = tab?.id ?? null;
  const url = tab?.url ?? null;
  const kind = tab?.target?.kind ?? null;
  useEffect(() => {
    set_value(NONE);
    if (id === null || kind !== 'web') return;
    let current = true;
    invoke_command(bridge, 'tab_site_permissions', { tabId: id }).then(
      (answer) => {
        if (current) set_value(answer);
      },
      (e) => log_failure('tab_site_permissions', e),
    );
    return () => {
      current = false;
    };
  }, [bridge, id, url, kind, revision]);
  return value;
}
