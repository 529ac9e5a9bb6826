// Differential test: parses every request URL and source URL of the real
// request corpus with url_dump and with Node's own URL, and fails on any
// difference in the components or on a URL that only one side rejects.
// Usage: node differential.mjs <url_dump> <matching-test-requests.json>
import { readFileSync } from 'node:fs';
import { dump, COMPONENTS } from './run_dump.mjs';

const [tool, corpusPath] = process.argv.slice(2);
const requests = JSON.parse(readFileSync(corpusPath, 'utf8'));
const inputs = [...new Set(requests.flatMap((r) => [r.url, r.sourceUrl]).filter((u) => typeof u === 'string'))];
const ours = dump(tool, inputs);

let accepted = 0;
let rejected = 0;
const differences = [];
inputs.forEach((input, i) => {
  let theirs = null;
  try {
    theirs = new URL(input);
  } catch {
    theirs = null;
  }
  const mine = ours[i];
  if (!mine.ok || theirs === null) {
    if (mine.ok !== (theirs !== null)) {
      differences.push(`${JSON.stringify(input)}: only ${mine.ok ? 'Node' : 'we'} rejected it${mine.ok ? '' : ` (${mine.error})`}`);
    } else {
      rejected++;
    }
    return;
  }
  accepted++;
  for (const key of COMPONENTS) {
    if (mine[key] !== theirs[key]) {
      differences.push(`${JSON.stringify(input)}: ${key} ${JSON.stringify(mine[key])}, Node ${JSON.stringify(theirs[key])}`);
    }
  }
});

console.log(`${inputs.length} distinct URLs: ${accepted} accepted by both, ${rejected} rejected by both, ${differences.length} differences`);
for (const line of differences.slice(0, 50)) console.log(line);
process.exit(differences.length === 0 ? 0 : 1);
