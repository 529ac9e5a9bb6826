// The chrome's drawn height as a style property of its track, so the track
// can animate a max-height between 0 and exactly that: the desktop engine
// (Chromium 102) cannot interpolate grid-template-rows. Panels that grow
// from nothing to their content's height use it the same way.
import { useEffect } from 'preact/hooks';

export const NATURAL_HEIGHT = '--parvello-chrome-natural-height';

export function use_natural_height(
  track: { current: HTMLElement | null },
  inner: { current: HTMLElement | null },
  property: string = NATURAL_HEIGHT,
): void {
  useEffect(() => {
    const t = track.current;
    const el = inner.current;
    if (!t || !el || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => t.style.setProperty(property, `${el.scrollHeight}px`));
    observer.observe(el);
    return () => observer.disconnect();
  }, []);
}
