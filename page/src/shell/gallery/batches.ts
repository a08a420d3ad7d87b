// The gallery's batches: the shown one, the ones kept before it, and the seed that made the last.
import { GALLERY_BATCH_SIZE, generateBatch, lookSignature, type GalleryFilter, type GalleryLook } from '../../engine/gallery';

/** How many batches before the shown one survive when a new batch is made. */
export const KEPT_EARLIER_BATCHES = 8;

export interface GalleryState {
  filter: GalleryFilter;
  batches: GalleryLook[][];
  shown: number;
  seed: number;
}

/** One batch for the filter with seed 0, shown; the curated looks come first. */
export function startGallery(filter: GalleryFilter = 'all'): GalleryState {
  return { filter, batches: [generateBatch(filter, GALLERY_BATCH_SIZE, 0)], shown: 0, seed: 0 };
}

/**
 * A fresh batch after the shown one, avoiding the looks on screen. The seed grows by 1 to 97;
 * batches after the shown one are dropped, and at most eight before it are kept.
 */
export function nextBatch(state: GalleryState, random: () => number = Math.random): GalleryState {
  const seed = state.seed + 1 + Math.floor(random() * 97);
  const onScreen = state.batches[state.shown] ?? [];
  const batch = generateBatch(state.filter, GALLERY_BATCH_SIZE, seed, onScreen.map(lookSignature));
  const kept = state.batches.slice(Math.max(0, state.shown - KEPT_EARLIER_BATCHES), state.shown + 1);
  return { ...state, seed, batches: [...kept, batch], shown: kept.length };
}

export function previousBatch(state: GalleryState): GalleryState {
  return state.shown > 0 ? { ...state, shown: state.shown - 1 } : state;
}

export function laterBatch(state: GalleryState): GalleryState {
  return state.shown < state.batches.length - 1 ? { ...state, shown: state.shown + 1 } : state;
}

export function shownBatch(state: GalleryState): readonly GalleryLook[] {
  return state.batches[state.shown] ?? [];
}
