// The ten designed background scenes; each paints the whole canvas with gradients and paths.
import { hash01 } from './random';
import type { Ctx } from './types';
import { round } from './util';

type ScenePainter = (ctx: Ctx, W: number, H: number) => void;

const TAU = Math.PI * 2;

function fill(ctx: Ctx, W: number, H: number, style: string | CanvasGradient): void {
  ctx.fillStyle = style;
  ctx.fillRect(0, 0, W, H);
}

function stops(g: CanvasGradient, list: Array<[number, string]>): CanvasGradient {
  for (const [at, colour] of list) g.addColorStop(at, colour);
  return g;
}

function circle(ctx: Ctx, x: number, y: number, r: number, colour: string): void {
  ctx.beginPath();
  ctx.arc(x, y, r, 0, TAU);
  ctx.fillStyle = colour;
  ctx.fill();
}

const silkWave: ScenePainter = (ctx, W, H) => {
  fill(ctx, W, H, '#F5F2F8');
  const glow = ctx.createRadialGradient(0.25 * W, 0.18 * H, 0, 0.25 * W, 0.18 * H, 0.85 * W);
  fill(ctx, W, H, stops(glow, [[0, 'rgba(221,214,254,0.55)'], [0.55, 'rgba(251,207,232,0.25)'], [1, 'rgba(251,207,232,0)']]));
  const bands: Array<[number, number, string]> = [
    [0.24, 0.08, 'rgba(167,139,250,0.16)'],
    [0.52, 0.12, 'rgba(244,114,182,0.12)'],
    [0.78, 0.09, 'rgba(96,165,250,0.13)'],
  ];
  for (const [r, a, colour] of bands) {
    ctx.beginPath();
    ctx.moveTo(0, r * H);
    ctx.bezierCurveTo(0.32 * W, (r - a) * H, 0.68 * W, (r + 1.15 * a) * H, W, (r - 0.04) * H);
    ctx.lineTo(W, H);
    ctx.lineTo(0, H);
    ctx.closePath();
    ctx.fillStyle = colour;
    ctx.fill();
  }
};

const swissGrid: ScenePainter = (ctx, W, H) => {
  fill(ctx, W, H, '#F6F5F0');
  const p = Math.max(54, round(W / 18));
  ctx.beginPath();
  for (let x = p; x < W; x += p) {
    ctx.moveTo(x + 0.5, 0);
    ctx.lineTo(x + 0.5, H);
  }
  for (let y = p; y < H; y += p) {
    ctx.moveTo(0, y + 0.5);
    ctx.lineTo(W, y + 0.5);
  }
  ctx.strokeStyle = 'rgba(24,24,32,0.055)';
  ctx.lineWidth = 1;
  ctx.stroke();
  ctx.beginPath();
  for (let x = 3 * p; x < W - p; x += 4 * p) {
    for (let y = 3 * p; y < H - p; y += 4 * p) {
      ctx.moveTo(x - 6, y);
      ctx.lineTo(x + 6, y);
      ctx.moveTo(x, y - 6);
      ctx.lineTo(x, y + 6);
    }
  }
  ctx.strokeStyle = 'rgba(29,78,216,0.24)';
  ctx.lineWidth = 1.2;
  ctx.stroke();
};

const topography: ScenePainter = (ctx, W, H) => {
  fill(ctx, W, H, '#ECECE7');
  ctx.strokeStyle = 'rgba(30,41,35,0.08)';
  ctx.lineWidth = 1.25;
  const centres: Array<[number, number, number]> = [[0.18 * W, 0.22 * H, 8], [0.86 * W, 0.78 * H, 9]];
  for (const [cx, cy, rings] of centres) {
    for (let k = 1; k <= rings; k++) {
      ctx.beginPath();
      for (let t = 0; t <= TAU + 0.08; t += 0.12) {
        const m = 1 + 0.09 * Math.sin(3 * t + 0.6 * k) + 0.05 * Math.cos(5 * t - 0.4 * k);
        const x = cx + Math.cos(t) * 0.085 * W * k * m;
        const y = cy + Math.sin(t) * 0.068 * W * k * m;
        if (t === 0) ctx.moveTo(x, y);
        else ctx.lineTo(x, y);
      }
      ctx.stroke();
    }
  }
};

const sunHalo: ScenePainter = (ctx, W, H) => {
  fill(ctx, W, H, '#0D0E12');
  const a = 0.42 * Math.min(W, H);
  const [x, y] = [0.5 * W, 0.24 * H];
  const g = ctx.createRadialGradient(x, y, 0.38 * a, x, y, 1.4 * a);
  fill(ctx, W, H, stops(g, [
    [0, 'rgba(245,158,11,0.28)'], [0.35, 'rgba(217,119,6,0.14)'], [0.7, 'rgba(180,83,9,0.05)'], [1, 'rgba(180,83,9,0)'],
  ]));
  ctx.beginPath();
  ctx.arc(x, y, 0.52 * a, 0, TAU);
  ctx.strokeStyle = 'rgba(251,191,36,0.26)';
  ctx.lineWidth = 2;
  ctx.stroke();
};

const risographDuo: ScenePainter = (ctx, W, H) => {
  fill(ctx, W, H, '#F7F4EC');
  ctx.save();
  ctx.globalCompositeOperation = 'multiply';
  circle(ctx, 0.12 * W, 0.14 * H, 0.24 * W, 'rgba(37,99,235,0.16)');
  circle(ctx, 0.26 * W, 0.22 * H, 0.18 * W, 'rgba(234,88,12,0.16)');
  ctx.fillStyle = 'rgba(37,99,235,0.12)';
  ctx.fillRect(0.72 * W, 0.78 * H, 0.34 * W, 0.26 * H);
  circle(ctx, 0.84 * W, 0.86 * H, 0.16 * W, 'rgba(234,88,12,0.14)');
  ctx.restore();
};

const botanicalShadow: ScenePainter = (ctx, W, H) => {
  fill(ctx, W, H, '#F4F1EA');
  const M = Math.max(W, H);
  const g = ctx.createRadialGradient(0.9 * W, 0.08 * H, 0, 0.86 * W, 0.14 * H, 0.65 * M);
  fill(ctx, W, H, stops(g, [[0, 'rgba(255,251,235,0.95)'], [0.5, 'rgba(253,230,138,0.18)'], [1, 'rgba(253,230,138,0)']]));
  ctx.fillStyle = 'rgba(65,72,60,0.045)';
  const leaves: Array<[number, number, number, number, number]> = [
    [0.08, 0.1, 0.13, 0.036, -0.5],
    [0.14, 0.16, 0.11, 0.032, -0.2],
    [0.04, 0.2, 0.1, 0.028, -0.75],
  ];
  for (const [x, y, rx, ry, rot] of leaves) {
    ctx.beginPath();
    ctx.ellipse(x * W, y * H, rx * W, ry * H, rot, 0, TAU);
    ctx.fill();
  }
};

const cyberHorizon: ScenePainter = (ctx, W, H) => {
  fill(ctx, W, H, stops(ctx.createLinearGradient(0, 0, 0, H), [[0, '#090D18'], [0.7, '#11182D'], [1, '#1A173B']]));
  const a = 0.68 * H;
  const [x, y] = [0.5 * W, 1.48 * H];
  const g = ctx.createRadialGradient(x, y, 0.88 * a, x, y, 1.18 * a);
  fill(ctx, W, H, stops(g, [
    [0, 'rgba(139,92,246,0)'], [0.5, 'rgba(139,92,246,0.26)'], [0.78, 'rgba(56,189,248,0.16)'], [1, 'rgba(56,189,248,0)'],
  ]));
  ctx.beginPath();
  ctx.arc(x, y, a, 1.2 * Math.PI, 1.8 * Math.PI);
  ctx.strokeStyle = 'rgba(125,211,252,0.35)';
  ctx.lineWidth = 2;
  ctx.stroke();
};

const TERRAZZO_COLOURS = [
  'rgba(180,142,114,0.32)', 'rgba(116,136,128,0.28)', 'rgba(130,125,118,0.22)', 'rgba(198,120,92,0.24)', 'rgba(60,62,68,0.18)',
];
const CHIP: Array<[number, number]> = [[-0.5, -0.3], [0.45, -0.42], [0.52, 0.34], [-0.32, 0.45]];

const ceramicTerrazzo: ScenePainter = (ctx, W, H) => {
  fill(ctx, W, H, '#F3F1EC');
  for (let i = 0; i < 68; i++) {
    const x = hash01(3 * i + 1) * W;
    const y = hash01(3 * i + 2) * H;
    const size = 5 + 11 * hash01(3 * i + 3);
    const rotation = Math.PI * hash01(5 * i);
    ctx.save();
    ctx.translate(x, y);
    ctx.rotate(rotation);
    ctx.beginPath();
    CHIP.forEach(([cx, cy], k) => (k ? ctx.lineTo(cx * size, cy * size) : ctx.moveTo(cx * size, cy * size)));
    ctx.closePath();
    ctx.fillStyle = TERRAZZO_COLOURS[i % 5];
    ctx.fill();
    ctx.restore();
  }
};

const inkMountain: ScenePainter = (ctx, W, H) => {
  fill(ctx, W, H, stops(ctx.createLinearGradient(0, 0, 0, H), [[0, '#F5F3EB'], [1, '#E6EBE6']]));
  const ridges: Array<[number, number, string]> = [
    [0.64, 0.08, 'rgba(100,122,114,0.12)'],
    [0.74, 0.06, 'rgba(72,95,88,0.15)'],
    [0.85, 0.05, 'rgba(48,66,60,0.19)'],
  ];
  ridges.forEach(([b, a, colour], r) => {
    const yAt = (x: number) => {
      const s = x / W;
      return H * (b + 0.65 * a * Math.sin(2.2 * Math.PI * s + 1.4 * r) + 0.35 * a * Math.cos(4.5 * Math.PI * s + 2.1 * r));
    };
    ctx.beginPath();
    ctx.moveTo(0, yAt(0));
    for (let x = 24; x < W + 24; x += 24) ctx.lineTo(Math.min(x, W), yAt(Math.min(x, W)));
    ctx.lineTo(W, H);
    ctx.lineTo(0, H);
    ctx.closePath();
    ctx.fillStyle = colour;
    ctx.fill();
  });
};

const prismGlass: ScenePainter = (ctx, W, H) => {
  fill(ctx, W, H, stops(ctx.createLinearGradient(0, 0, W, H), [[0, '#EEF2FA'], [0.5, '#F6EFF7'], [1, '#E8F4F4']]));
  const strip = Math.max(28, round(W / 28));
  for (let x = 0; x < W; x += strip) {
    const g = stops(ctx.createLinearGradient(x, 0, x + strip, 0), [
      [0, 'rgba(255,255,255,0.55)'], [0.5, 'rgba(148,163,184,0.07)'], [1, 'rgba(255,255,255,0.32)'],
    ]);
    ctx.fillStyle = g;
    ctx.fillRect(x, 0, strip, H);
  }
};

export const SCENE_PAINTERS: Readonly<Record<string, ScenePainter>> = {
  'silk-wave': silkWave,
  'swiss-grid': swissGrid,
  topography,
  'sun-halo': sunHalo,
  'risograph-duo': risographDuo,
  'botanical-shadow': botanicalShadow,
  'cyber-horizon': cyberHorizon,
  'ceramic-terrazzo': ceramicTerrazzo,
  'ink-mountain': inkMountain,
  'prism-glass': prismGlass,
};

/** Paints a scene; an unknown id paints `silk-wave`. */
export function paintScene(ctx: Ctx, W: number, H: number, id: string): void {
  (SCENE_PAINTERS[id] ?? silkWave)(ctx, W, H);
}

