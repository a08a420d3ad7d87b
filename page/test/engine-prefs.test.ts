import { describe, expect, it } from 'vitest';
import {
  ACCENT_PRESETS,
  applyTextureLook,
  findColourPreset,
  INK_PRESETS,
  DEFAULT_PREFS,
  DEFAULT_TYPOGRAPHY,
  findRatio,
  findTheme,
  isTextureLookActive,
  normalizePrefs,
  pushRecentTheme,
  resetCraftDetails,
  resolveBackground,
  syncDerivedFields,
  TEXTURE_LOOKS,
  THEMES,
  type Typography,
} from '../src/engine/index';

function typographyOf(stored: Record<string, unknown>): Typography {
  return normalizePrefs({ typography: stored }).typography;
}

describe('catalogue', () => {
  it('holds 32 themes whose layout is their id, each with its own description', () => {
    expect(THEMES).toHaveLength(32);
    expect(new Set(THEMES.map((t) => t.id)).size).toBe(32);
    expect(THEMES.every((t) => t.layout === t.id)).toBe(true);
    const descriptions = THEMES.map((t) => t.description);
    expect(descriptions.every((d) => d.length >= 12)).toBe(true);
    expect(new Set(descriptions).size).toBe(32);
  });

  it('matches overrides to presets case-insensitively, else treats them as custom', () => {
    expect(findColourPreset(ACCENT_PRESETS, '#c94a29')?.id).toBe('vermilion');
    expect(findColourPreset(INK_PRESETS, '#F6F4EE')?.id).toBe('ivory-white');
    expect(findColourPreset(ACCENT_PRESETS, '#C94A2A')).toBeUndefined();
    expect(findColourPreset(ACCENT_PRESETS, '')).toBeUndefined();
  });

  it('falls back to the first theme and ratio for unknown ids', () => {
    expect(findTheme('nope').id).toBe('gallery');
    expect(findTheme('vinyl').id).toBe('vinyl');
    expect(findRatio('2:3').id).toBe('3:4');
    expect(findRatio('auto').height).toBeUndefined();
  });
});

describe('normalizePrefs', () => {
  it.each([undefined, null, 'text', 42, [1, 2]])('gives the defaults for %j', (stored) => {
    expect(normalizePrefs(stored)).toEqual(DEFAULT_PREFS);
  });

  it('trims the font and ratio ids it keeps, so that a recipe made from them reads back the same', () => {
    const prefs = normalizePrefs({ fontId: ' lxgw-wenkai ', ratioId: '\t3:4 ' });
    expect([prefs.fontId, prefs.ratioId]).toEqual(['lxgw-wenkai', '3:4']);
  });

  it.each([
    ['paper', 'bookpage'],
    ['glass', 'aurora-dawn'],
    ['minimal', 'gallery'],
    ['vinyl', 'vinyl'],
    ['not-a-theme', 'gallery'],
    [7, 'gallery'],
  ])('loads themeId %j as %s', (stored, expected) => {
    expect(normalizePrefs({ themeId: stored }).themeId).toBe(expected);
  });

  it('maps, filters, dedupes and caps recent themes', () => {
    expect(normalizePrefs({ recentThemes: ['paper', 'bookpage', 'x', 3] }).recentThemes).toEqual(['bookpage']);
    const many = THEMES.slice(0, 12).map((t) => t.id);
    expect(normalizePrefs({ recentThemes: many }).recentThemes).toEqual(many.slice(0, 8));
    expect(normalizePrefs({ recentThemes: 'gallery' }).recentThemes).toEqual([]);
  });

  it('takes enabled from the older flag and keeps both equal', () => {
    expect(normalizePrefs({ showSelectionPill: false })).toMatchObject({ enabled: false, showSelectionPill: false });
    expect(normalizePrefs({ enabled: true, showSelectionPill: false })).toMatchObject({ enabled: true, showSelectionPill: true });
  });

  it('keeps only integer card indexes with non-blank font ids', () => {
    const prefs = normalizePrefs({
      slideFontOverrides: { '0': ' noto-sans-sc ', '2': 'smiley-sans', '-1': 'x', '1.5': 'x', a: 'x', '3': '  ', '4': 5 },
    });
    expect(prefs.slideFontOverrides).toEqual({ 0: 'noto-sans-sc', 2: 'smiley-sans' });
    expect(normalizePrefs({ slideFontOverrides: ['a'] }).slideFontOverrides).toEqual({});
  });

  it('cuts author and QR texts and checks their choices', () => {
    const prefs = normalizePrefs({
      author: {
        name: 'n'.repeat(40),
        handle: '@'.repeat(50),
        customDate: ' 2024-05-06 ',
        showDate: 'no',
        sealText: ' 读书记要点 ',
        sealStyle: 'square',
      },
      qrCode: { content: 'c'.repeat(600), caption: '扫'.repeat(30), mode: 'video', placement: 'all-slides' },
    });
    expect(prefs.author).toMatchObject({
      name: 'n'.repeat(32),
      handle: '@'.repeat(40),
      customDate: '2024-05-06',
      showDate: true,
      sealText: '读书记要',
      sealStyle: 'zhuwen',
    });
    expect(prefs.qrCode).toMatchObject({ content: 'c'.repeat(512), caption: '扫'.repeat(20), mode: 'text', placement: 'all-slides' });
    expect(normalizePrefs({ author: { customDate: '6/5/2024' } }).author.customDate).toBeUndefined();
  });

  it('counts seal characters in code points and never splits a surrogate pair in a cut name', () => {
    const prefs = normalizePrefs({ author: { sealText: '𠀀𠀁𠀂𠀃𠀄', name: 'a'.repeat(31) + '😀' } });
    expect(prefs.author.sealText).toBe('𠀀𠀁𠀂𠀃');
    expect(prefs.author.name).toBe('a'.repeat(31));
  });

  it('replaces invalid enumerations, colours and flags in the typography', () => {
    const t = typographyOf({
      lightOverlay: 'lasers',
      highlightStyle: 'circle',
      cardSurface: 'chrome',
      exportFormat: 'gif',
      exportScale: 3,
      paddingPreset: 'huge',
      fontScale: 'big',
      lineHeight: -1,
      letterSpacing: 2,
      accentOverride: 'c94a29',
      inkOverride: 'red',
      dropCap: 'yes',
      carouselMode: true,
      panguSpacing: false,
      unknownField: 1,
    });
    expect(t).toMatchObject({
      lightOverlay: 'none',
      highlightStyle: 'circle',
      cardSurface: 'theme',
      exportFormat: 'png',
      exportScale: 2,
      paddingPreset: 'normal',
      fontScale: 1.25,
      lineHeight: 2,
      letterSpacing: 2,
      accentOverride: '#C94A29',
      inkOverride: '',
      dropCap: false,
      carouselMode: true,
      panguSpacing: false,
    });
    expect(t).not.toHaveProperty('unknownField');
    expect(typographyOf({ accentOverride: '#abc' }).accentOverride).toBe('#AABBCC');
  });

  it('derives the decoration mark from the older flag', () => {
    expect(typographyOf({ showDecorMark: false })).toMatchObject({ decorMarkStyle: 'none', showDecorMark: false });
    expect(typographyOf({ showDecorMark: false, decorMarkStyle: 'quote' })).toMatchObject({ decorMarkStyle: 'quote', showDecorMark: true });
    expect(typographyOf({ decorMarkStyle: 'none' }).showDecorMark).toBe(false);
  });

  it('normalises a stored background', () => {
    const t = typographyOf({
      background: { mode: 'gradient', presetId: '', solidColor: 'fff', gradientFrom: 'nope', gradientVia: 'zzz', gradientAngle: -45 },
    });
    expect(t.background).toEqual({
      mode: 'gradient',
      solidColor: '#FFFFFF',
      gradientFrom: '#FDE2D4',
      gradientTo: '#E4D4F8',
      gradientAngle: 315,
    });
    expect(typographyOf({ background: { gradientAngle: '90' } }).background.gradientAngle).toBe(135);
    expect(typographyOf({ background: { gradientAngle: 725 } }).background.gradientAngle).toBe(5);
    expect(typographyOf({ background: { mode: 'video' } }).background.mode).toBe('theme');
  });

  it('rebuilds a mesh background from an older stored mesh id and derives the mesh id back', () => {
    const t = typographyOf({ ambientGradientId: 'lavender-fog' });
    expect(t.background).toMatchObject({ mode: 'mesh', presetId: 'lavender-fog' });
    expect(t.ambientGradientId).toBe('lavender-fog');
    expect(typographyOf({ ambientGradientId: 'lavender-fog', background: { mode: 'solid' } }).ambientGradientId).toBe('theme');
    expect(typographyOf({ ambientGradientId: 'gone' }).background.mode).toBe('theme');
  });

  it('does not change its input', () => {
    const stored = { themeId: 'paper', typography: { background: { mode: 'solid', solidColor: 'abc' } } };
    const copy = structuredClone(stored);
    normalizePrefs(stored);
    expect(stored).toEqual(copy);
  });
});

describe('resolveBackground', () => {
  const bg = (background: Record<string, unknown>, ambientGradientId = 'theme') =>
    resolveBackground({ background: { ...DEFAULT_TYPOGRAPHY.background, ...background }, ambientGradientId });

  it.each([
    ['solid preset', { mode: 'solid', presetId: 'klein-art', solidColor: '#FFFFFF' }, { kind: 'solid', color: '#002FA7' }],
    ['own solid colour', { mode: 'solid', solidColor: 'abc' }, { kind: 'solid', color: '#AABBCC' }],
    ['bad solid colour', { mode: 'solid', solidColor: 'nope' }, { kind: 'solid', color: '#EFE7D8' }],
    [
      'gradient preset keeps the chosen angle',
      { mode: 'gradient', presetId: 'nordic-sky', gradientAngle: 90 },
      { kind: 'gradient', from: '#D9ECFF', to: '#EEF6FF', angle: 90 },
    ],
    [
      'gradient preset without an angle',
      { mode: 'gradient', presetId: 'amber-honey', gradientAngle: Number.NaN },
      { kind: 'gradient', from: '#FDE8C8', via: '#F8CF9C', to: '#F4B68C', angle: 150 },
    ],
    [
      'own gradient',
      { mode: 'gradient', gradientFrom: '#111111', gradientVia: '#222222', gradientTo: '#333333', gradientAngle: 10 },
      { kind: 'gradient', from: '#111111', via: '#222222', to: '#333333', angle: 10 },
    ],
    ['scene without preset', { mode: 'scene' }, { kind: 'scene', presetId: 'silk-wave', bg: '#F5F2F8' }],
    ['dark scene', { mode: 'scene', presetId: 'sun-halo' }, { kind: 'scene', presetId: 'sun-halo', bg: '#0D0E12', dark: true }],
    ['missing mesh', { mode: 'mesh', presetId: 'gone' }, null],
    ['theme', { mode: 'theme' }, null],
  ])('%s', (_name, background, expected) => {
    expect(bg(background)).toEqual(expected);
  });

  it('finds a mesh by preset or by the ambient id', () => {
    const violet = { kind: 'mesh', bg: '#0B0D14', meshColors: ['#312E81', '#1E3A5F', '#4C1D95'], dark: true };
    expect(bg({ mode: 'mesh', presetId: 'midnight-violet' })).toEqual(violet);
    expect(bg({ mode: 'mesh' }, 'midnight-violet')).toEqual(violet);
    expect(bg({ mode: 'theme' }, 'midnight-violet')).toEqual(violet);
  });
});

describe('style helpers', () => {
  it('puts a chosen theme first in the recent list, at most 8', () => {
    const recent = THEMES.slice(0, 8).map((t) => t.id);
    const next = pushRecentTheme(recent, 'swiss');
    expect(next.slice(0, 2)).toEqual(['swiss', 'gallery']);
    expect(next.filter((id) => id === 'swiss')).toHaveLength(1);
    expect(pushRecentTheme(recent, 'vinyl')).toEqual(['vinyl', ...recent.slice(0, 7)]);
  });

  it('applies a texture look and recognises it as active until one of its five fields changes', () => {
    const sunlit = TEXTURE_LOOKS.find((look) => look.id === 'sunlit')!;
    const t = applyTextureLook(DEFAULT_TYPOGRAPHY, sunlit);
    expect(isTextureLookActive(t, sunlit)).toBe(true);
    expect(isTextureLookActive(DEFAULT_TYPOGRAPHY, TEXTURE_LOOKS[0])).toBe(true);
    expect(isTextureLookActive({ ...t, cardElevation: 'deep' }, sunlit)).toBe(false);
  });

  it('resets the craft details and nothing else', () => {
    const changed: Typography = {
      ...DEFAULT_TYPOGRAPHY,
      accentOverride: '#123456',
      decorMarkStyle: 'none',
      showDecorMark: false,
      paperStack: true,
      watermarkGlyph: true,
      framePresentation: 'mat',
      highlightStyle: 'circle',
      fontScale: 1.4,
    };
    expect(resetCraftDetails(changed)).toEqual({ ...DEFAULT_TYPOGRAPHY, highlightStyle: 'circle', fontScale: 1.4 });
  });

  it('keeps derived fields in step with their sources', () => {
    const t = syncDerivedFields({
      ...DEFAULT_TYPOGRAPHY,
      background: { ...DEFAULT_TYPOGRAPHY.background, mode: 'mesh', presetId: 'sage-stone' },
      decorMarkStyle: 'none',
    });
    expect(t).toMatchObject({ ambientGradientId: 'sage-stone', showDecorMark: false });
  });
});
