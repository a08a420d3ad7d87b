// The page `pavu render` loads in an off-screen web view: it takes the job from the host,
// draws every card with the studio's look and naming, and hands each image back.
import { findRatio } from '../../engine/catalog/ratios';
import { findTheme } from '../../engine/catalog/themes';
import { bytesToBase64 } from '../../engine/base64';
import { splitDeck } from '../../engine/deck';
import { DEFAULT_FONT, fallbackFamily, fontList, loadCustomFonts, type FontEntry } from '../../engine/fonts';
import { resolveBackground } from '../../engine/background';
import type { PosterInput } from '../../engine/types-text';
import { call } from '../host/bridge';
import { loadDeckFonts, renderDeckImages, type DeckImage } from '../preview/deck-images';
import { restoreMedia } from '../media/use-media';
import { readPrefs } from '../storage/storage';
import { deckNames, singleFileName } from '../export/titles';
import { renderDeckPdf } from '../export/pdf';
import { JobError, readJob, styleForJob } from './render-job';

const hundredths = (v: number) => Math.round(v * 100) / 100;

async function run(): Promise<void> {
  const job = readJob(await call('RenderJob'));
  const fonts = fontList(await loadCustomFonts().catch(() => [] as FontEntry[]));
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
    await call('RenderWarning', [`font "${prefs.fontId}" is not available; drawn in "${DEFAULT_FONT.name}" (${DEFAULT_FONT.id})`]);
  }
  const cardFonts = await loadDeckFonts(look, (font) =>
    call('RenderWarning', [`font "${font.name}" (${font.id}) could not be loaded; drawn in the fallback family "${fallbackFamily(font)}"`]),
  );
  const layout = (image: DeckImage) => ({
    width: image.width,
    height: image.height,
    truncated: image.truncated,
    fontSize: image.fontSize,
    lines: image.drawn.filter((d) => d.kind === 'text').map((d) => ({
      role: d.role, block: d.block ?? null, text: d.text ?? '', x: hundredths(d.x), y: hundredths(d.y), w: hundredths(d.w), h: hundredths(d.h),
    })),
  });
  if (job.format === 'pdf') {
    const pages: ReturnType<typeof layout>[] = [];
    const pdf = await renderDeckPdf(look, cardFonts, {}, (image) => {
      pages.push(layout(image));
      void call('RenderProgress');
    });
    await call('RenderCard', [{ name: pdf.name, data: bytesToBase64(pdf.bytes), pages }]);
    await call('RenderFinish', [{ folder: '' }]);
    return;
  }
  const format = prefs.typography.exportFormat;
  const now = new Date();
  const names = deck.length > 1 ? deckNames(input, deck, deck.length, format, now) : null;
  await renderDeckImages(look, cardFonts, (image, card) =>
    call('RenderCard', [{ name: names ? names.files[card.index] : singleFileName(input, format, now), data: bytesToBase64(image.bytes), ...layout(image) }]),
  );
  await call('RenderFinish', [{ folder: names?.folder ?? '' }]);
}

run().catch((e: unknown) => {
  const message = e instanceof Error ? e.message : String(e);
  void call('RenderFail', [{ status: e instanceof JobError ? 2 : 1, message }]);
});
