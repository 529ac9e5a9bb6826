// Times tab search's ranking per keystroke over 300 open tabs in 6 windows
// and 25 closed tabs. Bundled by ranking.mjs and run inside a browser engine;
// answers the sorted times of the openings and of the keystrokes. Each round
// is one opening: fresh lists, as `get_open_tabs` and `get_closed_tabs`
// answer them, ranked for the empty query (which also works out what each
// tab shows). Each keystroke is ranked REPEAT times and the mean kept, since
// the page's clock counts in steps of 0.1 ms.
import { rank_tabs, shown_rows, type ClosedTab, type OpenTab } from '../../ui/src/tab_search/rank';

const WORDS = ['garden', 'recipe', 'news', 'travel', 'music', 'weather', 'code', 'docs', 'shop', 'video', 'maps', 'mail'];
const HOSTS = ['example.com', 'www.example.org', 'docs.test', 'news.example', 'shop.test', 'www.blog.example'];

// A fixed pseudo-random sequence, so every run sees the same tabs.
function lcg(seed: number) {
  let s = seed >>> 0;
  return () => (s = (s * 1664525 + 1013904223) >>> 0) / 2 ** 32;
}

function lists(): { open: OpenTab[]; closed: ClosedTab[] } {
  const r = lcg(11);
  const pick = <T,>(list: T[]) => list[Math.floor(r() * list.length)];
  const page = (i: number) => `https://${pick(HOSTS)}/${pick(WORDS)}/${i}?q=${pick(WORDS)}`;
  const title = () => `${pick(WORDS)} ${pick(WORDS)} — ${pick(WORDS)} and ${pick(WORDS)}`;
  const open = Array.from({ length: 300 }, (_, i) => {
    const w = i % 6;
    return {
      id: `tab-${i}`,
      title: title(),
      url: page(i),
      audio: i % 17 === 0,
      muted: false,
      window: w === 0 ? 'main' : `window-${w + 1}`,
      windowIndex: w,
      windowIsPrivate: w === 5,
    };
  });
  const closed = Array.from({ length: 25 }, (_, i) => ({ title: title(), url: page(1000 + i), closed_at: 1_700_000_000_000 + i }));
  return { open, closed };
}

const TYPED = ['garden recipe', 'docs', 'news.example', 'mail', 'weather and', 'zz'];

const REPEAT = 20;

export function run(rounds: number): { openings: number[]; keystrokes: number[] } {
  const openings: number[] = [];
  const keystrokes: number[] = [];
  for (let round = 0; round < rounds; round++) {
    const { open, closed } = lists();
    let start = performance.now();
    shown_rows(rank_tabs('', open, closed, 'main'), '');
    openings.push(performance.now() - start);
    for (const word of TYPED) {
      for (let n = 1; n <= word.length; n++) {
        const q = word.slice(0, n);
        start = performance.now();
        for (let i = 0; i < REPEAT; i++) shown_rows(rank_tabs(q, open, closed, 'main'), q);
        keystrokes.push((performance.now() - start) / REPEAT);
      }
    }
  }
  return { openings: openings.sort((a, b) => a - b), keystrokes: keystrokes.sort((a, b) => a - b) };
}
