// WebAssembly image encoders for the encoding workers: the Squoosh build of libwebp. Its
// wasm file is the page's own asset; where it cannot load or compile (no WebAssembly, a
// policy that forbids it), the caller uses the browser's encoder.
import encodeWebp, { init as initWebp } from '@jsquash/webp/encode';
import webpWasm from '@jsquash/webp/codec/enc/webp_enc_simd.wasm?url';

export type WasmEncode = (pixels: ImageData, quality?: number) => Promise<ArrayBuffer>;

/** libwebp's effort, 0–6: the browser's encoder uses more; at 0 a card encodes in about two thirds of its time, at the same quality setting (files about a third larger). */
const WEBP_METHOD = 0;

async function compiled(url: string): Promise<WebAssembly.Module> {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`cannot load ${url}: ${response.status}`);
  return WebAssembly.compile(await response.arrayBuffer());
}

const loaders: Record<string, () => Promise<WasmEncode>> = {
  'image/webp': async () => {
    await initWebp(await compiled(webpWasm));
    return (pixels, quality = 0.94) => encodeWebp(pixels, { quality: Math.round(quality * 100), method: WEBP_METHOD });
  },
};

const loading = new Map<string, Promise<WasmEncode | null>>();

/** The WebAssembly encoder of `type`, loaded once; null where there is none or it cannot run. */
export function wasmEncoder(type: string): Promise<WasmEncode | null> {
  const load = loaders[type];
  if (!load) return Promise.resolve(null);
  let encoder = loading.get(type);
  if (!encoder) {
    encoder = load().catch(() => null);
    loading.set(type, encoder);
  }
  return encoder;
}
