// The What's New page (route `whatsnew`): the running version's release notes
// as a hero and one card per section. It marks the notes seen once per
// drawing and, when that succeeded, tells the rest of the page.
import type { RefObject } from 'preact';
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { Check, LayoutGrid, ShieldCheck, Sparkles } from 'lucide-preact';
import { bridge as page_bridge, failure_text, log_failure } from '../../bridge/bridge';
import { invoke_command, type ReleaseNotes } from '../../bridge/commands';
import { announce_whats_new_seen } from '../../stores/whats_new';
import { Badge } from '../../kit/kit';
import { IpPage } from '../scaffold';
import { big_number, card_number, release_date, section_icon } from './release_logic';
import { WHATS_NEW_TEXTS as T } from './texts';
import '../../styles/whats_new.css';

interface Loaded {
  notes: ReleaseNotes;
  updated: boolean;
  seen: string | null;
}

const reduced_motion = () => window.matchMedia('(prefers-reduced-motion: reduce)').matches;
const energy_saver = () => document.documentElement.getAttribute('data-energy-saver') === 'true';

function scroll_to(id: string) {
  document.getElementById(id)?.scrollIntoView({ behavior: reduced_motion() ? 'auto' : 'smooth', block: 'start' });
}

export function WhatsNewPage() {
  const [loaded, set_loaded] = useState<Loaded | null>(null);
  const [error, set_error] = useState<string | null>(null);
  const grid = useRef<HTMLDivElement>(null);

  useEffect(() => {
    let alive = true;
    const bridge = page_bridge();
    Promise.all([invoke_command(bridge, 'whats_new_release'), invoke_command(bridge, 'whats_new_state')]).then(
      ([notes, state]) => {
        if (!alive) return;
        const seen = state.seenVersion;
        set_loaded({ notes, updated: state.updated, seen });
        // The kept seenVersion stays: the page goes on showing what it found.
        if (seen !== notes.notesVersion) {
          invoke_command(bridge, 'mark_whats_new_seen').then(announce_whats_new_seen, (e) => log_failure('mark_whats_new_seen', e));
        }
      },
      (e) => alive && set_error(failure_text(e)),
    );
    return () => {
      alive = false;
    };
  }, []);

  // Cards rise into place the first time 8% of each is in view. The mark is
  // set before the cards are first painted, so they never fade out first.
  const notes = loaded?.notes ?? null;
  useLayoutEffect(() => {
    const el = grid.current;
    if (!el || !notes || reduced_motion() || energy_saver() || typeof IntersectionObserver === 'undefined') return;
    el.setAttribute('data-reveal', 'true');
    const observer = new IntersectionObserver(
      (entries) => {
        for (const entry of entries) {
          if (!entry.isIntersecting || entry.intersectionRatio < 0.08) continue;
          entry.target.classList.add('is-revealed');
          observer.unobserve(entry.target);
        }
      },
      { threshold: 0.08 },
    );
    for (const wrap of el.querySelectorAll('.wn-card-wrap')) observer.observe(wrap);
    return () => {
      observer.disconnect();
      el.removeAttribute('data-reveal');
    };
  }, [notes]);

  return (
    <IpPage icon={Sparkles} title={T.title} description={T.description} className="wn-experience">
      {error !== null ? (
        <p class="wn-note wn-note-error">{error}</p>
      ) : loaded === null ? (
        <p class="wn-note">{T.loading}</p>
      ) : (
        <Notes loaded={loaded} grid={grid} />
      )}
    </IpPage>
  );
}

function Notes({ loaded: { notes, updated, seen }, grid }: { loaded: Loaded; grid: RefObject<HTMLDivElement | null> }) {
  const is_new = seen !== notes.notesVersion;
  const date = release_date(notes.released);
  return (
    <>
      <section class="mf-surface wn-hero">
        <div class="wn-hero-glow" />
        <div class="wn-hero-body">
          <div class="wn-hero-tags">
            <Badge variant="accent">{notes.version}</Badge>
            {is_new ? <Badge variant="success">{T.new_badge}</Badge> : updated && <Badge variant="neutral">{T.updated_badge}</Badge>}
            {date && <span class="wn-hero-date">{date}</span>}
          </div>
          <h2 class="wn-hero-name">{notes.name}</h2>
          <p class="wn-hero-summary">{notes.summary}</p>
          <button type="button" class="wn-explore" onClick={() => scroll_to('wn-features')}>
            {T.explore}
            <span aria-hidden="true">{T.explore_arrow}</span>
          </button>
          {notes.patch && (
            <p class="wn-patch-note">
              {notes.version}
              {T.patch_before} {notes.notesVersion}
              {T.patch_after}
            </p>
          )}
        </div>
        <div class="wn-release-art" aria-hidden="true">
          <div class="wn-art-orbit" />
          <div class="wn-art-orbit wn-art-orbit-inner" />
          <span class="wn-art-edition">{T.edition}</span>
          <span class="wn-art-number">{big_number(notes.version)}</span>
          <span class="wn-art-chip wn-art-chip-shield">
            <ShieldCheck size={16} />
            {T.chip_shield}
          </span>
          <span class="wn-art-chip wn-art-chip-deck">
            <LayoutGrid size={16} />
            {T.chip_deck}
          </span>
          <span class="wn-art-caption">{T.caption}</span>
        </div>
      </section>
      <nav class="wn-chapters" aria-label={T.chapters_label}>
        {notes.sections.map((section, index) => {
          const Icon = section_icon(section.icon);
          return (
            <button type="button" key={index} onClick={() => scroll_to(`wn-feature-${index}`)}>
              <Icon size={14} />
              {section.title}
            </button>
          );
        })}
      </nav>
      <div class="wn-grid" id="wn-features" ref={grid}>
        {notes.sections.map((section, index) => {
          const Icon = section_icon(section.icon);
          return (
            <div
              class="wn-card-wrap"
              id={`wn-feature-${index}`}
              key={index}
              data-accent={String(index % 3)}
              style={{ transitionDelay: `${(index % 2) * 60}ms` }}
            >
              <section class="mf-surface wn-card">
                <div class="wn-card-head">
                  <span class="wn-card-mark">
                    <Icon size={16} />
                  </span>
                  <h3 class="wn-card-title">{section.title}</h3>
                  <span class="wn-card-number">{card_number(index)}</span>
                </div>
                <p class="wn-card-blurb">{section.blurb}</p>
                <ul class="wn-list">
                  {section.items.map((item, i) => (
                    <li class="wn-item" key={i}>
                      <Check class="wn-item-mark" size={13} strokeWidth={2.5} />
                      <span>{item}</span>
                    </li>
                  ))}
                </ul>
              </section>
            </div>
          );
        })}
      </div>
      <p class="wn-footnote">{seen !== null ? T.footnote_seen(seen) : T.footnote_first}</p>
    </>
  );
}
