// One render job carried out: the deck drawn with the studio's look and naming, each image
// handed to the caller as it is encoded. `pavu render` and `pavu mcp` share it.
import { findRatio } from '../../engine/catalog/ratios';
import { findTheme } from '../../engine/catalog/themes';
import { bytesToBase64 } from '../../engine/base64';
import { splitDeck } from '../../engine/deck';
import { DEFAULT_FONT, fallbackFamily, fontList, loadCustomFonts, type FontEntry } from '../../engine/fonts';
import { resolveBackground } from '../../engine/background';
import type { PosterInput } from '../../engine/types-text';
import { loadDeckFonts, renderDeckImages, type DeckImage } from '../preview/deck-images';
import { restoreMedia } from '../media/use-media';
import { readPrefs } from '../storage/storage';
import { deckNames, singleFileName } from '../export/titles';
import { styleForJob, type RenderJob } from './render-job';

/** One card as the host stores it, with the page's layout report. */
export interface CardRecord {
  name: string;
  data: string;
  width: number;
  height: number;
  truncated: boolean;
  fontSize: number;
  lines: { role: string; block: number | null; text: string; x: number; y: number; w: number; h: number }[];
}

export interface DeckSink {
  warn: (message: string) => Promise<void>;
  /** Rejecting stops the run before the next card. */
  card: (record: CardRecord, image: DeckImage) => Promise<void>;
}

const hundredths = (v: number) => Math.round(v * 100) / 100;

/** The catalogue's fonts and the studio's imported ones. */
export async function availableFonts(): Promise<FontEntry[]> {
  return fontList(await loadCustomFonts().catch(() => [] as FontEntry[]));
}

/** Renders `job`; gives the deck folder's name ('' for a single card). */
export async function renderDeck(job: RenderJob, sink: DeckSink): Promise<string> {
  const fonts = await availableFonts();
  const prefs = styleForJob(readPrefs(), job, fonts);
  const input: PosterInput = { text: job.text, attribution: '', kicker: '' };
  const deck = splitDeck(input.text, prefs.ratioId, prefs.typography.carouselMode);
  const look = {
    input, deck, prefs, fonts,
    theme: findTheme(prefs.themeId),
    ratio: findRatio(prefs.ratioId),
    background: resolveBackground(prefs.typography),
    media: await restoreMedia(),
  };
  // A recipe or the stored style may name a font that is not here (another machine's import).
  if (!fonts.some((f) => f.id === prefs.fontId)) {
    await sink.warn(`font "${prefs.fontId}" is not available; drawn in "${DEFAULT_FONT.name}" (${DEFAULT_FONT.id})`);
  }
  const cardFonts = await loadDeckFonts(look, (font) =>
    sink.warn(`font "${font.name}" (${font.id}) could not be loaded; drawn in the fallback family "${fallbackFamily(font)}"`),
  );
  const format = prefs.typography.exportFormat;
  const now = new Date();
  const names = deck.length > 1 ? deckNames(input, deck, deck.length, format, now) : null;
  await renderDeckImages(look, cardFonts, (image, card) =>
    sink.card({
      name: names ? names.files[card.index] : singleFileName(input, format, now),
      data: bytesToBase64(image.bytes),
      width: image.width,
      height: image.height,
      truncated: image.truncated,
      fontSize: image.fontSize,
      lines: image.drawn.filter((d) => d.kind === 'text').map((d) => ({
        role: d.role, block: d.block ?? null, text: d.text ?? '', x: hundredths(d.x), y: hundredths(d.y), w: hundredths(d.w), h: hundredths(d.h),
      })),
    }, image),
  );
  return names?.folder ?? '';
}
