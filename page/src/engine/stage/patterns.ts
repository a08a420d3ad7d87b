// Procedural tiles (noise, paper textures, dot grids), generated once per key for the
// life of the page and painted as repeating patterns.
import { lcg } from './random';
import type { Ctx } from './types';
import { newCanvas, type ScratchCanvas, type ScratchContext } from './util';

export type PaperKind = 'cotton' | 'linen' | 'grid' | 'halftone';


const tiles = new Map<string, ScratchCanvas | null>();

function cachedTile(key: string, size: number, draw: (ctx: ScratchContext) => void): ScratchCanvas | null {
  if (!tiles.has(key)) {
    const tile = newCanvas(size, size);
    if (tile) draw(tile.ctx);
    tiles.set(key, tile?.canvas ?? null);
  }
  return tiles.get(key) ?? null;
}

function fillPattern(ctx: Ctx, tile: ScratchCanvas | null, x: number, y: number, w: number, h: number): void {
  if (!tile) return;
  const pattern = ctx.createPattern(tile, 'repeat');
  if (!pattern) return;
  ctx.save();
  ctx.fillStyle = pattern;
  ctx.fillRect(x, y, w, h);
  ctx.restore();
}

export const NOISE_TILE = 160;

/** Alpha values of the noise tile, row by row (0 = transparent). */
export function noiseAlphas(intensity: number): Uint8ClampedArray {
  const next = lcg(42197);
  const out = new Uint8ClampedArray(NOISE_TILE * NOISE_TILE);
  for (let i = 0; i < out.length; i++) {
    const v = next();
    if (v > 0.54) out[i] = Math.floor((v - 0.54) * 2.15 * intensity * 255 + 0.5);
  }
  return out;
}

export function paintNoise(ctx: Ctx, W: number, H: number, dark: boolean, intensity: number): void {
  const tile = cachedTile(`noise:${dark}:${intensity}`, NOISE_TILE, (t) => {
    const image = t.createImageData(NOISE_TILE, NOISE_TILE);
    const [r, g, b] = dark ? [255, 252, 249] : [22, 19, 16];
    noiseAlphas(intensity).forEach((alpha, i) => {
      if (!alpha) return;
      image.data.set([r, g, b, alpha], i * 4);
    });
    t.putImageData(image, 0, 0);
  });
  fillPattern(ctx, tile, 0, 0, W, H);
}

const PAPER_TILE: Record<PaperKind, number> = { cotton: 120, linen: 120, grid: 36, halftone: 20 };

function drawPaper(t: ScratchContext, kind: PaperKind, dark: boolean): void {
  const colour = (alphaDark: number, alphaLight: number) =>
    dark ? `rgba(255,255,255,${alphaDark})` : `rgba(28,25,21,${alphaLight})`;
  t.lineWidth = 1;
  switch (kind) {
    case 'cotton': {
      const next = lcg(13379);
      t.strokeStyle = colour(0.045, 0.038);
      t.lineWidth = 0.8;
      for (let i = 0; i < 42; i++) {
        const x = next() * 120;
        const y = next() * 120;
        const length = 8 + 14 * next();
        const angle = Math.PI * 2 * next();
        t.beginPath();
        t.moveTo(x, y);
        t.quadraticCurveTo(
          x + Math.cos(angle + 0.5) * length * 0.5,
          y + Math.sin(angle + 0.5) * length * 0.5,
          x + Math.cos(angle) * length,
          y + Math.sin(angle) * length,
        );
        t.stroke();
      }
      break;
    }
    case 'linen':
      t.strokeStyle = colour(0.038, 0.032);
      t.beginPath();
      for (let p = 0.5; p < 120; p += 6) {
        t.moveTo(p, 0);
        t.lineTo(p, 120);
        t.moveTo(0, p);
        t.lineTo(120, p);
      }
      t.stroke();
      break;
    case 'grid':
      t.strokeStyle = colour(0.055, 0.048);
      t.beginPath();
      t.moveTo(35.5, 0);
      t.lineTo(35.5, 36);
      t.moveTo(0, 35.5);
      t.lineTo(36, 35.5);
      t.stroke();
      break;
    case 'halftone':
      t.fillStyle = colour(0.055, 0.045);
      t.beginPath();
      t.arc(5, 5, 1.3, 0, Math.PI * 2);
      t.moveTo(16.3, 15);
      t.arc(15, 15, 1.3, 0, Math.PI * 2);
      t.fill();
      break;
  }
}

export function isPaperKind(kind: unknown): kind is PaperKind {
  return kind === 'cotton' || kind === 'linen' || kind === 'grid' || kind === 'halftone';
}

export function paintPaperTexture(ctx: Ctx, kind: PaperKind, dark: boolean, x: number, y: number, w: number, h: number): void {
  const size = PAPER_TILE[kind];
  fillPattern(ctx, cachedTile(`paper:${kind}:${dark}`, size, (t) => drawPaper(t, kind, dark)), x, y, w, h);
}

/** Notebook dots: one dot of radius 1.35 in the middle of each `size` cell. */
export function paintDotGrid(ctx: Ctx, W: number, H: number, colour: string, size = 30): void {
  const tile = cachedTile(`dots:${colour}:${size}`, size, (t) => {
    t.fillStyle = colour;
    t.beginPath();
    t.arc(size / 2, size / 2, 1.35, 0, Math.PI * 2);
    t.fill();
  });
  fillPattern(ctx, tile, 0, 0, W, H);
}
