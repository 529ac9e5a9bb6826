// What the content area shows for a failed load and for an internal address
// that names no page.
import { RotateCw, TriangleAlert } from 'lucide-preact';
import { Alert, Button } from '../kit/kit';
import type { StoredAddress } from '../bridge/commands';
import { ROUTES, REGISTRY, INTERNAL_PREFIX } from '../address';
import { browser_page, opens_page } from '../stored_address';
import { CreditLine, IpPage } from './scaffold';
import { FAILURE_PAGE, LOAD_FAILURES, NOT_FOUND_PAGE, type FailureReason, type FailureTexts } from './page_texts';

/** The texts of a failure reason; a reason outside the table is `unknown`. */
export function failure_texts(reason: string | null | undefined): { reason: FailureReason; texts: FailureTexts } {
  const known = reason != null && Object.prototype.hasOwnProperty.call(LOAD_FAILURES, reason);
  const key = (known ? reason : 'unknown') as FailureReason;
  return { reason: key, texts: LOAD_FAILURES[key] };
}

export function LoadFailurePage({
  url,
  reason,
  open,
}: {
  url: StoredAddress;
  reason: string | undefined;
  open: (address: StoredAddress) => void;
}) {
  const { reason: key, texts } = failure_texts(reason);
  // The failed address is the tab's own, stored from its page: it is tried
  // again only as the page it names, never as typed text.
  const again = opens_page(url);
  return (
    <IpPage icon={TriangleAlert} title={texts.title} description={texts.detail} className="ip-failure">
      <Alert
        variant={key === 'insecure' ? 'warning' : 'info'}
        title={texts.hint ? FAILURE_PAGE.try_title : FAILURE_PAGE.details_title}
      >
        {texts.hint ?? texts.detail}
      </Alert>
      <section class="ip-section">
        <p class="ip-section-hint">{url || FAILURE_PAGE.this_address}</p>
      </section>
      <div class="ip-actions">
        <Button disabled={!again} onClick={() => again && open(url)}>
          <RotateCw size={14} />
          {FAILURE_PAGE.try_again}
        </Button>
        <Button variant="outline" onClick={() => open(browser_page('newtab'))}>
          {FAILURE_PAGE.new_tab}
        </Button>
      </div>
    </IpPage>
  );
}

export function NotFoundPage({ route, openRoute }: { route: string; openRoute: (route: string) => void }) {
  return (
    <div class="ip-page ip-notfound">
      <div class="ip-page-inner">
        <header class="ip-header">
          <h1 class="ip-title">{NOT_FOUND_PAGE.title}</h1>
          <p class="ip-description">
            <code class="ntp-code">{route ? `${INTERNAL_PREFIX}${route}` : NOT_FOUND_PAGE.empty_route}</code>
            {NOT_FOUND_PAGE.not_registered}
          </p>
        </header>
        <Alert variant="warning" title={NOT_FOUND_PAGE.alert_title}>
          {NOT_FOUND_PAGE.alert_body}
        </Alert>
        <div class="ip-actions">
          {ROUTES.map((name) => (
            <Button key={name} variant="outline" onClick={() => openRoute(name)}>
              {REGISTRY[name].title}
            </Button>
          ))}
        </div>
        <CreditLine />
      </div>
    </div>
  );
}
