// Everything the page keeps in the web view's local storage. Reads never fail and are
// normalised; writes that the storage refuses are lost silently.
import { readPosterInput } from '../../engine/deck';
import { normalizePrefs, type Prefs } from '../../engine/prefs';
import { addSavedRecipe, normalizeSavedRecipes, type Recipe } from '../../engine/recipe';
import type { PosterInput } from '../../engine/types-text';
import { normalizeOverrides, type ShortcutOverrides } from '../frame/keys';

export const KEYS = {
  prefs: 'tessaro_prefs_v2',
  prefsV1: 'tessaro_prefs_v1',
  draftPrefix: 'tessaro_draft_',
  savedLooks: 'tessaro_saved_looks_v1',
  history: 'pavu_draft_history_v1',
  shortcuts: 'pavu_studio_shortcuts_v1',
} as const;

export const LATEST_DRAFT_KEY = `${KEYS.draftPrefix}latest`;
export const AUTOSAVE_ID = 'compose-autosave';
export const MAX_DRAFTS = 20;
export const MAX_HISTORY = 12;

/** The subset of Storage the page uses, so tests can pass a map. */
export type KeyValueStore = Pick<Storage, 'getItem' | 'setItem' | 'removeItem' | 'key' | 'length'>;

function store(): KeyValueStore | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

export function readJSON(key: string, s: KeyValueStore | null = store()): unknown {
  try {
    const text = s?.getItem(key);
    return text == null ? undefined : JSON.parse(text);
  } catch {
    return undefined;
  }
}

export function writeJSON(key: string, value: unknown, s: KeyValueStore | null = store()): void {
  try {
    s?.setItem(key, JSON.stringify(value));
  } catch {
    // a full or refused storage loses the write
  }
}

export function removeKey(key: string, s: KeyValueStore | null = store()): void {
  try {
    s?.removeItem(key);
  } catch {
    // nothing to do
  }
}

const randomBase36 = (n: number, random: () => number) =>
  Array.from({ length: n }, () => Math.floor(random() * 36).toString(36)).join('');

export function newDraftId(now = Date.now(), random = Math.random): string {
  return `${now.toString(36)}-${randomBase36(6, random)}`;
}

// ---- prefs

export function readPrefs(s = store()): Prefs {
  const v2 = readJSON(KEYS.prefs, s);
  return normalizePrefs(v2 !== undefined ? v2 : readJSON(KEYS.prefsV1, s));
}

export function writePrefs(prefs: Prefs, s = store()): void {
  writeJSON(KEYS.prefs, { ...prefs, showSelectionPill: prefs.enabled }, s);
}

// ---- drafts

export interface DraftSnapshot {
  id: string;
  input: PosterInput;
  createdAt: number;
}

export function saveDraft(input: PosterInput, id: string | null, s = store(), now = Date.now()): DraftSnapshot {
  const snapshot: DraftSnapshot = { id: id ?? newDraftId(now), input: { ...input }, createdAt: now };
  writeJSON(KEYS.draftPrefix + snapshot.id, snapshot, s);
  writeJSON(LATEST_DRAFT_KEY, snapshot, s);
  pruneDrafts(s);
  return snapshot;
}

export function readDraft(id: string | null = null, s = store(), now = Date.now()): DraftSnapshot | null {
  const value = readJSON(id === null ? LATEST_DRAFT_KEY : KEYS.draftPrefix + id, s);
  if (value === null || typeof value !== 'object' || Array.isArray(value)) return null;
  const record = value as Record<string, unknown>;
  return {
    id: typeof record.id === 'string' && record.id ? record.id : newDraftId(now),
    createdAt: typeof record.createdAt === 'number' && Number.isFinite(record.createdAt) ? record.createdAt : now,
    input: readPosterInput(record.input),
  };
}

/** Keeps the 20 newest drafts besides the latest one. */
export function pruneDrafts(s = store()): void {
  if (!s) return;
  const drafts: { key: string; createdAt: number }[] = [];
  try {
    for (let i = 0; i < s.length; i++) {
      const key = s.key(i);
      if (!key || !key.startsWith(KEYS.draftPrefix) || key === LATEST_DRAFT_KEY) continue;
      const v = readJSON(key, s) as { createdAt?: unknown } | undefined;
      const createdAt = v && typeof v === 'object' && typeof v.createdAt === 'number' ? v.createdAt : 0;
      drafts.push({ key, createdAt });
    }
  } catch {
    return;
  }
  if (drafts.length <= MAX_DRAFTS) return;
  drafts.sort((a, b) => a.createdAt - b.createdAt);
  for (const d of drafts.slice(0, drafts.length - MAX_DRAFTS)) removeKey(d.key, s);
}

// ---- history

export interface HistoryEntry {
  id: string;
  title: string;
  label: string;
  savedAt: number;
  input: PosterInput;
}

export const HISTORY_LABELS = {
  capture: '划词替换前备份',
  ai: 'AI 改写前备份',
  restore: '恢复草稿前备份',
} as const;

export function historyTitle(text: string): string {
  for (const raw of text.split('\n')) {
    const line = raw.replace(/^[#>*\-=\s`]+/, '').trim();
    if (!line) continue;
    const chars = [...line];
    return chars.length > 26 ? chars.slice(0, 26).join('') + '…' : line;
  }
  return '空白草稿';
}

export function newHistoryId(now = Date.now(), random = Math.random): string {
  return `${now}-${randomBase36(4, random)}`;
}

export function readHistory(s = store()): HistoryEntry[] {
  const value = readJSON(KEYS.history, s);
  if (!Array.isArray(value)) return [];
  const out: HistoryEntry[] = [];
  for (const e of value) {
    if (e === null || typeof e !== 'object') continue;
    const r = e as Record<string, unknown>;
    const input = readPosterInput(r.input);
    out.push({
      id: typeof r.id === 'string' && r.id ? r.id : newHistoryId(),
      title: typeof r.title === 'string' && r.title ? r.title : historyTitle(input.text),
      label: typeof r.label === 'string' ? r.label : '',
      savedAt: typeof r.savedAt === 'number' && Number.isFinite(r.savedAt) ? r.savedAt : 0,
      input,
    });
  }
  return out.slice(0, MAX_HISTORY);
}

/** Records a backup of `input`; answers the stored list (unchanged when nothing was recorded). */
export function recordHistory(input: PosterInput, label: string, s = store(), now = Date.now()): HistoryEntry[] {
  const list = readHistory(s);
  const text = input.text.trim();
  if (!text) return list;
  if (list[0] && list[0].input.text.trim() === text) return list;
  const entry: HistoryEntry = { id: newHistoryId(now), title: historyTitle(text), label, savedAt: now, input: { ...input } };
  const next = [entry, ...list].slice(0, MAX_HISTORY);
  writeJSON(KEYS.history, next, s);
  return next;
}

/** Whether restoring `entry` over `current` first needs a backup of `current` (white space aside). */
export const needsRestoreBackup = (current: PosterInput, entry: HistoryEntry) => {
  const text = current.text.trim();
  return !!text && text !== entry.input.text.trim();
};

export function deleteHistoryEntry(id: string, s = store()): HistoryEntry[] {
  const next = readHistory(s).filter((e) => e.id !== id);
  writeJSON(KEYS.history, next, s);
  return next;
}

// ---- saved recipes

export function readSavedRecipes(s = store()): Recipe[] {
  return normalizeSavedRecipes(readJSON(KEYS.savedLooks, s));
}

export function writeSavedRecipes(list: readonly Recipe[], s = store()): void {
  writeJSON(KEYS.savedLooks, list, s);
}

export function addStoredRecipe(recipe: Recipe, s = store()): Recipe[] {
  const next = addSavedRecipe(readSavedRecipes(s), recipe);
  writeSavedRecipes(next, s);
  return next;
}

export function deleteStoredRecipe(id: string, s = store()): Recipe[] {
  const next = readSavedRecipes(s).filter((r) => r.id !== id);
  writeSavedRecipes(next, s);
  return next;
}

// ---- shortcuts

export function readShortcutOverrides(s = store()): ShortcutOverrides {
  return normalizeOverrides(readJSON(KEYS.shortcuts, s));
}

export function writeShortcutOverrides(overrides: ShortcutOverrides, s = store()): void {
  writeJSON(KEYS.shortcuts, overrides, s);
}
