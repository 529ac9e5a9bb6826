// The Page Source page (route `viewsource`): the markup the backend kept for
// this tab, shown as plain text, with a copy button.
import { useEffect, useRef, useState } from 'preact/hooks';
import { Check, Code, Copy, TriangleAlert } from 'lucide-preact';
import { bridge as page_bridge, log_failure } from '../../bridge/bridge';
import { invoke_command, type KeptSource } from '../../bridge/commands';
import { Button } from '../../kit/kit';
import { IpPage } from '../scaffold';
import type { PageProps } from '../page_props';
import { COPIED_MS, VIEW_SOURCE_TEXTS as T } from './texts';
import '../../styles/view_source.css';

export function ViewSourcePage({ tabId }: Pick<PageProps, 'tabId'>) {
  const [kept, set_kept] = useState<KeptSource | null>(null);
  const [loading, set_loading] = useState(true);
  const [copied, set_copied] = useState(false);
  const copied_timer = useRef<number | null>(null);

  useEffect(() => {
    // An answer for a tab id the page has moved on from is dropped.
    let current = true;
    invoke_command(page_bridge(), 'view_source_for', { tabId })
      .then(
        (kept) => current && set_kept(kept),
        (e) => {
          log_failure('view_source_for', e);
          if (current) set_kept(null);
        },
      )
      .finally(() => set_loading(false));
    return () => {
      current = false;
    };
  }, [tabId]);

  useEffect(
    () => () => {
      if (copied_timer.current !== null) window.clearTimeout(copied_timer.current);
    },
    [],
  );

  const copy = () => {
    if (!kept) return;
    navigator.clipboard.writeText(kept.source).then(
      () => {
        set_copied(true);
        // A second copy while "Copied" shows keeps the first one's timer.
        copied_timer.current ??= window.setTimeout(() => {
          copied_timer.current = null;
          set_copied(false);
        }, COPIED_MS);
      },
      (e) => log_failure('copy source', e),
    );
  };

  if (loading) {
    return (
      <IpPage icon={Code} title={T.title} description={T.loading_description}>
        <p class="vs-hint">{T.loading}</p>
      </IpPage>
    );
  }
  if (!kept) {
    return (
      <IpPage icon={Code} title={T.title} description={T.gone_description}>
        <div class="mf-surface ip-card vs-empty">
          <TriangleAlert size={16} />
          <p>{T.gone}</p>
        </div>
      </IpPage>
    );
  }
  return (
    <IpPage icon={Code} title={T.title} description={kept.from || T.no_from}>
      <div class="vs-actions">
        <Button variant="outline" class="vs-copy" onClick={copy}>
          {copied ? <Check size={15} /> : <Copy size={15} />}
          {copied ? T.copied : T.copy}
        </Button>
      </div>
      <div class="mf-surface ip-card parvello-texture vs-card">
        <pre class="vs-source" tabIndex={0} aria-label={T.source_label}>
          {kept.source}
        </pre>
      </div>
    </IpPage>
  );
}
