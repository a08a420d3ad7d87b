// A ZIP archive whose entries are stored as they are: the images are compressed already.

export interface ZipEntry {
  name: string;
  bytes: Uint8Array;
}

const CRC_TABLE = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

export function crc32(bytes: Uint8Array): number {
  let c = 0xffffffff;
  for (let i = 0; i < bytes.length; i++) c = CRC_TABLE[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

const UTF8_NAMES = 0x0800;
const STORED = 0;

/** MS-DOS time and date, local time, two-second steps; DOS dates start in 1980. */
function dosStamp(date: Date): { time: number; day: number } {
  const year = Math.min(Math.max(date.getFullYear(), 1980), 2107);
  return {
    time: (date.getHours() << 11) | (date.getMinutes() << 5) | (date.getSeconds() >> 1),
    day: ((year - 1980) << 9) | ((date.getMonth() + 1) << 5) | date.getDate(),
  };
}

/** Writes the entries in order; names are UTF-8 and flagged as such. */
export function storedZip(entries: readonly ZipEntry[], date = new Date()): Uint8Array {
  if (entries.length > 0xffff) throw new Error('ZIP: too many entries');
  const { time, day } = dosStamp(date);
  const utf8 = new TextEncoder();
  const items = entries.map((e) => ({ name: utf8.encode(e.name), bytes: e.bytes, crc: crc32(e.bytes) }));
  const localSize = items.reduce((n, it) => n + 30 + it.name.length + it.bytes.length, 0);
  const centralSize = items.reduce((n, it) => n + 46 + it.name.length, 0);
  if (localSize + centralSize > 0xffffffff) throw new Error('ZIP: archive larger than 4 GB');

  const out = new Uint8Array(localSize + centralSize + 22);
  const view = new DataView(out.buffer);
  let at = 0;
  const u16 = (v: number) => {
    view.setUint16(at, v, true);
    at += 2;
  };
  const u32 = (v: number) => {
    view.setUint32(at, v, true);
    at += 4;
  };
  const put = (bytes: Uint8Array) => {
    out.set(bytes, at);
    at += bytes.length;
  };
  // version needed, flags, method, time, date, CRC, sizes: shared by both headers
  const common = (it: (typeof items)[number]) => {
    u16(20);
    u16(UTF8_NAMES);
    u16(STORED);
    u16(time);
    u16(day);
    u32(it.crc);
    u32(it.bytes.length);
    u32(it.bytes.length);
    u16(it.name.length);
  };

  const offsets: number[] = [];
  for (const it of items) {
    offsets.push(at);
    u32(0x04034b50);
    common(it);
    u16(0); // extra field
    put(it.name);
    put(it.bytes);
  }
  const centralStart = at;
  items.forEach((it, i) => {
    u32(0x02014b50);
    // made by Unix: tools then take the names as they are (UTF-8) rather than as a DOS code page
    u16(0x0314);
    common(it);
    u16(0); // extra field
    u16(0); // comment
    u16(0); // disk
    u16(0); // internal attributes
    u32(0o100644 << 16 >>> 0); // a regular file, rw-r--r--
    u32(offsets[i]);
    put(it.name);
  });
  u32(0x06054b50);
  u16(0);
  u16(0);
  u16(items.length);
  u16(items.length);
  u32(centralSize);
  u32(centralStart);
  u16(0);
  return out;
}
