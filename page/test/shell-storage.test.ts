// Local storage: prefs with the v1 fallback, drafts and pruning, history, recipes.
import { describe, expect, it } from 'vitest';
import { DEFAULT_PREFS } from '../src/engine/prefs';
import { recipeFromPrefs } from '../src/engine/recipe';
import {
  addStoredRecipe, deleteHistoryEntry, historyTitle, KEYS, LATEST_DRAFT_KEY, readDraft, readHistory, readPrefs,
  readSavedRecipes, readShortcutOverrides, needsRestoreBackup, pruneDrafts, recordHistory, saveDraft, writePrefs,
  type KeyValueStore,
} from '../src/shell/storage/storage';
import { memoryStore } from './memory-store';

const input = (text: string) => ({ text, attribution: '', kicker: '' });

describe('prefs', () => {
  it('falls back to v1 only when v2 is missing, and writes v2 with the pill flag', () => {
    const s = memoryStore({ [KEYS.prefsV1]: JSON.stringify({ themeId: 'monolith', enabled: false }) });
    const prefs = readPrefs(s);
    expect(prefs.themeId).toBe('monolith');
    writePrefs({ ...prefs, showSelectionPill: true }, s);
    expect(JSON.parse(s.map.get(KEYS.prefs)!)).toMatchObject({ themeId: 'monolith', enabled: false, showSelectionPill: false });
    expect(s.map.get(KEYS.prefsV1)).toBeDefined();
    s.map.set(KEYS.prefs, '{not json');
    expect(readPrefs(s).enabled).toBe(false);
    s.map.delete(KEYS.prefsV1);
    expect(readPrefs(s)).toEqual(DEFAULT_PREFS);
  });

  it('reads a non-object shortcut map as empty', () => {
    expect(readShortcutOverrides(memoryStore({ [KEYS.shortcuts]: '[1]' }))).toEqual({});
    expect(readShortcutOverrides(memoryStore({ [KEYS.shortcuts]: '{"copy":["Alt+C"]}' }))).toEqual({ copy: ['Alt+C'] });
  });
});

describe('drafts', () => {
  it('saves under its id and the latest key, and reads back normalised', () => {
    const s = memoryStore();
    saveDraft(input('草稿'), 'compose-autosave', s, 1000);
    expect(JSON.parse(s.map.get(`${KEYS.draftPrefix}compose-autosave`)!).createdAt).toBe(1000);
    expect(readDraft(null, s)?.input.text).toBe('草稿');
    s.map.set(LATEST_DRAFT_KEY, JSON.stringify({ input: { text: 3 } }));
    const odd = readDraft(null, s, 55)!;
    expect(odd.input.text).toBe('');
    expect(odd.createdAt).toBe(55);
    expect(odd.id).toMatch(/^[0-9a-z]+-[0-9a-z]{6}$/);
    s.map.set(LATEST_DRAFT_KEY, '"text"');
    expect(readDraft(null, s)).toBeNull();
  });

  it('keeps the 20 newest drafts besides the latest', () => {
    const s = memoryStore({ [`${KEYS.draftPrefix}nodate`]: JSON.stringify({ input: input('x') }) });
    for (let i = 1; i <= 21; i++) saveDraft(input(`第 ${i} 稿`), `d${i}`, s, i * 10);
    const drafts = [...s.map.keys()].filter((k) => k.startsWith(KEYS.draftPrefix) && k !== LATEST_DRAFT_KEY);
    expect(drafts).toHaveLength(20);
    expect(drafts).not.toContain(`${KEYS.draftPrefix}nodate`);
    expect(drafts).not.toContain(`${KEYS.draftPrefix}d1`);
    expect(drafts).toContain(`${KEYS.draftPrefix}d21`);
    expect(readDraft(null, s)?.input.text).toBe('第 21 稿');
  });
});

describe('history', () => {
  it.each([
    ['# ' + '一'.repeat(30), '一'.repeat(26) + '…'],
    ['===\n\n===\n\n', '空白草稿'],
    ['\n> `**标题**` 后文', '标题**` 后文'],
    ['- 列表项', '列表项'],
  ])('title of %j', (text, title) => {
    expect(historyTitle(text)).toBe(title);
  });

  it('records newest first, never twice the same text in a row, at most 12', () => {
    const s = memoryStore();
    expect(recordHistory(input('   '), '划词替换前备份', s)).toEqual([]);
    for (let i = 1; i <= 13; i++) recordHistory(input(`第 ${i} 版`), 'AI 改写前备份', s, i);
    let list = readHistory(s);
    expect(list).toHaveLength(12);
    expect(list[0].input.text).toBe('第 13 版');
    expect(list[11].input.text).toBe('第 2 版');
    list = recordHistory(input(' 第 13 版 '), '恢复草稿前备份', s);
    expect(list).toHaveLength(12);
    expect(list[0].label).toBe('AI 改写前备份');
    expect(list[0].id).toMatch(/^13-[0-9a-z]{4}$/);
    expect(deleteHistoryEntry(list[0].id, s)[0].input.text).toBe('第 12 版');
    expect(readHistory(memoryStore({ [KEYS.history]: '{"a":1}' }))).toEqual([]);
  });

  it.each([
    ['第 3 版  \n', '第 3 版', false],
    ['  ', '第 3 版', false],
    ['第 4 版', ' 第 3 版 ', true],
  ])('restoring over %j the entry %j backs it up first: %s', (current, entry, backup) => {
    const s = memoryStore();
    const [saved] = recordHistory(input(entry), 'AI 改写前备份', s, 1);
    expect(needsRestoreBackup(input(current), saved)).toBe(backup);
  });
});

describe('saved recipes', () => {
  it('puts a new recipe first and keeps 24', () => {
    const s = memoryStore();
    for (let i = 0; i < 25; i++) addStoredRecipe({ ...recipeFromPrefs(DEFAULT_PREFS, `配方${i}`, 1000 + i), id: `r${i}` }, s);
    const list = readSavedRecipes(s);
    expect(list).toHaveLength(24);
    expect(list[0].id).toBe('r24');
    expect(list.map((r) => r.id)).not.toContain('r0');
  });
});

describe('a storage that refuses every call', () => {
  const refusing = (): KeyValueStore => {
    const refuse = () => {
      throw new DOMException('refused', 'SecurityError');
    };
    return { getItem: refuse, setItem: refuse, removeItem: refuse, key: refuse, get length(): number { return refuse(); } };
  };
  it.each<[string, (s: KeyValueStore) => unknown, unknown]>([
    ['readPrefs', (s) => readPrefs(s), DEFAULT_PREFS],
    ['writePrefs', (s) => writePrefs(DEFAULT_PREFS, s), undefined],
    ['readDraft', (s) => readDraft(null, s), null],
    ['saveDraft', (s) => saveDraft(input('草稿'), 'a', s, 5).input.text, '草稿'],
    ['pruneDrafts', (s) => pruneDrafts(s), undefined],
    ['readHistory', (s) => readHistory(s), []],
    ['recordHistory', (s) => recordHistory(input('版本'), 'AI 改写前备份', s, 1).map((e) => e.input.text), ['版本']],
    ['readSavedRecipes', (s) => readSavedRecipes(s), []],
    ['readShortcutOverrides', (s) => readShortcutOverrides(s), {}],
  ])('%s goes on as with an empty storage', (_name, run, expected) => {
    expect(run(refusing())).toEqual(expected);
  });
});
