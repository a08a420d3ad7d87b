// Browser side of the fonts and stages harness: exposes the font loader, imported
// fonts and the stage painter to Playwright as `window.fontsHarness`.
import { findTheme } from '../../src/engine/catalog/themes';
import { adaptPalette, applySurfaceAndOverrides } from '../../src/engine/colour';
import {
  createFontLoader, deleteCustomFont, FONTS, importFontFile, listCustomFonts, loadCustomFonts,
} from '../../src/engine/fonts';
import { DEFAULT_TYPOGRAPHY, type ResolvedBackground, type Typography } from '../../src/engine/prefs';
import { paintLightOverlay, paintSeal, paintStage, paintWatermark } from '../../src/engine/stage';
import type { StageBox, StageOptions } from '../../src/engine/stage/types';

const loaders = new Map<string, ReturnType<typeof createFontLoader>>();

/** Width of `text` drawn in `family` at 40px (falls back through monospace when absent). */
function measure(family: string, text: string, weight = 400): number {
  const ctx = document.createElement('canvas').getContext('2d')!;
  ctx.font = `${weight} 40px "${family}", serif`;
  return ctx.measureText(text).width;
}

export interface StageSample {
  themeId: string;
  ratioId?: string;
  width?: number;
  height?: number;
  scale?: number;
  background?: ResolvedBackground | null;
  typography?: Partial<Typography>;
  options?: StageOptions;
  overlay?: string;
  seal?: { text: string; style: 'zhuwen' | 'baiwen' };
  watermark?: string;
  showBox?: boolean;
}

const SIZES: Record<string, [number, number]> = { '3:4': [1080, 1440], '4:5': [1080, 1350], '1:1': [1080, 1080], '16:9': [1600, 900] };

/** Paints one stage (with its box outlined when asked) onto a new canvas. */
function drawStage(sample: StageSample): { canvas: HTMLCanvasElement; box: StageBox } {
  const ratio = sample.ratioId ?? '3:4';
  const [W, H] = SIZES[ratio];
  const scale = sample.scale ?? 0.5;
  const canvas = document.createElement('canvas');
  canvas.width = Math.round(W * scale);
  canvas.height = Math.round(H * scale);
  const ctx = canvas.getContext('2d')!;
  ctx.scale(scale, scale);
  const ty = { ...DEFAULT_TYPOGRAPHY, ...sample.typography };
  const theme = findTheme(sample.themeId);
  const background = sample.background ?? null;
  const palette = applySurfaceAndOverrides(adaptPalette(theme, background), ty.cardSurface, ty.accentOverride, ty.inkOverride);
  const box = paintStage(ctx, W, H, palette, ratio, ty.showDecorMark, ty.paddingPreset, background, {
    paperStack: ty.paperStack, bookmarkRibbon: ty.bookmarkRibbon, paperTexture: ty.paperTexture,
    cardRadius: ty.cardRadius, framePresentation: ty.framePresentation, decorMarkStyle: ty.decorMarkStyle,
    cardElevation: ty.cardElevation, transparentCard: ty.transparentCard, fontStack: '"LXGW WenKai", serif',
    ...sample.options,
  });
  if (sample.watermark) paintWatermark(ctx, W, H, sample.watermark, '"LXGW WenKai", serif', !!palette.dark);
  if (sample.seal) paintSeal(ctx, box.right - 60, box.bottom - 60, 56, palette.accent, sample.seal.text, sample.seal.style, '"LXGW WenKai", serif');
  if (sample.overlay) paintLightOverlay(ctx, W, H, sample.overlay, !!palette.dark, '2026-03-08');
  if (sample.showBox) {
    ctx.strokeStyle = 'rgba(255,0,128,0.6)';
    ctx.setLineDash([8, 6]);
    ctx.lineWidth = 2;
    ctx.strokeRect(box.left, box.top, box.width, box.bottom - box.top);
  }
  return { canvas, box };
}

/** A grid of stages with captions, as a PNG data URL. */
function contactSheet(samples: Array<StageSample & { label?: string }>, columns = 4): string {
  const cells = samples.map((sample) => ({ ...drawStage(sample), label: sample.label ?? sample.themeId }));
  const cw = Math.max(...cells.map((c) => c.canvas.width));
  const ch = Math.max(...cells.map((c) => c.canvas.height)) + 28;
  const sheet = document.createElement('canvas');
  sheet.width = cw * columns + 10 * (columns + 1);
  sheet.height = (ch + 10) * Math.ceil(cells.length / columns) + 10;
  const ctx = sheet.getContext('2d')!;
  ctx.fillStyle = '#777';
  ctx.fillRect(0, 0, sheet.width, sheet.height);
  cells.forEach((cell, i) => {
    const x = 10 + (i % columns) * (cw + 10);
    const y = 10 + Math.floor(i / columns) * (ch + 10);
    ctx.drawImage(cell.canvas, x, y);
    ctx.fillStyle = '#fff';
    ctx.font = '18px sans-serif';
    ctx.fillText(cell.label, x + 4, y + cell.canvas.height + 20);
  });
  return sheet.toDataURL('image/png');
}

/** RGBA of one logical point of a painted stage. */
function probe(sample: StageSample, points: Array<[number, number]>): number[][] {
  const { canvas } = drawStage({ ...sample, scale: 1 });
  const ctx = canvas.getContext('2d')!;
  return points.map(([x, y]) => Array.from(ctx.getImageData(x, y, 1, 1).data));
}

/** Mean and spread of the brightness inside a rectangle of a painted stage. */
function regionStats(sample: StageSample, x: number, y: number, w: number, h: number): { mean: number; distinct: number } {
  const { canvas } = drawStage({ ...sample, scale: 1 });
  const data = canvas.getContext('2d')!.getImageData(x, y, w, h).data;
  const seen = new Set<number>();
  let sum = 0;
  for (let i = 0; i < data.length; i += 4) {
    const v = data[i] + data[i + 1] + data[i + 2];
    seen.add(v);
    sum += v / 3;
  }
  return { mean: sum / (data.length / 4), distinct: seen.size };
}

const harness = {
  fonts: FONTS,
  async ensure(loaderName: string, fontId: string, text: string): Promise<string | null> {
    let loader = loaders.get(loaderName);
    if (!loader) loaders.set(loaderName, (loader = createFontLoader()));
    const font = FONTS.find((f) => f.id === fontId);
    if (!font) throw new Error(`no font ${fontId}`);
    return loader.ensure(font, text);
  },
  measure,
  /** Families registered through FontFace objects, with their status. */
  registeredFaces: () => Array.from(document.fonts).map((f) => `${f.family.replace(/"/g, '')}|${f.weight}|${f.status}`),
  fontLinks: () => Array.from(document.querySelectorAll('link[rel=stylesheet]')).map((l) => (l as HTMLLinkElement).getAttribute('href')),
  async importBytes(url: string | null, name: string, now: number) {
    const bytes = url ? await (await fetch(url)).arrayBuffer() : new TextEncoder().encode('definitely not a font file').buffer;
    try {
      return { font: await importFontFile(new File([bytes], name), now) };
    } catch (e) {
      return { error: (e as Error).message };
    }
  },
  listCustomFonts: async () => (await listCustomFonts()).map((r) => ({ id: r.id, name: r.name, family: r.family, fileName: r.fileName, bytes: r.buffer.byteLength })),
  loadCustomFonts,
  deleteCustomFont,
  contactSheet,
  probe,
  regionStats,
  stageBox: (sample: StageSample) => drawStage(sample).box,
};

declare global {
  interface Window {
    fontsHarness: typeof harness;
    pavuReady: boolean;
  }
}

window.fontsHarness = harness;
window.pavuReady = true;
