// The gallery's batches: the shown one, the ones kept before it, and the seed that made the last.
import { GALLERY_BATCH_SIZE, generateBatch, lookSignature, type GalleryFilter, type GalleryLook } from '../../engine/gallery';
import type { GalleryPlace } from '../storage/session';

/** How many batches before the shown one survive when a new batch is made. */
export const KEPT_EARLIER_BATCHES = 8;

export interface GalleryState {
  filter: GalleryFilter;
  batches: GalleryLook[][];
  shown: number;
  seed: number;
  /** The seed of each batch, and what the first one kept clear of: enough to make them all again. */
  seeds: number[];
  avoided: string[];
}

const signatures = (looks: readonly GalleryLook[] | undefined) => (looks ?? []).map(lookSignature);

/** One batch for the filter with seed 0, shown; the curated looks come first. */
export function startGallery(filter: GalleryFilter = 'all'): GalleryState {
  return { filter, batches: [generateBatch(filter, GALLERY_BATCH_SIZE, 0)], shown: 0, seed: 0, seeds: [0], avoided: [] };
}

/**
 * A fresh batch after the shown one, avoiding the looks on screen. The seed grows by 1 to 97;
 * batches after the shown one are dropped, and at most eight before it are kept.
 */
export function nextBatch(state: GalleryState, random: () => number = Math.random): GalleryState {
  const seed = state.seed + 1 + Math.floor(random() * 97);
  const batch = generateBatch(state.filter, GALLERY_BATCH_SIZE, seed, signatures(state.batches[state.shown]));
  const from = Math.max(0, state.shown - KEPT_EARLIER_BATCHES);
  const kept = state.batches.slice(from, state.shown + 1);
  return {
    ...state,
    seed,
    batches: [...kept, batch],
    shown: kept.length,
    seeds: [...state.seeds.slice(from, state.shown + 1), seed],
    avoided: from > 0 ? signatures(state.batches[from - 1]) : state.avoided,
  };
}

/** Where the gallery stands, small enough to keep in the session. */
export function galleryPlace(state: GalleryState): GalleryPlace {
  return { filter: state.filter, shown: state.shown, seeds: state.seeds, avoided: state.avoided };
}

/** The batches of a kept place made again: each one avoided the looks of the one before it. */
export function remakeGallery(place: GalleryPlace): GalleryState {
  const batches: GalleryLook[][] = [];
  for (const seed of place.seeds) {
    const avoided = batches.length === 0 ? place.avoided : signatures(batches[batches.length - 1]);
    batches.push(generateBatch(place.filter, GALLERY_BATCH_SIZE, seed, avoided));
  }
  const shown = Math.min(place.shown, batches.length - 1);
  return { filter: place.filter, batches, shown, seed: place.seeds[place.seeds.length - 1], seeds: place.seeds, avoided: place.avoided };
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
