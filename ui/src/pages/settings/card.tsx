// A card of a Settings section: the surface its rows stand on.
import type { ComponentChildren } from 'preact';
import { Surface } from '../../kit/kit';

export function Card({ children }: { children: ComponentChildren }) {
  return <Surface class="ip-card parvello-texture">{children}</Surface>;
}
