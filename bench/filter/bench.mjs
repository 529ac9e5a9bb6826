// Side-by-side benchmark of the Parvello filter engine against three npm
// ad-block engines, on the same lists and the same requests, in one run.
//
//   node --expose-gc bench.mjs [--passes N] [--disagreements FILE]
//
// Our engine runs as a child process (build/default/platform/filter/
// filter_timing, or $FILTER_TIMING) that times each request inside C++; the
// peers are timed here around request creation plus matching, the same work.
// The engines take turns pass by pass; each request keeps the median of its
// timed passes, and the figures are the median and the 99th percentile of
// those, the build time (the median of as many cold builds as there are
// passes, for every engine), and the memory the engine keeps (JS heap plus
// external memory for the peers, which already counts their array buffers;
// the C heap for ours).
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { FiltersEngine, Request as GhosteryRequest } from '@ghostery/adblocker';
import { StaticNetFilteringEngine } from '@gorhill/ubo-core';
import {
  BufferRuleList,
  Engine as AdguardEngine,
  FilterListPreprocessor,
  Request as AdguardRequest,
  RequestType as AdguardType,
  RuleStorage,
} from '@adguard/tsurlfilter';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');

function option(name, fallback) {
  const i = process.argv.indexOf(name);
  return i > 0 && i + 1 < process.argv.length ? process.argv[i + 1] : fallback;
}
const passes = Number(option('--passes', '5'));
const disagreementsFile = option('--disagreements', '');

const data = path.join(process.env.PARVELLO_TESTDATA_DIR ?? path.join(root, 'tests/data'), 'adblock');
const listFiles = ['easylist-20260714.txt', 'easyprivacy-20260714.txt'].map((f) => path.join(data, f));
const listText = listFiles.map((f) => fs.readFileSync(f, 'utf8')).join('\n');

// Requests: a bare scheme ("http://") is no URL; as a source it means none.
const bare = (u) => /^[a-z][a-z0-9+.-]*:\/\/$/i.test(u);
const all = JSON.parse(fs.readFileSync(path.join(data, 'matching-test-requests.json'), 'utf8'));
const requests = all.filter((r) => !bare(r.url)).map((r) => ({
  url: r.url,
  sourceUrl: bare(r.sourceUrl) ? '' : r.sourceUrl,
  type: r.type,
}));

const typeNames = { xhr: 'xmlhttprequest', fetch: 'xmlhttprequest', subdocument: 'sub_frame' };
const webType = (t) => typeNames[t] ?? t;
const adguardTypes = {
  script: AdguardType.Script, image: AdguardType.Image, stylesheet: AdguardType.Stylesheet,
  xmlhttprequest: AdguardType.XmlHttpRequest, sub_frame: AdguardType.SubDocument, media: AdguardType.Media,
  font: AdguardType.Font, other: AdguardType.Other, main_frame: AdguardType.Document,
};

function heapNow() {
  globalThis.gc();
  globalThis.gc();
  const m = process.memoryUsage();
  // `external` already includes `arrayBuffers`.
  return m.heapUsed + m.external;
}

function percentile(sorted, p) {
  return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * p))];
}

// Engines take turns, one timed pass each per round, so that bursts of load
// on the machine fall on all of them alike.
async function preparePeer(name, build, check) {
  // As many cold builds as ours gets (one per pass); the last one is kept.
  // The memory is what the first one holds: later ones would be measured
  // while the collector may still hold parts of the one before.
  const buildMs = [];
  let engine = null;
  let memory = 0;
  for (let k = 0; k < passes; k++) {
    engine = null;
    const before = heapNow();
    // Engines report every rule they cannot use; those lines are not wanted here.
    const saved = [console.log, console.warn, console.error];
    console.log = console.warn = console.error = () => {};
    const t0 = process.hrtime.bigint();
    try {
      engine = await build();
    } finally {
      [console.log, console.warn, console.error] = saved;
    }
    const t1 = process.hrtime.bigint();
    buildMs.push(Number(t1 - t0) / 1e6);
    if (k === 0) memory = heapNow() - before;
  }
  for (const r of requests) check(engine, r);  // warm-up
  const samples = requests.map(() => []);
  const verdicts = new Array(requests.length);
  const pass = () => {
    for (let i = 0; i < requests.length; i++) {
      const s = process.hrtime.bigint();
      const blocked = check(engine, requests[i]);
      const e = process.hrtime.bigint();
      samples[i].push(Number(e - s));
      verdicts[i] = blocked;
    }
  };
  return { name, buildMs, memory, samples, verdicts, pass };
}

function prepareOurs() {
  const binary = process.env.FILTER_TIMING ?? path.join(root, 'build/default/platform/filter/filter_timing');
  const tsv = path.join(os.tmpdir(), `filter-bench-${process.pid}.tsv`);
  fs.writeFileSync(tsv, requests.map((r) => `${r.url}\t${r.sourceUrl}\t${webType(r.type)}`).join('\n') + '\n');
  const engine = {
    name: 'parvello', buildMs: [], samples: requests.map(() => []), verdicts: [],
    // Each pass is a fresh child process: build, one untimed pass, one timed pass.
    pass() {
      const out = JSON.parse(execFileSync(binary, ['--passes', '1', tsv, ...listFiles],
        { maxBuffer: 64 << 20 }).toString());
      engine.buildMs.push(out.build_ms);
      engine.memory = out.memory_bytes;
      engine.memoryInUse = out.memory_in_use_bytes;
      out.times_ns.forEach((t, i) => engine.samples[i].push(t));
      engine.verdicts = out.verdicts.map((v) => v === 1);
    },
    done() { fs.rmSync(tsv, { force: true }); },
  };
  return engine;
}

const peers = [];
peers.push(await preparePeer('@ghostery/adblocker',
  () => FiltersEngine.parse(listText, { loadCosmeticFilters: true, loadNetworkFilters: true }),
  (engine, r) => engine.match(GhosteryRequest.fromRawDetails({
    url: r.url, sourceUrl: r.sourceUrl, type: webType(r.type),
  })).match === true));

peers.push(await preparePeer('@gorhill/ubo-core',
  async () => {
    // One instance at a time: each cold build releases the one before.
    await StaticNetFilteringEngine.release();
    const engine = await StaticNetFilteringEngine.create();
    await engine.useLists(listFiles.map((f, i) => ({ name: `list${i}`, raw: fs.readFileSync(f, 'utf8') })));
    return engine;
  },
  (engine, r) => engine.matchRequest({ originURL: r.sourceUrl, url: r.url, type: webType(r.type) }) === 1));

peers.push(await preparePeer('@adguard/tsurlfilter',
  () => {
    const pre = FilterListPreprocessor.preprocess(listText);
    return new AdguardEngine(new RuleStorage([new BufferRuleList(1, pre.filterList, false)]));
  },
  (engine, r) => {
    const request = new AdguardRequest(r.url, r.sourceUrl || null, adguardTypes[webType(r.type)] ?? AdguardType.Other);
    const rule = engine.matchRequest(request).getBasicResult();
    return rule !== null && !rule.isAllowlist();
  }));

// The browser's whole request path (hook, verdict cache, engine), when its
// timing helper is built: cold is a request first seen under an engine
// generation, warm the same request again (answered from the cache).
function prepareRequestPath() {
  const binary = process.env.VELMORAY_REQUEST_TIMING ??
    path.join(root, 'build/default/src/velmoray/velmoray_request_timing');
  if (!fs.existsSync(binary)) return null;
  const tsv = path.join(os.tmpdir(), `filter-bench-path-${process.pid}.tsv`);
  fs.writeFileSync(tsv, requests.map((r) => `${r.url}\t${r.sourceUrl}\t${webType(r.type)}`).join('\n') + '\n');
  const cold = { name: 'parvello request path, cold', buildMs: [], samples: requests.map(() => []), verdicts: [] };
  const warm = { name: 'parvello request path, warm', buildMs: [], samples: requests.map(() => []), verdicts: [] };
  cold.pass = () => {
    const out = JSON.parse(execFileSync(binary, ['--passes', '1', tsv, ...listFiles],
      { maxBuffer: 64 << 20 }).toString());
    for (const e of [cold, warm]) {
      e.buildMs.push(out.build_ms);
      e.verdicts = out.verdicts.map((v) => v === 1);
    }
    out.cold_ns.forEach((t, i) => cold.samples[i].push(t));
    out.warm_ns.forEach((t, i) => warm.samples[i].push(t));
  };
  warm.pass = () => {};
  cold.done = () => fs.rmSync(tsv, { force: true });
  return [cold, warm];
}
const requestPath = prepareRequestPath() ?? [];

const ours = prepareOurs();
try {
  for (let round = 0; round < passes; round++) for (const e of [ours, ...requestPath, ...peers]) e.pass();
} finally {
  ours.done();
  requestPath[0]?.done();
}
for (const e of [ours, ...requestPath, ...peers]) {
  e.times = e.samples.map((v) => v.sort((a, b) => a - b)[v.length >> 1]).sort((a, b) => a - b);
  e.build = e.buildMs.slice().sort((a, b) => a - b)[e.buildMs.length >> 1];
}

const rows = [ours, ...requestPath, ...peers].map((e) => ({
  engine: e.name,
  'build ms': e.build.toFixed(1),
  'memory MiB': e.memory === undefined ? '' : (e.memory / 1048576).toFixed(2),
  'median µs': (percentile(e.times, 0.5) / 1000).toFixed(3),
  'p99 µs': (percentile(e.times, 0.99) / 1000).toFixed(3),
  blocked: e.verdicts.filter(Boolean).length,
}));
console.log(`${requests.length} requests (${all.length - requests.length} with no URL left out), ${passes} passes`);
console.table(rows);
console.log(`parvello memory once in use (suffix list, regex caches): ${(ours.memoryInUse / 1048576).toFixed(2)} MiB`);

const majority = requests.map((_, i) => peers.filter((p) => p.verdicts[i]).length >= 2);
const disagreements = [];
for (let i = 0; i < requests.length; i++) {
  if (ours.verdicts[i] !== majority[i]) {
    disagreements.push({
      ...requests[i],
      ours: ours.verdicts[i],
      peers: Object.fromEntries(peers.map((p) => [p.name, p.verdicts[i]])),
    });
  }
}
const agreement = 100 * (1 - disagreements.length / requests.length);
console.log(`agreement with the peers' majority: ${agreement.toFixed(2)} % (${disagreements.length} differ)`);
// Without a source the party of a request is unknown, and the engines differ
// on purpose there; the figure for requests from a real page says more.
const hasSource = (r) => /^[a-z][a-z0-9+.-]*:\/\/[^/?#]/i.test(r.sourceUrl);
const withSource = requests.filter(hasSource).length;
const differWithSource = disagreements.filter(hasSource).length;
console.log(`  on the ${withSource} requests with a source page: ` +
  `${(100 * (1 - differWithSource / withSource)).toFixed(2)} % (${differWithSource} differ)`);
const fastest = Math.min(...peers.map((p) => percentile(p.times, 0.5)));
console.log(`median speed-up over the fastest peer: ${(fastest / percentile(ours.times, 0.5)).toFixed(2)}x`);
if (disagreementsFile) fs.writeFileSync(disagreementsFile, JSON.stringify(disagreements, null, 2) + '\n');
