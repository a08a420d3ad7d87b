// Hooks that later parts of the studio fill in (AI engine choice, inspiration pairings).
import type { Settings } from './host-types';
import type { StudioModel } from './studio';

export const integrations: {
  /** Provider ids whose key presence the start sequence asks the host about. */
  keyedProviderIds: () => string[];
  /** Picks a default AI engine once the host facts and the local agents are known. */
  pickEngine: (facts: { settings: Settings; agents: unknown[]; keys: Record<string, boolean>; persist: (s: Settings) => Promise<void> }) => void;
  /** Applies the next inspiration pairing; until it exists the dice opens the gallery. */
  randomPairing?: (studio: StudioModel) => void;
} = {
  keyedProviderIds: () => [],
  pickEngine: () => {},
};
