// Development aid: compares url_dump with the absolute-URL cases of the
// web-platform-tests data. Usage: node wpt_check.mjs <url_dump> tests/data/url
import { readFileSync } from 'node:fs';
import { dump, COMPONENTS } from './run_dump.mjs';

const [tool, dir] = process.argv.slice(2);
const cases = JSON.parse(readFileSync(`${dir}/urltestdata.json`, 'utf8')).filter((c) => typeof c === 'object' && c.base === null);
const results = dump(tool, cases.map((c) => c.input));
let bad = 0;
cases.forEach((c, i) => {
  const r = results[i];
  if (c.failure) { if (r.ok) { bad++; console.log('accepted', JSON.stringify(c.input), r.href); } return; }
  if (!r.ok) { bad++; console.log('rejected', JSON.stringify(c.input), r.error); return; }
  for (const k of COMPONENTS) if (c[k] !== undefined && c[k] !== r[k]) { bad++; console.log('diff', k, JSON.stringify(c.input), JSON.stringify(r[k]), 'want', JSON.stringify(c[k])); break; }
});
console.log(`${cases.length - bad}/${cases.length} pass`);
for (const file of ['IdnaTestV2.json', 'toascii.json']) {
  const idna = JSON.parse(readFileSync(`${dir}/${file}`, 'utf8')).filter((c) => typeof c === 'object');
  const res = dump(tool, idna.map((c) => `https://${c.input}/x`));
  let fails = 0;
  idna.forEach((c, i) => {
    const r = res[i];
    const got = r.ok ? r.host : null;
    if (got !== c.output) { fails++; if (fails < 40) console.log(file, JSON.stringify(c.input), JSON.stringify(got), 'want', JSON.stringify(c.output)); }
  });
  console.log(`${file}: ${idna.length - fails}/${idna.length} pass`);
}
