// The stage painter: background, layout frame and card effects, in drawing order.
import { gradientLine, isBackgroundDark, type Palette } from '../colour';
import type { PaddingPreset, ResolvedBackground } from '../prefs';
import { applyMarginPreset, paintMatFrame, paintRibbon, placeTopPhoto, RIBBON_LENGTH, RIBBON_WIDTH, ribbonX } from './effects';
import { paintLayout, type LayoutEnv } from './layouts';
import { isPaperKind, paintNoise, paintPaperTexture } from './patterns';
import { paintScene } from './scenes';
import type { Ctx, StageBox, StageImage, StageOptions } from './types';
import { drawCover, pick, round, roundRectPath, transparent } from './util';

const TILT_ANGLE = -0.032;
const TILT_SCALE = 0.93;

/** Rotates and scales about the canvas centre the way a tilted card is presented. */
export function applyTilt(ctx: Ctx, W: number, H: number): void {
  ctx.translate(W / 2, H / 2);
  ctx.rotate(TILT_ANGLE);
  ctx.scale(TILT_SCALE, TILT_SCALE);
  ctx.translate(-W / 2, -H / 2);
}

/** Mesh glows: the base colour with three soft radial lights, then fine noise. */
export function paintMesh(ctx: Ctx, W: number, H: number, bg: string, colours: readonly string[], dark: boolean): void {
  ctx.fillStyle = bg;
  ctx.fillRect(0, 0, W, H);
  const M = Math.max(W, H);
  const glows: Array<[number, number, number]> = [[0.14, 0.16, 0.62], [0.86, 0.24, 0.56], [0.48, 0.88, 0.66]];
  ctx.save();
  ctx.globalAlpha = dark ? 0.55 : 0.9;
  glows.forEach(([x, y, r], i) => {
    const colour = colours[i];
    if (!colour) return;
    const g = ctx.createRadialGradient(x * W, y * H, 0, x * W, y * H, r * M);
    g.addColorStop(0, colour);
    g.addColorStop(1, transparent(colour));
    ctx.fillStyle = g;
    ctx.fillRect(0, 0, W, H);
  });
  ctx.restore();
  paintNoise(ctx, W, H, dark, dark ? 0.032 : 0.02);
}

const GRAIN_LAYOUTS = new Set(['klein', 'vermilion', 'swiss', 'polaroid']);

/** Stage marks that are words: the ribbon never hangs over them. */
const STAGE_LABELS = new Set(['date', 'stub', 'label', 'masthead']);

interface StageFlags {
  backdrop: boolean;
  transparentStage: boolean;
  darkGround: boolean;
}

function paintBackground(
  ctx: Ctx, W: number, H: number, palette: Palette, background: ResolvedBackground | null,
  options: StageOptions, flags: StageFlags,
): void {
  if (flags.transparentStage) {
    ctx.clearRect(0, 0, W, H);
  } else if (flags.backdrop) {
    ctx.save();
    ctx.filter = 'blur(34px) brightness(0.66)';
    drawCover(ctx, options.photoImage!, -48, -48, W + 96, H + 96);
    ctx.restore();
    ctx.fillStyle = 'rgba(10,10,14,0.34)';
    ctx.fillRect(0, 0, W, H);
  } else if (background) {
    paintResolvedBackground(ctx, W, H, background, flags.darkGround);
  } else if (palette.meshColors && (palette.layout.startsWith('aurora') || palette.layout === 'sunset-silk')) {
    paintMesh(ctx, W, H, palette.bg, palette.meshColors, !!palette.dark);
  } else if (palette.bg2) {
    const g = ctx.createLinearGradient(0, 0, 0.45 * W, H);
    g.addColorStop(0, palette.bg);
    g.addColorStop(1, palette.bg2);
    ctx.fillStyle = g;
    ctx.fillRect(0, 0, W, H);
  } else {
    ctx.fillStyle = palette.bg;
    ctx.fillRect(0, 0, W, H);
  }
  // A transparent stage stays transparent around the card: no grain or paper over it.
  if (flags.transparentStage) return;
  const texture = options.paperTexture ?? 'auto';
  if (
    texture !== 'none' &&
    (palette.category === 'literary' || palette.category === 'mood' || GRAIN_LAYOUTS.has(palette.layout))
  ) {
    paintNoise(ctx, W, H, flags.darkGround, flags.darkGround ? 0.038 : 0.028);
  }
  if (isPaperKind(texture)) paintPaperTexture(ctx, texture, flags.darkGround, 0, 0, W, H);
}

/** Paints a user-chosen background over the whole canvas. */
export function paintResolvedBackground(ctx: Ctx, W: number, H: number, background: ResolvedBackground, dark: boolean): void {
  switch (background.kind) {
    case 'solid':
      ctx.fillStyle = background.color;
      ctx.fillRect(0, 0, W, H);
      return;
    case 'gradient': {
      const l = gradientLine(W, H, background.angle);
      const g = ctx.createLinearGradient(l.x0, l.y0, l.x1, l.y1);
      g.addColorStop(0, background.from);
      if (background.via) g.addColorStop(0.5, background.via);
      g.addColorStop(1, background.to);
      ctx.fillStyle = g;
      ctx.fillRect(0, 0, W, H);
      paintNoise(ctx, W, H, dark, dark ? 0.024 : 0.014);
      return;
    }
    case 'scene':
      paintScene(ctx, W, H, background.presetId);
      return;
    case 'mesh':
      paintMesh(ctx, W, H, background.bg, background.meshColors, dark);
      return;
  }
}

/** The photo over the whole canvas with a dark foot and letterbox bars; text sits in the foot. */
function paintCinemaSubtitle(ctx: Ctx, W: number, H: number, wide: boolean, photo: StageImage): StageBox {
  drawCover(ctx, photo, 0, 0, W, H);
  const g = ctx.createLinearGradient(0, 0.42 * H, 0, H);
  g.addColorStop(0, 'rgba(6,6,8,0)');
  g.addColorStop(0.55, 'rgba(6,6,8,0.56)');
  g.addColorStop(1, 'rgba(6,6,8,0.88)');
  ctx.fillStyle = g;
  ctx.fillRect(0, 0.42 * H, W, 0.58 * H);
  const bar = pick(wide, 42, 68);
  ctx.fillStyle = '#070708';
  ctx.fillRect(0, 0, W, bar);
  ctx.fillRect(0, H - bar, W, bar);
  const left = pick(wide, 110, 78);
  return {
    left, right: W - left, top: round(0.48 * H), bottom: H - bar - pick(wide, 30, 42), width: W - 2 * left,
    // kicker and page number sit in the top bar, where a bright photo cannot swallow them
    defaultCenter: true, quoteStyle: 'none', kickerY: round(bar / 2 + 7), footerRuleYOffset: 20,
    // the top bar is the labels' ground here, not an ornament to keep clear of
    marks: [{ role: 'letterbox', x: 0, y: H - bar, w: W, h: bar }],
  };
}

/**
 * Paints the theme's stage for one card and reports where its text goes.
 *
 * ctx: a 2D context already scaled to logical units (W × H); `ratio` is the canvas
 * ratio or its id ("16:9" selects the wide values); `background` is the resolved
 * background, or null for the theme's own. With `framePresentation` `tilt` the box is
 * reported untilted: the caller draws its content under `applyTilt` as well.
 */
export function paintStage(
  ctx: Ctx,
  W: number,
  H: number,
  palette: Palette,
  ratio: string | { id: string },
  showDecorMark: boolean,
  paddingPreset: PaddingPreset | undefined,
  background: ResolvedBackground | null | undefined,
  options: StageOptions = {},
): StageBox {
  const wide = (typeof ratio === 'string' ? ratio : ratio.id) === '16:9';
  const photo = options.photoImage ?? null;
  const mode = photo ? (options.photoMode ?? 'none') : 'none';

  if (mode === 'cinema-sub' && !palette.isVertical) {
    ctx.save();
    const box = paintCinemaSubtitle(ctx, W, H, wide, photo!);
    ctx.restore();
    return applyMarginPreset(box, W, H, paddingPreset);
  }

  const backdrop = mode === 'backdrop';
  const transparentStage = !!options.transparentCard && !!palette.surface && !backdrop;
  const tilt = options.framePresentation === 'tilt' && !!palette.surface && !backdrop && !transparentStage;
  const darkGround = backdrop ? true : background ? isBackgroundDark(background) : !!palette.dark;
  const flags = { backdrop, transparentStage, darkGround };

  ctx.save();
  paintBackground(ctx, W, H, palette, background ?? null, options, flags);

  ctx.save();
  if (tilt) applyTilt(ctx, W, H);
  const env: LayoutEnv = {
    ctx, W, H, wide, palette, darkGround, options,
    marks: (options.decorMarkStyle ?? 'theme') === 'theme' && showDecorMark,
    hasBackground: !!background,
    drawn: [],
  };
  let box = paintLayout(palette.layout, env);

  const card = box.cardRect;
  const texture = options.paperTexture ?? 'auto';
  if (card && isPaperKind(texture)) {
    ctx.save();
    ctx.beginPath();
    roundRectPath(ctx, card.x, card.y, card.w, card.h, card.radius);
    ctx.clip();
    const darkCard = !!palette.dark || (!!palette.surface && palette.ink.startsWith('#F'));
    paintPaperTexture(ctx, texture, darkCard, card.x, card.y, card.w, card.h);
    ctx.restore();
  }
  if (card && options.bookmarkRibbon) {
    const x = ribbonX(card, env.drawn.filter((m) => STAGE_LABELS.has(m.role)));
    paintRibbon(ctx, x, card, palette.accent);
    env.drawn.push({ role: 'ribbon', x, y: card.y - 4, w: RIBBON_WIDTH, h: RIBBON_LENGTH });
  }

  box = applyMarginPreset(box, W, H, paddingPreset);
  if (photo && (mode === 'top' || mode === 'polaroid') && !palette.isVertical) {
    box = placeTopPhoto(ctx, box, H, photo, mode);
  }
  ctx.restore();

  if (options.framePresentation === 'mat' && !transparentStage) paintMatFrame(ctx, W, H, pick(wide, 24, 30), darkGround);
  ctx.restore();
  return box;
}
