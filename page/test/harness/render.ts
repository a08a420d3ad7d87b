// Browser side of the render harness: renders cards with the real engine and exposes
// probes, contact sheets and timings to Playwright as `window.pavuEngine`.
import { GRADIENTS } from '../../src/engine/catalog/gradients';
import { MESHES } from '../../src/engine/catalog/meshes';
import { ACCENT_PRESETS, INK_PRESETS } from '../../src/engine/catalog/presets';
import { findRatio, RATIOS } from '../../src/engine/catalog/ratios';
import { SCENES } from '../../src/engine/catalog/scenes';
import { SOLIDS } from '../../src/engine/catalog/solids';
import { TEXTURE_LOOKS } from '../../src/engine/catalog/textures';
import { findTheme, THEMES } from '../../src/engine/catalog/themes';
import { FONTS } from '../../src/engine/fonts';
import {
  DEFAULT_AUTHOR, DEFAULT_QR, DEFAULT_TYPOGRAPHY,
  type AuthorInfo, type QrSettings, type ResolvedBackground, type Typography,
} from '../../src/engine/prefs';
import { renderCard } from '../../src/engine/render';
import { bytesToBase64 } from '../../src/engine/base64';
import type { ExportFormat } from '../../src/engine/prefs';
import { encodeCanvas, FORMAT_TYPES } from '../../src/shell/export/encode';
import { encodeQr } from '../../src/engine/render/qr';
import type { RenderOptions, RenderResult } from '../../src/engine/render';
import type { DrawnBox } from '../../src/engine/render/types';
import { relativeLuminance, rgbToHex } from '../../src/engine/colour';
import { fillWithShadow, roundedShape, type ShadowShape } from '../../src/engine/stage/shadow';
import type { PhotoMode, StageRect } from '../../src/engine/stage/types';
import { roundRectPath } from '../../src/engine/stage/util';
import type { SlideMeta } from '../../src/engine/types-text';

export interface CardSample {
  text?: string;
  themeId?: string;
  fontId?: string;
  ratioId?: string;
  typography?: Partial<Typography>;
  attribution?: string;
  kicker?: string;
  author?: Partial<AuthorInfo>;
  qrCode?: Partial<QrSettings>;
  slideMeta?: SlideMeta;
  /** A background override; leave out to resolve it from the typography. */
  background?: ResolvedBackground | null;
  photoMode?: PhotoMode;
  avatar?: boolean;
  scale?: 1 | 2;
  /** Caption in a contact sheet. */
  label?: string;
}

export interface RenderInfo {
  truncated: boolean;
  effectiveFontSize: number;
  logicalWidth: number;
  logicalHeight: number;
  pixelWidth: number;
  pixelHeight: number;
}

/** What is wrong with one rendered card. */
export interface AuditResult {
  label: string;
  truncated: boolean;
  /** Text boxes not inside the card box. */
  outside: string[];
  /** Text boxes crossing an ornament box. */
  collisions: string[];
  /** Muted labels below 3:1 against the pixels around them. */
  faint: string[];
  /** Body text below 4.5:1, accent marks and list numbers below 3:1, highlighted letters below 4.5:1 on their fill. */
  unreadable: string[];
}

export interface SheetOptions {
  title: string;
  columns: number;
  cellWidth: number;
}

export interface CatalogIds {
  themes: string[];
  ratios: string[];
  scenes: string[];
  meshes: string[];
  solids: string[];
  gradients: string[];
  accents: string[];
  inks: string[];
  textureLooks: { id: string; lightOverlay: string; paperTexture: string; cardSurface: string; highlightStyle: string; cardElevation: string }[];
}

export interface ShadowCase {
  scale: number;
  rect: StageRect;
  /** A speech-bubble tail hanging below the bottom left, as the chat card has. */
  tail?: boolean;
  fill: string;
  colour: string;
  blur: number;
  offsetY: number;
}

export interface ShadowComparison {
  /** Largest channel difference between the cached and the canvas's own shadow. */
  maxDiff: number;
  /** Pixels the canvas's own shadow darkened outside the shape. */
  shaded: number;
  /** Image pieces drawn for the cached shadow (0: it fell back to the canvas's own). */
  pieces: number;
}

export interface PavuEngineHarness {
  catalog(): CatalogIds;
  render(sample: CardSample): RenderInfo;
  /** Boxes the last card drew. */
  drawn(): DrawnBox[];
  /** Renders each sample at scale 1 and checks its layout and muted labels. */
  audit(samples: CardSample[]): AuditResult[];
  /** RGBA of the last card at logical coordinates. */
  pixel(x: number, y: number): [number, number, number, number];
  /** Pixels of the last card within `tolerance` per channel of the colour, inside a logical region. */
  countColour(hex: string, tolerance: number, region?: { x: number; y: number; w: number; h: number }): number;
  /** Pixels of the last card inside a logical region whose channels differ by more than `spread` (colour, not grey). */
  countVivid(spread: number, region: { x: number; y: number; w: number; h: number }): number;
  /** Logical bounding box of the last card's pixels near the colour, or null. */
  colourBox(hex: string, tolerance: number): { x: number; y: number; w: number; h: number } | null;
  sheet(samples: CardSample[], options: SheetOptions): string;
  /** Fills a shape over its shadow from the cache and with the canvas's own shadow, and compares. */
  compareShadow(c: ShadowCase): ShadowComparison;
  /**
   * The last card's drawn QR block read back from its pixels (true = dark module), and the
   * matrix the content encodes to; null when no block was drawn.
   */
  readQr(content: string): { read: boolean[][]; encoded: boolean[][]; devicePxPerModule: number } | null;
  /** Median render time in ms. */
  benchRender(sample: CardSample, runs: number): number;
  /** Median encoding time in ms of the last card by the browser's own encoder on the page. */
  benchEncode(type: 'image/png' | 'image/jpeg' | 'image/webp', runs: number): Promise<number>;
  /** Median time in ms from the last card to its file by the studio's export encoder, after one warm-up. */
  benchStudioEncode(format: ExportFormat, runs: number): Promise<number>;
  /**
   * The same through a given copy of the studio's encoding worker: where this harness runs
   * as one script inside the studio page, its own worker cannot load, the studio's can.
   */
  benchWorkerEncode(workerUrl: string, format: ExportFormat, runs: number): Promise<number>;
  /** The last card encoded by the studio's export encoder, as Base64. */
  studioEncode(format: ExportFormat): Promise<string>;
}

declare global {
  interface Window {
    pavuEngine: PavuEngineHarness;
    pavuReady: boolean;
  }
}

function sampleCanvas(w: number, h: number, paint: (ctx: CanvasRenderingContext2D) => void): HTMLCanvasElement {
  const c = document.createElement('canvas');
  c.width = w;
  c.height = h;
  paint(c.getContext('2d')!);
  return c;
}

// A painted landscape stands in for a user's photo.
const PHOTO = sampleCanvas(1200, 800, (ctx) => {
  const sky = ctx.createLinearGradient(0, 0, 0, 800);
  sky.addColorStop(0, '#F6B27A');
  sky.addColorStop(0.55, '#E98A7B');
  sky.addColorStop(1, '#5B4A6E');
  ctx.fillStyle = sky;
  ctx.fillRect(0, 0, 1200, 800);
  ctx.fillStyle = '#FFE3B0';
  ctx.beginPath();
  ctx.arc(820, 380, 90, 0, Math.PI * 2);
  ctx.fill();
  ctx.fillStyle = '#3E3553';
  ctx.beginPath();
  ctx.moveTo(0, 620);
  ctx.quadraticCurveTo(300, 420, 620, 600);
  ctx.quadraticCurveTo(900, 470, 1200, 580);
  ctx.lineTo(1200, 800);
  ctx.lineTo(0, 800);
  ctx.fill();
});

const AVATAR = sampleCanvas(120, 120, (ctx) => {
  ctx.fillStyle = '#C94A29';
  ctx.fillRect(0, 0, 120, 120);
  ctx.fillStyle = '#FDF6EC';
  ctx.font = 'bold 64px sans-serif';
  ctx.textAlign = 'center';
  ctx.textBaseline = 'middle';
  ctx.fillText('砚', 60, 64);
});

function renderSample(sample: CardSample, scale?: 1 | 2): RenderResult {
  const typography: Typography = { ...DEFAULT_TYPOGRAPHY, ...sample.typography };
  if (scale) typography.exportScale = scale;
  else if (sample.scale) typography.exportScale = sample.scale;
  if (sample.typography?.decorMarkStyle) typography.showDecorMark = sample.typography.decorMarkStyle !== 'none';
  if (sample.attribution) typography.showAttribution = sample.typography?.showAttribution ?? true;
  if (sample.kicker) typography.showKicker = sample.typography?.showKicker ?? true;
  const options: RenderOptions = {
    author: { ...DEFAULT_AUTHOR, ...sample.author },
    qrCode: { ...DEFAULT_QR, ...sample.qrCode },
  };
  if (sample.background !== undefined) options.backgroundOverride = sample.background;
  if (sample.slideMeta) options.slideMeta = sample.slideMeta;
  if (sample.photoMode && sample.photoMode !== 'none') {
    options.photoImage = PHOTO;
    options.photoMode = sample.photoMode;
  }
  if (sample.avatar) options.avatarImage = AVATAR;
  const font = FONTS.find((f) => f.id === sample.fontId) ?? FONTS[0];
  return renderCard(
    { text: sample.text ?? '', attribution: sample.attribution ?? '', kicker: sample.kicker ?? '' },
    findTheme(sample.themeId ?? 'gallery'),
    font,
    findRatio(sample.ratioId ?? '3:4'),
    typography,
    options,
  );
}

let last: RenderResult | null = null;

function compareShadow(c: ShadowCase): ShadowComparison {
  const trace = (ctx: CanvasRenderingContext2D | Parameters<ShadowShape['trace']>[0], r: StageRect) => {
    roundRectPath(ctx, r.x, r.y, r.w, r.h, r.radius);
    if (!c.tail) return;
    const bottom = r.y + r.h;
    ctx.moveTo(r.x + 52, bottom - 2);
    ctx.lineTo(r.x + 38, bottom + 26);
    ctx.lineTo(r.x + 86, bottom - 2);
    ctx.closePath();
  };
  const shape: ShadowShape = c.tail
    ? { rect: c.rect, trace, straightX: [Math.max(c.rect.radius, 88), c.rect.radius], straightY: [c.rect.radius, Math.max(c.rect.radius, 4)] }
    : roundedShape(c.rect, trace);
  const W = Math.ceil(c.rect.x * 2 + c.rect.w);
  const H = Math.ceil(c.rect.y * 2 + c.rect.h + 40);
  let pieces = 0;
  const draw = (cached: boolean) => {
    const canvas = sampleCanvas(W * c.scale, H * c.scale, (ctx) => {
      ctx.scale(c.scale, c.scale);
      ctx.fillStyle = '#FFFFFF';
      ctx.fillRect(0, 0, W, H);
      if (cached) {
        const drawImage = ctx.drawImage.bind(ctx) as (...a: unknown[]) => void;
        (ctx as unknown as { drawImage: (...a: unknown[]) => void }).drawImage = (...a) => {
          pieces++;
          drawImage(...a);
        };
        fillWithShadow(ctx, shape, c.fill, { colour: c.colour, blur: c.blur, offsetY: c.offsetY });
        return;
      }
      ctx.shadowColor = c.colour;
      ctx.shadowBlur = c.blur * c.scale;
      ctx.shadowOffsetY = c.offsetY * c.scale;
      ctx.fillStyle = c.fill;
      ctx.beginPath();
      trace(ctx, c.rect);
      ctx.fill();
    });
    return canvas.getContext('2d')!.getImageData(0, 0, canvas.width, canvas.height).data;
  };
  const own = draw(false);
  const cached = draw(true);
  let maxDiff = 0;
  let shaded = 0;
  for (let i = 0; i < own.length; i += 4) {
    for (let k = 0; k < 4; k++) maxDiff = Math.max(maxDiff, Math.abs(own[i + k] - cached[i + k]));
    if (own[i] < 250) shaded++;
  }
  return { maxDiff, shaded, pieces };
}

const MUTED_ROLES = new Set(['page number', 'author meta', 'author handle', 'qr caption', 'kicker']);
const STAGE_LABELS = new Set(['date', 'stub', 'label', 'masthead']);
const BODY_ROLES = new Set(['paragraph', 'heading', 'list', 'quote', 'callout']);
const MARK_ROLES = new Set(['list number', 'bullet', 'quote bar', 'quote mark', 'opening quote', 'opening bar', 'opening dot', 'drop cap']);

const inside = (a: DrawnBox, b: DrawnBox) => a.x >= b.x - 0.5 && a.y >= b.y - 0.5 && a.x + a.w <= b.x + b.w + 0.5 && a.y + a.h <= b.y + b.h + 0.5;
const crosses = (a: DrawnBox, b: DrawnBox) => a.x + 0.5 < b.x + b.w && b.x + 0.5 < a.x + a.w && a.y + 0.5 < b.y + b.h && b.y + 0.5 < a.y + a.h;
const inset = (b: DrawnBox, d: number): DrawnBox => ({ ...b, x: b.x + d, y: b.y + d, w: b.w - 2 * d, h: b.h - 2 * d });
const name = (b: DrawnBox) => `${b.role} @${Math.round(b.x)},${Math.round(b.y)} ${Math.round(b.w)}x${Math.round(b.h)}`;

/**
 * Contrast of a label's ink against the colour around it: the ground is the commonest
 * colour in a ring just outside its box, the ink the pixel inside that differs most.
 */
const LINEAR = Array.from({ length: 256 }, (_, c) => relativeLuminance(rgbToHex(c, 0, 0)) / 0.2126);

function labelContrast(card: RenderResult, b: DrawnBox, groundInside = false): number {
  const ctx = card.canvas.getContext('2d')!;
  const pad = 4;
  const x0 = Math.max(0, Math.floor(b.x) - pad);
  const y0 = Math.max(0, Math.floor(b.y) - pad);
  const w = Math.min(card.canvas.width - x0, Math.ceil(b.w) + 2 * pad);
  const h = Math.min(card.canvas.height - y0, Math.ceil(b.h) + 2 * pad);
  const d = ctx.getImageData(x0, y0, w, h).data;
  const counts = new Map<number, { n: number; r: number; g: number; b: number }>();
  for (let y = 0; y < h; y++) {
    for (let x = 0; x < w; x++) {
      const ring = !(x >= 2 && x < w - 2 && y >= 2 && y < h - 2);
      const within = x >= pad && x < w - pad && y >= pad && y < h - pad;
      if (groundInside ? !within : !ring) continue;
      const i = (y * w + x) * 4;
      // grain varies the ground by a few levels: count colours in coarse bins, keep each bin's mean
      const key = ((d[i] >> 4) << 8) | ((d[i + 1] >> 4) << 4) | (d[i + 2] >> 4);
      const bin = counts.get(key) ?? { n: 0, r: 0, g: 0, b: 0 };
      counts.set(key, { n: bin.n + 1, r: bin.r + d[i], g: bin.g + d[i + 1], b: bin.b + d[i + 2] });
    }
  }
  const ground = [...counts.values()].sort((a, c) => c.n - a.n)[0];
  const lum = (r: number, g: number, bl: number) => 0.2126 * LINEAR[r] + 0.7152 * LINEAR[g] + 0.0722 * LINEAR[bl];
  const lg = lum(Math.round(ground.r / ground.n), Math.round(ground.g / ground.n), Math.round(ground.b / ground.n));
  let lo = lg;
  let hi = lg;
  for (let y = pad; y < h - pad; y++) {
    for (let x = pad; x < w - pad; x++) {
      const i = (y * w + x) * 4;
      const l = lum(d[i], d[i + 1], d[i + 2]);
      if (l < lo) lo = l;
      if (l > hi) hi = l;
    }
  }
  return Math.max((lg + 0.05) / (lo + 0.05), (hi + 0.05) / (lg + 0.05));
}

function audit(sample: CardSample): AuditResult {
  const card = renderSample(sample, 1);
  const boxes = card.drawn;
  const frame = boxes.find((b) => b.kind === 'card')!;
  const texts = boxes.filter((b) => b.kind === 'text' && b.w > 0);
  const marks = boxes.filter((b) => b.kind === 'ornament');
  const result: AuditResult = {
    label: sample.label ?? '',
    truncated: card.truncated,
    outside: texts.filter((t) => !inside(t, frame)).map(name),
    collisions: [
      ...texts.flatMap((t) => marks.filter((m) => crosses(t, m)).map((m) => `${name(t)} × ${name(m)}`)),
      // the stage's own words are ornaments to the layout, but a ribbon must not hide them either
      ...marks.filter((m) => m.role === 'ribbon').flatMap((r) => marks.filter((m) => STAGE_LABELS.has(m.role) && crosses(r, m)).map((m) => `${name(r)} × ${name(m)}`)),
    ],
    faint: texts.filter((t) => MUTED_ROLES.has(t.role))
      .map((t) => [t, labelContrast(card, t)] as const)
      .filter(([, c]) => c < 3)
      .map(([t, c]) => `${name(t)} ${c.toFixed(2)}:1`),
    unreadable: boxes
      .map((b) => {
        const minimum = BODY_ROLES.has(b.role) && b.kind === 'text' ? 4.5 : MARK_ROLES.has(b.role) ? 3 : b.kind === 'fill' ? 4.5 : 0;
        // a fill is measured inside: its letters against the fill itself
        return [b, minimum, minimum && b.w > 2 && b.h > 2 ? labelContrast(card, b.kind === 'fill' ? inset(b, 3) : b, b.kind === 'fill') : 0] as const;
      })
      .filter(([, minimum, c]) => minimum > 0 && c < minimum)
      .map(([b, , c]) => `${name(b)} ${c.toFixed(2)}:1`),
  };
  card.canvas.width = 0;
  return result;
}

function info(r: RenderResult): RenderInfo {
  const { truncated, effectiveFontSize, logicalWidth, logicalHeight, pixelWidth, pixelHeight } = r;
  return { truncated, effectiveFontSize, logicalWidth, logicalHeight, pixelWidth, pixelHeight };
}

function lastCard(): RenderResult {
  if (!last) throw new Error('nothing rendered yet');
  return last;
}

function hexRgb(hex: string): [number, number, number] {
  const n = parseInt(hex.replace('#', ''), 16);
  return [(n >> 16) & 255, (n >> 8) & 255, n & 255];
}

function median(xs: number[]): number {
  const s = [...xs].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
}

function sheet(samples: CardSample[], o: SheetOptions): string {
  const gap = 18;
  const labelH = 22;
  const cards = samples.map((sample) => ({ sample, card: renderSample(sample, 1) }));
  const rows: (typeof cards)[] = [];
  for (let i = 0; i < cards.length; i += o.columns) rows.push(cards.slice(i, i + o.columns));
  const rowHeights = rows.map((row) => Math.max(...row.map(({ card }) => (card.logicalHeight * o.cellWidth) / card.logicalWidth)) + labelH + gap);
  const width = o.columns * (o.cellWidth + gap) + gap;
  const height = 56 + rowHeights.reduce((a, b) => a + b, 0);
  const out = sampleCanvas(width, Math.ceil(height), (ctx) => {
    ctx.fillStyle = '#2B2B30';
    ctx.fillRect(0, 0, width, height);
    ctx.fillStyle = '#F4F4F5';
    ctx.font = '600 22px sans-serif';
    ctx.fillText(o.title, gap, 36);
    let y = 56;
    rows.forEach((row, r) => {
      row.forEach(({ sample, card }, c) => {
        const x = gap + c * (o.cellWidth + gap);
        const h = (card.logicalHeight * o.cellWidth) / card.logicalWidth;
        ctx.fillStyle = '#D4D4D8';
        ctx.font = '13px sans-serif';
        ctx.fillText(sample.label ?? sample.themeId ?? '', x, y + 15);
        // a checkerboard shows transparent stages
        ctx.fillStyle = '#3F3F46';
        ctx.fillRect(x, y + labelH, o.cellWidth, h);
        ctx.drawImage(card.canvas, x, y + labelH, o.cellWidth, h);
        if (card.truncated) {
          ctx.fillStyle = '#F87171';
          ctx.fillText('偏满', x + o.cellWidth - 30, y + 15);
        }
      });
      y += rowHeights[r];
    });
  });
  for (const { card } of cards) card.canvas.width = 0;
  return out.toDataURL('image/png');
}

window.pavuEngine = {
  catalog: () => ({
    themes: THEMES.map((t) => t.id),
    ratios: RATIOS.map((r) => r.id),
    scenes: SCENES.map((x) => x.id),
    meshes: MESHES.map((x) => x.id),
    solids: SOLIDS.map((x) => x.id),
    gradients: GRADIENTS.map((x) => x.id),
    accents: ACCENT_PRESETS.map((x) => x.color),
    inks: INK_PRESETS.map((x) => x.color),
    textureLooks: TEXTURE_LOOKS.map(({ id, lightOverlay, paperTexture, cardSurface, highlightStyle, cardElevation }) => ({
      id, lightOverlay, paperTexture, cardSurface, highlightStyle, cardElevation,
    })),
  }),
  render(sample) {
    last = renderSample(sample);
    return info(last);
  },
  drawn: () => lastCard().drawn,
  audit: (samples) => samples.map(audit),
  pixel(x, y) {
    const card = lastCard();
    const s = card.pixelWidth / card.logicalWidth;
    const d = card.canvas.getContext('2d')!.getImageData(Math.floor(x * s), Math.floor(y * s), 1, 1).data;
    return [d[0], d[1], d[2], d[3]];
  },
  countColour(hex, tolerance, region) {
    const card = lastCard();
    const s = card.pixelWidth / card.logicalWidth;
    const r = region ?? { x: 0, y: 0, w: card.logicalWidth, h: card.logicalHeight };
    const d = card.canvas.getContext('2d')!.getImageData(Math.floor(r.x * s), Math.floor(r.y * s), Math.ceil(r.w * s), Math.ceil(r.h * s)).data;
    const [cr, cg, cb] = hexRgb(hex);
    let n = 0;
    for (let i = 0; i < d.length; i += 4) {
      if (Math.abs(d[i] - cr) <= tolerance && Math.abs(d[i + 1] - cg) <= tolerance && Math.abs(d[i + 2] - cb) <= tolerance) n++;
    }
    return n;
  },
  countVivid(spread, r) {
    const card = lastCard();
    const s = card.pixelWidth / card.logicalWidth;
    const d = card.canvas.getContext('2d')!.getImageData(Math.floor(r.x * s), Math.floor(r.y * s), Math.ceil(r.w * s), Math.ceil(r.h * s)).data;
    let n = 0;
    for (let i = 0; i < d.length; i += 4) {
      if (Math.max(d[i], d[i + 1], d[i + 2]) - Math.min(d[i], d[i + 1], d[i + 2]) > spread) n++;
    }
    return n;
  },
  colourBox(hex, tolerance) {
    const card = lastCard();
    const s = card.pixelWidth / card.logicalWidth;
    const { width, height } = card.canvas;
    const d = card.canvas.getContext('2d')!.getImageData(0, 0, width, height).data;
    const [cr, cg, cb] = hexRgb(hex);
    let x0 = Infinity, y0 = Infinity, x1 = -1, y1 = -1;
    for (let i = 0; i < d.length; i += 4) {
      if (Math.abs(d[i] - cr) > tolerance || Math.abs(d[i + 1] - cg) > tolerance || Math.abs(d[i + 2] - cb) > tolerance) continue;
      const p = i / 4;
      const x = p % width;
      const y = (p - x) / width;
      x0 = Math.min(x0, x); x1 = Math.max(x1, x); y0 = Math.min(y0, y); y1 = Math.max(y1, y);
    }
    return x1 < 0 ? null : { x: x0 / s, y: y0 / s, w: (x1 - x0 + 1) / s, h: (y1 - y0 + 1) / s };
  },
  readQr(content) {
    const card = lastCard();
    const block = card.drawn.find((b) => b.kind === 'ornament' && b.role === 'qr');
    const matrix = encodeQr(content);
    if (!block || !matrix) return null;
    const s = card.pixelWidth / card.logicalWidth;
    const [bx, by, bw, bh] = [block.x, block.y, block.w, block.h].map((v) => Math.round(v * s));
    const d = card.canvas.getContext('2d')!.getImageData(bx, by, bw, bh).data;
    const darkAt = (x: number, y: number) => {
      const i = (Math.floor(y) * bw + Math.floor(x)) * 4;
      return 0.299 * d[i] + 0.587 * d[i + 1] + 0.114 * d[i + 2] < 128;
    };
    // The finder patterns sit in three corners of the grid: the dark pixels' extent is the grid.
    let x0 = bw, y0 = bh, x1 = -1, y1 = -1;
    for (let y = 0; y < bh; y++) {
      for (let x = 0; x < bw; x++) {
        if (!darkAt(x, y)) continue;
        x0 = Math.min(x0, x); x1 = Math.max(x1, x); y0 = Math.min(y0, y); y1 = Math.max(y1, y);
      }
    }
    const n = matrix.size;
    const cell = (x1 - x0 + 1) / n;
    const rows = (f: (r: number, c: number) => boolean) => Array.from({ length: n }, (_, r) => Array.from({ length: n }, (_, c) => f(r, c)));
    return {
      read: rows((r, c) => darkAt(x0 + (c + 0.5) * cell, y0 + (r + 0.5) * ((y1 - y0 + 1) / n))),
      encoded: rows((r, c) => matrix.dark(r, c)),
      devicePxPerModule: cell,
    };
  },
  sheet,
  compareShadow,
  benchRender(sample, runs) {
    const times: number[] = [];
    for (let i = 0; i < runs; i++) {
      const t0 = performance.now();
      const card = renderSample(sample);
      // reading one pixel waits for the drawing to finish
      card.canvas.getContext('2d')!.getImageData(0, 0, 1, 1);
      times.push(performance.now() - t0);
      card.canvas.width = 0;
    }
    return median(times);
  },
  async benchEncode(type, runs) {
    const card = lastCard();
    const times: number[] = [];
    for (let i = 0; i < runs; i++) {
      const t0 = performance.now();
      await new Promise<Blob | null>((resolve) => card.canvas.toBlob(resolve, type, 0.94));
      times.push(performance.now() - t0);
    }
    return median(times);
  },
  async benchStudioEncode(format, runs) {
    const card = lastCard();
    await encodeCanvas(card.canvas, format);
    const times: number[] = [];
    for (let i = 0; i < runs; i++) {
      const t0 = performance.now();
      await encodeCanvas(card.canvas, format);
      times.push(performance.now() - t0);
    }
    return median(times);
  },
  async benchWorkerEncode(workerUrl, format, runs) {
    const card = lastCard();
    const worker = new Worker(workerUrl);
    const { type, quality } = FORMAT_TYPES[format];
    const once = async () => {
      const bitmap = await createImageBitmap(card.canvas);
      return new Promise<void>((resolve, reject) => {
        worker.onmessage = ({ data }) => (data.bytes ? resolve() : reject(new Error('encoding failed')));
        worker.postMessage({ id: 1, bitmap, type, quality }, [bitmap]);
      });
    };
    try {
      await once();
      const times: number[] = [];
      for (let i = 0; i < runs; i++) {
        const t0 = performance.now();
        await once();
        times.push(performance.now() - t0);
      }
      return median(times);
    } finally {
      worker.terminate();
    }
  },
  async studioEncode(format) {
    return bytesToBase64(await encodeCanvas(lastCard().canvas, format));
  },
};

// Installed copies of the catalogue fonts are used by name; make sure they are loaded.
void Promise.all([
  document.fonts.load('400 48px "LXGW WenKai"', '砚页海报ABC'),
  document.fonts.load('700 48px "LXGW WenKai"', '砚页海报ABC'),
]).finally(() => {
  window.pavuReady = true;
});
