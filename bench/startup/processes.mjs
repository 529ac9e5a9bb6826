// A browser's processes and their memory (PSS), by kind.
import { readFileSync, readdirSync } from 'node:fs';

function read(path) {
  try {
    return readFileSync(path, 'utf8');
  } catch {
    return null; // the process has ended
  }
}

export function descendants(root) {
  const children = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    const stat = read(`/proc/${entry}/stat`);
    if (!stat) continue;
    const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
    if (!children.has(ppid)) children.set(ppid, []);
    children.get(ppid).push(Number(entry));
  }
  const out = [];
  const walk = (pid) => {
    out.push(pid);
    for (const c of children.get(pid) ?? []) walk(c);
  };
  walk(root);
  return out;
}

const start_ticks = (pid) => {
  const stat = read(`/proc/${pid}/stat`) ?? '';
  return Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[19] ?? 0);
};

function kind_of(pid, root) {
  if (pid === root) return 'browser';
  const type = /--type=([a-z-]+)/.exec((read(`/proc/${pid}/cmdline`) ?? '').replaceAll('\0', ' '))?.[1];
  if (type === 'renderer') return 'renderer';
  if (type === 'gpu-process') return 'gpu';
  return 'other'; // zygotes, utility and network services
}

// PSS in KiB per kind. With `first_renderer_is_interface`, the renderer that
// started first (the interface loads before any page) counts apart.
export function pss_by_kind(root, { first_renderer_is_interface = false } = {}) {
  const totals = { browser: 0, gpu: 0, interface: 0, pages: 0, other: 0, renderers: 0 };
  const renderers = [];
  for (const pid of descendants(root)) {
    const pss = Number(/^Pss:\s+(\d+) kB/m.exec(read(`/proc/${pid}/smaps_rollup`) ?? '')?.[1] ?? 0);
    const kind = kind_of(pid, root);
    if (kind === 'renderer') renderers.push({ pid, pss });
    else totals[kind] += pss;
  }
  renderers.sort((a, b) => start_ticks(a.pid) - start_ticks(b.pid));
  renderers.forEach((r, i) => {
    if (first_renderer_is_interface && i === 0) totals.interface += r.pss;
    else totals.pages += r.pss;
  });
  totals.renderers = renderers.length;
  totals.total = totals.browser + totals.gpu + totals.interface + totals.pages + totals.other;
  return totals;
}
