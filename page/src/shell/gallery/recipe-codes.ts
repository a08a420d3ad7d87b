// Recipe codes read with a reason for each refusal, a recipe's style apart from its name,
// and the one-code-a-line text that carries a whole list of recipes.
import { base64ToUtf8 } from '../../engine/base64';
import { isRatioId } from '../../engine/catalog/ratios';
import { isThemeId } from '../../engine/catalog/themes';
import type { Prefs } from '../../engine/prefs';
import { encodeRecipeCode, normalizeRecipeFields, RECIPE_CODE_PREFIX, recipeFromPrefs, type Recipe, type RecipeFields } from '../../engine/recipe';
import { INVALID_CODE_MESSAGE } from './changers';

export const DAMAGED_CODE_MESSAGE = '配方码已损坏或不完整，请重新复制完整的配方码';

export type CodeReading = { fields: RecipeFields } | { error: string };

/** The recipe in a code, or the reason it cannot be used. */
export function readRecipeCode(text: string): CodeReading {
  const trimmed = text.trim();
  if (!trimmed.startsWith(RECIPE_CODE_PREFIX)) return { error: INVALID_CODE_MESSAGE };
  let value: unknown;
  try {
    value = JSON.parse(base64ToUtf8(trimmed.slice(RECIPE_CODE_PREFIX.length).trim()));
  } catch {
    return { error: DAMAGED_CODE_MESSAGE };
  }
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return { error: DAMAGED_CODE_MESSAGE };
  const { themeId, ratioId } = value as Record<string, unknown>;
  if (!isThemeId(themeId)) return { error: `配方码中的版式「${String(themeId ?? '')}」无法识别，可能来自更新的版本` };
  if (!isRatioId(ratioId)) return { error: `配方码中的画幅「${String(ratioId ?? '')}」无法识别，可能来自更新的版本` };
  const fields = normalizeRecipeFields(value);
  return fields ? { fields } : { error: DAMAGED_CODE_MESSAGE };
}

/** What a recipe looks like, its name left out: two recipes with one key draw alike. */
export function styleKey(recipe: RecipeFields): string {
  return encodeRecipeCode({ ...recipe, name: '' });
}

/** The style key of what the studio shows. */
export function prefsStyleKey(prefs: Prefs): string {
  return styleKey(recipeFromPrefs(prefs, '', 0, () => 0));
}

/** The share code of a recipe: its style and name, not its id or date. */
export function shareCode(recipe: Recipe): string {
  const { id: _id, createdAt: _createdAt, ...fields } = recipe;
  return encodeRecipeCode(fields);
}

/** Every recipe as one text, one code a line, oldest first so that importing it keeps the order. */
export function recipesText(recipes: readonly Recipe[]): string {
  return [...recipes].reverse().map(shareCode).join('\n');
}

/** The non-blank lines of a pasted text: one code each. */
export function codeLines(text: string): string[] {
  return text.split(/\r?\n/).map((l) => l.trim()).filter(Boolean);
}
