// What the content area draws for an active tab whose target is not a web
// page. Only the routes with a page component of their own are drawn here.
import type { TabTarget } from '../runtime/tab_list';
import { SettingsPage } from './settings/settings_page';

export function ContentArea({ target, openRoute }: { target: TabTarget; openRoute: (route: string) => void }) {
  if (target.kind === 'internal' && target.route === 'settings') return <SettingsPage openRoute={openRoute} />;
  return null;
}
