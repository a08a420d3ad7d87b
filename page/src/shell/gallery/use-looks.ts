// The gallery's batches, the one-step changers and the saved recipes, as the studio uses them.
import { useCallback, useEffect, useRef, useState, type MutableRefObject } from 'react';
import { findTheme } from '../../engine/catalog/themes';
import type { FontEntry } from '../../engine/fonts';
import type { GalleryFilter, GalleryLook } from '../../engine/gallery';
import type { Prefs } from '../../engine/prefs';
import { newRecipeId, recipeFromPrefs, type Recipe } from '../../engine/recipe';
import type { StyleUpdate } from '../panels/common/types';
import { addStoredRecipe, deleteStoredRecipe, readSavedRecipes, writeSavedRecipes } from '../storage/storage';
import type { GalleryPlace } from '../storage/session';
import { keepSessionPart, sessionChanged } from '../storage/session-keeper';
import { toast } from '../frame/toast';
import { galleryPlace, laterBatch, nextBatch, previousBatch, remakeGallery, startGallery, type GalleryState } from './batches';
import {
  INSPIRATION_PAIRINGS,
  nextPairingIndex,
  recipeName,
  START_PAIRING_INDEX,
  steppedTheme,
  withLook,
  withPairing,
  withRecipe,
  withTheme,
} from './changers';
import { codeLines, readRecipeCode, recipesText, shareCode, styleKey } from './recipe-codes';

export type SaveOutcome = 'saved' | 'name-taken' | 'same-style';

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
  const showLaterBatch = useCallback(() => setGallery(laterBatch), []);
  // The batches on screen survive the page: the same looks come back, not a fresh draw.
  const keptGallery = useRef(gallery);
  keptGallery.current = gallery;
  useEffect(() => keepSessionPart('gallery', () => ({ gallery: galleryPlace(keptGallery.current) })), []);
  useEffect(sessionChanged, [gallery]);
  const restoreGallery = useCallback((place: GalleryPlace | null) => place && setGallery(remakeGallery(place)), []);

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
  /** Saves the current style; a name in use is replaced only when asked, a style already saved is not saved twice. */
  const saveRecipe = useCallback((field: string, replace = false): SaveOutcome => {
    const prefs = latest.current.prefs;
    const recipe = recipeFromPrefs(prefs, recipeName(field, prefs.themeId), Date.now());
    const saved = readSavedRecipes();
    const same = saved.find((r) => styleKey(r) === styleKey(recipe));
    if (same) {
      setActiveRecipeId(same.id);
      toast.show(`当前风格已收藏为「${same.name}」`, 'info');
      return 'same-style';
    }
    const named = saved.find((r) => r.name === recipe.name);
    if (named && !replace) return 'name-taken';
    if (named) deleteStoredRecipe(named.id);
    setSavedRecipes(addStoredRecipe(recipe));
    setActiveRecipeId(recipe.id);
    toast.show(`已收藏配方「${recipe.name}」`, 'success');
    return 'saved';
  }, [latest]);

  const applyRecipe = useCallback((recipe: Recipe) => {
    setActiveRecipeId(recipe.id);
    applyStyle((p) => withRecipe(p, recipe));
    if (latest.current.fonts.some((f) => f.id === recipe.fontId)) toast.show(`已应用我的配方「${recipe.name}」`, 'info');
    else toast.show(`已应用我的配方「${recipe.name}」，但它的字体「${recipe.fontId}」未安装，暂以默认字体显示`, 'error');
  }, [applyStyle, latest]);

  const deleteRecipe = useCallback((id: string) => {
    const removed = readSavedRecipes().find((r) => r.id === id);
    setSavedRecipes(deleteStoredRecipe(id));
    setActiveRecipeId((active) => (active === id ? null : active));
    if (!removed) return;
    toast.show(`已删除配方「${removed.name}」`, 'info', {
      label: '撤销',
      // Read back in date order: the recipe returns to its place.
      run: () => {
        writeSavedRecipes([...readSavedRecipes().filter((r) => r.id !== id), removed]);
        setSavedRecipes(readSavedRecipes());
      },
    });
  }, []);

  /** Copies the text; false (with its message) when the page may not write the clipboard. */
  const copyCodes = useCallback(async (text: string, done: string) => {
    try {
      await navigator.clipboard.writeText(text);
      toast.show(done, 'success');
      return true;
    } catch {
      toast.show('当前页面限制剪贴板写入，请手动复制下方的配方码', 'error');
      return false;
    }
  }, []);
  const shareRecipe = useCallback(
    (recipe: Recipe) => copyCodes(shareCode(recipe), `已复制「${recipe.name}」配方码，发给朋友即可一键导入`),
    [copyCodes],
  );
  const exportRecipes = useCallback(
    (recipes: readonly Recipe[]) => copyCodes(recipesText(recipes), `已复制全部 ${recipes.length} 个配方码，可整段粘贴到「导入配方码」`),
    [copyCodes],
  );

  /** Adds every code of a one-code-a-line text that is new; false when none could be read. */
  const importRecipeList = useCallback((lines: string[]): boolean => {
    const known = new Set(readSavedRecipes().map(styleKey));
    let added = 0;
    let already = 0;
    const errors: string[] = [];
    const now = Date.now();
    for (const line of lines) {
      const reading = readRecipeCode(line);
      if ('error' in reading) {
        errors.push(reading.error);
      } else if (known.has(styleKey(reading.fields))) {
        already++;
      } else {
        known.add(styleKey(reading.fields));
        const at = now + added++;
        addStoredRecipe({ ...reading.fields, id: newRecipeId(at), createdAt: at });
      }
    }
    setSavedRecipes(readSavedRecipes());
    if (added === 0 && already === 0) {
      toast.show(errors[0], 'error');
      return false;
    }
    const notes = [already ? `${already} 个已收藏过` : '', errors.length ? `${errors.length} 行无法识别` : ''].filter(Boolean);
    toast.show(`已导入 ${added} 个配方${notes.length ? `（${notes.join('，')}）` : ''}`, errors.length ? 'info' : 'success');
    return true;
  }, []);

  /** Adds and applies the recipe in a code, or every recipe of a one-code-a-line text; false (with its message) when nothing could be read. */
  const importRecipeCode = useCallback((text: string): boolean => {
    const lines = codeLines(text);
    if (lines.length > 1) return importRecipeList(lines);
    const reading = readRecipeCode(text);
    if ('error' in reading) {
      toast.show(reading.error, 'error');
      return false;
    }
    const same = readSavedRecipes().find((r) => styleKey(r) === styleKey(reading.fields));
    if (same) {
      applyRecipe(same);
      toast.show(`相同风格的配方已收藏为「${same.name}」，已为你应用`, 'info');
      return true;
    }
    const now = Date.now();
    const recipe: Recipe = { ...reading.fields, id: newRecipeId(now), createdAt: now };
    setSavedRecipes(addStoredRecipe(recipe));
    applyRecipe(recipe);
    toast.show(`已导入并应用配方「${recipe.name}」`, 'success');
    return true;
  }, [applyRecipe, importRecipeList]);

  return {
    gallery, restoreGallery, changeGalleryFilter, showNextBatch, showPreviousBatch, showLaterBatch,
    applyLook, randomInspiration, stepTheme,
    savedRecipes, setSavedRecipes, activeRecipeId, saveRecipe, applyRecipe, deleteRecipe, shareRecipe, exportRecipes, importRecipeCode,
  };
}
