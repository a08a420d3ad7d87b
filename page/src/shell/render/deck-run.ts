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
import { renderDeckPdf } from '../export/pdf';
import { styleForJob, type RenderJob } from './render-job';

/** A card's size and the page's layout report of it. */
interface CardLayout {
  width: number;
  height: number;
  truncated: boolean;
  fontSize: number;
  lines: { role: string; block: number | null; text: string; x: number; y: number; w: number; h: number }[];
}

/**
 * One file as the host stores it: a card with its layout report, or a PDF of the deck with
 * each page's report in `pages` (its own size, cut flag and body size are the first page's,
 * any page's and the smallest page's).
 */
export interface CardRecord extends CardLayout {
  name: string;
  data: string;
  pages?: CardLayout[];
}

export interface DeckSink {
  warn: (message: string) => Promise<void>;
  /** Rejecting stops the run before the next card. A PDF comes with its first card's image. */
  card: (record: CardRecord, image: DeckImage) => Promise<void>;
  /** A PDF's card drawn (its file comes at the end). */
  progress?: () => void;
}

const hundredths = (v: number) => Math.round(v * 100) / 100;

const layoutOf = (image: DeckImage): CardLayout => ({
  width: image.width,
  height: image.height,
  truncated: image.truncated,
  fontSize: image.fontSize,
  lines: image.drawn.filter((d) => d.kind === 'text').map((d) => ({
    role: d.role, block: d.block ?? null, text: d.text ?? '', x: hundredths(d.x), y: hundredths(d.y), w: hundredths(d.w), h: hundredths(d.h),
  })),
});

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
  if (job.format === 'pdf') {
    const pages: CardLayout[] = [];
    let first: DeckImage | null = null;
    const pdf = await renderDeckPdf(look, cardFonts, {}, (image) => {
      first ??= image;
      pages.push(layoutOf(image));
      sink.progress?.();
    });
    await sink.card({
      ...pages[0],
      truncated: pages.some((p) => p.truncated),
      fontSize: Math.min(...pages.map((p) => p.fontSize)),
      lines: [],
      name: pdf.name,
      data: bytesToBase64(pdf.bytes),
      pages,
    }, first!);
    return '';
  }
  const format = prefs.typography.exportFormat;
  const now = new Date();
  const names = deck.length > 1 ? deckNames(input, deck, deck.length, format, now) : null;
  await renderDeckImages(look, cardFonts, (image, card) =>
    sink.card({ name: names ? names.files[card.index] : singleFileName(input, format, now), data: bytesToBase64(image.bytes), ...layoutOf(image) }, image),
  );
  return names?.folder ?? '';
}
