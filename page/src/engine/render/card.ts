import { adaptPalette, applySurfaceAndOverrides, inkIsLight, readablePalette, representativeColour, solidOver, type Palette } from '../colour';
import type { CanvasRatio } from '../catalog/ratios';
import type { Theme } from '../catalog/themes';
import type { FontEntry } from '../fonts';
import type { ResolvedBackground, Typography } from '../prefs';
import { paintLightOverlay, paintStage } from '../stage';
import type { StageBox, StageOptions } from '../stage/types';
import { roundRect } from './highlight';
import type { QrState } from './qr';
import type { RenderOptions } from './types';

export const EMPTY_CARD_TEXT = '请选中网页文字，或在此输入你喜欢的句子。';

const CINEMA_PALETTE = {
  dark: true,
  ink: '#FBF6E8',
  soft: '#E2D8C3',
  muted: '#B6AA92',
  accent: '#F5B841',
  rule: 'rgba(251,246,232,0.24)',
  highlightBg: 'rgba(245,184,65,0.34)',
};

/** What the stage, the vertical layout and the horizontal layout share. */
export interface CardSetup {
  text: string;
  kicker: string;
  attribution: string;
  readingCount: number;
  theme: Theme;
  font: FontEntry;
  ratio: CanvasRatio;
  typography: Typography;
  options: RenderOptions;
  palette: Palette;
  background: ResolvedBackground | null;
  qr: QrState;
  cinema: boolean;
  backdrop: boolean;
  transparent: boolean;
  cardStack: string;
  stageOptions: StageOptions;
  scale: number;
}

export function createCanvas(width: number, height: number): HTMLCanvasElement {
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  return canvas;
}

export function context2d(canvas: HTMLCanvasElement): CanvasRenderingContext2D {
  const ctx = canvas.getContext('2d');
  if (!ctx) throw new Error('canvas 2d context unavailable');
  return ctx;
}

export function cardPalette(theme: Theme, background: ResolvedBackground | null, typography: Typography, backdrop: boolean, cinema: boolean): Palette {
  const ground: ResolvedBackground | null = backdrop && theme.surface === undefined ? { kind: 'solid', color: '#141518' } : background;
  const palette = applySurfaceAndOverrides(
    adaptPalette(theme, ground),
    // the polaroid's frame and picture area are always white paper
    theme.layout === 'polaroid' ? 'theme' : typography.cardSurface,
    typography.accentOverride,
    typography.inkOverride,
  );
  if (!cinema) {
    // a backdrop photo is dimmed and veiled: a white photo comes out at BACKDROP_BRIGHTEST
    const grounds = backdrop && theme.surface === undefined ? [BACKDROP_BRIGHTEST] : labelGrounds(palette, ground);
    return readablePalette(palette, grounds, typography.highlightStyle);
  }
  const fixed: Palette = { ...palette, ...CINEMA_PALETTE };
  delete fixed.highlightTextColor;
  return fixed;
}

/** A white photo behind the card at brightness 0.66 under the 0.34 veil. */
const BACKDROP_BRIGHTEST = '#727272';

/** The colours labels sit on: the card's surface, else the stage's ground at both ends of its gradient. */
function labelGrounds(p: Palette, background: ResolvedBackground | null): string[] {
  const stage = background ? [representativeColour(background)] : [p.bg, ...(p.bg2 ? [p.bg2] : [])];
  const surface = p.surface !== undefined ? stage.map((g) => solidOver(p.surface!, solidOver(g, '#FFFFFF') ?? '#FFFFFF')) : [];
  return (surface.length ? surface : stage.map((g) => solidOver(g, '#FFFFFF'))).filter((g): g is string => g !== null);
}

/** First CJK ideograph or Latin letter once line markers are stripped. */
export function watermarkGlyphOf(text: string): string | null {
  const stripped = text.split(/\r\n|\r|\n/).map((l) => l.replace(/^[#>*=\-:\s]+/, '')).join('\n');
  return /[\u3400-\u4dbf\u4e00-\u9fffA-Za-z]/.exec(stripped)?.[0] ?? null;
}

/** Paints the stage for `setup` on a canvas `height` units tall and returns its box. */
export function paintCardStage(ctx: CanvasRenderingContext2D, s: CardSetup, height: number): StageBox {
  return paintStage(
    ctx, s.ratio.width, height, s.palette, s.ratio, s.typography.showDecorMark,
    s.typography.paddingPreset, s.background, s.stageOptions,
  );
}

export function createCardCanvas(s: CardSetup, height: number): { canvas: HTMLCanvasElement; ctx: CanvasRenderingContext2D } {
  const canvas = createCanvas(Math.round(s.ratio.width * s.scale), Math.round(height * s.scale));
  const ctx = context2d(canvas);
  ctx.scale(s.scale, s.scale);
  ctx.textBaseline = 'alphabetic';
  return { canvas, ctx };
}

export function lightOverlay(ctx: CanvasRenderingContext2D, s: CardSetup, height: number, clip?: StageBox['cardRect']): void {
  const kind = s.typography.lightOverlay;
  if (kind === 'none' || s.cinema) return;
  ctx.save();
  if (clip) {
    roundRect(ctx, clip.x, clip.y, clip.w, clip.h, clip.radius);
    ctx.clip();
  }
  // the light takes the variant of the ground under the text: a light card on a dark theme gets the light one
  paintLightOverlay(ctx, s.ratio.width, height, kind, inkIsLight(s.palette), s.options.author?.customDate);
  ctx.restore();
}

