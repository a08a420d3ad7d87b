/** The document being edited: one per draft. */
export interface PosterInput {
  text: string;
  attribution: string;
  kicker: string;
  /** The page a captured text came from; absent when empty. */
  sourceUrl?: string;
}

/** One card of a deck. */
export interface Slide {
  index: number;
  total: number;
  text: string;
  isCover: boolean;
}

/** What the renderer needs to know about the card's place in a multi-card deck. */
export interface SlideMeta {
  index: number;
  total: number;
  isCover: boolean;
}

/** A styled piece of inline text. `code` is present (and true) only for code spans. */
export interface Run {
  text: string;
  bold: boolean;
  highlight: boolean;
  code?: true;
}

export type CalloutKind = 'tip' | 'note' | 'warn';

export type Block =
  | { type: 'paragraph'; runs: Run[] }
  | { type: 'heading'; level: 1 | 2; runs: Run[] }
  | { type: 'quote'; runs: Run[] }
  | { type: 'callout'; kind: CalloutKind; title: string; runs: Run[] }
  | { type: 'bilingual'; runs: Run[] }
  | { type: 'list'; ordered: boolean; marker: string; runs: Run[] }
  | { type: 'divider' };

/** A sentence found for highlight toggling; `start`/`end` are offsets in the whole text (end exclusive). */
export interface SentenceSpan {
  id: number;
  text: string;
  highlighted: boolean;
  start: number;
  end: number;
}

/** Card index (as a string key) → font id. */
export type SlideFontOverrides = Record<string, string>;

/** A card as the deck operations accept it: a slide or its bare text. */
export type CardLike = string | { readonly text: string };

/** Result of the card operations that move the selection and the per-card fonts. */
export interface DeckEdit {
  text: string;
  index: number;
  overrides: SlideFontOverrides;
}
