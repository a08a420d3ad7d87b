import { describe, expect, it } from 'vitest';
import {
  adaptPalette,
  applySurfaceAndOverrides,
  contrastRatio,
  extractPalette,
  findTheme,
  gradientLine,
  hexToHsv,
  hexToRgb,
  hsvToHex,
  isBackgroundDark,
  mixHex,
  normalizeHex,
  relativeLuminance,
  representativeColour,
  rgbToHex,
  type ResolvedBackground,
} from '../src/engine/index';
import { readablePalette, REPLACED_INK_CONTRAST } from '../src/engine/colour';

describe('hex colours', () => {
  it.each([
    ['#abc', '#AABBCC'],
    ['abc', '#AABBCC'],
    [' ABC ', '#AABBCC'],
    ['#c94a29', '#C94A29'],
    ['#abcd', null],
    ['red', null],
    ['##abc', null],
    ['', null],
    [12, null],
  ])('normalises %j to %j', (text, expected) => {
    expect(normalizeHex(text)).toBe(expected);
  });

  it('converts to and from RGB, clamping and rounding channels', () => {
    expect(hexToRgb('#2563EB')).toEqual({ r: 37, g: 99, b: 235 });
    expect(hexToRgb('nonsense')).toEqual({ r: 0, g: 0, b: 0 });
    expect(rgbToHex(300, -5, 127.5)).toBe('#FF0080');
    expect(rgbToHex(Number.NaN, 16, 1)).toBe('#001001');
  });

  it('converts to HSV and back', () => {
    expect(hexToHsv('#FF0000')).toEqual({ h: 0, s: 1, v: 1 });
    expect(hexToHsv('#808080')).toMatchObject({ h: 0, s: 0 });
    const hsv = hexToHsv('#0047AB');
    expect(hsv.h).toBeCloseTo(215.1, 1);
    expect(hsv.h).toBeGreaterThanOrEqual(0);
    for (const hex of ['#C94A29', '#0047AB', '#D9F93B', '#7C3AED', '#FFFFFF', '#000000', '#FF00FF']) {
      const { h, s, v } = hexToHsv(hex);
      expect(hsvToHex(h, s, v)).toBe(hex);
    }
  });

  it('wraps hues and clamps saturation and value', () => {
    expect(hsvToHex(-120, 1, 1)).toBe('#0000FF');
    expect(hsvToHex(480, 1, 1)).toBe('#00FF00');
    expect(hsvToHex(0, 2, -1)).toBe('#000000');
    expect(hsvToHex(60, 1.5, 1)).toBe('#FFFF00');
  });
});

describe('luminance and contrast', () => {
  it('measures contrast on the luminance scale', () => {
    expect(contrastRatio('#FFFFFF', '#000000')).toBeCloseTo(21, 10);
    expect(contrastRatio('#000000', '#FFFFFF')).toBeCloseTo(21, 10);
    expect(relativeLuminance('#808080')).toBeCloseTo(0.2158605, 6);
    expect(contrastRatio('#E12D1B', '#121316')).toBeCloseTo(4.06, 2);
  });

  it('mixes two colours channel by channel', () => {
    expect(mixHex('#000000', '#FFFFFF')).toBe('#808080');
    expect(mixHex('#FDE2D4', '#E4D4F8')).toBe('#F1DBE6');
  });
});

describe('gradient line', () => {
  it.each([
    [90, { x0: 0, y0: 200, x1: 1000, y1: 200 }],
    [180, { x0: 500, y0: 0, x1: 500, y1: 400 }],
    [0, { x0: 500, y0: 400, x1: 500, y1: 0 }],
    [270, { x0: 1000, y0: 200, x1: 0, y1: 200 }],
  ])('runs along %i degrees', (angle, expected) => {
    const line = gradientLine(1000, 400, angle);
    for (const key of ['x0', 'y0', 'x1', 'y1'] as const) expect(line[key]).toBeCloseTo(expected[key], 9);
  });

  it('reaches the far corners on a diagonal', () => {
    const line = gradientLine(100, 100, 135);
    expect(line.x0).toBeCloseTo(0, 9);
    expect(line.y0).toBeCloseTo(0, 9);
    expect(line.x1).toBeCloseTo(100, 9);
    expect(line.y1).toBeCloseTo(100, 9);
  });
});

describe('background darkness', () => {
  it.each<[string, ResolvedBackground, boolean, string]>([
    ['light solid', { kind: 'solid', color: '#EFE7D8' }, false, '#EFE7D8'],
    ['dark solid', { kind: 'solid', color: '#121316' }, true, '#121316'],
    ['gradient with a dark middle', { kind: 'gradient', from: '#FFFFFF', via: '#000000', to: '#FFFFFF', angle: 0 }, false, '#000000'],
    ['gradient weighted to the middle', { kind: 'gradient', from: '#FFFFFF', via: '#000000', to: '#000000', angle: 0 }, true, '#000000'],
    ['gradient without via', { kind: 'gradient', from: '#000000', to: '#FFFFFF', angle: 0 }, false, '#808080'],
    ['dark scene flag', { kind: 'scene', presetId: 'sun-halo', bg: '#FFFFFF', dark: true }, true, '#FFFFFF'],
    ['scene by luminance', { kind: 'scene', presetId: 'x', bg: '#101010' }, true, '#101010'],
    ['mesh flag wins', { kind: 'mesh', bg: '#000000', meshColors: ['#000000', '#000000', '#000000'], dark: false }, false, '#000000'],
    ['mesh by mean luminance', { kind: 'mesh', bg: '#000000', meshColors: ['#000000', '#FFFFFF', '#FFFFFF'] }, false, '#000000'],
  ])('%s', (_name, background, dark, rep) => {
    expect(isBackgroundDark(background)).toBe(dark);
    expect(representativeColour(background)).toBe(rep);
  });
});

describe('readablePalette', () => {
  const gallery = findTheme('gallery');
  const ground = '#FFFFFF';
  const alphaOf = (fill: string) => Number(/,([\d.]+)\)$/.exec(fill)?.[1] ?? 1);

  it('keeps a readable ink as chosen', () => {
    expect(readablePalette({ ...gallery, ink: '#3A3A38' }, [ground], 'marker').ink).toBe('#3A3A38');
  });

  it('replaces an ink that vanishes with a firm one and keeps the highlight showing', () => {
    // ivory on the gallery's white card
    const p = readablePalette({ ...gallery, ink: '#F6F4EE' }, [ground], 'marker');
    expect(contrastRatio(p.ink, ground)).toBeGreaterThanOrEqual(REPLACED_INK_CONTRAST);
    expect(alphaOf(p.highlightBg)).toBeGreaterThanOrEqual(alphaOf(gallery.highlightBg) * 0.9);
  });
});

describe('adaptPalette', () => {
  const darkSolid: ResolvedBackground = { kind: 'solid', color: '#121316' };

  it('keeps the palette without a background or for themes with a card', () => {
    const gallery = findTheme('gallery');
    expect(adaptPalette(gallery, darkSolid)).toEqual(gallery);
    expect(adaptPalette(findTheme('swiss'), null)).toEqual(findTheme('swiss'));
  });

  it('gives a light theme on a dark background light text and keeps a readable accent', () => {
    const palette = adaptPalette(findTheme('swiss'), darkSolid);
    expect(palette).toMatchObject({ dark: true, ink: '#F5F4F0', soft: '#CBC9C2', muted: '#94928B', accent: '#E12D1B' });
    expect(palette.layout).toBe('swiss');
  });

  it('replaces an unreadable accent when the text colours change', () => {
    const palette = adaptPalette(findTheme('notebook'), darkSolid);
    expect(palette.accent).toBe('#E5B869');
    const light = adaptPalette(findTheme('monolith'), { kind: 'solid', color: '#FFFFFF' });
    expect(light).toMatchObject({ dark: false, ink: '#171716', accent: '#B8432A' });
    expect(light).not.toHaveProperty('highlightTextColor');
  });

  it('only tests the accent when the ground keeps its darkness', () => {
    const placardLike = { ...findTheme('swiss'), accent: '#F0F0F0' };
    const palette = adaptPalette(placardLike, { kind: 'solid', color: '#FFFFFF' });
    expect(palette).toMatchObject({ ink: '#111111', accent: '#B8432A' });
    expect(adaptPalette(findTheme('swiss'), { kind: 'solid', color: '#FFFFFF' }).accent).toBe('#E12D1B');
  });

  it('does not change the theme', () => {
    const theme = findTheme('monolith');
    const before = structuredClone(theme);
    adaptPalette(theme, { kind: 'solid', color: '#FFFFFF' });
    expect(theme).toEqual(before);
  });
});

describe('applySurfaceAndOverrides', () => {
  it('recolours only palettes with a surface', () => {
    const swiss = findTheme('swiss');
    expect(applySurfaceAndOverrides(swiss, 'warm-paper', '', '')).toEqual(swiss);
    const paper = applySurfaceAndOverrides(findTheme('gallery'), 'warm-paper', '', '');
    expect(paper).toMatchObject({ surface: '#FAF6EC', ink: '#211E1A', highlightBg: 'rgba(245,158,11,0.28)' });
    expect(applySurfaceAndOverrides(findTheme('gallery'), 'theme', '', '')).toEqual(findTheme('gallery'));
  });

  it('keeps an obsidian accent only when it reads on the dark card', () => {
    expect(applySurfaceAndOverrides(findTheme('placard'), 'obsidian', '', '').accent).toBe('#E2A856');
    expect(applySurfaceAndOverrides(findTheme('terminal'), 'obsidian', '', '').accent).toBe('#38BDF8');
    expect(applySurfaceAndOverrides(findTheme('terminal'), 'obsidian', '', '').dark).toBe(true);
    expect(applySurfaceAndOverrides(findTheme('gallery'), 'obsidian', '', '').dark).toBeUndefined();
  });

  it('applies accent and ink overrides after the surface', () => {
    const palette = applySurfaceAndOverrides(findTheme('monolith'), 'pure-white', '#2563EB', 'abc');
    expect(palette).toMatchObject({
      accent: '#2563EB',
      highlightBg: 'rgba(37, 99, 235, 0.24)',
      ink: '#AABBCC',
      soft: 'rgba(170, 187, 204, 0.74)',
      muted: 'rgba(170, 187, 204, 0.5)',
    });
    expect(palette).not.toHaveProperty('highlightTextColor');
    const ignored = applySurfaceAndOverrides(findTheme('monolith'), 'theme', 'red', '');
    expect(ignored).toEqual(findTheme('monolith'));
  });
});

describe('extractPalette', () => {
  function image(width: number, height: number, paint: (x: number, y: number) => [number, number, number, number]) {
    const data = new Uint8ClampedArray(width * height * 4);
    for (let y = 0; y < height; y++) {
      for (let x = 0; x < width; x++) data.set(paint(x, y), (y * width + x) * 4);
    }
    return data;
  }

  it('falls back for a transparent or empty image', () => {
    const fallback = { dominantHex: '#EFE7D8', secondaryHex: '#D8C7B2', accentHex: '#C94A29', meshColors: ['#EFE7D8', '#D8C7B2', '#C94A29'] };
    expect(extractPalette(image(48, 48, () => [255, 0, 0, 100]), 48, 48)).toEqual(fallback);
    expect(extractPalette(new Uint8Array(0), 0, 0)).toEqual(fallback);
    expect(extractPalette(null, 48, 48)).toEqual(fallback);
  });

  it('derives the secondary from a flat colour and uses it as accent', () => {
    const result = extractPalette(image(48, 48, () => [200, 100, 50, 255]), 48, 48);
    expect(result.dominantHex).toBe('#C86432');
    expect(result.secondaryHex).toBe(rgbToHex(200 - 28, 100 + 24, 50 + 20));
    expect(result.accentHex).toBe(result.secondaryHex);
    expect(result.meshColors).toEqual([result.dominantHex, result.secondaryHex, result.accentHex]);
  });

  it('ranks buckets by size and picks the most saturated distant colour as accent', () => {
    // 60% beige, 25% grey, 15% saturated red (rows top to bottom).
    const result = extractPalette(
      image(20, 20, (_x, y) => (y < 12 ? [240, 230, 210, 255] : y < 17 ? [120, 120, 120, 255] : [220, 30, 30, 255])),
      20,
      20,
    );
    expect(result).toMatchObject({ dominantHex: '#F0E6D2', secondaryHex: '#787878', accentHex: '#DC1E1E' });
  });

  it('breaks equal counts by the order buckets were first met', () => {
    const result = extractPalette(image(2, 1, (x) => (x === 0 ? [10, 10, 10, 255] : [250, 250, 250, 255])), 2, 1);
    expect(result.dominantHex).toBe('#0A0A0A');
    expect(result.secondaryHex).toBe('#FAFAFA');
  });

  it('averages the pixels of a bucket', () => {
    const result = extractPalette(image(2, 1, (x) => (x === 0 ? [16, 16, 16, 255] : [31, 31, 31, 255])), 2, 1);
    expect(result.dominantHex).toBe(rgbToHex(23.5, 23.5, 23.5));
  });
});
