import type { Theme } from './catalog/themes';
import type { CardSurface, ResolvedBackground } from './style-record';

/**
 * The colours the renderer draws with: a theme's palette fields, possibly adapted to a
 * background, recoloured by a card surface or overridden, with the theme's other fields
 * carried along unchanged.
 */
export type Palette = Theme;

export interface Rgb {
  r: number;
  g: number;
  b: number;
}

export interface Hsv {
  /** Degrees, 0 ≤ h < 360 (0 for greys). */
  h: number;
  s: number;
  v: number;
}

export interface GradientLine {
  x0: number;
  y0: number;
  x1: number;
  y1: number;
}

export interface ExtractedPalette {
  dominantHex: string;
  secondaryHex: string;
  accentHex: string;
  meshColors: [string, string, string];
}

/** «#RRGGBB» upper case, or null for anything that is not «#RGB» / «#RRGGBB» (hash optional, any case). */
export function normalizeHex(text: unknown): string | null {
  if (typeof text !== 'string') return null;
  let digits = text.trim();
  if (digits.startsWith('#')) digits = digits.slice(1);
  if (/^[0-9a-f]{3}$/i.test(digits)) digits = digits.replace(/./g, (d) => d + d);
  return /^[0-9a-f]{6}$/i.test(digits) ? '#' + digits.toUpperCase() : null;
}

/** Channels 0–255; a text that does not normalise counts as black. */
export function hexToRgb(text: unknown): Rgb {
  const hex = normalizeHex(text) ?? '#000000';
  const value = parseInt(hex.slice(1), 16);
  return { r: (value >> 16) & 255, g: (value >> 8) & 255, b: value & 255 };
}

function channel(value: number): number {
  return Number.isFinite(value) ? Math.min(255, Math.max(0, Math.round(value))) : 0;
}

export function rgbToHex(r: number, g: number, b: number): string {
  return '#' + [r, g, b].map((c) => channel(c).toString(16).padStart(2, '0')).join('').toUpperCase();
}

export function hexToHsv(text: unknown): Hsv {
  const { r, g, b } = hexToRgb(text);
  const max = Math.max(r, g, b);
  const min = Math.min(r, g, b);
  const delta = max - min;
  let h = 0;
  if (delta > 0) {
    if (max === r) h = ((g - b) / delta) % 6;
    else if (max === g) h = (b - r) / delta + 2;
    else h = (r - g) / delta + 4;
    h *= 60;
    if (h < 0) h += 360;
  }
  return { h, s: max === 0 ? 0 : delta / max, v: max / 255 };
}

function unit(value: number): number {
  return Number.isFinite(value) ? Math.min(1, Math.max(0, value)) : 0;
}

export function hsvToHex(h: number, s: number, v: number): string {
  const hue = Number.isFinite(h) ? ((h % 360) + 360) % 360 : 0;
  const sat = unit(s);
  const val = unit(v);
  const c = val * sat;
  const x = c * (1 - Math.abs(((hue / 60) % 2) - 1));
  const m = val - c;
  const sector = Math.floor(hue / 60);
  const [r, g, b] = [
    [c, x, 0],
    [x, c, 0],
    [0, c, x],
    [0, x, c],
    [x, 0, c],
    [c, 0, x],
  ][sector];
  return rgbToHex((r + m) * 255, (g + m) * 255, (b + m) * 255);
}

function linear(c: number): number {
  const s = c / 255;
  return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
}

export function relativeLuminance(text: unknown): number {
  const { r, g, b } = hexToRgb(text);
  return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
}

export function contrastRatio(a: unknown, b: unknown): number {
  const la = relativeLuminance(a);
  const lb = relativeLuminance(b);
  return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05);
}

/** `a` laid over `b` at opacity `alpha`. */
export function blendHex(a: unknown, b: unknown, alpha: number): string {
  const x = hexToRgb(a);
  const y = hexToRgb(b);
  return rgbToHex(y.r + (x.r - y.r) * alpha, y.g + (x.g - y.g) * alpha, y.b + (x.b - y.b) * alpha);
}

/** A solid colour parsed from "#RRGGBB" or "rgba(r, g, b, a)" laid over `under`; null for anything else. */
export function solidOver(colour: string, under: string): string | null {
  const hex = normalizeHex(colour);
  if (hex) return hex;
  const m = /^rgba?\(\s*([\d.]+)\s*,\s*([\d.]+)\s*,\s*([\d.]+)\s*(?:,\s*([\d.]+)\s*)?\)$/i.exec(colour.trim());
  if (!m) return null;
  return blendHex(rgbToHex(+m[1], +m[2], +m[3]), under, m[4] === undefined ? 1 : +m[4]);
}

/**
 * `colour` moved towards `towards` in small steps until it reaches `minimum` contrast
 * against every ground; colours that are not hex are kept.
 */
export function readableOn(colour: string, grounds: readonly string[], towards: string, minimum: number): string {
  if (normalizeHex(colour) === null) return colour;
  const holds = (c: string) => grounds.every((g) => contrastRatio(c, g) >= minimum);
  for (let t = 0; t <= 1; t += 0.02) {
    const c = blendHex(towards, colour, t);
    if (holds(c)) return c;
  }
  return normalizeHex(towards) ?? colour;
}

/**
 * `colour` (hex or rgba) as it stands, when laid over each ground it reaches `minimum`
 * contrast; else its solid form over the first ground moved towards `towards`.
 */
export function readableColour(colour: string, grounds: readonly string[], towards: string, minimum: number): string {
  const solids = grounds.map((g) => solidOver(colour, g));
  if (!solids.length || solids.some((c) => c === null)) return colour;
  if (solids.every((c, i) => contrastRatio(c, grounds[i]) >= minimum)) return colour;
  return readableOn(solids[0]!, grounds, towards, minimum);
}

/** Black or white, whichever stands out more on the ground. */
export function poleFor(ground: string): string {
  return contrastRatio('#FFFFFF', ground) >= contrastRatio('#000000', ground) ? '#FFFFFF' : '#000000';
}

/** A fill's colour and opacity, from "#RRGGBB" or "rgba(r, g, b, a)"; null for anything else. */
function fillParts(colour: string): { hex: string; alpha: number } | null {
  const hex = normalizeHex(colour);
  if (hex) return { hex, alpha: 1 };
  const m = /^rgba?\(\s*([\d.]+)\s*,\s*([\d.]+)\s*,\s*([\d.]+)\s*(?:,\s*([\d.]+)\s*)?\)$/i.exec(colour.trim());
  return m ? { hex: rgbToHex(+m[1], +m[2], +m[3]), alpha: m[4] === undefined ? 1 : +m[4] } : null;
}

/**
 * `fill` made thinner until `text` over it, on every ground, reaches `minimum` contrast:
 * a highlight never hides the letters it marks.
 */
export function fillUnder(fill: string, text: string, grounds: readonly string[], minimum: number): string {
  const parts = fillParts(fill);
  if (!parts) return fill;
  const holds = (alpha: number) => grounds.every((g) => {
    const under = blendHex(parts.hex, g, alpha);
    const ink = solidOver(text, under);
    return ink === null || contrastRatio(ink, under) >= minimum;
  });
  if (holds(parts.alpha)) return fill;
  let alpha = parts.alpha;
  while (alpha > 0.02 && !holds(alpha)) alpha -= 0.02;
  const { r, g, b } = hexToRgb(parts.hex);
  return `rgba(${r},${g},${b},${Math.max(0, Math.round(alpha * 100) / 100)})`;
}

/** Body text reaches 4.5:1 on its ground, with room for grain, washes and light. */
export const BODY_CONTRAST = 5.2;
/** An unreadable ink chosen in the panels is replaced by one this firm. */
export const REPLACED_INK_CONTRAST = 10;
/** Accent marks, list numbers and ornaments reach 3:1, with the same room. */
export const MARK_CONTRAST = 3.5;
/** Muted labels reach 3:1 with room for the paper's grain and washes. */
export const LABEL_CONTRAST = 3.4;

/**
 * The last word on a card's colours, after background, surface, overrides and looks:
 * every colour that carries text or a mark moves towards a readable one where it would
 * vanish on the grounds it is drawn on, and a highlight fill thins until its letters read.
 */
export function readablePalette(p: Palette, grounds: readonly string[], highlightStyle: string): Palette {
  if (!grounds.length) return p;
  // An ink that cannot be read is replaced by a firm one, not one at the edge of readable:
  // grey text looks washed out and leaves a highlight under it no room to show.
  const pole = poleFor(grounds[0]);
  const kept = readableColour(p.ink, grounds, pole, BODY_CONTRAST) === p.ink;
  const ink = kept ? p.ink : readableColour(p.ink, grounds, pole, REPLACED_INK_CONTRAST);
  const inkSolid = solidOver(ink, grounds[0]) ?? ink;
  const result: Palette = {
    ...p,
    ink,
    soft: readableColour(p.soft, grounds, inkSolid, BODY_CONTRAST),
    muted: readableColour(p.muted, grounds, inkSolid, LABEL_CONTRAST),
    accent: readableColour(p.accent, grounds, inkSolid, MARK_CONTRAST),
  };
  if (highlightStyle === 'pill' || highlightStyle === 'marker' || highlightStyle === 'half-band') {
    // a half band covers only the lower part of the letters, which keep the ink
    const text = highlightStyle !== 'half-band' && p.highlightTextColor ? p.highlightTextColor : ink;
    result.highlightBg = fillUnder(p.highlightBg, text, grounds, BODY_CONTRAST);
  }
  return result;
}

/** Whether the palette's text is light, so that it sits on a dark ground. */
export function inkIsLight(p: Palette): boolean {
  const ink = solidOver(p.ink, p.dark ? '#000000' : '#FFFFFF');
  return ink !== null && relativeLuminance(ink) > 0.4;
}

/** Ends of a linear gradient across a W × H box; 0° points up, 90° right. */
export function gradientLine(width: number, height: number, angle: number): GradientLine {
  const t = (angle * Math.PI) / 180;
  const dx = Math.sin(t);
  const dy = -Math.cos(t);
  const half = (Math.abs(width * dx) + Math.abs(height * dy)) / 2;
  const cx = width / 2;
  const cy = height / 2;
  return { x0: cx - dx * half, y0: cy - dy * half, x1: cx + dx * half, y1: cy + dy * half };
}

/** Per-channel average. */
export function mixHex(a: unknown, b: unknown): string {
  const x = hexToRgb(a);
  const y = hexToRgb(b);
  return rgbToHex((x.r + y.r) / 2, (x.g + y.g) / 2, (x.b + y.b) / 2);
}

/** The one colour that stands for a background when measuring contrast. */
export function representativeColour(background: ResolvedBackground): string {
  switch (background.kind) {
    case 'solid':
      return normalizeHex(background.color) ?? '#FFFFFF';
    case 'gradient':
      return background.via !== undefined
        ? (normalizeHex(background.via) ?? '#FFFFFF')
        : mixHex(background.from, background.to);
    default:
      return normalizeHex(background.bg) ?? '#FFFFFF';
  }
}

const DARK_THRESHOLD = 0.34;

export function isBackgroundDark(background: ResolvedBackground): boolean {
  const L = relativeLuminance;
  switch (background.kind) {
    case 'solid':
      return L(background.color) < DARK_THRESHOLD;
    case 'gradient':
      return background.via !== undefined
        ? 0.3 * L(background.from) + 0.4 * L(background.via) + 0.3 * L(background.to) < DARK_THRESHOLD
        : (L(background.from) + L(background.to)) / 2 < DARK_THRESHOLD;
    case 'scene':
      return background.dark === true || L(background.bg) < DARK_THRESHOLD;
    case 'mesh': {
      if (background.dark !== undefined) return background.dark;
      const colours = [background.bg, ...background.meshColors];
      return colours.reduce((sum, c) => sum + L(c), 0) / colours.length < DARK_THRESHOLD;
    }
  }
}

/** Whether an accent reads against a colour; accents that are not hex cannot be measured and are kept. */
function accentHolds(accent: string, against: string, minimum: number): boolean {
  return normalizeHex(accent) === null || contrastRatio(accent, against) >= minimum;
}

const DARK_GROUND_ACCENT = '#E5B869';
const LIGHT_GROUND_ACCENT = '#B8432A';

/** A theme's palette made readable on a user-chosen background. */
export function adaptPalette(theme: Theme, background: ResolvedBackground | null | undefined): Palette {
  const palette: Palette = { ...theme };
  if (!background || theme.surface !== undefined) return palette;
  const dark = isBackgroundDark(background);
  const rep = representativeColour(background);
  const fallbackAccent = dark ? DARK_GROUND_ACCENT : LIGHT_GROUND_ACCENT;
  if (dark === (theme.dark === true)) {
    if (!accentHolds(theme.accent, rep, 2.6)) palette.accent = fallbackAccent;
    return palette;
  }
  delete palette.highlightTextColor;
  const accent = accentHolds(theme.accent, rep, 3.2) ? theme.accent : fallbackAccent;
  return dark
    ? {
        ...palette,
        dark: true,
        ink: '#F5F4F0',
        soft: '#CBC9C2',
        muted: '#94928B',
        rule: 'rgba(255,255,255,0.18)',
        highlightBg: 'rgba(242,198,109,0.28)',
        accent,
      }
    : {
        ...palette,
        dark: false,
        ink: '#171716',
        soft: '#4D4C48',
        muted: '#87857F',
        rule: 'rgba(23,23,22,0.14)',
        highlightBg: 'rgba(245,158,11,0.24)',
        accent,
      };
}

type SurfaceColours = Pick<Palette, 'ink' | 'soft' | 'muted' | 'rule' | 'highlightBg'> & { surface: string };

const CARD_SURFACE_COLOURS: Record<Exclude<CardSurface, 'theme'>, SurfaceColours> = {
  'pure-white': { surface: '#FFFFFF', ink: '#141413', soft: '#52524E', muted: '#9A9993', rule: '#E7E4DC', highlightBg: 'rgba(250,204,21,0.34)' },
  'warm-paper': { surface: '#FAF6EC', ink: '#211E1A', soft: '#5E564C', muted: '#968B7E', rule: '#E6DEC9', highlightBg: 'rgba(245,158,11,0.28)' },
  frosted: { surface: 'rgba(255,255,255,0.78)', ink: '#17171A', soft: '#4E4C57', muted: '#888494', rule: 'rgba(23,23,26,0.11)', highlightBg: 'rgba(251,146,60,0.28)' },
  obsidian: { surface: 'rgba(18,20,27,0.90)', ink: '#F4F4F0', soft: '#C5C7D0', muted: '#7B8090', rule: 'rgba(255,255,255,0.14)', highlightBg: 'rgba(226,168,86,0.30)' },
};

function rgba(hex: string, alpha: number): string {
  const { r, g, b } = hexToRgb(hex);
  return `rgba(${r}, ${g}, ${b}, ${alpha})`;
}

/** Recolours the card surface (only palettes that have one), then applies the accent and ink overrides. */
export function applySurfaceAndOverrides(
  palette: Palette,
  cardSurface: CardSurface | string,
  accentOverride: string | null | undefined,
  inkOverride: string | null | undefined,
): Palette {
  let result: Palette = { ...palette };
  const colours = CARD_SURFACE_COLOURS[cardSurface as Exclude<CardSurface, 'theme'>];
  if (palette.surface !== undefined && cardSurface !== 'theme' && colours) {
    result = { ...result, ...colours };
    delete result.highlightTextColor;
    if (cardSurface === 'obsidian' && !accentHolds(result.accent, '#12141B', 3)) result.accent = '#E2A856';
  }
  const accent = normalizeHex(accentOverride);
  if (accent) {
    result.accent = accent;
    result.highlightBg = rgba(accent, 0.24);
    delete result.highlightTextColor;
  }
  const ink = normalizeHex(inkOverride);
  if (ink) {
    result.ink = ink;
    result.soft = rgba(ink, 0.74);
    result.muted = rgba(ink, 0.5);
  }
  return result;
}

const FALLBACK_EXTRACTED = { dominant: '#EFE7D8', secondary: '#D8C7B2', accent: '#C94A29' };

interface Bucket {
  count: number;
  r: number;
  g: number;
  b: number;
}

function distance(a: Rgb, b: Rgb): number {
  return Math.hypot(a.r - b.r, a.g - b.g, a.b - b.b);
}

function towardsMiddle(value: number, step: number): number {
  return Math.min(255, Math.max(0, value > 128 ? value - step : value + step));
}

/**
 * Three colours that stand for an image, from its RGBA pixels (the page draws the image at 48 × 48 first).
 * Pixels are bucketed by the top four bits of each channel; mostly transparent pixels are skipped.
 */
export function extractPalette(rgba: ArrayLike<number> | null | undefined, width: number, height: number): ExtractedPalette {
  const buckets = new Map<number, Bucket>();
  const pixels = rgba && width > 0 && height > 0 ? Math.min(Math.floor(width) * Math.floor(height), Math.floor(rgba.length / 4)) : 0;
  for (let i = 0; i < pixels; i++) {
    const o = i * 4;
    if (rgba![o + 3] < 128) continue;
    const r = rgba![o];
    const g = rgba![o + 1];
    const b = rgba![o + 2];
    const key = ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4);
    const bucket = buckets.get(key);
    if (bucket) {
      bucket.count++;
      bucket.r += r;
      bucket.g += g;
      bucket.b += b;
    } else {
      buckets.set(key, { count: 1, r, g, b });
    }
  }
  if (buckets.size === 0) return extracted(FALLBACK_EXTRACTED.dominant, FALLBACK_EXTRACTED.secondary, FALLBACK_EXTRACTED.accent);

  // Array sort is stable, so equal counts keep the order in which buckets were first met.
  const ranked = [...buckets.values()]
    .map((bucket) => {
      const colour = { r: bucket.r / bucket.count, g: bucket.g / bucket.count, b: bucket.b / bucket.count };
      const max = Math.max(colour.r, colour.g, colour.b);
      const min = Math.min(colour.r, colour.g, colour.b);
      return { colour, count: bucket.count, saturation: max === 0 ? 0 : (max - min) / max };
    })
    .sort((a, b) => b.count - a.count);

  const dominant = ranked[0].colour;
  const secondary =
    ranked.find((entry) => distance(entry.colour, dominant) >= 55)?.colour ??
    ranked[1]?.colour ?? {
      r: towardsMiddle(dominant.r, 28),
      g: towardsMiddle(dominant.g, 24),
      b: towardsMiddle(dominant.b, 20),
    };
  let accent = secondary;
  let bestScore = -Infinity;
  for (const entry of ranked) {
    if (distance(entry.colour, dominant) < 45) continue;
    const score = entry.saturation * Math.sqrt(entry.count);
    if (score > bestScore) {
      bestScore = score;
      accent = entry.colour;
    }
  }
  const hex = (c: Rgb) => rgbToHex(c.r, c.g, c.b);
  return extracted(hex(dominant), hex(secondary), hex(accent));
}

function extracted(dominantHex: string, secondaryHex: string, accentHex: string): ExtractedPalette {
  return { dominantHex, secondaryHex, accentHex, meshColors: [dominantHex, secondaryHex, accentHex] };
}
