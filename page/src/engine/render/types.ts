import type { ResolvedBackground, AuthorInfo, QrSettings } from '../prefs';
import type { PhotoMode } from '../stage/types';
import type { Block, SlideMeta } from '../types-text';

/** Width of `text` drawn with the canvas font string `font`, in logical units. */
export type Measure = (text: string, font: string) => number;

export interface RenderOptions {
  /** A background to paint, null for the theme's own; missing: resolved from the typography. */
  backgroundOverride?: ResolvedBackground | null;
  author?: AuthorInfo;
  qrCode?: QrSettings;
  qrImage?: CanvasImageSource | null;
  avatarImage?: CanvasImageSource | null;
  photoImage?: CanvasImageSource | null;
  photoMode?: PhotoMode;
  /** Given when the deck has more than one card. */
  slideMeta?: SlideMeta;
  /** Overrides `typography.transparentCard`. */
  transparentCard?: boolean;
  /** Device pixels per card unit; overrides `typography.exportScale` (thumbnails draw below 1). */
  scale?: number;
}

/** `fill`: a highlight's colour behind its letters. */
export type DrawnKind = 'card' | 'text' | 'ornament' | 'fill';

/** A box the card drew, in logical card units. */
export interface DrawnBox {
  kind: DrawnKind;
  role: string;
  x: number;
  y: number;
  w: number;
  h: number;
  /** A text box's text. */
  text?: string;
  /** A text line's block, by its place in the card. */
  block?: number;
}

export interface RenderResult {
  canvas: HTMLCanvasElement;
  logicalWidth: number;
  logicalHeight: number;
  pixelWidth: number;
  pixelHeight: number;
  /** Some text did not fit. */
  truncated: boolean;
  /** The body size finally used. */
  effectiveFontSize: number;
  /** Every box drawn: the card's outline, each text line and each ornament. */
  drawn: DrawnBox[];
}

export interface Token {
  text: string;
  bold: boolean;
  highlight: boolean;
  /** Only spaces and tabs. */
  isSpace: boolean;
  code: boolean;
  /** Continues the previous token's word (a piece of a web address): no extra space goes before it. */
  inWord?: boolean;
  width: number;
}

export interface LaidLine {
  tokens: Token[];
  width: number;
  paragraphEnd: boolean;
  /** Width the line is set to, its gaps widened to fill it; absent for a ragged line. */
  justifyTo?: number;
}

export interface DropCap {
  char: string;
  size: number;
  width: number;
}

export interface LaidBlock {
  block: Block;
  lines: LaidLine[];
  fontSize: number;
  lineH: number;
  height: number;
  indentX: number;
  gapAfter: number;
  /** Canvas font strings for regular and bold tokens of this block. */
  font: string;
  boldFont: string;
  isBilingual?: boolean;
  dropCap?: DropCap;
  calloutHeaderH?: number;
  calloutPadX?: number;
  calloutPadY?: number;
}

export interface BlockLayout {
  blocks: LaidBlock[];
  height: number;
  truncated: boolean;
}
