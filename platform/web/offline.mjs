// The page's offline part, written into the page's folder after everything else is there:
//   icon-192.png, icon-512.png   the program's 32 x 32 icon scaled up by whole factors
//   manifest.webmanifest         the page as an installable app
//   index.html                   its link to the text edition (tekst/) shown when that is there
//   service-worker.js            keeps the page's files for offline use; its cache is named by
//                                a hash of those files, so a new build replaces the old cache
//
//   node offline.mjs PAGE_FOLDER ICON_PNG SERVICE_WORKER_TEMPLATE
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

const [folder, iconFile, template] = process.argv.slice(2);
if (!folder || !iconFile || !template) {
  console.error('usage: node offline.mjs PAGE_FOLDER ICON_PNG SERVICE_WORKER_TEMPLATE');
  process.exit(2);
}

// ---- PNG: an 8-bit RGBA picture in, one scaled by a whole factor out ----------------------

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xFFFFFFFF;
  for (const byte of bytes) c = CRC_TABLE[(c ^ byte) & 0xFF] ^ (c >>> 8);
  return (c ^ 0xFFFFFFFF) >>> 0;
}

function readPng(file) {
  const data = fs.readFileSync(file);
  if (data.readUInt32BE(0) !== 0x89504E47) throw new Error(`${file} is no PNG`);
  let at = 8, width = 0, height = 0;
  const parts = [];
  while (at < data.length) {
    const length = data.readUInt32BE(at), type = data.toString('latin1', at + 4, at + 8);
    const body = data.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[9] !== 6 || body[12] !== 0) throw new Error(`${file}: only 8-bit RGBA without interlace`);
    } else if (type === 'IDAT') {
      parts.push(body);
    }
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(parts));
  const stride = width * 4, pixels = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)], line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; ++x) {
      const left = x >= 4 ? pixels[y * stride + x - 4] : 0, up = y > 0 ? pixels[(y - 1) * stride + x] : 0;
      const corner = x >= 4 && y > 0 ? pixels[(y - 1) * stride + x - 4] : 0;
      let value = line[x];
      if (filter === 1) value += left;
      else if (filter === 2) value += up;
      else if (filter === 3) value += (left + up) >> 1;
      else if (filter === 4) {
        const p = left + up - corner, pa = Math.abs(p - left), pb = Math.abs(p - up), pc = Math.abs(p - corner);
        value += pa <= pb && pa <= pc ? left : pb <= pc ? up : corner;
      }
      pixels[y * stride + x] = value & 0xFF;
    }
  }
  return { width, height, pixels };
}

function chunk(type, body) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(body.length, 0);
  head.write(type, 4, 'latin1');
  const tail = Buffer.alloc(4);
  tail.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), body])), 0);
  return Buffer.concat([head, body, tail]);
}

function writeScaledPng(file, picture, factor) {
  const width = picture.width * factor, height = picture.height * factor;
  const raw = Buffer.alloc((width * 4 + 1) * height);
  for (let y = 0; y < height; ++y) {
    const from = Math.floor(y / factor) * picture.width * 4;
    for (let x = 0; x < width; ++x)
      picture.pixels.copy(raw, y * (width * 4 + 1) + 1 + x * 4, from + Math.floor(x / factor) * 4, from + Math.floor(x / factor) * 4 + 4);
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 6, 0, 0, 0], 8);
  fs.writeFileSync(file, Buffer.concat([Buffer.from([0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A]), chunk('IHDR', header),
                                        chunk('IDAT', zlib.deflateSync(raw, { level: 9 })), chunk('IEND', Buffer.alloc(0))]));
}

const icon = readPng(iconFile);
for (const size of [192, 512]) {
  const factor = size / icon.width;
  if (!Number.isInteger(factor) || icon.width !== icon.height) throw new Error(`the icon is ${icon.width} x ${icon.height}`);
  writeScaledPng(path.join(folder, `icon-${size}.png`), icon, factor);
}

fs.writeFileSync(path.join(folder, 'manifest.webmanifest'), JSON.stringify({
  name: 'Brenvald #7',
  short_name: 'Brenvald',
  lang: 'pl',
  start_url: './',
  scope: './',
  display: 'fullscreen',
  orientation: 'any',
  background_color: '#000000',
  theme_color: '#000000',
  icons: [192, 512].map(size => ({ src: `icon-${size}.png`, sizes: `${size}x${size}`, type: 'image/png', purpose: 'any' })),
}, null, 2) + '\n');

// ---- the link to the text edition, shown when the build wrote one --------------------------

const edition = 'tekst/index.html';
if (fs.existsSync(path.join(folder, edition))) {
  const page = path.join(folder, 'index.html');
  const hidden = `<a id="text-edition" href="${edition}" hidden>`;
  const html = fs.readFileSync(page, 'utf8');
  if (!html.includes(hidden)) throw new Error(`index.html has no ${hidden}`);
  fs.writeFileSync(page, html.replace(hidden, `<a id="text-edition" href="${edition}">`));
}

// ---- the service worker: every file of the page but itself, and their hash ------------------
// screenshots/ is not the page's: only the package's metadata names those pictures.

const worker = 'service-worker.js';
const notKept = new Set([worker, 'screenshots']);
const files = [];
(function walk(relative) {
  for (const entry of fs.readdirSync(path.join(folder, relative), { withFileTypes: true }).sort((a, b) => a.name < b.name ? -1 : 1)) {
    const name = relative ? `${relative}/${entry.name}` : entry.name;
    if (notKept.has(name)) continue;
    if (entry.isDirectory()) walk(name);
    else files.push(name);
  }
})('');
const hash = crypto.createHash('sha256');
for (const name of files) hash.update(name + '\0').update(fs.readFileSync(path.join(folder, name)));
const version = hash.digest('hex').slice(0, 16);
const text = fs.readFileSync(template, 'utf8')
  .replace('@VERSION@', version)
  .replace('@FILES@', JSON.stringify(['./', ...files]));
fs.writeFileSync(path.join(folder, worker), text);
console.log(`offline: ${files.length} files kept as brenvald-${version}`);
