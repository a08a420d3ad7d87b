// Which font a card uses, and making it drawable.
import { DEFAULT_FONT, FONTS, fallbackFamily, type FontEntry } from './catalog';
import { createFontLoader } from './loader';

/** The catalogue followed by the imported fonts (newest first, as listed). */
export function fontList(imported: readonly FontEntry[] = []): FontEntry[] {
  return [...FONTS, ...imported];
}

/** The per-card override when it names a listed font; else the deck font; else the default. */
export function resolveCardFont(
  fonts: readonly FontEntry[],
  fontId: string,
  overrides: Readonly<Record<string, string>> | undefined,
  index: number,
): FontEntry {
  const byId = (id: string | undefined) => (id ? fonts.find((f) => f.id === id) : undefined);
  return byId(overrides?.[String(index)]) ?? byId(fontId) ?? DEFAULT_FONT;
}

const pageLoader = createFontLoader();

/**
 * Makes `font` ready for `text`; answers the family to draw with, or null when it
 * could not be loaded (draw with `withFallbackFamily`).
 */
export function ensureFont(font: FontEntry, text: string, signal?: AbortSignal): Promise<string | null> {
  return pageLoader.ensure(font, text, signal);
}

/** The record to draw with once `ensureFont` has answered. */
export function drawableFont(font: FontEntry, family: string | null): FontEntry {
  return { ...font, family: family ?? fallbackFamily(font) };
}

/** Warms catalogue fonts with their own names, `parallel` at a time, until done or aborted. */
export async function warmCatalogFonts(signal: AbortSignal, parallel = 3): Promise<void> {
  const queue = [...FONTS];
  const worker = async () => {
    for (let font = queue.shift(); font && !signal.aborted; font = queue.shift()) {
      await ensureFont(font, font.name, signal);
    }
  };
  await Promise.all(Array.from({ length: parallel }, worker));
}
