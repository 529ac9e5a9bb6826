// A data folder on a small disk a suite can fill.
import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';

// The browser's data folder `data` on a small disk of its own (a 2 MiB tmpfs)
// that a suite fills up to see saves fail. The web engine's storage (engine/
// and profiles/) sits on a larger tmpfs: the engine writes, replaces and
// deletes its files there on its own schedule, and a block it freed on the
// small disk would let a save the suite means to fail go through. Mounting
// needs root, as the suites run here and in CI. `fill()` takes every free
// block; `unmount()` undoes what was mounted.
export function small_data_disk(data) {
  const mounted = [];
  const mount = (size, at) => {
    mkdirSync(at, { recursive: true });
    execFileSync('mount', ['-t', 'tmpfs', '-o', `size=${size}`, 'tmpfs', at]);
    mounted.push(at);
  };
  const unmount = () => {
    while (mounted.length > 0) execFileSync('umount', [mounted.pop()]);
  };
  try {
    mount('2m', data);
    for (const engine_store of ['engine', 'profiles']) mount('256m', join(data, engine_store));
  } catch (e) {
    unmount();
    throw e;
  }
  const fill = () => {
    try {
      execFileSync('dd', ['if=/dev/zero', `of=${join(data, 'fill')}`, 'bs=4k'], { stdio: 'ignore' });
    } catch {
      // dd ends with an error once the disk is full, which is the point.
    }
  };
  return { fill, unmount };
}
