// Reads a ZIP archive the way an unzip tool does: from the central directory at its end,
// cross-checked against each entry's local header. Only what the studio writes (stored
// entries) is read; anything else fails loudly.
export interface ReadEntry {
  name: string;
  flags: number;
  method: number;
  crc: number;
  bytes: Buffer;
}

export function readZip(zip: Buffer): ReadEntry[] {
  const end = zip.lastIndexOf(Buffer.from([0x50, 0x4b, 0x05, 0x06]));
  if (end < 0 || end + 22 > zip.length) throw new Error('no end of central directory');
  const count = zip.readUInt16LE(end + 10);
  if (zip.readUInt16LE(end + 8) !== count) throw new Error('entry counts disagree');
  const size = zip.readUInt32LE(end + 12);
  let at = zip.readUInt32LE(end + 16);
  if (at + size !== end) throw new Error('central directory does not end where the end record starts');
  const entries: ReadEntry[] = [];
  for (let i = 0; i < count; i++) {
    if (zip.readUInt32LE(at) !== 0x02014b50) throw new Error(`bad central header ${i}`);
    const flags = zip.readUInt16LE(at + 8);
    const method = zip.readUInt16LE(at + 10);
    const crc = zip.readUInt32LE(at + 16);
    const packed = zip.readUInt32LE(at + 20);
    const length = zip.readUInt32LE(at + 24);
    const nameLength = zip.readUInt16LE(at + 28);
    const skip = zip.readUInt16LE(at + 30) + zip.readUInt16LE(at + 32);
    const local = zip.readUInt32LE(at + 42);
    const name = zip.subarray(at + 46, at + 46 + nameLength);
    if (method !== 0 || packed !== length) throw new Error(`entry ${i} is not stored`);
    if (zip.readUInt32LE(local) !== 0x04034b50) throw new Error(`bad local header ${i}`);
    if (zip.readUInt32LE(local + 14) !== crc || zip.readUInt32LE(local + 22) !== length) throw new Error(`local header ${i} disagrees`);
    const localName = zip.subarray(local + 30, local + 30 + zip.readUInt16LE(local + 26));
    if (!localName.equals(name)) throw new Error(`local name ${i} disagrees`);
    const data = local + 30 + localName.length + zip.readUInt16LE(local + 28);
    entries.push({ name: name.toString('utf8'), flags, method, crc, bytes: zip.subarray(data, data + length) });
    at += 46 + nameLength + skip;
  }
  return entries;
}
