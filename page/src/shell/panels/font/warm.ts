// Loads font previews in the background, a few at a time.
import { ensureFont, type FontEntry } from '../../../engine';

/** Each web font with its own name as sample, `parallel` at a time; reports every loaded family. */
export async function warmFontPreviews(
  fonts: readonly FontEntry[],
  signal: AbortSignal,
  onLoaded: (fontId: string, family: string) => void,
  parallel = 3,
): Promise<void> {
  const queue = fonts.filter((font) => !font.isCustom && font.sources?.length);
  const worker = async () => {
    for (let font = queue.shift(); font && !signal.aborted; font = queue.shift()) {
      const family = await ensureFont(font, font.name, signal).catch(() => null);
      if (family && !signal.aborted) onLoaded(font.id, family);
    }
  };
  await Promise.all(Array.from({ length: parallel }, worker));
}
