// Times the omnibox's row computation per keystroke over a full profile:
// 5000 history entries, 1000 bookmarks and 40 tabs. Bundled by omnibox_rows.mjs
// and run inside a browser engine; answers the sorted per-keystroke times.
import { suggestion_rows, type Sources } from '../../ui/src/omnibox/suggest';

const WORDS = ['garden', 'recipe', 'news', 'travel', 'music', 'weather', 'code', 'docs', 'shop', 'video', 'maps', 'mail'];
const HOSTS = ['example.com', 'www.example.org', 'docs.test', 'news.example', 'shop.test', 'www.blog.example'];

// A fixed pseudo-random sequence, so every run sees the same profile.
function lcg(seed: number) {
  let s = seed >>> 0;
  return () => (s = (s * 1664525 + 1013904223) >>> 0) / 2 ** 32;
}

function profile(): Sources {
  const r = lcg(7);
  const pick = <T,>(list: T[]) => list[Math.floor(r() * list.length)];
  const page = (i: number) => `https://${pick(HOSTS)}/${pick(WORDS)}/${i}?q=${pick(WORDS)}`;
  const title = () => `${pick(WORDS)} ${pick(WORDS)} — ${pick(WORDS)} and ${pick(WORDS)}`;
  return {
    history: Array.from({ length: 5000 }, (_, i) => ({ url: page(i), title: title(), visited_at: 1_700_000_000_000 + i * 1000 })),
    bookmarks: Array.from({ length: 1000 }, (_, i) => ({ id: i, url: page(10_000 + i), title: title(), added_at: 1_700_000_000_000 + i })),
    tabs: Array.from({ length: 40 }, (_, i) => ({ id: `tab-${i}`, url: page(20_000 + i), title: title() })),
    engine_label: 'Google',
  };
}

const TYPED = ['example.org', 'garden recipe', 'docs', 'his', 'weather news', 'www.blog'];

export function run(rounds: number): number[] {
  const sources = profile();
  const times: number[] = [];
  for (let round = 0; round < rounds; round++) {
    for (const word of TYPED) {
      for (let n = 1; n <= word.length; n++) {
        const start = performance.now();
        suggestion_rows(word.slice(0, n), sources);
        times.push(performance.now() - start);
      }
    }
  }
  return times.sort((a, b) => a - b);
}
