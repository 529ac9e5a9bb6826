// Turns an X window dump (what `xwd` writes) of a true- or direct-colour screen into a
// PNG, with nothing but Node, so screenshots need no image tool installed.
// As a command: xwd -root -display :N | node tests/e2e/xwd_png.mjs > screen.png
import { deflateSync } from 'node:zlib';
import { readFileSync, writeSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const out = Buffer.alloc(12 + data.length);
  out.writeUInt32BE(data.length, 0);
  out.write(type, 4, 'latin1');
  data.copy(out, 8);
  out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length);
  return out;
}

// The channel a mask selects, scaled to 8 bits.
function channel(pixel, mask) {
  const shift = 31 - Math.clz32(mask & -mask);
  const max = mask >>> shift;
  return Math.round((((pixel & mask) >>> shift) * 255) / max);
}

// The image of a dump: its size and the colour of a pixel as [r, g, b].
export function xwd_image(dump) {
  const field = (i) => dump.readUInt32BE(i * 4); // the header is always big-endian
  const [header_size, version, format] = [field(0), field(1), field(2)];
  const [width, height, byte_order, bits_per_pixel, bytes_per_line] = [field(4), field(5), field(7), field(11), field(12)];
  const [visual_class, red_mask, green_mask, blue_mask, ncolors] = [field(13), field(14), field(15), field(16), field(19)];
  // True colour (4) takes the channels as they are; direct colour (5) looks
  // each one up in the dump's colour map.
  if (version !== 7 || format !== 2 || (visual_class !== 4 && visual_class !== 5) || (bits_per_pixel !== 32 && bits_per_pixel !== 24)) {
    throw new Error(`not a true-colour Z-format dump (version ${version}, format ${format}, visual class ${visual_class}, ${bits_per_pixel} bits per pixel)`);
  }
  const pixels = header_size + ncolors * 12;
  if (dump.length < pixels + bytes_per_line * height) throw new Error('the dump is shorter than its image');
  const step = bits_per_pixel / 8;
  const read = step === 4
    ? (at) => (byte_order === 0 ? dump.readUInt32LE(at) : dump.readUInt32BE(at))
    : (at) => (byte_order === 0 ? dump.readUIntLE(at, 3) : dump.readUIntBE(at, 3));
  // A colour-map entry: pixel (4 bytes), red, green, blue (2 bytes each), flags.
  const mapped = (mask, offset) => {
    const shift = 31 - Math.clz32(mask & -mask);
    return (p) => {
      const index = (p & mask) >>> shift;
      return index < ncolors ? dump.readUInt16BE(header_size + index * 12 + offset) >> 8 : 0;
    };
  };
  const [red, green, blue] = visual_class === 5 && ncolors > 0
    ? [mapped(red_mask, 4), mapped(green_mask, 6), mapped(blue_mask, 8)]
    : [red_mask, green_mask, blue_mask].map((mask) => (p) => channel(p, mask));
  return {
    width,
    height,
    pixel(x, y) {
      const p = read(pixels + y * bytes_per_line + x * step);
      return [red(p), green(p), blue(p)];
    },
  };
}

export function xwd_to_png(dump) {
  const { width, height, pixel } = xwd_image(dump);
  const rows = Buffer.alloc((width * 3 + 1) * height);
  for (let y = 0; y < height; y++) {
    const row = y * (width * 3 + 1); // filter byte 0 first
    for (let x = 0; x < width; x++) rows.set(pixel(x, y), row + 1 + x * 3);
  }
  return encode_png(width, height, rows);
}

// An RGB image as a PNG; `rows` holds each row with its filter byte in front.
export function encode_png(width, height, rows) {
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr.set([8, 2, 0, 0, 0], 8); // 8-bit RGB
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr),
    chunk('IDAT', deflateSync(rows)),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const png = xwd_to_png(readFileSync(0));
  writeSync(1, png);
}
