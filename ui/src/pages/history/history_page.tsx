// The History page (route `history`): every recorded visit, by day or by
// journey, with a search, single removals and clearing a time range. It reads
// and deletes only; it follows no event.
import { useMemo, useState } from 'preact/hooks';
import { ArrowRight, Clock, History as HistoryIcon, Link, X } from 'lucide-preact';
import { bridge, log_failure } from '../../bridge/bridge';
import { SelectField } from '../../kit/kit';
import { IpEmpty, IpPage } from '../scaffold';
import { date_time_text } from '../date_text';
import { use_loader } from '../list_loader';
import type { HistoryEntry, StoredAddress } from '../../bridge/commands';
import { HistorySource } from '../sources';
import type { PageProps } from '../page_props';
import { REGISTRY } from '../../address';
import { CLEAR_RANGES, HISTORY_TEXTS as T, type ClearRange } from './texts';
import { journey_groups, matching, newest_first, summary, timeline_groups, type VisitGroup } from './history_logic';
import '../../styles/history.css';

type View = 'timeline' | 'journeys';

function Row({
  visit,
  step,
  view,
  open,
  remove,
}: {
  visit: HistoryEntry;
  step: number;
  view: View;
  open: (address: StoredAddress) => void;
  remove: (visit: HistoryEntry) => void;
}) {
  const name = visit.title || visit.url;
  return (
    <li class="store-row history-row">
      <span class="history-step" aria-hidden="true">
        {view === 'journeys' ? step : <ArrowRight size={13} />}
      </span>
      <button type="button" class="store-row-main" title={visit.url} onClick={() => open(visit.url)}>
        <span class="store-row-title">{name}</span>
        <span class="store-row-url">{visit.url}</span>
        {view === 'journeys' && visit.predecessor_id != null && (
          <span class="history-provenance">
            <Link size={12} aria-hidden="true" />
            {T.provenance}
          </span>
        )}
      </button>
      <span class="store-row-when">{date_time_text(visit.visited_at)}</span>
      <button type="button" class="mf-button mf-button-quiet history-remove" aria-label={`${T.remove}${name}`} onClick={() => remove(visit)}>
        <X size={14} aria-hidden="true" />
      </button>
    </li>
  );
}

function Group({
  group,
  view,
  open,
  remove,
}: {
  group: VisitGroup;
  view: View;
  open: (address: StoredAddress) => void;
  remove: (visit: HistoryEntry) => void;
}) {
  const count = group.visits.length;
  const first = group.visits[0];
  const last = group.visits[count - 1];
  return (
    <section class="history-group">
      <div class="history-group-heading">
        <div>
          <h2>{group.heading}</h2>
          {view === 'journeys' && (
            <p class="history-group-span">
              {date_time_text(first.visited_at)}
              {T.journey_to}
              {date_time_text(last.visited_at)}
            </p>
          )}
        </div>
        <span class="history-group-count">{`${count} ${count === 1 ? T.page : T.pages}`}</span>
      </div>
      <div class="mf-surface ip-card parvello-texture">
        <ul class="store-list">
          {group.visits.map((visit, index) => (
            <Row
              key={`${visit.url}\u0000${visit.visited_at}\u0000${index}`}
              visit={visit}
              step={index + 1}
              view={view}
              open={open}
              remove={remove}
            />
          ))}
        </ul>
      </div>
    </section>
  );
}

export function HistoryPage({ open }: PageProps) {
  const source = use_loader(() => new HistorySource(bridge()));
  const [search, set_search] = useState('');
  const [view, set_view] = useState<View>('timeline');
  const [range, set_range] = useState<ClearRange>('day');

  const all = useMemo(() => newest_first(source.items), [source.items]);
  const matches = useMemo(() => matching(all, search), [all, search]);
  const journeys = useMemo(() => journey_groups(matches, T.journey_heading), [matches]);
  const groups = useMemo(() => (view === 'journeys' ? journeys : timeline_groups(matches)), [view, journeys, matches]);
  const figures = useMemo(() => summary(all, journeys.length), [all, journeys]);
  const range_entry = CLEAR_RANGES.find((r) => r.value === range) ?? CLEAR_RANGES[1];

  const remove = (visit: HistoryEntry) =>
    void source.remove(visit.url, visit.visited_at).catch((e) => log_failure('remove_visit', e));
  const clear = () => {
    if (range_entry.span === null) void source.clear().catch((e) => log_failure('clear_history', e));
    else void source.clearSince(Date.now() - range_entry.span).catch((e) => log_failure('clear_history_since', e));
  };
  const entry = REGISTRY.history;

  return (
    <IpPage icon={HistoryIcon} title={entry.title} description={entry.description} className="history-page">
      {source.loading && <p class="ip-section-hint">{T.loading}</p>}
      {!source.loading && source.error !== null && <p class="ip-section-hint">{`${T.load_failed}${source.error}`}</p>}
      {!source.loading && source.error === null && all.length === 0 && (
        <IpEmpty icon={HistoryIcon} title={T.empty_title} description={T.empty_text} />
      )}
      {all.length > 0 && (
        <>
          <div class="history-summary" role="group" aria-label={T.summary_name}>
            <div class="history-figure">
              <strong>{figures.visits}</strong>
              <span>{T.visits}</span>
            </div>
            <div class="history-figure">
              <strong>{figures.sites}</strong>
              <span>{T.sites}</span>
            </div>
            <div class="history-figure">
              <strong>{figures.journeys}</strong>
              <span>{T.journeys}</span>
            </div>
          </div>
          <div class="store-toolbar history-toolbar">
            <div class="history-view-toggle" role="tablist" aria-label={T.view_name}>
              {(['timeline', 'journeys'] as const).map((name) => (
                <button
                  type="button"
                  key={name}
                  role="tab"
                  aria-selected={view === name}
                  class={`mf-button ${view === name ? 'mf-button-solid' : 'mf-button-quiet'}`}
                  onClick={() => set_view(name)}
                >
                  {name === 'timeline' ? <Clock size={14} aria-hidden="true" /> : <Link size={14} aria-hidden="true" />}
                  {name === 'timeline' ? T.timeline : T.journeys_view}
                </button>
              ))}
            </div>
            <label class="mf-field store-search">
              <span class="mf-field-label">{T.search}</span>
              <input
                class="mf-input"
                type="search"
                value={search}
                placeholder={T.search}
                aria-label={T.search}
                spellcheck={false}
                onInput={(e) => set_search((e.currentTarget as HTMLInputElement).value)}
              />
            </label>
            <SelectField
              class="history-range"
              label={T.range_label}
              aria-label={T.range_name}
              value={range}
              onChange={(e: Event) => set_range((e.currentTarget as HTMLSelectElement).value as ClearRange)}
            >
              {CLEAR_RANGES.map((r) => (
                <option key={r.value} value={r.value}>
                  {r.label}
                </option>
              ))}
            </SelectField>
            <button type="button" class="mf-button mf-button-outline history-clear" title={`${T.clear}${range_entry.label}`} onClick={clear}>
              {T.clear}
              {range_entry.label}
            </button>
          </div>
          {matches.length === 0 ? (
            <p class="ip-section-hint history-no-match">
              {T.no_match_1}
              {search.trim()}
              {T.no_match_2}
              {all.length}
              {T.no_match_3}
            </p>
          ) : (
            <div class="history-groups">
              {groups.map((group) => (
                <Group key={group.key} group={group} view={view} open={open} remove={remove} />
              ))}
            </div>
          )}
        </>
      )}
    </IpPage>
  );
}
