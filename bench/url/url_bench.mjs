// Node's side of the URL parse benchmark: times `new URL()` over every
// request URL and source URL of the corpus and prints {"ns_per_url": ...}.
// Usage: node url_bench.mjs <matching-test-requests.json>
import { readFileSync } from 'node:fs';

const requests = JSON.parse(readFileSync(process.argv[2], 'utf8'));
const urls = requests.flatMap((r) => [r.url, r.sourceUrl]).filter((u) => typeof u === 'string');

const parses = (u) => {
  try {
    new URL(u);
    return true;
  } catch {
    return false;
  }
};
// The same list without the URLs that are refused: a refusal costs Node an
// exception, which dominates its time for those.
const acceptedUrls = urls.filter(parses);

function round(list) {
  let accepted = 0;
  for (const u of list) {
    try {
      const parsed = new URL(u);
      if (parsed.href.length > 0) accepted++;
    } catch {
      // refused, as the parser under test may refuse it
    }
  }
  return accepted;
}

// Warm up the JIT, then take the best of several timed rounds.
function best(list) {
  for (let i = 0; i < 20; i++) round(list);
  let fastest = Infinity;
  for (let i = 0; i < 30; i++) {
    const start = process.hrtime.bigint();
    round(list);
    fastest = Math.min(fastest, Number(process.hrtime.bigint() - start));
  }
  return fastest / list.length;
}
console.log(JSON.stringify({
  ns_per_url: best(urls),
  ns_per_accepted_url: best(acceptedUrls),
  urls: urls.length,
  accepted: acceptedUrls.length,
}));
