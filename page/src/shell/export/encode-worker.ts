// Encodes card images off the page's main thread. WebP goes through libwebp built as
// WebAssembly, which runs at a faster effort than the browser's and as fast in an old web
// engine as in a new one; PNG, JPEG, and WebP where WebAssembly cannot run, through the
// browser's own encoder.
import { wasmEncoder } from './wasm-encoders';

interface Job {
  id: number;
  bitmap: ImageBitmap;
  type: string;
  quality?: number;
}

async function browserEncode(bitmap: ImageBitmap, type: string, quality?: number): Promise<ArrayBuffer> {
  const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
  canvas.getContext('bitmaprenderer')!.transferFromImageBitmap(bitmap);
  const blob = await canvas.convertToBlob({ type, quality });
  // A browser that cannot write the type answers PNG instead: never hand that on as the type asked for.
  if (blob.type !== type || blob.size === 0) throw new Error('unsupported');
  return blob.arrayBuffer();
}

function pixelsOf(bitmap: ImageBitmap): ImageData {
  const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
  const ctx = canvas.getContext('2d')!;
  ctx.drawImage(bitmap, 0, 0);
  return ctx.getImageData(0, 0, bitmap.width, bitmap.height);
}

async function encode({ bitmap, type, quality }: Job): Promise<ArrayBuffer> {
  const wasm = await wasmEncoder(type);
  if (wasm) {
    try {
      return await wasm(pixelsOf(bitmap), quality);
    } catch {
      // out of memory in the module, say: the browser's encoder still can
    }
  }
  return browserEncode(bitmap, type, quality);
}

self.onmessage = async (e: MessageEvent<Job>) => {
  const { id } = e.data;
  try {
    const bytes = await encode(e.data);
    self.postMessage({ id, bytes }, { transfer: [bytes] });
  } catch {
    self.postMessage({ id, failed: true });
  }
};
