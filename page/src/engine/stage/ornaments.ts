// Small marks the renderer and the layouts share: the seal stamp, the divider
// ornament and the watermark glyph.
import { SERIF_FALLBACK_STACK } from '../fonts/catalog';
import type { SealStyle } from '../prefs';
import type { Ctx } from './types';
import { roundRectPath, round } from './util';

interface Glyph { char: string; x: number; y: number }

/** Positions (as fractions of the seal size) and size factor for one to four characters. */
function sealLayout(chars: string[]): { size: number; glyphs: Glyph[] } {
  const at = (i: number, x: number, y: number): Glyph => ({ char: chars[i], x, y });
  switch (chars.length) {
    case 1: return { size: 0.56, glyphs: [at(0, 0.5, 0.5)] };
    case 2: return { size: 0.37, glyphs: [at(0, 0.5, 0.31), at(1, 0.5, 0.7)] };
    case 3: return { size: 0.34, glyphs: [at(0, 0.69, 0.32), at(1, 0.69, 0.7), at(2, 0.31, 0.51)] };
    default:
      return { size: 0.34, glyphs: [at(0, 0.69, 0.32), at(1, 0.69, 0.7), at(2, 0.31, 0.32), at(3, 0.31, 0.7)] };
  }
}

/** A seal's characters are never smaller than this, in units. */
const SEAL_GLYPH_MIN = 16;

/** The side of a seal for its text: `nominal`, or larger so that its characters stay legible. */
export function sealSize(text: string, nominal: number): number {
  const chars = Array.from(text.trim()).slice(0, 4);
  return chars.length ? Math.max(nominal, Math.ceil(SEAL_GLYPH_MIN / sealLayout(chars).size)) : nominal;
}

/** A square seal with its top-left corner at (x, y); text beyond four characters is dropped. */
export function paintSeal(
  ctx: Ctx, x: number, y: number, s: number, colour: string, text: string,
  style: SealStyle = 'zhuwen', stack: string = SERIF_FALLBACK_STACK,
): void {
  const chars = Array.from(text.trim()).slice(0, 4);
  ctx.save();
  if (chars.length === 0) {
    ctx.beginPath();
    roundRectPath(ctx, x, y, s, s, 5);
    ctx.strokeStyle = colour;
    ctx.lineWidth = 2;
    ctx.stroke();
    ctx.beginPath();
    roundRectPath(ctx, x + 0.28 * s, y + 0.28 * s, 0.44 * s, 0.44 * s, 2);
    ctx.globalAlpha = 0.85;
    ctx.fillStyle = colour;
    ctx.fill();
    ctx.restore();
    return;
  }
  ctx.beginPath();
  roundRectPath(ctx, x, y, s, s, Math.max(4, 0.14 * s));
  if (style === 'baiwen') {
    ctx.globalAlpha = 0.9;
    ctx.fillStyle = colour;
    ctx.fill();
  } else {
    ctx.globalAlpha = 0.88;
    ctx.strokeStyle = colour;
    ctx.lineWidth = Math.max(1.8, 0.065 * s);
    ctx.stroke();
  }
  ctx.globalAlpha = 1;
  const { size, glyphs } = sealLayout(chars);
  ctx.font = `bold ${size * s}px ${stack}`;
  ctx.textAlign = 'center';
  ctx.textBaseline = 'middle';
  ctx.fillStyle = style === 'baiwen' ? '#FAF6EE' : colour;
  for (const glyph of glyphs) {
    ctx.fillText(glyph.char, x + glyph.x * s, y + glyph.y * s + (chars.length === 1 ? 1 : 0));
  }
  ctx.restore();
}

export interface DividerPalette {
  rule: string;
  accent: string;
  category?: string;
  layout?: string;
}

/** A rule of width w centred on (cx, y) with the theme's accent ornament over it. */
export function paintDivider(ctx: Ctx, cx: number, y: number, w: number, palette: DividerPalette): void {
  ctx.save();
  ctx.beginPath();
  ctx.moveTo(cx - w / 2, y);
  ctx.lineTo(cx + w / 2, y);
  ctx.strokeStyle = palette.rule;
  ctx.lineWidth = 1.5;
  ctx.stroke();
  ctx.fillStyle = palette.accent;
  ctx.beginPath();
  if (palette.category === 'literary' || palette.layout === 'calendar' || palette.layout === 'forest') {
    for (const [dx, dy] of [[-12, 2], [0, -4], [12, 2]]) {
      ctx.moveTo(cx + dx + 2.3, y + dy);
      ctx.arc(cx + dx, y + dy, 2.3, 0, Math.PI * 2);
    }
  } else if (palette.category === 'minimal' || palette.layout === 'placard') {
    ctx.rect(cx - 12, y - 1.5, 24, 3);
  } else {
    const r = 7.6 / Math.SQRT2;
    ctx.moveTo(cx, y - r);
    ctx.lineTo(cx + r, y);
    ctx.lineTo(cx, y + r);
    ctx.lineTo(cx - r, y);
    ctx.closePath();
  }
  ctx.fill();
  ctx.restore();
}

/** A huge faint glyph in the bottom-right corner. */
export function paintWatermark(ctx: Ctx, W: number, H: number, glyph: string, stack: string, dark: boolean): void {
  ctx.save();
  ctx.font = `bold ${round(0.48 * Math.min(W, H))}px ${stack}`;
  ctx.textAlign = 'right';
  ctx.textBaseline = 'bottom';
  ctx.fillStyle = dark ? 'rgba(255,255,255,0.045)' : 'rgba(24,22,18,0.042)';
  ctx.fillText(glyph, 0.96 * W, 0.96 * H);
  ctx.restore();
}
