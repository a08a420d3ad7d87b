// Encoding a rendered card in an export format. The browser's encoders run in a few
// workers, so a deck's cards encode side by side while the page draws the next card (in the
// page itself the browser encodes a PNG in idle-time slices between everything else). Where
// workers cannot run, the canvas encodes itself.
import type { ExportFormat } from '../../engine/prefs';

export const FORMAT_TYPES: Record<ExportFormat, { type: string; quality?: number }> = {
  png: { type: 'image/png' },
  jpeg: { type: 'image/jpeg', quality: 0.94 },
  webp: { type: 'image/webp', quality: 0.94 },
};

/** Workers stay this long after their last image, then end to give their memory back. */
const IDLE_MS = 10_000;
/** A worker that has not answered its first image by then is taken as unable to run. */
const PROBE_MS = 5_000;

type Answer = { id: number; bytes?: ArrayBuffer };

class EncoderPool {
  readonly size = Math.min(4, Math.max(2, (navigator.hardwareConcurrency || 2) - 1));
  private workers: { worker: Worker; load: number }[] = [];
  private pending = new Map<number, { resolve: (bytes: Uint8Array) => void; reject: (e: Error) => void }>();
  private nextId = 0;
  private idleTimer: ReturnType<typeof setTimeout> | undefined;
  private probe: Promise<boolean> | undefined;

  /** Whether workers run here: answered once, by encoding a single pixel. */
  usable(): Promise<boolean> {
    if (typeof Worker === 'undefined' || typeof OffscreenCanvas === 'undefined' || typeof createImageBitmap === 'undefined') {
      return Promise.resolve(false);
    }
    this.probe ??= (async () => {
      try {
        const pixel = await createImageBitmap(new ImageData(1, 1));
        let timer: ReturnType<typeof setTimeout> | undefined;
        const late = new Promise<never>((_, reject) => (timer = setTimeout(() => reject(new Error('no answer')), PROBE_MS)));
        await Promise.race([this.encode(pixel, 'image/png'), late]).finally(() => clearTimeout(timer));
        return true;
      } catch {
        this.stop();
        return false;
      }
    })();
    return this.probe;
  }

  /** Takes the bitmap over. */
  encode(bitmap: ImageBitmap, type: string, quality?: number): Promise<Uint8Array> {
    clearTimeout(this.idleTimer);
    const slot = this.leastLoaded();
    const id = ++this.nextId;
    slot.load++;
    return new Promise<Uint8Array>((resolve, reject) => {
      this.pending.set(id, { resolve, reject });
      slot.worker.postMessage({ id, bitmap, type, quality }, [bitmap]);
    }).finally(() => {
      slot.load--;
      if (this.pending.size === 0) this.idleTimer = setTimeout(() => this.stop(), IDLE_MS);
    });
  }

  private leastLoaded() {
    if (this.workers.length < this.size && this.workers.every((w) => w.load > 0)) {
      const worker = new Worker(new URL('./encode-worker.ts', import.meta.url));
      worker.onmessage = ({ data }: MessageEvent<Answer>) => {
        const job = this.pending.get(data.id);
        this.pending.delete(data.id);
        if (data.bytes) job?.resolve(new Uint8Array(data.bytes));
        else job?.reject(new Error('encoding failed'));
      };
      worker.onerror = () => this.stop();
      this.workers.push({ worker, load: 0 });
    }
    return this.workers.reduce((a, b) => (b.load < a.load ? b : a));
  }

  private stop() {
    for (const { worker } of this.workers) worker.terminate();
    this.workers = [];
    for (const job of this.pending.values()) job.reject(new Error('the encoder stopped'));
    this.pending.clear();
  }
}

let pool: EncoderPool | undefined;
const encoders = () => (pool ??= new EncoderPool());

/** How many images encode at once: a deck draws no further ahead than this. */
export const encodeSlots = async () => ((await encoders().usable()) ? encoders().size : 1);

function encodeOnPage(canvas: HTMLCanvasElement, format: ExportFormat): Promise<Uint8Array> {
  const { type, quality } = FORMAT_TYPES[format];
  return new Promise((resolve, reject) => {
    canvas.toBlob(
      (blob) => {
        if (!blob || blob.size === 0) {
          reject(new Error(`${format.toUpperCase()} encoding failed`));
          return;
        }
        blob.arrayBuffer().then((b) => resolve(new Uint8Array(b)), reject);
      },
      type,
      quality,
    );
  });
}

/**
 * Encodes the canvas's picture; the studio never draws on a canvas again once it is shown or
 * exported. With `release` the canvas gives its memory back as soon as its picture is taken.
 */
export async function encodeCanvas(canvas: HTMLCanvasElement, format: ExportFormat, { release = false } = {}): Promise<Uint8Array> {
  const capture = (await encoders().usable()) ? createImageBitmap(canvas) : null;
  // Both the bitmap and toBlob copy the picture before they answer.
  const bytes = capture ? capture.then((bitmap) => encoders().encode(bitmap, FORMAT_TYPES[format].type, FORMAT_TYPES[format].quality)) : encodeOnPage(canvas, format);
  if (release) {
    await capture?.catch(() => undefined);
    canvas.width = 0;
  }
  return bytes;
}

/** The last component of a path written by the host. */
export const baseName = (path: string) => path.split(/[/\\]/).filter(Boolean).pop() ?? path;
