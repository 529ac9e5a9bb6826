// The Browser pages section: its hint with the scheme word, and every page of
// the route registry with its address and a button that opens it.
import { ROUTES, REGISTRY } from '../../address';
import { Badge, Button, Divider } from '../../kit/kit';
import type { PageProps } from '../page_props';
import { Card } from './card';
import { Row } from './row';
import { SETTINGS_TEXTS as T } from './texts';

export function BrowserPages({ openRoute }: Pick<PageProps, 'openRoute'>) {
  return (
    <>
      <p class="ip-section-hint">
        {T.pages.hint_before} <code class="ntp-code">{T.pages.scheme}</code>
        {T.pages.hint_after}
      </p>
      <Card>
        {ROUTES.map((name) => REGISTRY[name]).map((entry, i) => (
          <div key={entry.name}>
            {i > 0 && <Divider />}
            <Row icon={<entry.icon size={15} />} label={entry.title} hint={entry.description}>
              <Badge variant="neutral">{`parvello//${entry.name}`}</Badge>
              <Button variant="outline" onClick={() => openRoute(entry.name)}>
                {T.pages.open}
              </Button>
            </Row>
          </div>
        ))}
      </Card>
    </>
  );
}
