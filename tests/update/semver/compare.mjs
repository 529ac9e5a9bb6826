// Reads [[a, b], …] from the file named first and writes, for each pair,
// semver's order of a relative to b (-1, 0, 1), or null when semver does
// not accept one of the two texts, to the file named second.
import { readFileSync, writeFileSync } from 'node:fs';
import semver from 'semver';

const pairs = JSON.parse(readFileSync(process.argv[2], 'utf8'));
const out = pairs.map(([a, b]) => (semver.valid(a) && semver.valid(b) ? semver.compare(a, b) : null));
writeFileSync(process.argv[3], JSON.stringify(out));
