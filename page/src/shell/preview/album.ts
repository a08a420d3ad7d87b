// Album overview thumbnails: every card at scale 1 as JPEG, one card per display frame.
import { useEffect, useState } from 'react';
import { resolveCardFont } from '../../engine/fonts';
import { renderCard } from '../../engine/render';
import { renderOptions } from './render-options';
import type { StudioModel } from '../studio';

export interface Thumb {
  url: string | null;
  truncated: boolean;
}

const nextFrame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));

function jpeg(canvas: HTMLCanvasElement): Promise<Blob | null> {
  return new Promise((resolve) => canvas.toBlob(resolve, 'image/jpeg', 0.86));
}

export function useAlbumThumbs(studio: StudioModel): Thumb[] | null {
  const [thumbs, setThumbs] = useState<Thumb[] | null>(null);
  const { albumOn, deck, input, prefs, fonts, theme, ratio, background } = studio;
  const { photo, avatar, qr, photoMode } = studio.media;

  useEffect(() => {
    if (!albumOn) return;
    let cancelled = false;
    const made: Thumb[] = [];
    setThumbs(null);
    void (async () => {
      const typography = { ...prefs.typography, exportScale: 1 as const };
      for (const card of deck) {
        if (cancelled) return;
        const font = resolveCardFont(fonts, prefs.fontId, deck.length > 1 ? (prefs.slideFontOverrides as Record<string, string>) : undefined, card.index);
        let thumb: Thumb = { url: null, truncated: false };
        try {
          const result = renderCard({ ...input, text: card.text }, theme, font, ratio, typography, renderOptions(background, prefs, { photo, avatar, qr, photoMode }, deck.length, card));
          const blob = await jpeg(result.canvas);
          result.canvas.width = 0;
          thumb = { url: blob ? URL.createObjectURL(blob) : null, truncated: result.truncated };
        } catch {
          // the tile keeps showing "渲染中…"
        }
        made.push(thumb);
        if (cancelled) break;
        await nextFrame();
      }
      if (!cancelled) setThumbs(made);
    })();
    return () => {
      cancelled = true;
      made.forEach((t) => t.url && URL.revokeObjectURL(t.url));
      setThumbs(null);
    };
  }, [albumOn, deck, input, prefs, fonts, theme, ratio, background, photo, avatar, qr, photoMode]);

  return thumbs;
}
