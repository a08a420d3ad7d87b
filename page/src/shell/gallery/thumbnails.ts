// Gallery thumbnails: every look drawn on the active card's text at the preview ratio, straight
// at the width its tile shows (640 px at most), and cached by look, font family and width until
// one of the drawing inputs changes.
import { findRatio, type CanvasRatio } from '../../engine/catalog/ratios';
import { findTheme } from '../../engine/catalog/themes';
import type { FontEntry } from '../../engine/fonts';
import type { GalleryLook } from '../../engine/gallery';
import { type Prefs } from '../../engine/prefs';
import { resolveBackground } from '../../engine/background';
import { renderCard } from '../../engine/render';
import type { PosterInput, Slide } from '../../engine/types-text';
import type { Media } from '../media/use-media';
import { renderOptions, sampleText } from '../preview/render-options';
import { onHiddenAWhile } from '../frame/hidden-release';
import { overlayLook } from './changers';

/** The widest thumbnail; a tile draws at its own width in device pixels, up to this. */
export const THUMBNAIL_WIDTH = 640;
/** How long a tile waits for its web font before it may draw with the fallback family. */
export const TILE_FONT_WAIT_MS = 900;

/** What a thumbnail depends on; a change of any of these starts a new context with an empty cache. */
export interface TileInputs {
  input: PosterInput;
  cardText: string;
  ratio: CanvasRatio;
  typography: Prefs['typography'];
  author: Prefs['author'];
  qrCode: Prefs['qrCode'];
  media: Pick<Media, 'photo' | 'avatar' | 'qr' | 'photoMode'>;
}

export interface TileContext {
  inputs: TileInputs;
  /** The studio input with the active card's text in place of the whole text. */
  input: PosterInput;
  sample: string;
  /** The studio's ratio, or a 3:4 portrait for the long format. */
  previewRatio: CanvasRatio;
  /** `cacheKey` → the thumbnail's canvas; tiles copy it, so it never enters the page. */
  cache: Map<string, HTMLCanvasElement>;
}

const sameInputs = (a: TileInputs, b: TileInputs) =>
  a.input === b.input && a.cardText === b.cardText && a.ratio === b.ratio && a.typography === b.typography &&
  a.author === b.author && a.qrCode === b.qrCode && a.media.photo === b.media.photo && a.media.avatar === b.media.avatar &&
  a.media.qr === b.media.qr && a.media.photoMode === b.media.photoMode;

// Kept for the page's life, so a reopened gallery shows its thumbnails at once.
let current: TileContext | null = null;
// Set up with the first context: a studio hidden a while gives the thumbnails back.
let releaseWhenHidden: (() => void) | null = null;

export function tileContext(inputs: TileInputs): TileContext {
  releaseWhenHidden ??= onHiddenAWhile((away) => {
    if (away) releaseThumbnails();
  });
  if (current && sameInputs(current.inputs, inputs)) return current;
  const input = { ...inputs.input, text: inputs.cardText };
  current = {
    inputs,
    input,
    sample: sampleText(input),
    previewRatio: inputs.ratio.height ? inputs.ratio : findRatio('3:4'),
    cache: new Map(),
  };
  return current;
}

/** Gives the thumbnails back; a gallery opened later draws them again. */
export function releaseThumbnails(): void {
  current = null;
}

/** Look id and family; generated ids can repeat across filters, so the look's content is part of the key. */
/** Thumbnails kept per context: the last six batches (raw pixels, at most about 2 MB each). */
export const MAX_CACHED_THUMBNAILS = 48;

export function rememberThumbnail(context: TileContext, key: string, thumbnail: HTMLCanvasElement): void {
  context.cache.delete(key);
  context.cache.set(key, thumbnail);
  for (const oldest of context.cache.keys()) {
    if (context.cache.size <= MAX_CACHED_THUMBNAILS) break;
    context.cache.delete(oldest);
  }
}

export const cacheKey = (look: GalleryLook, family: string, width: number) => `${look.id}|${family}|${width}|${JSON.stringify(look)}`;

/**
 * The width to draw a tile at: the device pixels it shows, as drawing time grows with the pixels
 * (the Qt web view rasters several times slower than a current Chromium). The widest before layout.
 */
export function thumbnailWidth(tile: Element | null, ratio = window.devicePixelRatio || 1): number {
  const shown = Math.ceil((tile?.clientWidth ?? 0) * ratio);
  return shown > 0 ? Math.min(shown, THUMBNAIL_WIDTH) : THUMBNAIL_WIDTH;
}

/**
 * Renders the look at the preview ratio directly at the thumbnail width: a miniature of the card
 * with no full-size pass, downscale or image encoding, which the web view does slowly in software.
 */
export function drawThumbnail(context: TileContext, look: GalleryLook, font: FontEntry, width = THUMBNAIL_WIDTH): HTMLCanvasElement {
  const { inputs, input, previewRatio } = context;
  const typography = overlayLook(inputs.typography, look);
  const card: Slide = { index: 0, total: 1, text: input.text, isCover: false };
  return renderCard(input, findTheme(look.themeId), font, previewRatio, typography, {
    ...renderOptions(resolveBackground(typography), inputs, inputs.media, 1, card),
    scale: width / previewRatio.width,
  }).canvas;
}
