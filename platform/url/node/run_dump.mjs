// Runs the url_dump tool over a list of inputs and returns its results.
import { spawnSync } from 'node:child_process';

export function dump(tool, inputs) {
  const stdin = inputs.map((s) => Buffer.from(s, 'utf8').toString('hex')).join('\n') + '\n';
  const run = spawnSync(tool, [], { input: stdin, maxBuffer: 1 << 30 });
  if (run.status !== 0) throw new Error(`${tool} exited with ${run.status}: ${run.stderr}`);
  const lines = run.stdout.toString('utf8').split('\n').filter((l) => l.length > 0);
  if (lines.length !== inputs.length) throw new Error(`expected ${inputs.length} results, got ${lines.length}`);
  return lines.map((l) => JSON.parse(l));
}

export const COMPONENTS = ['href', 'origin', 'protocol', 'username', 'password', 'host', 'hostname', 'port',
  'pathname', 'search', 'hash'];
