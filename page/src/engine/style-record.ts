// The style record's shape: the option lists and the types every page module reads.
import type { MeshColors } from './catalog/meshes';

export const ALIGNS = ['theme', 'left', 'center'] as const;
export const PADDING_PRESETS = ['compact', 'normal', 'airy'] as const;
export const VERTICAL_ALIGNS = ['top', 'center', 'bottom'] as const;
export const BACKGROUND_MODES = ['theme', 'solid', 'gradient', 'mesh', 'scene'] as const;
export const LIGHT_OVERLAYS = ['none', 'blinds', 'dappled', 'leak', 'paper-fold', 'prism', 'film-date'] as const;
export const HIGHLIGHT_STYLES = ['pill', 'marker', 'half-band', 'underline', 'circle'] as const;
export const DECOR_MARK_STYLES = ['theme', 'none', 'quote', 'bar', 'dot', 'mac-dots', 'sparkle', 'bracket'] as const;
export const CARD_SURFACES = ['theme', 'pure-white', 'warm-paper', 'frosted', 'obsidian'] as const;
export const CARD_ELEVATIONS = ['flat', 'soft', 'deep'] as const;
export const CARD_RADII = ['theme', 'sharp', 'rounded'] as const;
export const PAPER_TEXTURES = ['auto', 'none', 'cotton', 'linen', 'grid', 'halftone'] as const;
export const FRAME_PRESENTATIONS = ['flat', 'tilt', 'mat'] as const;
export const SLIDE_NUMBER_STYLES = ['padded', 'compact', 'dots', 'none'] as const;
export const EXPORT_FORMATS = ['png', 'webp', 'jpeg'] as const;
export const EXPORT_SCALES = [1, 2] as const;
export const SEAL_STYLES = ['zhuwen', 'baiwen'] as const;
export const QR_MODES = ['text', 'image'] as const;
export const QR_PLACEMENTS = ['last-slide', 'all-slides'] as const;

export type Align = (typeof ALIGNS)[number];
export type PaddingPreset = (typeof PADDING_PRESETS)[number];
export type VerticalAlign = (typeof VERTICAL_ALIGNS)[number];
export type BackgroundMode = (typeof BACKGROUND_MODES)[number];
export type LightOverlay = (typeof LIGHT_OVERLAYS)[number];
export type HighlightStyle = (typeof HIGHLIGHT_STYLES)[number];
export type DecorMarkStyle = (typeof DECOR_MARK_STYLES)[number];
export type CardSurface = (typeof CARD_SURFACES)[number];
export type CardElevation = (typeof CARD_ELEVATIONS)[number];
export type CardRadius = (typeof CARD_RADII)[number];
export type PaperTexture = (typeof PAPER_TEXTURES)[number];
export type FramePresentation = (typeof FRAME_PRESENTATIONS)[number];
export type SlideNumberStyle = (typeof SLIDE_NUMBER_STYLES)[number];
export type ExportFormat = (typeof EXPORT_FORMATS)[number];
export type ExportScale = (typeof EXPORT_SCALES)[number];
export type SealStyle = (typeof SEAL_STYLES)[number];
export type QrMode = (typeof QR_MODES)[number];
export type QrPlacement = (typeof QR_PLACEMENTS)[number];

export interface BackgroundSetting {
  mode: BackgroundMode;
  presetId?: string;
  solidColor: string;
  gradientFrom: string;
  gradientVia?: string;
  gradientTo: string;
  /** Degrees; 0 points up, 90 points right. */
  gradientAngle: number;
}

/** What the renderer paints; null means the theme paints its own background. */
export type ResolvedBackground =
  | { kind: 'solid'; color: string }
  | { kind: 'gradient'; from: string; via?: string; to: string; angle: number }
  | { kind: 'scene'; presetId: string; bg: string; dark?: boolean }
  | { kind: 'mesh'; bg: string; meshColors: MeshColors; dark?: boolean };

export interface Typography {
  fontScale: number;
  lineHeight: number;
  letterSpacing: number;
  align: Align;
  paddingPreset: PaddingPreset;
  verticalAlign: VerticalAlign;
  background: BackgroundSetting;
  /** Derived from `background`: the mesh id for a mesh background with a preset, else `theme`. */
  ambientGradientId: string;
  lightOverlay: LightOverlay;
  highlightStyle: HighlightStyle;
  /** «#RRGGBB» or empty. */
  accentOverride: string;
  /** «#RRGGBB» or empty. */
  inkOverride: string;
  decorMarkStyle: DecorMarkStyle;
  /** Derived: `decorMarkStyle` is not `none`. */
  showDecorMark: boolean;
  cardSurface: CardSurface;
  cardElevation: CardElevation;
  cardRadius: CardRadius;
  paperTexture: PaperTexture;
  framePresentation: FramePresentation;
  paperStack: boolean;
  bookmarkRibbon: boolean;
  watermarkGlyph: boolean;
  dropCap: boolean;
  carouselMode: boolean;
  slideNumberStyle: SlideNumberStyle;
  panguSpacing: boolean;
  showAttribution: boolean;
  showKicker: boolean;
  transparentCard: boolean;
  exportFormat: ExportFormat;
  exportScale: ExportScale;
}

export interface AuthorInfo {
  enabled: boolean;
  name: string;
  handle: string;
  showDate: boolean;
  /** «YYYY-MM-DD». */
  customDate?: string;
  showReadingMeta: boolean;
  sealText: string;
  sealStyle: SealStyle;
}

export interface QrSettings {
  enabled: boolean;
  mode: QrMode;
  content: string;
  caption: string;
  placement: QrPlacement;
}

export interface Prefs {
  enabled: boolean;
  /** Older name of `enabled`, always equal to it. */
  showSelectionPill: boolean;
  themeId: string;
  fontId: string;
  ratioId: string;
  typography: Typography;
  author: AuthorInfo;
  qrCode: QrSettings;
  /** Most recent first, at most 8, no duplicates. */
  recentThemes: string[];
  /** Card index → font id. */
  slideFontOverrides: Record<number, string>;
}
