// Album overview thumbnails: every card at scale 1 as JPEG, one card per display frame.
import { useEffect, useRef, useState } from 'react';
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

const WAITING: Thumb = { url: null, truncated: false };

const release = (thumbs: readonly Thumb[]) => thumbs.forEach((t) => t.url && URL.revokeObjectURL(t.url));

export function useAlbumThumbs(studio: StudioModel): Thumb[] | null {
  const [thumbs, setThumbs] = useState<Thumb[] | null>(null);
  // The pictures on screen and the card texts they show.
  const shown = useRef<{ texts: string[]; thumbs: Thumb[] } | null>(null);
  const { albumOn, deck, input, prefs, fonts, theme, ratio, background } = studio;
  const { photo, avatar, qr, photoMode } = studio.media;

  useEffect(() => () => release(shown.current?.thumbs ?? []), []);

  useEffect(() => {
    if (!albumOn) return;
    let cancelled = false;
    const made: Thumb[] = [];
    // Until the new pictures are drawn, a card keeps the one it had (found by its text after a
    // move, else at its place after an edit), so the overview does not blank out on every change.
    const before = shown.current;
    const byText = new Map(before?.texts.map((text, i) => [text, before.thumbs[i]]));
    setThumbs(deck.map((card, i) => byText.get(card.text) ?? before?.thumbs[i] ?? WAITING));
    void (async () => {
      const typography = { ...prefs.typography, exportScale: 1 as const };
      for (const card of deck) {
        if (cancelled) return;
        const font = resolveCardFont(fonts, prefs.fontId, deck.length > 1 ? (prefs.slideFontOverrides as Record<string, string>) : undefined, card.index);
        let thumb: Thumb = WAITING;
        try {
          const result = renderCard({ ...input, text: card.text }, theme, font, ratio, typography, renderOptions(background, prefs, { photo, avatar, qr, photoMode }, deck.length, card));
          const blob = await jpeg(result.canvas);
          result.canvas.width = 0;
          thumb = { url: blob ? URL.createObjectURL(blob) : null, truncated: result.truncated };
        } catch {
          // the tile keeps showing "渲染中…"
        }
        if (cancelled) {
          release([thumb]); // drawn after the overview moved on
          return;
        }
        made.push(thumb);
        await nextFrame();
      }
      if (cancelled) return;
      release(before?.thumbs ?? []);
      shown.current = { texts: deck.map((card) => card.text), thumbs: made };
      setThumbs(made);
    })();
    return () => {
      cancelled = true;
      if (shown.current?.thumbs !== made) release(made);
    };
  }, [albumOn, deck, input, prefs, fonts, theme, ratio, background, photo, avatar, qr, photoMode]);

  return thumbs;
}
