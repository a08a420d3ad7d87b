// The media keys of local storage. Values are JSON text; failed writes are ignored
// (a large image may not fit: it then lives only until the page closes).
import { isPhotoMode, type MediaKind, type PhotoMode } from './media-rules';

export const MEDIA_KEYS: Record<MediaKind, string> = {
  avatar: 'tessaro_media_avatar_v1',
  photo: 'tessaro_media_photo_v1',
  qr: 'tessaro_media_qr_v1',
};
export const PHOTO_MODE_KEY = 'tessaro_media_photo_mode_v1';

function readJson(key: string): unknown {
  try {
    const text = localStorage.getItem(key);
    return text === null ? undefined : JSON.parse(text);
  } catch {
    return undefined;
  }
}

function writeJson(key: string, value: unknown): void {
  try {
    if (value === undefined) localStorage.removeItem(key);
    else localStorage.setItem(key, JSON.stringify(value));
  } catch {
    // storage full or refused: keep going with the in-memory value
  }
}

/** A stored data URL of an image, or null. */
export function readMedia(kind: MediaKind): string | null {
  const value = readJson(MEDIA_KEYS[kind]);
  return typeof value === 'string' && value.startsWith('data:image/') ? value : null;
}

/** Stores a data URL; null removes the key. */
export function writeMedia(kind: MediaKind, url: string | null): void {
  writeJson(MEDIA_KEYS[kind], url ?? undefined);
}

export function readPhotoMode(): PhotoMode {
  const value = readJson(PHOTO_MODE_KEY);
  return isPhotoMode(value) ? value : 'none';
}

export function writePhotoMode(mode: PhotoMode): void {
  writeJson(PHOTO_MODE_KEY, mode);
}
