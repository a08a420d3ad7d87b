// The session's reader: damaged or old values fall back field by field, a newer draft wins.
import { describe, expect, it } from 'vitest';
import { DEFAULT_PREFS } from '../src/engine/prefs';
import { EMPTY_SESSION, MAX_TEXT_STEPS, readSession, type Session } from '../src/shell/storage/session';
import type { DraftSnapshot } from '../src/shell/storage/storage';

const draft = (text: string, createdAt: number): DraftSnapshot => ({ id: 'compose-autosave', createdAt, input: { text, attribution: '', kicker: '' } });

const good = {
  savedAt: 2000,
  text: '# 标题\n正文',
  selection: { start: 2, end: 4 },
  card: 1,
  textUndo: ['a', 'b'],
  textRedo: ['c'],
  styleUndo: [{ themeId: 'monolith' }],
  styleRedo: [],
  dialog: { kind: 'ai', mode: 'splitXhs' },
  writing: { mode: 'splitXhs', topic: '主题', source: '原文', extras: { splitXhs: '更口语' }, results: { splitXhs: { cards: [{ id: 'x', text: '卡' }], caption: '', latencyMs: 12, history: [] } } },
  editorScroll: 40,
  panel: 'content',
  recipeForm: { kind: 'save', text: '我的配' },
  gallery: { filter: 'dark', shown: 1, seeds: [0, 40, 77], avoided: [] },
  scrolls: { 'ai-writing': 320, 'side:style': 1200.4 },
};

describe('reading the session', () => {
  const cases: [string, unknown, DraftSnapshot | null, Partial<Session>][] = [
    ['a good record is read whole', good, draft('# 标题\n正文', 1500), {
      text: good.text, selection: { start: 2, end: 4 }, card: 1, textUndo: ['a', 'b'], textRedo: ['c'],
      dialog: { kind: 'ai', mode: 'splitXhs' }, editorScroll: 40, panel: 'content',
    }],
    ['a half-typed recipe name comes back', good, null, { recipeForm: { kind: 'save', text: '我的配' } }],
    ['a recipe form of an unknown kind reads as closed', { ...good, recipeForm: { kind: 'delete', text: 'x' } }, null, { recipeForm: null, panel: 'content' }],
    ['a panel that is not text reads as none', { ...good, panel: 3 }, null, { panel: '', text: good.text }],
    ['not an object reads as empty', '[1,2]', null, EMPTY_SESSION],
    ['null reads as empty', null, null, EMPTY_SESSION],
    ['a damaged caret alone is dropped', { ...good, selection: { start: 3, end: 99 } }, null, { text: good.text, selection: null, card: 1 }],
    ['a negative card reads as the first', { ...good, card: -2 }, null, { card: 0, text: good.text }],
    ['non-text undo steps are skipped', { ...good, textUndo: ['a', 3, null, 'b'] }, null, { textUndo: ['a', 'b'] }],
    ['an unknown dialog reads as none', { ...good, dialog: { kind: 'export' } }, null, { dialog: { kind: 'none' }, text: good.text }],
    ['an unknown writing mode reads as the first', { ...good, dialog: { kind: 'ai', mode: 'poem' } }, null, { dialog: { kind: 'ai', mode: 'writeXhs' } }],
    ['a text that is not text drops the caret and the steps', { ...good, text: 42 }, null, { text: null, selection: null, textUndo: [], textRedo: [], card: 1 }],
    ['an older draft does not override the session', good, draft('older', 1000), { text: good.text, textRedo: ['c'] }],
    ['a newer draft wins: the session text becomes one undo step', good, draft('newer', 3000), {
      text: null, selection: null, textUndo: ['a', 'b', good.text], textRedo: [], card: 1, dialog: { kind: 'ai', mode: 'splitXhs' },
    }],
    ['a session from an older format with no time loses to any draft', { text: 'old' }, draft('kept', 1), { text: null, textUndo: ['old'] }],
    ['the same text in a newer draft is no conflict', good, draft(good.text, 9000), { text: good.text, selection: { start: 2, end: 4 } }],
    ['a blank newer draft never overrides', good, draft('  ', 9000), { text: good.text }],
    ['the gallery place and the scroll offsets come back', good, null, {
      gallery: { filter: 'dark', shown: 1, seeds: [0, 40, 77], avoided: [] }, scrolls: { 'ai-writing': 320, 'side:style': 1200 },
    }],
    ['an unknown gallery filter drops the gallery alone', { ...good, gallery: { ...good.gallery, filter: 'neon' } }, null, { gallery: null, panel: 'content' }],
    ['a gallery without a usable seed is dropped', { ...good, gallery: { ...good.gallery, seeds: [-1, 1.5, 'x'] } }, null, { gallery: null, card: 1 }],
    ['damaged seeds are skipped and the shown batch stays in range', { ...good, gallery: { filter: 'all', shown: 7, seeds: [3, null, 9] } }, null, {
      gallery: { filter: 'all', shown: 1, seeds: [3, 9], avoided: [] },
    }],
    ['a damaged shown batch reads as the last', { ...good, gallery: { ...good.gallery, shown: -1, avoided: 'x' } }, null, {
      gallery: { filter: 'dark', shown: 2, seeds: [0, 40, 77], avoided: [] },
    }],
    ['damaged scroll offsets are dropped alone', { ...good, scrolls: { a: -5, b: 'x', c: Infinity, d: 12 } }, null, { scrolls: { d: 12 }, card: 1 }],
    ['scroll offsets that are not a record read as none', { ...good, scrolls: [5] }, null, { scrolls: {}, text: good.text }],
  ];
  it.each(cases)('%s', (_, value, latest, expected) => {
    expect(readSession(value, latest)).toMatchObject(expected);
  });

  it('normalises style steps and AI results, and bounds the steps', () => {
    const s = readSession({
      ...good,
      textUndo: Array.from({ length: MAX_TEXT_STEPS + 50 }, (_, i) => `t${i}`),
      styleUndo: [{ themeId: 'no-such-theme' }, 7, 'x'],
      writing: { mode: 'nope', topic: 5, results: { splitXhs: { cards: [{ id: 'a', text: '一' }, { id: 1 }, 'x'], latencyMs: 'slow', history: [[], [{ id: 'b', text: '二' }]] }, bogus: {} } },
    }, null);
    expect(s.textUndo).toHaveLength(MAX_TEXT_STEPS);
    expect(s.textUndo[0]).toBe('t50');
    expect(s.styleUndo).toEqual([{ ...DEFAULT_PREFS }]);
    expect(s.writing).toEqual({
      mode: 'writeXhs', topic: '', source: '', extras: {},
      results: { splitXhs: { cards: [{ id: 'a', text: '一' }], caption: '', latencyMs: null, history: [[{ id: 'b', text: '二' }]] } },
    });
  });
});
