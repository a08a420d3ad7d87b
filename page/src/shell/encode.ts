// Encoding a rendered card in an export format.
import type { ExportFormat } from '../engine/prefs';

export const FORMAT_TYPES: Record<ExportFormat, { type: string; quality?: number }> = {
  png: { type: 'image/png' },
  jpeg: { type: 'image/jpeg', quality: 0.94 },
  webp: { type: 'image/webp', quality: 0.94 },
};

export function encodeCanvas(canvas: HTMLCanvasElement, format: ExportFormat): Promise<Uint8Array> {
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

/** The last component of a path written by the host. */
export const baseName = (path: string) => path.split(/[/\\]/).filter(Boolean).pop() ?? path;
