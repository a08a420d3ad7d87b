import { describe, expect, it } from 'vitest';
import { findTheme, THEMES } from '../src/engine/catalog/themes';
import type { Palette } from '../src/engine/colour';
import { applyMarginPreset, cardRadiusFor } from '../src/engine/stage/effects';
import { paintStage } from '../src/engine/stage/paint';
import { LAYOUT_IDS } from '../src/engine/stage/layouts';
import type { StageBox, StageOptions } from '../src/engine/stage/types';
import { stageDate } from '../src/engine/stage/util';

interface Call { name: string; args: unknown[]; state: Record<string, unknown> }

/** A 2D context that records every call with the style state at that moment. */
function recordingContext() {
  const calls: Call[] = [];
  const state: Record<string, unknown> = { fillStyle: '#000', globalAlpha: 1, shadowBlur: 0 };
  const stack: Array<Record<string, unknown>> = [];
  const gradient = () => ({ addColorStop: () => {} });
  const ctx = new Proxy({} as Record<string, unknown>, {
    get(_, prop: string) {
      if (prop in state) return state[prop];
      return (...args: unknown[]) => {
        calls.push({ name: prop, args, state: { ...state } });
        if (prop === 'save') stack.push({ ...state });
        if (prop === 'restore') Object.assign(state, stack.pop());
        if (prop === 'createLinearGradient' || prop === 'createRadialGradient') return gradient();
        if (prop === 'measureText') return { width: String(args[0]).length * 10 };
        return undefined;
      };
    },
    set(_, prop: string, value) {
      state[prop] = value;
      return true;
    },
  });
  return { ctx: ctx as unknown as CanvasRenderingContext2D, calls };
}

const SIZES: Record<string, [number, number]> = { '3:4': [1080, 1440], '4:5': [1080, 1350], '1:1': [1080, 1080], '16:9': [1600, 900] };

function stage(themeId: string, ratio = '3:4', options: StageOptions = {}, extra: { marks?: boolean; palette?: Partial<Palette>; preset?: 'compact' | 'normal' | 'airy' } = {}) {
  const { ctx, calls } = recordingContext();
  const [W, H] = SIZES[ratio];
  const palette = { ...findTheme(themeId), ...extra.palette } as Palette;
  const box = paintStage(ctx, W, H, palette, ratio, extra.marks ?? true, extra.preset ?? 'normal', null, options);
  return { box, calls };
}

const pickBox = (b: StageBox) => [b.left, b.right, b.top, b.bottom, b.kickerY, b.footerRuleYOffset, b.quoteStyle, b.defaultCenter];

describe('stage boxes', () => {
  it.each<[string, string, unknown[]]>([
    ['gallery', '3:4', [138, 942, 152, 1296, 112, 30, 'serif', false]],
    ['gallery', '16:9', [142, 1458, 118, 786, 102, 30, 'serif', false]],
    ['monolith', '16:9', [120, 1480, 116, 812, 82, 28, 'none', false]],
    ['cinema', '4:5', [108, 972, 140, 1214, 106, 26, 'dot', true]],
    ['calendar', '3:4', [130, 950, 248, 1310, 236, 26, 'bar', false]],
    ['ticket', '1:1', [126, 954, 140, 876, 104, 24, 'serif', false]],
    ['terminal', '16:9', [128, 1472, 138, 800, 76, 26, 'bar', false]],
    ['receipt-memo', '3:4', [130, 950, 179, 1303, 161, 24, 'rule', false]],
    ['acid-zine', '1:1', [118, 950, 166, 944, 144, 24, 'bar', false]],
    ['museum-gold', '3:4', [128, 952, 148, 1296, 108, 28, 'serif', true]],
    ['vermilion', '3:4', [120, 960, 146, 1298, 104, 26, 'serif', true]],
    ['chat', '3:4', [126, 954, 150, 1286, 108, 24, 'none', false]],
    ['polaroid', '3:4', [144, 936, 160, 1206, 128, 22, 'serif', false]],
    ['swiss-poster', '3:4', [114, 966, 178, 1320, 152, 26, 'dot', false]],
  ])('%s at %s', (theme, ratio, expected) => {
    expect(pickBox(stage(theme, ratio).box)).toEqual(expected);
  });

  it('paints every catalogue theme at every ratio with a sane box', () => {
    for (const theme of THEMES) {
      for (const ratio of Object.keys(SIZES)) {
        const [W, H] = SIZES[ratio];
        const { box } = stage(theme.id, ratio);
        expect(box.width, `${theme.id} ${ratio}`).toBe(box.right - box.left);
        expect(box.left).toBeGreaterThan(0);
        expect(box.right).toBeLessThan(W);
        expect(box.bottom - box.top, `${theme.id} ${ratio}`).toBeGreaterThan(H * 0.5);
        expect(box.kickerY).toBeLessThanOrEqual(box.top);
      }
    }
    expect(LAYOUT_IDS).toEqual(expect.arrayContaining(THEMES.map((t) => t.layout)));
  });

  it('reports the card sheet of card layouts only', () => {
    expect(stage('gallery').box.cardRect).toEqual({ x: 56, y: 56, w: 968, h: 1328, radius: 18 });
    expect(stage('receipt-memo').box.cardRect).toEqual({ x: 74, y: 56, w: 932, h: 1328, radius: 2 });
    expect(stage('chat').box.cardRect).toEqual({ x: 56, y: 56, w: 968, h: 1302, radius: 30 });
    expect(stage('swiss').box.cardRect).toBeUndefined();
  });

  it('starts the swiss kicker past the accent bar that leads its line', () => {
    const bar = (calls: Call[]) => calls.find((c) => c.name === 'fillRect' && c.args[2] === 34 && c.args[3] === 8)?.args as number[] | undefined;
    const tall = stage('swiss', '3:4');
    const [x, , w] = bar(tall.calls)!;
    expect(tall.box.kickerLeft).toBe(x + w + 6);
    expect(tall.box.kickerLeft).toBeGreaterThan(tall.box.left);
    // wide cards already start the box there
    expect(stage('swiss', '16:9').box.kickerLeft).toBe(stage('swiss', '16:9').box.left);
    const plain = stage('swiss', '3:4', {}, { marks: false });
    expect(bar(plain.calls)).toBeUndefined();
    expect(plain.box.kickerLeft).toBeUndefined();
  });

  it.each(['vinyl', 'monolith', 'placard', 'chat', 'terminal', 'swiss'])('starts the %s kicker past the ornaments on its line', (theme) => {
    for (const ratio of Object.keys(SIZES)) {
      const { box } = stage(theme, ratio);
      const onLine = (box.marks ?? []).filter((m) => m.y <= box.kickerY + 8 && m.y + m.h >= box.kickerY - 24 && m.x < 540);
      expect(onLine.length, `${theme} ${ratio}`).toBeGreaterThan(0);
      for (const m of onLine) expect(box.kickerLeft!, `${theme} ${ratio} ${m.role}`).toBeGreaterThanOrEqual(m.x + m.w + 6);
    }
  });

  it('stops the swiss-poster column rule at the header band, above the text', () => {
    for (const ratio of Object.keys(SIZES)) {
      const { box, calls } = stage('swiss-poster', ratio);
      const lineTo = calls.filter((c) => c.name === 'lineTo').map((c) => c.args as number[]);
      const moveTo = calls.filter((c) => c.name === 'moveTo').map((c) => c.args as number[]);
      const vertical = lineTo.filter(([x, y]) => moveTo.some(([mx, my]) => mx === x && my !== y));
      expect(vertical.length, ratio).toBeGreaterThan(0);
      for (const [, y] of vertical) expect(y, ratio).toBeLessThan(box.top - 30);
    }
  });

  it('reports no theme quote style when marks are hidden or the style is not the theme', () => {
    expect(stage('gallery', '3:4', {}, { marks: false }).box.quoteStyle).toBe('none');
    expect(stage('gallery', '3:4', { decorMarkStyle: 'dot' }).box.quoteStyle).toBe('none');
  });

  it('draws an unknown layout like forest', () => {
    const forest = stage('forest').box;
    expect(stage('forest', '3:4', {}, { palette: { layout: 'no-such-layout' } }).box).toEqual(forest);
  });
});

describe('margin presets', () => {
  it('moves the gallery box on 3:4 from 138 to 127 when compact', () => {
    const box = stage('gallery', '3:4', {}, { preset: 'compact' }).box;
    expect([box.left, box.right, box.width]).toEqual([127, 953, 826]);
  });

  it.each([
    ['airy keeps within a quarter of the width', 'airy', { left: 300, top: 100, bottom: 1300 }, [270, 108, 1292]],
    ['compact never goes below 48', 'compact', { left: 50, top: 50, bottom: 1400 }, [48, 48, 1392]],
    ['keeps at least 200 of height', 'airy', { left: 100, top: 370, bottom: 400 }, [109, 374.4, 574.4]],
  ] as const)('%s', (_, preset, b, [left, top, bottom]) => {
    const base: StageBox = { ...b, right: 1080 - b.left, width: 1080 - 2 * b.left, defaultCenter: false, quoteStyle: 'none', kickerY: 0, footerRuleYOffset: 0 };
    const out = applyMarginPreset(base, 1080, 1440, preset);
    expect([out.left, out.top, out.bottom].map((v) => Math.round(v * 10) / 10)).toEqual([left, top, bottom]);
    expect(out.right).toBe(1080 - left);
  });
});

describe('card radius', () => {
  it.each([
    ['gallery', 18, 'theme', 18],
    ['gallery', 18, 'sharp', 2],
    ['gallery', 18, 'rounded', 28],
    ['aurora-dawn', 30, 'rounded', 40],
    ['calendar', 18, 'rounded', 28],
    ['placard', 6, 'rounded', 28],
    ['swiss-poster', 4, 'rounded', 28],
    ['spotlight-card', 26, 'rounded', 28],
  ] as const)('%s default %d with %s → %d', (layout, d, choice, expected) => {
    expect(cardRadiusFor(layout, d, choice)).toBe(expected);
  });

  it('keeps the receipt at radius 2 whatever the choice, and never stacks paper behind it', () => {
    const { box, calls } = stage('receipt-memo', '3:4', { cardRadius: 'rounded', paperStack: true });
    expect(box.cardRect!.radius).toBe(2);
    expect(calls.some((c) => c.name === 'fill' && String(c.state.fillStyle).startsWith('rgba(255,253,249'))).toBe(false);
    const stacked = stage('gallery', '3:4', { paperStack: true }).calls;
    expect(stacked.filter((c) => c.name === 'fill' && String(c.state.fillStyle).startsWith('rgba(255,253,249'))).toHaveLength(2);
  });

  it('gives acid-zine no soft shadow even when deep elevation is chosen', () => {
    const { calls } = stage('acid-zine', '3:4', { cardElevation: 'deep' });
    expect(calls.some((c) => c.name === 'fill' && Number(c.state.shadowBlur) > 0)).toBe(false);
    const gallery = stage('gallery', '3:4', { cardElevation: 'deep' }).calls;
    expect(gallery.some((c) => c.name === 'fill' && c.state.shadowBlur === 80)).toBe(true);
  });
});

describe('stage effects', () => {
  const rotated = (calls: Call[]) => calls.some((c) => c.name === 'rotate' && c.args[0] === -0.032);

  it('tilts only themes with a card surface', () => {
    expect(rotated(stage('gallery', '3:4', { framePresentation: 'tilt' }).calls)).toBe(true);
    expect(rotated(stage('swiss', '3:4', { framePresentation: 'tilt' }).calls)).toBe(false);
    expect(rotated(stage('gallery', '3:4', { framePresentation: 'tilt', transparentCard: true }).calls)).toBe(false);
  });

  it('draws the mat frame except on a transparent stage', () => {
    const matFill = (calls: Call[]) => calls.some((c) => c.name === 'fill' && c.state.fillStyle === '#F4F1EA');
    expect(matFill(stage('gallery', '3:4', { framePresentation: 'mat' }).calls)).toBe(true);
    expect(matFill(stage('gallery', '3:4', { framePresentation: 'mat', transparentCard: true }).calls)).toBe(false);
    const transparent = stage('gallery', '3:4', { transparentCard: true }).calls;
    expect(transparent.some((c) => c.name === 'clearRect')).toBe(true);
  });

  it('places a top photo and moves the text below it', () => {
    const photo = { width: 800, height: 600 } as unknown as CanvasImageSource;
    const { box, calls } = stage('gallery', '3:4', { photoImage: photo, photoMode: 'top' });
    // width 804: min(1440 × 0.32, 804 × 0.56) = 450.24 → 450
    expect(box.photoRect).toEqual({ x: 138, y: 152, w: 804, h: 450, radius: 12 });
    expect(box.top).toBe(152 + 450 + 28);
    expect(calls.some((c) => c.name === 'drawImage')).toBe(true);
  });

  it('paints the cinema-subtitle stage alone with its own box', () => {
    const photo = { width: 800, height: 600 } as unknown as CanvasImageSource;
    const { box, calls } = stage('gallery', '3:4', { photoImage: photo, photoMode: 'cinema-sub' });
    // kicker and page number sit in the 68-unit top bar
    expect(pickBox(box)).toEqual([78, 1002, 691, 1330, 41, 20, 'none', true]);
    expect(box.cardRect).toBeUndefined();
    expect(calls.filter((c) => c.name === 'drawImage')).toHaveLength(1);
    // Vertical themes ignore it.
    expect(stage('tategaki', '3:4', { photoImage: photo, photoMode: 'cinema-sub' }).box.quoteStyle).toBe('none');
  });
});

describe('stage date', () => {
  const today = new Date(2026, 11, 15);
  it.each([
    ['2024-02-29', [2024, 2, 29]],
    ['2023-02-29', [2026, 12, 15]],
    ['2024-13-01', [2026, 12, 15]],
    [' 2025-01-05 ', [2025, 1, 5]],
    ['', [2026, 12, 15]],
  ])('%j', (custom, [y, m, d]) => {
    const date = stageDate(custom, today);
    expect([date.year, date.month, date.day]).toEqual([y, m, d]);
  });
});
