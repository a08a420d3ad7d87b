// Registers raw font bytes (imported fonts) with the page's font set.

const registrations = new Map<string, Promise<boolean>>();

async function register(family: string, bytes: ArrayBuffer | ArrayBufferView, weight: number): Promise<boolean> {
  // Copy: the caller may keep (or transfer) its buffer.
  const view = bytes instanceof ArrayBuffer ? new Uint8Array(bytes) : new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const face = new FontFace(family, view.slice().buffer, { weight: String(weight), style: 'normal' });
  await face.load();
  document.fonts.add(face);
  return true;
}

/** Registers the bytes under `family`; the same family and weight registers once. */
export function registerFontBytes(family: string, bytes: ArrayBuffer | ArrayBufferView, weight = 400): Promise<boolean> {
  if (typeof FontFace === 'undefined' || typeof document === 'undefined' || !document.fonts) {
    return Promise.resolve(false);
  }
  const key = `custom:${family}:${weight}`;
  const known = registrations.get(key);
  if (known) return known;
  const result = register(family, bytes, weight).catch(() => {
    registrations.delete(key);
    return false;
  });
  registrations.set(key, result);
  return result;
}
