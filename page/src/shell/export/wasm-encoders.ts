// WebAssembly image encoders for the encoding workers: the Squoosh build of libwebp. Its
// wasm file is the page's own asset; where it cannot load or compile (no WebAssembly, a
// policy that forbids it), the caller uses the browser's encoder.
import encodeWebp, { init as initWebp } from '@jsquash/webp/encode';
import webpWasm from '@jsquash/webp/codec/enc/webp_enc_simd.wasm?url';

export type WasmEncode = (pixels: ImageData, quality?: number) => Promise<ArrayBuffer>;

/** libwebp's effort, 0–6: the browser's encoder uses more; at 0 a card encodes in about two thirds of its time, at the same quality setting (files about a third larger). */
const WEBP_METHOD = 0;

// Through XMLHttpRequest: the Qt web view's fetch() does not reach the page's own scheme.
function download(url: string): Promise<ArrayBuffer> {
  return new Promise((resolve, reject) => {
    const request = new XMLHttpRequest();
    request.open('GET', url);
    request.responseType = 'arraybuffer';
    // A custom scheme answers without an HTTP status.
    request.onload = () => (request.status === 200 || (request.status === 0 && request.response) ? resolve(request.response as ArrayBuffer) : reject(new Error(`cannot load ${url}: ${request.status}`)));
    request.onerror = () => reject(new Error(`cannot load ${url}`));
    request.send();
  });
}

const compiled = async (url: string) => WebAssembly.compile(await download(url));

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
