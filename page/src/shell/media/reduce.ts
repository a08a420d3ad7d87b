// Bringing an image file down to a stored size and encoding.
import { NO_CANVAS, NOT_AN_IMAGE, UNREADABLE_IMAGE, reducedSize } from './media-rules';

export interface DecodedMedia {
  url: string;
  image: HTMLImageElement;
}

/** Decodes a URL into an image; null when it cannot be decoded. */
export function decodeImage(url: string): Promise<HTMLImageElement | null> {
  return new Promise((resolve) => {
    const image = new Image();
    image.onload = () => resolve(image.naturalWidth > 0 ? image : null);
    image.onerror = () => resolve(null);
    image.src = url;
  });
}

async function decodeFile(file: Blob): Promise<CanvasImageSource & { width: number; height: number }> {
  if (typeof createImageBitmap === 'function') {
    try {
      return await createImageBitmap(file);
    } catch {
      throw new Error(UNREADABLE_IMAGE);
    }
  }
  const url = URL.createObjectURL(file);
  try {
    const image = await decodeImage(url);
    if (!image) throw new Error(UNREADABLE_IMAGE);
    return Object.assign(image, { width: image.naturalWidth, height: image.naturalHeight });
  } finally {
    URL.revokeObjectURL(url);
  }
}

/** The canvas as WebP, or as JPEG when the web view cannot write WebP. */
export function encodeForStorage(canvas: HTMLCanvasElement, quality: number): string {
  const webp = canvas.toDataURL('image/webp', quality);
  return webp.startsWith('data:image/webp') ? webp : canvas.toDataURL('image/jpeg', quality);
}

/** Reduces an image file to a data URL; fails with a message for the user. */
export async function reduceImageFile(file: Blob, longestSide: number, quality: number): Promise<string> {
  if (!file.type.startsWith('image/')) throw new Error(NOT_AN_IMAGE);
  const source = await decodeFile(file);
  const { width, height } = reducedSize(source.width, source.height, longestSide);
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  const ctx = canvas.getContext('2d');
  if (!ctx) throw new Error(NO_CANVAS);
  ctx.imageSmoothingQuality = 'high';
  ctx.drawImage(source, 0, 0, width, height);
  if ('close' in source && typeof source.close === 'function') source.close();
  return encodeForStorage(canvas, quality);
}
