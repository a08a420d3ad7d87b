import { hexToRgb, normalizeHex } from '../colour';
import type { Ctx, StageImage } from './types';

export type ScratchCanvas = OffscreenCanvas | HTMLCanvasElement;
export type ScratchContext = OffscreenCanvasRenderingContext2D | CanvasRenderingContext2D;

/** A canvas off the page for tiles and cached images; null where none can be made. */
export function newCanvas(width: number, height: number): { canvas: ScratchCanvas; ctx: ScratchContext } | null {
  let canvas: ScratchCanvas | undefined;
  if (typeof OffscreenCanvas !== 'undefined') canvas = new OffscreenCanvas(width, height);
  else if (typeof document !== 'undefined') {
    canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
  }
  const ctx = canvas?.getContext('2d') as ScratchContext | null | undefined;
  return canvas && ctx ? { canvas, ctx } : null;
}

/** Nearest integer, halves towards positive infinity. */
export const round = (x: number) => Math.floor(x + 0.5);

/** The "16:9" value or the value for every other ratio. */
export const pick = (wide: boolean, wideValue: number, otherValue: number) => (wide ? wideValue : otherValue);

export const clamp = (x: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, x));

/** Adds a rounded rectangle to the current path (radius clamped to fit). */
/** How much the current transform enlarges lengths (1 when it cannot be read). */
export function transformScale(ctx: Ctx): number {
  const m = typeof ctx.getTransform === 'function' ? ctx.getTransform() : null;
  return m ? Math.sqrt(Math.abs(m.a * m.d - m.b * m.c)) : 1;
}

/**
 * Sets a drop shadow measured in the current drawing units. Canvas shadow blur and
 * offsets ignore the transform, so unscaled they would shrink at export scale 2.
 */
export function setShadow(ctx: Ctx, colour: string, blur: number, offsetY = 0, offsetX = 0): void {
  const s = transformScale(ctx);
  ctx.shadowColor = colour;
  ctx.shadowBlur = blur * s;
  ctx.shadowOffsetX = offsetX * s;
  ctx.shadowOffsetY = offsetY * s;
}

export function roundRectPath(ctx: Ctx, x: number, y: number, w: number, h: number, r: number): void {
  const radius = Math.max(0, Math.min(r, Math.abs(w) / 2, Math.abs(h) / 2));
  ctx.moveTo(x + radius, y);
  ctx.arcTo(x + w, y, x + w, y + h, radius);
  ctx.arcTo(x + w, y + h, x, y + h, radius);
  ctx.arcTo(x, y + h, x, y, radius);
  ctx.arcTo(x, y, x + w, y, radius);
  ctx.closePath();
}

export function fillRoundRect(ctx: Ctx, x: number, y: number, w: number, h: number, r: number, colour: string): void {
  ctx.beginPath();
  roundRectPath(ctx, x, y, w, h, r);
  ctx.fillStyle = colour;
  ctx.fill();
}

export function strokeRect(ctx: Ctx, x: number, y: number, w: number, h: number, colour: string, width: number): void {
  ctx.strokeStyle = colour;
  ctx.lineWidth = width;
  ctx.strokeRect(x, y, w, h);
}

export function line(ctx: Ctx, x0: number, y0: number, x1: number, y1: number, colour: string, width: number): void {
  ctx.beginPath();
  ctx.moveTo(x0, y0);
  ctx.lineTo(x1, y1);
  ctx.strokeStyle = colour;
  ctx.lineWidth = width;
  ctx.stroke();
}

export function dot(ctx: Ctx, x: number, y: number, r: number, colour: string): void {
  ctx.beginPath();
  ctx.arc(x, y, r, 0, Math.PI * 2);
  ctx.fillStyle = colour;
  ctx.fill();
}

/** The same colour at alpha 0, so gradients fade without turning grey. */
export function transparent(colour: string): string {
  const rgba = /^rgba?\(\s*([\d.]+)\s*,\s*([\d.]+)\s*,\s*([\d.]+)/i.exec(colour.trim());
  if (rgba) return `rgba(${rgba[1]},${rgba[2]},${rgba[3]},0)`;
  if (normalizeHex(colour)) {
    const { r, g, b } = hexToRgb(colour);
    return `rgba(${r},${g},${b},0)`;
  }
  return 'rgba(0,0,0,0)';
}

/** A colour with its alpha replaced. */
export function withAlpha(colour: string, alpha: number): string {
  return transparent(colour).replace(/,0\)$/, `,${alpha})`);
}

/** A radial gradient from `colour` at the centre to transparent at radius r, over the whole canvas. */
export function radialGlow(ctx: Ctx, W: number, H: number, x: number, y: number, r: number, colour: string): void {
  const g = ctx.createRadialGradient(x, y, 0, x, y, r);
  g.addColorStop(0, colour);
  g.addColorStop(1, transparent(colour));
  ctx.fillStyle = g;
  ctx.fillRect(0, 0, W, H);
}

export function imageSize(image: StageImage): { w: number; h: number } {
  const img = image as { naturalWidth?: number; naturalHeight?: number; videoWidth?: number; videoHeight?: number; width?: unknown; height?: unknown };
  const num = (v: unknown) => (typeof v === 'number' ? v : typeof (v as { baseVal?: { value: number } })?.baseVal?.value === 'number' ? (v as { baseVal: { value: number } }).baseVal.value : 0);
  const w = img.naturalWidth || img.videoWidth || num(img.width);
  const h = img.naturalHeight || img.videoHeight || num(img.height);
  return { w, h };
}

/** Draws the image scaled to fill (x, y, w, h), centred and cropped; false when it cannot be drawn. */
export function drawCover(ctx: Ctx, image: StageImage, x: number, y: number, w: number, h: number): boolean {
  const size = imageSize(image);
  if (!(size.w > 0 && size.h > 0 && w > 0 && h > 0)) return false;
  const scale = Math.max(w / size.w, h / size.h);
  const sw = w / scale;
  const sh = h / scale;
  try {
    ctx.drawImage(image, (size.w - sw) / 2, (size.h - sh) / 2, sw, sh, x, y, w, h);
    return true;
  } catch {
    return false;
  }
}

const MONTHS = ['JAN', 'FEB', 'MAR', 'APR', 'MAY', 'JUN', 'JUL', 'AUG', 'SEP', 'OCT', 'NOV', 'DEC'];
const WEEKDAYS = ['SUN', 'MON', 'TUE', 'WED', 'THU', 'FRI', 'SAT'];

export interface StageDate {
  year: number;
  month: number;
  day: number;
  weekday: number;
}

/** The custom «YYYY-MM-DD» when it names a real day, else today (local time). */
export function stageDate(custom?: string, today: Date = new Date()): StageDate {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec((custom ?? '').trim());
  if (m) {
    const [year, month, day] = [Number(m[1]), Number(m[2]), Number(m[3])];
    const d = new Date(year, month - 1, day);
    if (month >= 1 && month <= 12 && d.getFullYear() === year && d.getMonth() === month - 1 && d.getDate() === day) {
      return { year, month, day, weekday: d.getDay() };
    }
  }
  return { year: today.getFullYear(), month: today.getMonth() + 1, day: today.getDate(), weekday: today.getDay() };
}

export const two = (n: number) => String(n).padStart(2, '0');
export const monthName = (d: StageDate) => MONTHS[d.month - 1];
export const weekdayName = (d: StageDate) => WEEKDAYS[d.weekday];
