// Every card of a deck drawn at export size and encoded: the studio's folder export and the
// command line make the same images from the same look.
import type { CanvasRatio } from '../../engine/catalog/ratios';
import type { Theme } from '../../engine/catalog/themes';
import { drawableFont, ensureFont, resolveCardFont, type FontEntry } from '../../engine/fonts';
import type { Prefs, ResolvedBackground } from '../../engine/prefs';
import { renderCard, type DrawnBox } from '../../engine/render';
import type { PosterInput, Slide } from '../../engine/types-text';
import { encodeCanvas, encodeSlots } from '../export/encode';
import type { Media } from '../media/use-media';
import { hasWebSource, renderOptions, sampleText } from './render-options';

export interface DeckLook {
  input: PosterInput;
  deck: readonly Slide[];
  prefs: Prefs;
  fonts: readonly FontEntry[];
  theme: Theme;
  ratio: CanvasRatio;
  background: ResolvedBackground | null;
  media: Pick<Media, 'photo' | 'avatar' | 'qr' | 'photoMode'>;
}

export interface DeckImage {
  bytes: Uint8Array;
  width: number;
  height: number;
  truncated: boolean;
  /** The body size used and every box drawn, in card units. */
  fontSize: number;
  drawn: DrawnBox[];
}

/**
 * Each card's font, loaded. A web font that cannot load is drawn in its fallback family and
 * passed to `onFallback`. Per-card fonts count only in a deck of more than one card.
 */
export async function loadDeckFonts(look: DeckLook, onFallback?: (font: FontEntry) => void): Promise<FontEntry[]> {
  const { input, deck, prefs, fonts } = look;
  const overrides = deck.length > 1 ? (prefs.slideFontOverrides as Record<string, string>) : undefined;
  const sample = sampleText(input);
  const failed = new Set<string>();
  return Promise.all(
    deck.map(async (card) => {
      const font = resolveCardFont(fonts, prefs.fontId, overrides, card.index);
      if (!hasWebSource(font)) return font;
      const family = await ensureFont(font, sample).catch(() => null);
      if (!family && !failed.has(font.id)) {
        failed.add(font.id);
        onFallback?.(font);
      }
      return drawableFont(font, family);
    }),
  );
}

/** How far a deck export is: cards drawn and cards encoded, of `total`. */
export interface DeckProgress {
  drawn: number;
  encoded: number;
  total: number;
}

export interface DeckRun {
  /** Stops before the next card; the run then fails with an AbortError. */
  signal?: AbortSignal;
  /** Told after every card drawn or encoded; the next card waits for it (time to show it). */
  onProgress?: (progress: DeckProgress) => void | Promise<void>;
}

/**
 * Draws and encodes the cards: each card's picture is taken and its canvas released while
 * the encoders work, and the page draws no further ahead than they can take. The images
 * reach `take` in deck order.
 */
export async function renderDeckImages(
  look: DeckLook,
  cardFonts: readonly FontEntry[],
  take: (image: DeckImage, card: Slide) => void | Promise<void>,
  run: DeckRun = {},
): Promise<void> {
  const { input, deck, prefs, theme, ratio, background, media } = look;
  const format = prefs.typography.exportFormat;
  const slots = await encodeSlots();
  const encoding = new Set<Promise<unknown>>();
  let handedOn: Promise<void> = Promise.resolve();
  let failed = false;
  const progress: DeckProgress = { drawn: 0, encoded: 0, total: deck.length };
  const tell = () => run.onProgress?.({ ...progress });
  for (const card of deck) {
    while (encoding.size >= slots) await Promise.race(encoding);
    run.signal?.throwIfAborted();
    if (failed) break;
    const { canvas, pixelWidth, pixelHeight, truncated, effectiveFontSize, drawn } = renderCard(
      { ...input, text: card.text },
      theme,
      cardFonts[card.index],
      ratio,
      prefs.typography,
      renderOptions(background, prefs, media, deck.length, card),
    );
    const bytes = encodeCanvas(canvas, format, { release: true });
    progress.drawn++;
    void bytes.then(() => {
      progress.encoded++;
      void tell();
    }, noop);
    await tell();
    const settled = bytes.then(noop, noop);
    encoding.add(settled);
    void settled.then(() => encoding.delete(settled));
    const previous = handedOn;
    handedOn = bytes.then(async (b) => {
      await previous;
      await take({ bytes: b, width: pixelWidth, height: pixelHeight, truncated, fontSize: effectiveFontSize, drawn }, card);
    });
    // Observed here so a failure stops the drawing and is thrown once, below.
    handedOn.catch(() => (failed = true));
  }
  await handedOn;
  run.signal?.throwIfAborted();
}

const noop = () => undefined;
