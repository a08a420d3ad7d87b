// What the renderer needs beside the text and the look, the same for the preview, the
// gallery's thumbnails, the album, deck exports and the command line.
import type { FontEntry } from '../../engine/fonts';
import type { Prefs, ResolvedBackground } from '../../engine/prefs';
import type { RenderOptions } from '../../engine/render';
import type { PosterInput, Slide } from '../../engine/types-text';
import type { Media } from '../media/use-media';

export const hasWebSource = (font: FontEntry) => !!font.sources?.length;

export const sampleText = (input: PosterInput) => [input.text, input.attribution, input.kicker].join(' ');

/** The renderer's options for the studio's media and style. */
export function renderOptions(
  background: ResolvedBackground | null,
  prefs: Pick<Prefs, 'author' | 'qrCode'>,
  media: Pick<Media, 'photo' | 'avatar' | 'qr' | 'photoMode'>,
  deckLength: number,
  card: Slide,
): RenderOptions {
  return {
    backgroundOverride: background,
    author: prefs.author,
    qrCode: prefs.qrCode,
    qrImage: media.qr?.image ?? null,
    avatarImage: media.avatar?.image ?? null,
    photoImage: media.photo?.image ?? null,
    photoMode: media.photoMode,
    ...(deckLength > 1 ? { slideMeta: { index: card.index, total: card.total, isCover: card.isCover } } : {}),
  };
}
