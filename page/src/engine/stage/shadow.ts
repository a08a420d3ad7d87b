// Drop shadows drawn from small cached images.
//
// A canvas shadow blurs a layer as large as the shape on every fill, and for a card
// that layer is most of the canvas: allocating and blurring it dominated the render
// time. Blur and offset are given in drawing units and scaled to device pixels here,
// so for a given outline, device scale, blur, offset and colour the blurred image is
// always the same. Between the
// margins where an outline bends (the corners of a rounded rectangle) it is straight,
// and so is its blur: the cache keeps one copy of the outline squeezed to a short
// straight stretch, and drawing repeats one column and one row of it (nearest
// sampling, whole device pixels) to the full size.
import type { Ctx, StageRect } from './types';
import { newCanvas, setShadow, transformScale } from './util';

/** An outline to fill, traced at any size by `trace`. */
export interface ShadowShape {
  rect: StageRect;
  /** Adds the outline of `r` to the current path; it must use only r's fields. */
  trace: (ctx: Ctx, r: StageRect) => void;
  /**
   * Distances from the left and right edge (x) and from the top and bottom edge (y)
   * within which the outline bends; between them it runs straight. null: the outline
   * does not run straight along that axis and is never squeezed there.
   */
  straightX: readonly [number, number] | null;
  straightY: readonly [number, number] | null;
}

export interface ShadowStyle {
  colour: string;
  blur: number;
  offsetY: number;
}

/** Rounded rectangles run straight between their corners. */
export function roundedShape(rect: StageRect, trace: (ctx: Ctx, r: StageRect) => void): ShadowShape {
  const r = Math.max(0, Math.min(rect.radius, rect.w / 2, rect.h / 2));
  return { rect, trace, straightX: [r, r], straightY: [r, r] };
}

/** Fills the shape with `fill` over its drop shadow. */
export function fillWithShadow(ctx: Ctx, shape: ShadowShape, fill: string, shadow: ShadowStyle): void {
  ctx.save();
  const s = transformScale(ctx);
  const device = { colour: shadow.colour, blur: shadow.blur * s, offsetY: shadow.offsetY * s };
  if (!paintCachedShadow(ctx, shape, fill, device)) setShadow(ctx, shadow.colour, shadow.blur, shadow.offsetY);
  ctx.fillStyle = fill;
  ctx.beginPath();
  shape.trace(ctx, shape.rect);
  ctx.fill();
  ctx.restore();
}

interface ShadowImage {
  image: CanvasImageSource;
  width: number;
  height: number;
  /** Where the shape's top-left corner lies in the image, in whole device pixels. */
  left: number;
  top: number;
  /** The column and row that repeat when the shape is wider or taller. */
  splitX: number;
  splitY: number;
}

const MAX_IMAGES = 24;
const images = new Map<string, ShadowImage | null>();

/**
 * Draws the shadow alone from the cache, with blur and offset in device pixels; false
 * when the transform rotates or skews.
 */
function paintCachedShadow(ctx: Ctx, shape: ShadowShape, fill: string, style: ShadowStyle): boolean {
  const m = typeof ctx.getTransform === 'function' ? ctx.getTransform() : null;
  if (!m || m.b !== 0 || m.c !== 0 || !(m.a > 0) || !(m.d > 0) || !(style.blur >= 0) || !(style.offsetY >= 0)) return false;
  const { rect } = shape;
  const X0 = m.a * rect.x + m.e;
  const Y0 = m.d * rect.y + m.f;
  const ix = Math.floor(X0);
  const iy = Math.floor(Y0);
  // Blink blurs with a standard deviation of blur / 2; three of them and more is zero.
  const pad = Math.ceil(2 * style.blur) + 2;
  const cutX = squeeze(m.a * rect.w, m.a, shape.straightX, pad);
  const cutY = squeeze(m.d * rect.h, m.d, shape.straightY, pad);
  const local: StageRect = { x: 0, y: 0, w: rect.w - cutX / m.a, h: rect.h - cutY / m.d, radius: rect.radius };
  const path = recordPath(shape, local);
  const key = [m.a, m.d, X0 - ix, Y0 - iy, fill, style.colour, style.blur, style.offsetY, path.key].join('|');
  let entry = images.get(key);
  if (entry === undefined) {
    entry = drawShadowImage({ shape, local, fill, style, a: m.a, d: m.d, fx: X0 - ix, fy: Y0 - iy, pad, bounds: path.bounds });
    if (images.size >= MAX_IMAGES) images.delete(images.keys().next().value!);
  } else {
    images.delete(key);
  }
  images.set(key, entry);
  if (!entry) return false;
  ctx.save();
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.imageSmoothingEnabled = false;
  for (const [srcX, srcW, dstX, dstW] of spans(entry.width, entry.splitX, cutX)) {
    for (const [srcY, srcH, dstY, dstH] of spans(entry.height, entry.splitY, cutY)) {
      ctx.drawImage(entry.image, srcX, srcY, srcW, srcH, ix - entry.left + dstX, iy - entry.top + dstY, dstW, dstH);
    }
  }
  ctx.restore();
  return true;
}

/**
 * How many whole device pixels to take out of the straight stretch of an edge of
 * device length `size` so that more than twice the blur's reach of it remains.
 */
function squeeze(size: number, scale: number, straight: readonly [number, number] | null, pad: number): number {
  if (!straight) return 0;
  return Math.max(0, Math.floor(size - (straight[0] + straight[1]) * scale - 2 * pad - 4));
}

/** The middle of an edge's straight stretch, from where the edge starts in the image. */
function splitAt(start: number, size: number, scale: number, straight: readonly [number, number] | null): number {
  if (!straight) return 0;
  const [a, b] = [straight[0] * scale, straight[1] * scale];
  return Math.floor(start + a + (size - a - b) / 2);
}

/** Source and destination spans along one axis: the split line repeats cut + 1 times. */
function spans(size: number, split: number, cut: number): Array<[number, number, number, number]> {
  if (cut === 0) return [[0, size, 0, size]];
  const tail = size - split - 1;
  return [[0, split, 0, split], [split, 1, split, cut + 1], [split + 1, tail, split + cut + 1, tail]];
}

interface Bounds {
  minX: number;
  minY: number;
  maxX: number;
  maxY: number;
}

/**
 * The outline's path calls as text (equal keys draw equal outlines) and the box that
 * holds them: points, control points, and arcs as full circles.
 */
function recordPath(shape: ShadowShape, local: StageRect): { key: string; bounds: Bounds } {
  const parts: string[] = [];
  const b: Bounds = { minX: 0, minY: 0, maxX: local.w, maxY: local.h };
  const add = (x: number, y: number, r = 0) => {
    b.minX = Math.min(b.minX, x - r);
    b.minY = Math.min(b.minY, y - r);
    b.maxX = Math.max(b.maxX, x + r);
    b.maxY = Math.max(b.maxY, y + r);
  };
  const points = (args: number[]) => {
    for (let i = 0; i + 1 < args.length; i += 2) add(args[i], args[i + 1]);
  };
  const boxes: Record<string, (args: number[]) => void> = {
    moveTo: points,
    lineTo: points,
    quadraticCurveTo: points,
    bezierCurveTo: points,
    arcTo: (a) => points(a.slice(0, 4)),
    arc: (a) => add(a[0], a[1], a[2]),
    ellipse: (a) => add(a[0], a[1], Math.max(a[2], a[3])),
    rect: (a) => points([a[0], a[1], a[0] + a[2], a[1] + a[3]]),
    roundRect: (a) => points([a[0], a[1], a[0] + a[2], a[1] + a[3]]),
    closePath: () => {},
  };
  const recorder: Record<string, unknown> = {};
  for (const [name, box] of Object.entries(boxes)) {
    recorder[name] = (...args: unknown[]) => {
      parts.push(name, ...args.map(String));
      box(args.map(Number));
    };
  }
  shape.trace(recorder as unknown as Ctx, local);
  return { key: parts.join(','), bounds: b };
}

interface ImageJob {
  shape: ShadowShape;
  local: StageRect;
  fill: string;
  style: ShadowStyle;
  /** Device scale and the fraction of a device pixel where the shape starts. */
  a: number;
  d: number;
  fx: number;
  fy: number;
  pad: number;
  bounds: Bounds;
}

function drawShadowImage({ shape, local, fill, style, a, d, fx, fy, pad, bounds }: ImageJob): ShadowImage | null {
  const left = pad + Math.ceil(-a * bounds.minX);
  const top = pad + Math.ceil(-d * bounds.minY);
  const width = left + Math.ceil(fx + a * bounds.maxX) + pad;
  const height = top + Math.ceil(fy + d * bounds.maxY + style.offsetY) + pad;
  const canvas = newCanvas(width, height);
  if (!canvas) return null;
  const { ctx } = canvas;
  // The shape goes just off the image's left edge and only its shadow, moved back by
  // the shadow offset, lands on it. Near, not far: rasterisers switch to coarser
  // antialiasing for coordinates in the tens of thousands.
  const away = width;
  ctx.setTransform(a, 0, 0, d, left + fx - away, top + fy);
  ctx.shadowColor = style.colour;
  ctx.shadowBlur = style.blur;
  ctx.shadowOffsetX = away;
  ctx.shadowOffsetY = style.offsetY;
  ctx.fillStyle = fill;
  ctx.beginPath();
  shape.trace(ctx, local);
  ctx.fill();
  const image = 'transferToImageBitmap' in canvas.canvas ? canvas.canvas.transferToImageBitmap() : canvas.canvas;
  return {
    image, width, height, left, top,
    splitX: splitAt(left + fx, a * local.w, a, shape.straightX),
    splitY: splitAt(top + fy + style.offsetY, d * local.h, d, shape.straightY),
  };
}
