// Encodes card images off the page's main thread, where the browser would otherwise encode
// a PNG in idle-time slices between everything else the page does.
interface Job {
  id: number;
  bitmap: ImageBitmap;
  type: string;
  quality?: number;
}

self.onmessage = async (e: MessageEvent<Job>) => {
  const { id, bitmap, type, quality } = e.data;
  try {
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    canvas.getContext('bitmaprenderer')!.transferFromImageBitmap(bitmap);
    const blob = await canvas.convertToBlob({ type, quality });
    // A browser that cannot write the type answers PNG instead: never hand that on as the type asked for.
    if (blob.type !== type || blob.size === 0) throw new Error('unsupported');
    const bytes = await blob.arrayBuffer();
    self.postMessage({ id, bytes }, { transfer: [bytes] });
  } catch {
    self.postMessage({ id, failed: true });
  }
};
