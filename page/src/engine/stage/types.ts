import type { CardElevation, CardRadius, DecorMarkStyle, FramePresentation, PaperTexture, SealStyle } from '../prefs';

/**
 * The drawing calls the stage uses: shared by CanvasRenderingContext2D and
 * OffscreenCanvasRenderingContext2D, so previews, thumbnails and exports can all
 * draw with it.
 */
export type Ctx = CanvasCompositing &
  CanvasDrawImage &
  CanvasDrawPath &
  CanvasFillStrokeStyles &
  CanvasFilters &
  CanvasImageData &
  CanvasImageSmoothing &
  CanvasPath &
  CanvasPathDrawingStyles &
  CanvasRect &
  CanvasShadowStyles &
  CanvasState &
  CanvasText &
  CanvasTextDrawingStyles &
  CanvasTransform;

export type QuoteStyle = 'serif' | 'bar' | 'dot' | 'rule' | 'none';
export type PhotoMode = 'none' | 'top' | 'polaroid' | 'backdrop' | 'cinema-sub';
export type LightOverlayKind = 'none' | 'blinds' | 'dappled' | 'leak' | 'paper-fold' | 'prism' | 'film-date';

export interface StageRect {
  x: number;
  y: number;
  w: number;
  h: number;
  radius: number;
}

/** A box the stage drew an ornament in (logical units); text must keep out of it. */
export interface StageMark {
  role: string;
  x: number;
  y: number;
  w: number;
  h: number;
}

/** Where the text may go, as the stage painter reports it. */
export interface StageBox {
  left: number;
  right: number;
  top: number;
  bottom: number;
  /** right − left */
  width: number;
  /** Text is centred when `align` is `theme`. */
  defaultCenter: boolean;
  /** The theme's own opening mark. */
  quoteStyle: QuoteStyle;
  /** Baseline of the kicker and page number. */
  kickerY: number;
  /** Distance of the footer rule above `bottom`, added to 42. */
  footerRuleYOffset: number;
  /** Where a kicker at the box's left starts when an ornament sits on its line. */
  kickerLeft?: number;
  /** The ornaments the stage drew. */
  marks?: StageMark[];
  cardRect?: StageRect;
  photoRect?: StageRect;
}

/** An image the stage can draw, with its intrinsic size readable. */
export type StageImage = CanvasImageSource;

export interface StageOptions {
  transparentCard?: boolean;
  photoImage?: StageImage | null;
  photoMode?: PhotoMode;
  sealText?: string;
  sealStyle?: SealStyle;
  /** The card's font stack, for seals. */
  fontStack?: string;
  paperStack?: boolean;
  bookmarkRibbon?: boolean;
  paperTexture?: PaperTexture;
  cardRadius?: CardRadius;
  framePresentation?: FramePresentation;
  decorMarkStyle?: DecorMarkStyle;
  cardElevation?: CardElevation;
  /** «YYYY-MM-DD»; today when absent or not a real day. */
  customDate?: string;
}
