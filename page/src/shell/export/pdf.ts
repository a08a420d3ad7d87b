// A deck as one PDF: one page per card at the card's size, carrying the card's pixels at the
// export scale. The studio, browser mode and `pavu render` all make it here. The PDF library
// is loaded only when a PDF is made.
import type { Typography } from '../../engine/prefs';
import type { Slide } from '../../engine/types-text';
import { renderDeckImages, type DeckImage, type DeckLook, type DeckRun } from '../preview/deck-images';
import type { FontEntry } from '../../engine/fonts';
import { deckNames, deckTitle } from './titles';

/**
 * How a card's pixels are stored in the PDF: JPEG at quality 0.94 (a few hundredths of a
 * second for a deck; PNG pages take the PDF library seconds per card to re-encode), PNG with
 * its transparency where the card leaves the stage transparent (JPEG would turn it black).
 */
const pdfPageImage = (typography: Typography): PdfPage['format'] => (typography.transparentCard ? 'png' : 'jpeg');

interface PdfPage {
  image: Uint8Array;
  format: 'png' | 'jpeg';
  /** The page size in PDF points: the card's size in card units. */
  width: number;
  height: number;
}

/** Binds the pages, in order, into one PDF titled `title`. */
async function bindPdf(pages: readonly PdfPage[], title: string): Promise<Uint8Array> {
  const { PDFDocument } = await import('@cantoo/pdf-lib');
  const doc = await PDFDocument.create();
  doc.setTitle(title, { showInWindowTitleBar: true });
  doc.setCreator('Pavu');
  doc.setProducer('Pavu');
  for (const p of pages) {
    const image = p.format === 'png' ? await doc.embedPng(p.image) : await doc.embedJpg(p.image);
    doc.addPage([p.width, p.height]).drawImage(image, { x: 0, y: 0, width: p.width, height: p.height });
  }
  return doc.save();
}

/** The PDF's file name: the deck's folder name. */
export function deckPdfName(look: Pick<DeckLook, 'input' | 'deck'>, date: Date): string {
  return `${deckNames(look.input, look.deck, look.deck.length, 'png', date).folder}.pdf`;
}

/**
 * Draws every card of the deck and binds them into one PDF named after the deck's folder.
 * `take` sees each card's image as it is drawn, in deck order.
 */
export async function renderDeckPdf(
  look: DeckLook,
  cardFonts: readonly FontEntry[],
  run: DeckRun = {},
  take?: (image: DeckImage, card: Slide) => void,
): Promise<{ name: string; bytes: Uint8Array }> {
  const format = pdfPageImage(look.prefs.typography);
  const typography = { ...look.prefs.typography, exportFormat: format };
  const scale = typography.exportScale || 1;
  const pages: PdfPage[] = [];
  await renderDeckImages({ ...look, prefs: { ...look.prefs, typography } }, cardFonts, (image, card) => {
    pages.push({ image: image.bytes, format, width: image.width / scale, height: image.height / scale });
    take?.(image, card);
  }, run);
  const bytes = await bindPdf(pages, deckTitle(look.input));
  return { name: deckPdfName(look, new Date()), bytes };
}
