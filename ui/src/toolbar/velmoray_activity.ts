// The active tab's ad-blocking activity: asked at once and every 5 s while
// the page is visible; the polling restarts when the tab or the flag changes,
// and an answer from before that change is dropped.
import { invoke_command, type VelmorayActivity } from '../bridge/commands';
import { useEffect, useState } from 'preact/hooks';
import type { Bridge } from '../bridge/bridge';
import { log_failure } from '../bridge/bridge';

export const ACTIVITY_INTERVAL_MS = 5000;

export function use_velmoray_activity(bridge: Bridge, tab_id: string | null, flag: boolean): VelmorayActivity | null {
  const [activity, set_activity] = useState<VelmorayActivity | null>(null);
  useEffect(() => {
    set_activity(null);
    if (tab_id === null) return;
    let current = true;
    const ask = () => {
      if (document.hidden) return;
      invoke_command(bridge, 'velmoray_activity', { tabId: tab_id }).then(
        (a) => current && set_activity(a),
        (e) => log_failure('velmoray_activity', e),
      );
    };
    ask();
    const timer = setInterval(ask, ACTIVITY_INTERVAL_MS);
    return () => {
      current = false;
      clearInterval(timer);
    };
  }, [bridge, tab_id, flag]);
  return activity;
}
