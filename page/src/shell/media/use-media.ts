// The poster's photo, avatar and QR image: uploads, clearing, photo modes, restore at start.
import { useCallback, useEffect, useRef, useState } from 'react';
import type { ApplyStyle, Notify } from '../panels/common/types';
import {
  MEDIA_RULES,
  PALETTE_EXTRACTED,
  failureMessage,
  modeAfterUpload,
  restoredPhotoMode,
  type MediaKind,
  type PhotoMode,
} from './media-rules';
import { applyPhotoPalette, samplePixels } from './palette';
import { decodeImage, reduceImageFile, type DecodedMedia } from './reduce';
import { readMedia, readPhotoMode, writeMedia, writePhotoMode } from './storage';

export interface MediaState {
  photo: DecodedMedia | null;
  avatar: DecodedMedia | null;
  qr: DecodedMedia | null;
  photoMode: PhotoMode;
  /** Grows on every successful photo upload; the photo section opens when it does. */
  photoOpenCount: number;
}

export interface MediaActions {
  upload(kind: MediaKind, file: Blob): Promise<void>;
  clear(kind: MediaKind): void;
  setPhotoMode(mode: PhotoMode): void;
  extractPalette(): void;
}

export type Media = MediaState & MediaActions;

const EMPTY: MediaState = { photo: null, avatar: null, qr: null, photoMode: 'none', photoOpenCount: 0 };

async function decodeStored(kind: MediaKind): Promise<DecodedMedia | null> {
  const url = readMedia(kind);
  if (!url) return null;
  const image = await decodeImage(url);
  return image ? { url, image } : null;
}

/** Reads the stored media once at start, independent of the rest of the page's loading. */
export async function restoreMedia(): Promise<Omit<MediaState, 'photoOpenCount'>> {
  const [photo, avatar, qr] = await Promise.all([decodeStored('photo'), decodeStored('avatar'), decodeStored('qr')]);
  return { photo, avatar, qr, photoMode: restoredPhotoMode(readPhotoMode(), !!photo) };
}

export function useMedia(applyStyle: ApplyStyle, notify: Notify): Media {
  const [state, setState] = useState<MediaState>(EMPTY);
  const stateRef = useRef(state);
  stateRef.current = state;
  // Each kind keeps its newest upload; an older one that finishes later is dropped.
  const sequence = useRef<Record<MediaKind, number>>({ photo: 0, avatar: 0, qr: 0 });

  useEffect(() => {
    let live = true;
    void restoreMedia().then((restored) => {
      // an upload made while restoring wins
      if (live) setState((s) => ({ ...restored, ...pickUploaded(s), photoOpenCount: s.photoOpenCount }));
    });
    return () => {
      live = false;
    };
  }, []);

  const upload = useCallback(
    async (kind: MediaKind, file: Blob) => {
      const limits = MEDIA_RULES[kind];
      const seq = ++sequence.current[kind];
      try {
        const url = await reduceImageFile(file, limits.longestSide, limits.quality);
        const image = await decodeImage(url);
        if (!image) throw new Error(limits.decodeError);
        if (seq !== sequence.current[kind]) return;
        writeMedia(kind, url);
        if (kind === 'photo') {
          const mode = modeAfterUpload(stateRef.current.photoMode);
          writePhotoMode(mode);
          setState((s) => ({ ...s, photo: { url, image }, photoMode: mode, photoOpenCount: s.photoOpenCount + 1 }));
        } else {
          setState((s) => ({ ...s, [kind]: { url, image } }));
        }
        notify(limits.success, 'success');
      } catch (error) {
        notify(failureMessage(error, limits.failure), 'error');
      } finally {
        if (kind === 'qr') applyStyle((p) => ({ ...p, qrCode: { ...p.qrCode, enabled: true, mode: 'image' } }));
      }
    },
    [applyStyle, notify],
  );

  const clear = useCallback((kind: MediaKind) => {
    sequence.current[kind]++;
    writeMedia(kind, null);
    if (kind === 'photo') {
      writePhotoMode('none');
      setState((s) => ({ ...s, photo: null, photoMode: 'none' }));
    } else {
      setState((s) => ({ ...s, [kind]: null }));
    }
  }, []);

  const setPhotoMode = useCallback((mode: PhotoMode) => {
    writePhotoMode(mode);
    setState((s) => ({ ...s, photoMode: mode }));
  }, []);

  const extractPalette = useCallback(() => {
    const photo = stateRef.current.photo;
    if (!photo) return;
    try {
      const rgba = samplePixels(photo.image);
      applyStyle((p) => applyPhotoPalette(p, rgba));
      notify(PALETTE_EXTRACTED, 'success');
    } catch (error) {
      notify(failureMessage(error, MEDIA_RULES.photo.failure), 'error');
    }
  }, [applyStyle, notify]);

  return { ...state, upload, clear, setPhotoMode, extractPalette };
}

function pickUploaded(s: MediaState): Partial<MediaState> {
  const kept: Partial<MediaState> = {};
  if (s.photo) Object.assign(kept, { photo: s.photo, photoMode: s.photoMode });
  if (s.avatar) kept.avatar = s.avatar;
  if (s.qr) kept.qr = s.qr;
  return kept;
}
