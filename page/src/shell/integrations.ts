// Hooks that later parts of the studio fill in (inspiration pairings).
import type { StudioModel } from './studio';

export const integrations: {
  /** Applies the next inspiration pairing; until it exists the dice opens the gallery. */
  randomPairing?: (studio: StudioModel) => void;
} = {};
