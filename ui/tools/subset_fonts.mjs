// Cuts the interface font (Inter, a variable font with a weight axis, from
// Debian's fonts-inter-variable) into the two WOFF2 subsets the style sheet
// names. Output goes to node_modules/.parvello-fonts, outside version control;
// each file is written to a temporary name first so concurrent builds never
// see half a font.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, renameSync, statSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { dirname, join } from 'node:path';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const source = process.env.PARVELLO_UI_FONT ?? '/usr/share/fonts/truetype/inter-vf/Inter-roman.var.ttf';
const out = join(root, 'node_modules/.parvello-fonts');

export const SUBSETS = {
  'inter-latin':
    'U+0000-00FF,U+0131,U+0152-0153,U+02BB-02BC,U+02C6,U+02DA,U+02DC,U+0304,U+0308,U+0329,U+2000-206F,U+20AC,U+2122,U+2191,U+2193,U+2212,U+2215,U+FEFF,U+FFFD',
  'inter-latin-ext':
    'U+0100-02BA,U+02BD-02C5,U+02C7-02CC,U+02CE-02D7,U+02DD-02FF,U+0304,U+0308,U+0329,U+1D00-1DBF,U+1E00-1E9F,U+1EF2-1EFF,U+2020,U+20A0-20AB,U+20AD-20C0,U+2113,U+2C60-2C7F,U+A720-A7FF',
};

function pyftsubset() {
  for (const p of ['/usr/bin/pyftsubset', '/usr/local/bin/pyftsubset']) if (existsSync(p)) return p;
  return 'pyftsubset';
}

if (!existsSync(source)) {
  console.error(`subset_fonts: ${source} is missing (Debian package fonts-inter-variable)`);
  process.exit(1);
}
mkdirSync(out, { recursive: true });
for (const [name, ranges] of Object.entries(SUBSETS)) {
  const target = join(out, `${name}.woff2`);
  if (existsSync(target) && statSync(target).mtimeMs > statSync(source).mtimeMs) continue;
  const tmp = `${target}.${process.pid}.tmp`;
  execFileSync(pyftsubset(), [
    source,
    `--unicodes=${ranges}`,
    '--flavor=woff2',
    '--layout-features=*',
    '--no-hinting',
    '--desubroutinize',
    `--output-file=${tmp}`,
  ], { stdio: 'inherit' });
  renameSync(tmp, target);
}
