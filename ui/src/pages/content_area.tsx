// The content-area selector: what the chrome draws in the content frame for
// an active tab whose target is not a web page.
import type { TabView } from '../bridge/commands';
import { is_route } from '../address';
import type { PageProps } from './page_props';
import { ROUTE_PAGES } from './route_pages';
import { LoadFailurePage, NotFoundPage } from './failure_pages';

export function ContentArea({ target, tabId, navigate, open, openRoute }: PageProps & { target: TabView['target'] }) {
  switch (target.kind) {
    case 'web':
      return null;
    case 'failed':
      return <LoadFailurePage url={target.url} reason={target.reason} open={open} />;
    case 'internal':
      if (target.route !== undefined && is_route(target.route)) {
        // Keyed by route alone: another tab on the same route keeps this page and its state.
        const Page = ROUTE_PAGES[target.route];
        return <Page key={target.route} tabId={tabId} navigate={navigate} open={open} openRoute={openRoute} />;
      }
      return <NotFoundPage route={target.route ?? ''} openRoute={openRoute} />;
    default:
      return <NotFoundPage route={target.route ?? ''} openRoute={openRoute} />;
  }
}
