// The gallery's batches, the one-step changers and the saved recipes, as the studio uses them.
import { useCallback, useRef, useState, type MutableRefObject } from 'react';
import { findTheme } from '../../engine/catalog/themes';
import type { FontEntry } from '../../engine/fonts';
import type { GalleryFilter, GalleryLook } from '../../engine/gallery';
import type { Prefs } from '../../engine/prefs';
import { decodeRecipeCode, encodeRecipeCode, newRecipeId, recipeFromPrefs, type Recipe } from '../../engine/recipe';
import type { StyleUpdate } from '../panels/common/types';
import { addStoredRecipe, deleteStoredRecipe } from '../storage/storage';
import { toast } from '../frame/toast';
import { nextBatch, previousBatch, startGallery, type GalleryState } from './batches';
import {
  INSPIRATION_PAIRINGS,
  INVALID_CODE_MESSAGE,
  nextPairingIndex,
  recipeName,
  START_PAIRING_INDEX,
  steppedTheme,
  withLook,
  withPairing,
  withRecipe,
  withTheme,
} from './changers';

export function useLooks(applyStyle: (change: StyleUpdate) => void, latest: MutableRefObject<{ prefs: Prefs; fonts: FontEntry[] }>) {
  const [gallery, setGallery] = useState<GalleryState>(() => startGallery());
  const [savedRecipes, setSavedRecipes] = useState<Recipe[]>([]);
  const [activeRecipeId, setActiveRecipeId] = useState<string | null>(null);
  const pairingIndex = useRef(START_PAIRING_INDEX);

  // ---- gallery batches
  const changeGalleryFilter = useCallback((filter: GalleryFilter) => setGallery(startGallery(filter)), []);
  const showNextBatch = useCallback(() => {
    const draw = Math.random();
    setGallery((g) => nextBatch(g, () => draw));
  }, []);
  const showPreviousBatch = useCallback(() => setGallery(previousBatch), []);

  // ---- one-step changers
  const applyLook = useCallback((look: GalleryLook) => {
    setActiveRecipeId(null);
    applyStyle((p) => withLook(p, look));
    toast.show(`已应用方案「${look.title}」`, 'success');
  }, [applyStyle]);

  const randomInspiration = useCallback(() => {
    pairingIndex.current = nextPairingIndex(pairingIndex.current);
    const pairing = INSPIRATION_PAIRINGS[pairingIndex.current];
    setActiveRecipeId(null);
    applyStyle((p) => withPairing(p, pairing));
    const theme = findTheme(pairing.themeId);
    const font = latest.current.fonts.find((f) => f.id === pairing.fontId);
    if (theme.id === pairing.themeId && font) toast.show(`已切换灵感搭配：${theme.name} × ${font.name}`, 'info');
  }, [applyStyle, latest]);

  const stepTheme = useCallback((step: number) => {
    const theme = steppedTheme(latest.current.prefs.themeId, step);
    setActiveRecipeId(null);
    applyStyle((p) => withTheme(p, theme.id));
    toast.show(`已切换版式：${theme.name}`, 'info');
  }, [applyStyle, latest]);

  // ---- saved recipes
  const saveRecipe = useCallback((field: string) => {
    const prefs = latest.current.prefs;
    const recipe = recipeFromPrefs(prefs, recipeName(field, prefs.themeId), Date.now());
    setSavedRecipes(addStoredRecipe(recipe));
    setActiveRecipeId(recipe.id);
    toast.show(`已收藏配方「${recipe.name}」`, 'success');
  }, [latest]);

  const applyRecipe = useCallback((recipe: Recipe) => {
    setActiveRecipeId(recipe.id);
    applyStyle((p) => withRecipe(p, recipe));
    toast.show(`已应用我的配方「${recipe.name}」`, 'info');
  }, [applyStyle]);

  const deleteRecipe = useCallback((id: string) => {
    setSavedRecipes(deleteStoredRecipe(id));
    setActiveRecipeId((active) => (active === id ? null : active));
  }, []);

  const shareRecipe = useCallback(async (recipe: Recipe) => {
    const { id: _id, createdAt: _createdAt, ...fields } = recipe;
    try {
      await navigator.clipboard.writeText(encodeRecipeCode(fields));
      toast.show(`已复制「${recipe.name}」配方码，发给朋友即可一键导入`, 'success');
    } catch {
      toast.show('当前页面限制剪贴板写入，请在独立标签页中分享配方码', 'error');
    }
  }, []);

  /** Adds and applies the recipe in a code; false (with its message) when the code is not valid. */
  const importRecipeCode = useCallback((text: string): boolean => {
    const fields = decodeRecipeCode(text);
    if (!fields) {
      toast.show(INVALID_CODE_MESSAGE, 'error');
      return false;
    }
    const now = Date.now();
    const recipe: Recipe = { ...fields, id: newRecipeId(now), createdAt: now };
    setSavedRecipes(addStoredRecipe(recipe));
    applyRecipe(recipe);
    toast.show(`已导入并应用配方「${recipe.name}」`, 'success');
    return true;
  }, [applyRecipe]);

  return {
    gallery, changeGalleryFilter, showNextBatch, showPreviousBatch,
    applyLook, randomInspiration, stepTheme,
    savedRecipes, setSavedRecipes, activeRecipeId, saveRecipe, applyRecipe, deleteRecipe, shareRecipe, importRecipeCode,
  };
}
