// Card effects and frame pieces shared by the layouts.
import type { CardElevation, CardRadius, PaddingPreset } from '../prefs';
import { fillWithShadow, roundedShape, type ShadowShape, type ShadowStyle } from './shadow';
import type { Ctx, PhotoMode, StageBox, StageImage, StageRect } from './types';
import { clamp, drawCover, radialGlow, round, roundRectPath, setShadow } from './util';

export interface Rect {
  x: number;
  y: number;
  w: number;
  h: number;
}

/** Card corner radius for a layout's default d and the user's choice. */
export function cardRadiusFor(layout: string, d: number, choice: CardRadius | undefined): number {
  if (choice === 'sharp') return 2;
  if (choice !== 'rounded') return d;
  if (layout === 'calendar' || layout === 'ticket' || layout === 'placard') return 28;
  if (layout === 'magazine-cover' || layout === 'swiss-poster' || layout === 'acid-zine' || layout === 'spotlight-card') {
    return Math.max(d, 28);
  }
  return Math.max(28, d + 10);
}

/** Fills the shape with the card shadow of the elevation. */
export function shadowFill(ctx: Ctx, shape: ShadowShape, colour: string, dark: boolean, elevation: CardElevation = 'soft'): void {
  if (elevation === 'flat') {
    ctx.save();
    ctx.fillStyle = colour;
    ctx.beginPath();
    shape.trace(ctx, shape.rect);
    ctx.fill();
    ctx.restore();
    return;
  }
  const passes: ShadowStyle[] = elevation === 'deep'
    ? [
      { colour: dark ? 'rgba(0,0,0,0.68)' : 'rgba(22,20,26,0.22)', blur: 80, offsetY: 34 },
      { colour: dark ? 'rgba(0,0,0,0.45)' : 'rgba(22,20,26,0.11)', blur: 18, offsetY: 7 },
    ]
    : [
      { colour: dark ? 'rgba(0,0,0,0.52)' : 'rgba(22,20,26,0.12)', blur: 54, offsetY: 22 },
      { colour: dark ? 'rgba(0,0,0,0.34)' : 'rgba(22,20,26,0.06)', blur: 12, offsetY: 4 },
    ];
  for (const pass of passes) fillWithShadow(ctx, shape, colour, pass);
}

export const traceRounded = (ctx: Ctx, r: StageRect) => roundRectPath(ctx, r.x, r.y, r.w, r.h, r.radius);

/** Two sheets peeking out behind a card. */
export function paintPaperStack(ctx: Ctx, card: StageRect, dark: boolean): void {
  const sheets: Array<[number, number, number, number]> = [
    [-0.022, -6, 8, dark ? 0.16 : 0.72],
    [0.016, 6, 5, dark ? 0.24 : 0.86],
  ];
  for (const [angle, dx, dy, alpha] of sheets) {
    ctx.save();
    ctx.translate(card.x + card.w / 2 + dx, card.y + card.h / 2 + dy);
    ctx.rotate(angle);
    setShadow(ctx, dark ? 'rgba(0,0,0,0.35)' : 'rgba(20,18,16,0.09)', 16, 6);
    ctx.fillStyle = dark ? `rgba(34,37,48,${alpha})` : `rgba(255,253,249,${alpha})`;
    ctx.beginPath();
    roundRectPath(ctx, -card.w / 2, -card.h / 2, card.w, card.h, card.radius);
    ctx.fill();
    ctx.restore();
  }
}

export const RIBBON_WIDTH = 34;
export const RIBBON_LENGTH = 76;

/**
 * Where the ribbon hangs: near the card's right corner, moved along the top edge until it
 * clears the stage's labels (room for its shadow included).
 */
export function ribbonX(card: Rect, labels: readonly Rect[]): number {
  const base = card.x + card.w - 64;
  const clear = (x: number) => labels.every((l) =>
    l.x >= x + RIBBON_WIDTH + 10 || l.x + l.w <= x - 10 || l.y >= card.y + RIBBON_LENGTH + 8 || l.y + l.h <= card.y - 4);
  const right = card.x + card.w - RIBBON_WIDTH - 8;
  for (let x = base; x <= right; x += 4) if (clear(x)) return x;
  for (let x = base - 4; x >= card.x + 24; x -= 4) if (clear(x)) return x;
  return base;
}

/** A bookmark ribbon hanging from the card's top edge at x. */
export function paintRibbon(ctx: Ctx, x: number, card: Rect, accent: string): void {
  const y = card.y - 4;
  const trace = () => {
    ctx.beginPath();
    ctx.moveTo(x, y);
    ctx.lineTo(x + RIBBON_WIDTH, y);
    ctx.lineTo(x + RIBBON_WIDTH, y + RIBBON_LENGTH);
    ctx.lineTo(x + RIBBON_WIDTH / 2, y + 62);
    ctx.lineTo(x, y + RIBBON_LENGTH);
    ctx.closePath();
  };
  ctx.save();
  setShadow(ctx, 'rgba(0,0,0,0.22)', 10, 5);
  ctx.fillStyle = accent;
  trace();
  ctx.fill();
  ctx.restore();
  const sheen = ctx.createLinearGradient(x, 0, x + RIBBON_WIDTH, 0);
  sheen.addColorStop(0, 'rgba(0,0,0,0.08)');
  sheen.addColorStop(0.32, 'rgba(255,255,255,0.22)');
  sheen.addColorStop(0.65, 'rgba(255,255,255,0)');
  sheen.addColorStop(1, 'rgba(0,0,0,0.12)');
  ctx.fillStyle = sheen;
  trace();
  ctx.fill();
}

/** A thin light edge around a glass card. */
export function paintGlassBorder(ctx: Ctx, card: StageRect, dark: boolean): void {
  const g = ctx.createLinearGradient(card.x, card.y, card.x + card.w, card.y + card.h);
  const [a, midAt, b, c] = dark ? [0.34, 0.45, 0.07, 0.18] : [0.98, 0.5, 0.4, 0.8];
  g.addColorStop(0, `rgba(255,255,255,${a})`);
  g.addColorStop(midAt, `rgba(255,255,255,${b})`);
  g.addColorStop(1, `rgba(255,255,255,${c})`);
  ctx.save();
  ctx.strokeStyle = g;
  ctx.lineWidth = 2;
  ctx.beginPath();
  roundRectPath(ctx, card.x, card.y, card.w, card.h, card.radius);
  ctx.stroke();
  ctx.restore();
}

/** A museum mat: the band outside the inset filled, the opening outlined and bevelled. */
export function paintMatFrame(ctx: Ctx, W: number, H: number, inset: number, dark: boolean): void {
  ctx.save();
  ctx.beginPath();
  ctx.rect(0, 0, W, H);
  ctx.rect(inset, inset, W - 2 * inset, H - 2 * inset);
  ctx.fillStyle = dark ? '#18191E' : '#F4F1EA';
  ctx.fill('evenodd');
  ctx.strokeStyle = dark ? 'rgba(255,255,255,0.14)' : 'rgba(20,18,16,0.16)';
  ctx.lineWidth = 2;
  ctx.strokeRect(inset, inset, W - 2 * inset, H - 2 * inset);
  ctx.strokeStyle = dark ? 'rgba(0,0,0,0.45)' : 'rgba(255,255,255,0.85)';
  ctx.lineWidth = 1.5;
  ctx.strokeRect(inset - 3, inset - 3, W - 2 * inset + 6, H - 2 * inset + 6);
  ctx.restore();
}

export function paintTopGlow(ctx: Ctx, W: number, H: number, colour = 'rgba(255,255,255,0.045)'): void {
  radialGlow(ctx, W, H, 0.5 * W, 0.28 * H, 0.72 * Math.max(W, H), colour);
}

/** At each corner an L of two strokes running inwards along the edges. */
export function paintCornerBrackets(ctx: Ctx, r: Rect, colour: string, arm: number, width: number): void {
  ctx.save();
  ctx.strokeStyle = colour;
  ctx.lineWidth = width;
  ctx.beginPath();
  for (const [x, y, sx, sy] of corners(r)) {
    ctx.moveTo(x + sx * arm, y);
    ctx.lineTo(x, y);
    ctx.lineTo(x, y + sy * arm);
  }
  ctx.stroke();
  ctx.restore();
}

/** A plus sign at each corner. */
export function paintCrosshairs(ctx: Ctx, r: Rect, colour: string, arm: number): void {
  ctx.save();
  ctx.strokeStyle = colour;
  ctx.lineWidth = 1.5;
  ctx.beginPath();
  for (const [x, y] of corners(r)) {
    ctx.moveTo(x - arm, y);
    ctx.lineTo(x + arm, y);
    ctx.moveTo(x, y - arm);
    ctx.lineTo(x, y + arm);
  }
  ctx.stroke();
  ctx.restore();
}

/** Corners with the inward direction along each axis. */
function corners(r: Rect): Array<[number, number, number, number]> {
  return [
    [r.x, r.y, 1, 1],
    [r.x + r.w, r.y, -1, 1],
    [r.x, r.y + r.h, 1, -1],
    [r.x + r.w, r.y + r.h, -1, -1],
  ];
}

const PADDING_FACTOR: Record<PaddingPreset, number> = { compact: 0.84, normal: 1, airy: 1.18 };

/** Widens or narrows the content margins; `normal` keeps the box. */
export function applyMarginPreset(box: StageBox, W: number, H: number, preset: PaddingPreset | undefined): StageBox {
  const f = PADDING_FACTOR[preset ?? 'normal'] ?? 1;
  if (f === 1) return box;
  const dx = round(box.left * (f - 1) * 0.48);
  const dy = round(box.top * (f - 1) * 0.42);
  const left = clamp(box.left + dx, 48, 0.25 * W);
  const top = clamp(box.top + dy, 48, 0.26 * H);
  const bottom = Math.min(H - 48, Math.max(top + 200, box.bottom - dy));
  return { ...box, left, right: W - left, top, bottom, width: W - 2 * left };
}

/** Places a photo at the top of the box and moves the box below it. */
export function placeTopPhoto(ctx: Ctx, box: StageBox, H: number, image: StageImage, mode: PhotoMode): StageBox {
  const polaroid = mode === 'polaroid';
  // the photo (and a polaroid's frame, 14 beyond it) stays clear of the kicker's line
  const y = Math.max(box.top, box.kickerY + (polaroid ? 22 : 10));
  const gap = polaroid ? 44 : 28;
  // at most half the box goes to the photo: the text keeps room below it
  const h = round(Math.min(polaroid ? Math.min(H * 0.36, box.width * 0.66) : Math.min(H * 0.32, box.width * 0.56), (box.bottom - y) / 2 - gap));
  const rect: StageRect = { x: box.left, y, w: box.width, h, radius: polaroid ? 6 : 12 };
  if (polaroid) {
    const frame = { x: rect.x - 14, y: rect.y - 14, w: rect.w + 28, h: rect.h + 28 + 18, radius: 8 };
    fillWithShadow(ctx, roundedShape(frame, traceRounded), '#FFFFFF', { colour: 'rgba(20,18,16,0.14)', blur: 18, offsetY: 6 });
  }
  ctx.save();
  ctx.beginPath();
  roundRectPath(ctx, rect.x, rect.y, rect.w, rect.h, rect.radius);
  ctx.clip();
  drawCover(ctx, image, rect.x, rect.y, rect.w, rect.h);
  ctx.restore();
  // a polaroid's mark reaches to the end of its shadow (offset 6 + blur 18), where a label would turn grey on grey
  const marks = [...(box.marks ?? []), polaroid ? { role: 'photo', x: rect.x - 14, y: rect.y - 14, w: rect.w + 28, h: rect.h + 46 + 24 } : { role: 'photo', ...rect }];
  return { ...box, top: rect.y + rect.h + gap, photoRect: rect, marks };
}
