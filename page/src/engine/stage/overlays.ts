// Light effects painted over the whole finished card.
import type { Ctx, LightOverlayKind } from './types';
import { round, setShadow, stageDate, transparent, two } from './util';

function radial(
  ctx: Ctx, W: number, H: number,
  x0: number, y0: number, r0: number, x1: number, y1: number, r1: number,
  stops: Array<[number, string]>,
): void {
  const g = ctx.createRadialGradient(x0, y0, r0, x1, y1, r1);
  for (const [at, colour] of stops) g.addColorStop(at, colour);
  ctx.fillStyle = g;
  ctx.fillRect(0, 0, W, H);
}

function blinds(ctx: Ctx, W: number, H: number, dark: boolean): void {
  const a = Math.max(120, round(0.16 * Math.min(W, H)));
  const o = 1.1 * Math.max(W, H);
  const slat = dark ? 'rgba(255,246,228,0.055)' : 'rgba(255,252,240,0.28)';
  const slatSoft = dark ? 'rgba(255,246,228,0.03)' : 'rgba(255,252,240,0.14)';
  ctx.save();
  ctx.translate(0.35 * W, 0.18 * H);
  ctx.rotate(-0.46);
  for (let t = -0.45 * o; t < 0.35 * o; t += a) {
    const g = ctx.createLinearGradient(0, t, 0, t + 0.72 * a);
    g.addColorStop(0, transparent(slat));
    g.addColorStop(0.45, slat);
    g.addColorStop(0.7, slatSoft);
    g.addColorStop(1, transparent(slat));
    ctx.fillStyle = g;
    ctx.fillRect(-0.6 * o, t, 1.2 * o, 0.72 * a);
  }
  ctx.restore();
  const M = Math.max(W, H);
  radial(ctx, W, H, 0.18 * W, 0.08 * H, 0, 0.24 * W, 0.14 * H, 0.62 * M, dark
    ? [[0, 'rgba(255,245,224,0.10)'], [0.55, 'rgba(255,245,224,0.04)'], [1, 'rgba(255,245,224,0)']]
    : [[0, 'rgba(255,252,242,0.42)'], [0.55, 'rgba(255,250,236,0.16)'], [1, 'rgba(255,250,236,0)']]);
}

function dappled(ctx: Ctx, W: number, H: number, dark: boolean): void {
  const M = Math.max(W, H);
  const patches: Array<[number, number, number, string]> = [
    // on a light card sunlit patches warm the paper and the leaf shade stays a faint warm tint, never grey
    [0.82, 0.16, 0.28, dark ? 'rgba(255,244,214,0.07)' : 'rgba(255,226,160,0.20)'],
    [0.68, 0.28, 0.18, dark ? 'rgba(255,244,214,0.05)' : 'rgba(255,226,160,0.14)'],
    [0.16, 0.78, 0.32, dark ? 'rgba(0,0,0,0.22)' : 'rgba(150,112,48,0.05)'],
    [0.3, 0.88, 0.2, dark ? 'rgba(0,0,0,0.18)' : 'rgba(150,112,48,0.04)'],
  ];
  for (const [x, y, r, colour] of patches) {
    radial(ctx, W, H, x * W, y * H, 0.08 * r * M, x * W, y * H, r * M, [[0, colour], [1, transparent(colour)]]);
  }
}

function leak(ctx: Ctx, W: number, H: number, dark: boolean): void {
  const M = Math.max(W, H);
  const [x0, y0] = [0.06 * W, 0.14 * H];
  radial(ctx, W, H, x0, y0, 0, x0, y0, 0.65 * M, [
    [0, dark ? 'rgba(251,146,60,0.18)' : 'rgba(251,146,60,0.15)'],
    [0.45, dark ? 'rgba(244,63,94,0.08)' : 'rgba(251,191,36,0.07)'],
    [1, 'rgba(251,146,60,0)'],
  ]);
  const [x1, y1] = [0.94 * W, 0.88 * H];
  const far = dark ? 'rgba(245,158,11,0.12)' : 'rgba(244,114,182,0.09)';
  radial(ctx, W, H, x1, y1, 0, x1, y1, 0.48 * M, [[0, far], [1, transparent(far)]]);
}

function paperFold(ctx: Ctx, W: number, H: number, dark: boolean): void {
  const y = round(0.5 * H);
  const g = ctx.createLinearGradient(0, y - 10, 0, y + 10);
  g.addColorStop(0, 'rgba(30,24,18,0)');
  g.addColorStop(0.46, dark ? 'rgba(0,0,0,0.22)' : 'rgba(30,24,18,0.06)');
  g.addColorStop(0.5, dark ? 'rgba(255,255,255,0.09)' : 'rgba(255,255,255,0.45)');
  g.addColorStop(0.56, dark ? 'rgba(0,0,0,0.12)' : 'rgba(30,24,18,0.03)');
  g.addColorStop(1, 'rgba(30,24,18,0)');
  ctx.fillStyle = g;
  ctx.fillRect(0, y - 10, W, 20);
}

function prism(ctx: Ctx, W: number, H: number, dark: boolean): void {
  const M = Math.max(W, H);
  if (dark) {
    const glows: Array<[number, number, string]> = [
      [0.02, 0.01, 'rgba(125,211,252,0.14)'],
      [0.08, -0.02, 'rgba(244,114,182,0.12)'],
      [-0.04, 0.05, 'rgba(253,224,71,0.10)'],
    ];
    for (const [dx, dy, colour] of glows) {
      const [x, y] = [(0.78 + dx) * W, (0.14 + dy) * H];
      radial(ctx, W, H, x, y, 0, x, y, 0.42 * M, [
        [0, colour], [0.6, colour.replace(/[\d.]+\)$/, '0.03)')], [1, transparent(colour)],
      ]);
    }
    return;
  }
  // on a light card stacked glows mix to grey: lay the spectrum out as one soft band instead
  ctx.save();
  ctx.translate(0.8 * W, 0.12 * H);
  ctx.rotate(-0.62);
  const length = 0.62 * M;
  const band = ctx.createLinearGradient(-length / 2, 0, length / 2, 0);
  band.addColorStop(0, 'rgba(56,189,248,0)');
  band.addColorStop(0.25, 'rgba(56,189,248,0.13)');
  band.addColorStop(0.5, 'rgba(244,114,182,0.10)');
  band.addColorStop(0.75, 'rgba(251,191,36,0.14)');
  band.addColorStop(1, 'rgba(251,191,36,0)');
  ctx.fillStyle = band;
  // thin strips fade the band out across its width
  const strips = 24;
  const half = 0.09 * M;
  for (let k = 0; k < strips; k++) {
    const t = (k + 0.5) / strips * 2 - 1;
    ctx.globalAlpha = Math.exp(-((t / 0.5) ** 2));
    ctx.fillRect(-length / 2, -half + (k * 2 * half) / strips, length, (2 * half) / strips + 0.5);
  }
  ctx.restore();
}

function filmDate(ctx: Ctx, W: number, H: number, dark: boolean, customDate?: string): void {
  const w = 0.6 * Math.max(20, round(0.024 * W));
  ctx.fillStyle = dark ? 'rgba(255,255,255,0.06)' : 'rgba(20,18,16,0.08)';
  ctx.beginPath();
  for (let y = 36; y < H - 36; y += 54) {
    for (const x of [10, W - 10 - w]) {
      ctx.moveTo(x + 3, y);
      ctx.arcTo(x + w, y, x + w, y + 22, 3);
      ctx.arcTo(x + w, y + 22, x, y + 22, 3);
      ctx.arcTo(x, y + 22, x, y, 3);
      ctx.arcTo(x, y, x + w, y, 3);
      ctx.closePath();
    }
  }
  ctx.fill();
  const d = stageDate(customDate);
  ctx.save();
  ctx.font = 'bold 20px "Courier New", Courier, monospace';
  ctx.textAlign = 'right';
  ctx.textBaseline = 'alphabetic';
  ctx.fillStyle = 'rgba(251,146,60,0.88)';
  setShadow(ctx, 'rgba(249,115,22,0.65)', 10);
  ctx.fillText(`'${two(d.year % 100)} ${two(d.month)} ${two(d.day)}`, W - 46, H - 32);
  ctx.restore();
}

/** Paints a light effect over the whole canvas; `none` paints nothing. */
export function paintLightOverlay(
  ctx: Ctx, W: number, H: number, kind: LightOverlayKind | string, dark: boolean, customDate?: string,
): void {
  ctx.save();
  switch (kind) {
    case 'blinds': blinds(ctx, W, H, dark); break;
    case 'dappled': dappled(ctx, W, H, dark); break;
    case 'leak': leak(ctx, W, H, dark); break;
    case 'paper-fold': paperFold(ctx, W, H, dark); break;
    case 'prism': prism(ctx, W, H, dark); break;
    case 'film-date': filmDate(ctx, W, H, dark, customDate); break;
  }
  ctx.restore();
}
