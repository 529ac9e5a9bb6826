// Draws the product mark (a faintly gridded globe with a four-pointed star
// across it) into the PNG and ICO files the interface ships. Run by hand when
// the artwork changes; its outputs are committed.
//   node tools/draw_marks.mjs
import { deflateSync } from 'node:zlib';
import { writeFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { dirname, join } from 'node:path';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');

const THEMES = {
  light: { disc: [250, 250, 247], rim: [29, 29, 31, 0.16], grid: [70, 112, 255, 0.13], star: [70, 112, 255], tip: [132, 158, 255] },
  dark: { disc: [29, 29, 29], rim: [242, 242, 240, 0.2], grid: [111, 134, 255, 0.2], star: [46, 77, 200], tip: [96, 122, 232] },
};

// Coverage of one sample point in mark space (centre 0,0; disc radius 1).
function sample(x, y, t) {
  const r = Math.hypot(x, y);
  const layers = [];
  if (r <= 1) {
    layers.push([...t.disc, 1]);
    const line = 0.025;
    // Lines of latitude: horizontal chords.
    for (const lat of [-0.6, -0.3, 0, 0.3, 0.6]) if (Math.abs(y - lat) < line) layers.push(t.grid);
    // Lines of longitude: ellipses through the poles.
    for (const k of [0.35, 0.75]) {
      const e = Math.hypot(x / k, y);
      if (Math.abs(e - 1) * k < line) layers.push(t.grid);
    }
    if (r > 1 - 0.05) layers.push(t.rim);
  }
  // Four-pointed star: a sharpened astroid with long narrow arms.
  const R = 1.08;
  const p = 0.42;
  const s = Math.pow(Math.abs(x) / R, p) + Math.pow(Math.abs(y) / R, p);
  if (s <= 1) {
    const m = Math.min(1, r / R);
    const c = t.star.map((v, i) => Math.round(v + (t.tip[i] - v) * m));
    layers.push([...c, 1]);
  }
  let out = [0, 0, 0, 0];
  for (const [lr, lg, lb, la] of layers) {
    const a = la + out[3] * (1 - la);
    if (a === 0) continue;
    out = [
      (lr * la + out[0] * out[3] * (1 - la)) / a,
      (lg * la + out[1] * out[3] * (1 - la)) / a,
      (lb * la + out[2] * out[3] * (1 - la)) / a,
      a,
    ];
  }
  return out;
}

function draw(size, theme) {
  const t = THEMES[theme];
  const n = 5;
  const px = Buffer.alloc(size * size * 4);
  const scale = size * 0.46;
  for (let j = 0; j < size; j++) {
    for (let i = 0; i < size; i++) {
      let acc = [0, 0, 0, 0];
      for (let sj = 0; sj < n; sj++) {
        for (let si = 0; si < n; si++) {
          const x = (i + (si + 0.5) / n - size / 2) / scale;
          const y = (j + (sj + 0.5) / n - size / 2) / scale;
          const [r, g, b, a] = sample(x, y, t);
          acc = [acc[0] + r * a, acc[1] + g * a, acc[2] + b * a, acc[3] + a];
        }
      }
      const o = (j * size + i) * 4;
      const a = acc[3] / (n * n);
      px[o] = a ? Math.round(acc[0] / acc[3]) : 0;
      px[o + 1] = a ? Math.round(acc[1] / acc[3]) : 0;
      px[o + 2] = a ? Math.round(acc[2] / acc[3]) : 0;
      px[o + 3] = Math.round(a * 255);
    }
  }
  return png(size, px);
}

const CRC = new Int32Array(256).map((_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c;
});
function crc32(buf) {
  let c = -1;
  for (const b of buf) c = CRC[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ -1) >>> 0;
}
function chunk(type, data) {
  const len = Buffer.alloc(4);
  len.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([len, body, crc]);
}
function png(size, px) {
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(size, 0);
  ihdr.writeUInt32BE(size, 4);
  ihdr[8] = 8; // bit depth
  ihdr[9] = 6; // RGBA
  const raw = Buffer.alloc(size * (size * 4 + 1));
  for (let j = 0; j < size; j++) px.copy(raw, j * (size * 4 + 1) + 1, j * size * 4, (j + 1) * size * 4);
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr),
    chunk('IDAT', deflateSync(raw, { level: 9 })),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}
function ico(images) {
  const head = Buffer.alloc(6 + 16 * images.length);
  head.writeUInt16LE(0, 0);
  head.writeUInt16LE(1, 2);
  head.writeUInt16LE(images.length, 4);
  let offset = head.length;
  images.forEach(([size, data], k) => {
    const e = 6 + 16 * k;
    head[e] = size >= 256 ? 0 : size;
    head[e + 1] = size >= 256 ? 0 : size;
    head.writeUInt16LE(1, e + 4);
    head.writeUInt16LE(32, e + 6);
    head.writeUInt32LE(data.length, e + 8);
    head.writeUInt32LE(offset, e + 12);
    offset += data.length;
  });
  return Buffer.concat([head, ...images.map(([, d]) => d)]);
}

writeFileSync(join(root, 'src/assets/icon-64.png'), draw(64, 'light'));
writeFileSync(join(root, 'src/assets/icon-64-dark.png'), draw(64, 'dark'));
writeFileSync(join(root, 'public/favicon-32.png'), draw(32, 'light'));
writeFileSync(join(root, 'public/icon-180.png'), draw(180, 'light'));
writeFileSync(join(root, 'public/favicon.ico'), ico([16, 32, 48].map((s) => [s, draw(s, 'light')])));
