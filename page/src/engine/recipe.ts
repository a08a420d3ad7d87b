import { isRatioId } from './catalog/ratios';
import { isThemeId } from './catalog/themes';
import { base64ToUtf8, utf8ToBase64 } from './base64';
import { normalizeHex } from './colour';
import {
  ALIGNS,
  CARD_ELEVATIONS,
  CARD_RADII,
  CARD_SURFACES,
  cutUnits,
  DECOR_MARK_STYLES,
  FRAME_PRESENTATIONS,
  HIGHLIGHT_STYLES,
  LIGHT_OVERLAYS,
  normalizeBackground,
  PADDING_PRESETS,
  PAPER_TEXTURES,
  SLIDE_NUMBER_STYLES,
  VERTICAL_ALIGNS,
  type Align,
  type BackgroundSetting,
  type CardElevation,
  type CardRadius,
  type CardSurface,
  type DecorMarkStyle,
  type FramePresentation,
  type HighlightStyle,
  type LightOverlay,
  type PaddingPreset,
  type PaperTexture,
  type Prefs,
  type SlideNumberStyle,
  type VerticalAlign,
} from './prefs';

/** A saved style ("配方"). */
export interface Recipe {
  /** Milliseconds since the epoch in base 36, "-", six random base-36 characters. */
  id: string;
  /** At most 18 UTF-16 units. */
  name: string;
  createdAt: number;
  themeId: string;
  fontId: string;
  ratioId: string;
  background: BackgroundSetting;
  highlightStyle: HighlightStyle;
  lightOverlay: LightOverlay;
  paddingPreset: PaddingPreset;
  align: Align;
  dropCap: boolean;
  accentOverride: string;
  inkOverride: string;
  decorMarkStyle: DecorMarkStyle;
  cardSurface: CardSurface;
  cardElevation: CardElevation;
  verticalAlign: VerticalAlign;
  slideNumberStyle: SlideNumberStyle;
  paperTexture: PaperTexture;
  cardRadius: CardRadius;
  framePresentation: FramePresentation;
  paperStack: boolean;
  bookmarkRibbon: boolean;
  watermarkGlyph: boolean;
}

/** What a recipe code carries. */
export type RecipeFields = Omit<Recipe, 'id' | 'createdAt'>;

export const RECIPE_CODE_PREFIX = 'TESSARO:v1:';
export const RECIPE_NAME_MAX_UNITS = 18;
export const MAX_SAVED_RECIPES = 24;
export const IMPORTED_RECIPE_NAME = '导入配方';

export function newRecipeId(now: number, random: () => number = Math.random): string {
  let suffix = '';
  for (let i = 0; i < 6; i++) suffix += Math.floor(random() * 36).toString(36);
  return `${Math.floor(now).toString(36)}-${suffix}`;
}

/** A recipe's name as kept: trimmed and cut to length; a blank one reads as imported. */
function recipeName(raw: unknown): string {
  const name = typeof raw === 'string' ? cutUnits(raw.trim(), RECIPE_NAME_MAX_UNITS) : '';
  return name.trim() === '' ? IMPORTED_RECIPE_NAME : name;
}

/** The current style as a recipe under a name. */
export function recipeFromPrefs(prefs: Prefs, name: string, now: number = Date.now(), random?: () => number): Recipe {
  const t = prefs.typography;
  return {
    id: newRecipeId(now, random),
    name: recipeName(name),
    createdAt: now,
    themeId: prefs.themeId,
    fontId: prefs.fontId,
    ratioId: prefs.ratioId,
    background: { ...t.background },
    highlightStyle: t.highlightStyle,
    lightOverlay: t.lightOverlay,
    paddingPreset: t.paddingPreset,
    align: t.align,
    dropCap: t.dropCap,
    accentOverride: t.accentOverride,
    inkOverride: t.inkOverride,
    decorMarkStyle: t.decorMarkStyle,
    cardSurface: t.cardSurface,
    cardElevation: t.cardElevation,
    verticalAlign: t.verticalAlign,
    slideNumberStyle: t.slideNumberStyle,
    paperTexture: t.paperTexture,
    cardRadius: t.cardRadius,
    framePresentation: t.framePresentation,
    paperStack: t.paperStack,
    bookmarkRibbon: t.bookmarkRibbon,
    watermarkGlyph: t.watermarkGlyph,
  };
}

/** The part of a recipe that lands in `Prefs.typography`, in the code's key order. */
export function recipeTypography(recipe: RecipeFields) {
  return {
    background: recipe.background,
    highlightStyle: recipe.highlightStyle,
    lightOverlay: recipe.lightOverlay,
    paddingPreset: recipe.paddingPreset,
    align: recipe.align,
    dropCap: recipe.dropCap,
    accentOverride: recipe.accentOverride,
    inkOverride: recipe.inkOverride,
    decorMarkStyle: recipe.decorMarkStyle,
    cardSurface: recipe.cardSurface,
    cardElevation: recipe.cardElevation,
    verticalAlign: recipe.verticalAlign,
    slideNumberStyle: recipe.slideNumberStyle,
    paperTexture: recipe.paperTexture,
    cardRadius: recipe.cardRadius,
    framePresentation: recipe.framePresentation,
    paperStack: recipe.paperStack,
    bookmarkRibbon: recipe.bookmarkRibbon,
    watermarkGlyph: recipe.watermarkGlyph,
  };
}

function fieldsOf(recipe: RecipeFields): RecipeFields {
  return { name: recipe.name, themeId: recipe.themeId, fontId: recipe.fontId, ratioId: recipe.ratioId, ...recipeTypography(recipe) };
}

/** One line of text that carries a recipe's style (not its id or date). */
export function encodeRecipeCode(recipe: RecipeFields): string {
  return RECIPE_CODE_PREFIX + utf8ToBase64(JSON.stringify(fieldsOf(recipe)));
}

/** A catalogue id or an imported font's id (`custom-…`): lower-case words joined by hyphens. */
const FONT_ID = /^[a-z0-9]+(?:-[a-z0-9]+)*$/;

function oneOf<T>(allowed: readonly T[], value: unknown, fallback: T): T {
  return allowed.includes(value as T) ? (value as T) : fallback;
}

/**
 * The style fields of a decoded or stored recipe, or null when its theme, font or ratio is unusable.
 * Legacy theme ids are not mapped: codes were never written with them.
 */
export function normalizeRecipeFields(value: unknown): RecipeFields | null {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return null;
  const v = value as Record<string, unknown>;
  if (!isThemeId(v.themeId) || !isRatioId(v.ratioId)) return null;
  if (typeof v.fontId !== 'string' || !FONT_ID.test(v.fontId.trim())) return null;
  return {
    name: recipeName(v.name),
    themeId: v.themeId,
    fontId: v.fontId.trim(),
    ratioId: v.ratioId,
    background: normalizeBackground(v.background),
    highlightStyle: oneOf(HIGHLIGHT_STYLES, v.highlightStyle, 'pill'),
    lightOverlay: oneOf(LIGHT_OVERLAYS, v.lightOverlay, 'none'),
    paddingPreset: oneOf(PADDING_PRESETS, v.paddingPreset, 'normal'),
    align: oneOf(ALIGNS, v.align, 'theme'),
    dropCap: v.dropCap === true,
    accentOverride: normalizeHex(v.accentOverride) ?? '',
    inkOverride: normalizeHex(v.inkOverride) ?? '',
    decorMarkStyle: oneOf(DECOR_MARK_STYLES, v.decorMarkStyle, 'theme'),
    cardSurface: oneOf(CARD_SURFACES, v.cardSurface, 'theme'),
    cardElevation: oneOf(CARD_ELEVATIONS, v.cardElevation, 'soft'),
    verticalAlign: oneOf(VERTICAL_ALIGNS, v.verticalAlign, 'center'),
    slideNumberStyle: oneOf(SLIDE_NUMBER_STYLES, v.slideNumberStyle, 'padded'),
    paperTexture: oneOf(PAPER_TEXTURES, v.paperTexture, 'auto'),
    cardRadius: oneOf(CARD_RADII, v.cardRadius, 'theme'),
    framePresentation: oneOf(FRAME_PRESENTATIONS, v.framePresentation, 'flat'),
    paperStack: v.paperStack === true,
    bookmarkRibbon: v.bookmarkRibbon === true,
    watermarkGlyph: v.watermarkGlyph === true,
  };
}

/** The recipe in a code, or null for anything malformed. Never throws. */
export function decodeRecipeCode(text: unknown): RecipeFields | null {
  if (typeof text !== 'string') return null;
  const trimmed = text.trim();
  if (!trimmed.startsWith(RECIPE_CODE_PREFIX)) return null;
  const payload = trimmed.slice(RECIPE_CODE_PREFIX.length).trim();
  if (payload === '') return null;
  try {
    return normalizeRecipeFields(JSON.parse(base64ToUtf8(payload)));
  } catch {
    return null;
  }
}

/** A stored list of saved recipes: valid entries only, ids unique, newest first, at most 24. */
export function normalizeSavedRecipes(value: unknown): Recipe[] {
  if (!Array.isArray(value)) return [];
  const recipes: Recipe[] = [];
  for (const entry of value) {
    const fields = normalizeRecipeFields(entry);
    if (!fields) continue;
    const { id, createdAt } = entry as Record<string, unknown>;
    if (typeof id !== 'string' || id.trim() === '' || recipes.some((r) => r.id === id)) continue;
    recipes.push({ id, createdAt: typeof createdAt === 'number' && Number.isFinite(createdAt) ? createdAt : 0, ...fields });
  }
  return recipes.sort((a, b) => b.createdAt - a.createdAt).slice(0, MAX_SAVED_RECIPES);
}

/** The saved list with a recipe added first. */
export function addSavedRecipe(list: readonly Recipe[], recipe: Recipe): Recipe[] {
  return [recipe, ...list.filter((r) => r.id !== recipe.id)].slice(0, MAX_SAVED_RECIPES);
}
