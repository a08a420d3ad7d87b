// Style changes that replace a whole look at once: a gallery look, a saved recipe, the next
// inspiration pairing, the previous or next theme. Pure functions of the style record.
import { THEMES, findTheme, type Theme } from '../../engine/catalog/themes';
import type { GalleryLook } from '../../engine/gallery';
import {
  ambientGradientIdOf,
  cutUnits,
  pushRecentTheme,
  syncDerivedFields,
  type BackgroundMode,
  type Prefs,
  type Typography,
} from '../../engine/prefs';
import { RECIPE_NAME_MAX_UNITS, recipeTypography, type RecipeFields } from '../../engine/recipe';

export interface InspirationPairing {
  themeId: string;
  fontId: string;
  mode: BackgroundMode;
  presetId?: string;
}

const pairing = (themeId: string, fontId: string, mode: BackgroundMode = 'theme', presetId?: string): InspirationPairing =>
  presetId ? { themeId, fontId, mode, presetId } : { themeId, fontId, mode };

/** Used in this order, round and round. */
export const INSPIRATION_PAIRINGS: readonly InspirationPairing[] = [
  pairing('gallery', 'lxgw-wenkai', 'mesh', 'warm-parchment'),
  pairing('calendar', 'lxgw-wenkai', 'solid', 'warm-oat'),
  pairing('ticket', 'kinghwa-oldsong', 'mesh', 'warm-parchment'),
  pairing('placard', 'noto-serif-sc', 'gradient', 'minimal-silver'),
  pairing('aurora-dawn', 'lxgw-bright', 'mesh', 'peach-aura'),
  pairing('bookpage', 'kinghwa-oldsong', 'gradient', 'cream-dawn'),
  pairing('aurora-night', 'noto-sans-sc', 'mesh', 'midnight-violet'),
  pairing('washi', 'zhuque-fangsong', 'solid', 'sage-leaf'),
  pairing('monolith', 'smiley-sans', 'gradient', 'black-gold'),
  pairing('tategaki', 'huiwen-mincho', 'solid', 'xuan-ivory'),
  pairing('swiss', 'noto-serif-sc', 'gradient', 'minimal-silver'),
  pairing('cinema', 'lxgw-zhisong', 'gradient', 'deep-ocean'),
  pairing('klein', 'tsanger-yuyang'),
  pairing('forest', 'moon-stars-kai', 'gradient', 'emerald-shadow'),
  pairing('polaroid', 'lxgw-zhenkai', 'mesh', 'sage-stone'),
];

/** The position before the first use: the first pairing, so the first use applies the second. */
export const START_PAIRING_INDEX = 0;

export function nextPairingIndex(index: number): number {
  return (index + 1) % INSPIRATION_PAIRINGS.length;
}

/** The studio's typography dressed in a gallery look (the export scale stays the studio's). */
export function overlayLook(base: Typography, look: GalleryLook): Typography {
  return {
    ...base,
    background: { ...look.background },
    ambientGradientId: ambientGradientIdOf(look.background),
    lightOverlay: look.lightOverlay,
    highlightStyle: look.highlightStyle,
    dropCap: !!look.dropCap,
    cardSurface: look.cardSurface ?? 'theme',
    paperTexture: look.paperTexture ?? 'auto',
    cardRadius: look.cardRadius ?? 'theme',
    framePresentation: look.framePresentation ?? 'flat',
    paperStack: !!look.paperStack,
    bookmarkRibbon: !!look.bookmarkRibbon,
    watermarkGlyph: !!look.watermarkGlyph,
  };
}

/** A gallery look applied: theme, font and dress change; the ratio does not. */
export function withLook(prefs: Prefs, look: GalleryLook): Prefs {
  return {
    ...prefs,
    themeId: look.themeId,
    fontId: look.fontId,
    recentThemes: pushRecentTheme(prefs.recentThemes, look.themeId),
    slideFontOverrides: {},
    typography: { ...overlayLook(prefs.typography, look), accentOverride: '' },
  };
}

export const INVALID_CODE_MESSAGE = '配方码格式无效，请确认以 TESSARO:v1: 开头';

/** A saved recipe or a decoded code applied, its ratio included. */
export function withRecipe(prefs: Prefs, recipe: RecipeFields): Prefs {
  return {
    ...prefs,
    themeId: recipe.themeId,
    fontId: recipe.fontId,
    ratioId: recipe.ratioId,
    recentThemes: pushRecentTheme(prefs.recentThemes, recipe.themeId),
    slideFontOverrides: {},
    // Recipes are normalised when read or decoded, so every field is present.
    typography: syncDerivedFields({ ...prefs.typography, ...recipeTypography(recipe), background: { ...recipe.background } }),
  };
}

/** An inspiration pairing applied; the background keeps its own colours. */
export function withPairing(prefs: Prefs, p: InspirationPairing): Prefs {
  const background = { ...prefs.typography.background, mode: p.mode };
  if (p.mode === 'theme' || !p.presetId) delete background.presetId;
  else background.presetId = p.presetId;
  return {
    ...prefs,
    themeId: p.themeId,
    fontId: p.fontId,
    recentThemes: pushRecentTheme(prefs.recentThemes, p.themeId),
    slideFontOverrides: {},
    typography: { ...prefs.typography, background, ambientGradientId: p.mode === 'mesh' && p.presetId ? p.presetId : 'theme' },
  };
}

/** The theme `step` places away in the catalogue, wrapping at both ends (an unknown theme counts as the first). */
export function steppedTheme(themeId: string, step: number): Theme {
  const at = Math.max(0, THEMES.findIndex((t) => t.id === themeId));
  return THEMES[(((at + step) % THEMES.length) + THEMES.length) % THEMES.length];
}

/** Another theme on its own background. */
export function withTheme(prefs: Prefs, themeId: string): Prefs {
  const background = { ...prefs.typography.background, mode: 'theme' as const };
  delete background.presetId;
  return {
    ...prefs,
    themeId,
    recentThemes: pushRecentTheme(prefs.recentThemes, themeId),
    typography: { ...prefs.typography, background, ambientGradientId: 'theme' },
  };
}

/** The name a recipe is saved under: the field's text, or the theme's name when it is blank; at most 18 units. */
export function recipeName(field: string, themeId: string): string {
  return cutUnits(field.trim() || findTheme(themeId).name, RECIPE_NAME_MAX_UNITS);
}
