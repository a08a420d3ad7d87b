// Properties over generated input: the deck splitter and joiner, recipe codes, stored
// records and tidy. Run counts stay small so the suite stays fast.
import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { joinDeck, splitDeck } from '../src/engine/deck';
import { DEFAULT_PREFS, DEFAULT_TYPOGRAPHY, normalizePrefs } from '../src/engine/prefs';
import { RATIOS } from '../src/engine/catalog/ratios';
import { THEMES } from '../src/engine/catalog/themes';
import {
  decodeRecipeCode, encodeRecipeCode, normalizeRecipeFields, normalizeSavedRecipes, RECIPE_CODE_PREFIX, recipeFromPrefs,
} from '../src/engine/recipe';
import { tidyText } from '../src/engine/tidy';
import { normalizeOverrides } from '../src/shell/frame/keys';
import {
  KEYS, LATEST_DRAFT_KEY, readDraft, readHistory, readPrefs, readSavedRecipes, readShortcutOverrides, saveDraft, writeJSON,
  writePrefs,
} from '../src/shell/storage/storage';
import { memoryStore } from './memory-store';

const RUNS = { numRuns: 150 };

// Text made of the characters the parsers care about, so that markup actually turns up.
const MARKUP_CHARS = ['a', 'B', '中', '文', '😀', ' ', '\t', '\n', '\n', '\r', '#', '=', '*', '>', '-', '`', ':', '1', '.',
  '。', '，', '！', '?', '“', '”', '(', ')', '[', '!'];
const markupText = (maxLength = 120) => fc.string({ unit: fc.constantFrom(...MARKUP_CHARS), maxLength });

// JSON values shaped like the record being read: its own field names with any values, or any value at all.
function shapedLike(record: object, nested: Record<string, object> = {}): fc.Arbitrary<unknown> {
  const fields = Object.fromEntries(
    Object.keys(record).map((k) => [k, k in nested ? fc.oneof(shapedLike(nested[k]), fc.jsonValue()) : fc.jsonValue({ maxDepth: 2 })]),
  );
  return fc.oneof(fc.record(fields, { requiredKeys: [] }), fc.jsonValue({ maxDepth: 3 }));
}

const cardText = markupText(60).filter((t) => t.trim() !== '' && !t.split(/\r\n|\r|\n/).some((l) => /^={3,}$/.test(l.trim())));

describe('deck', () => {
  it('splitting a joined deck gives back every card, trimmed', () => {
    fc.assert(
      fc.property(fc.array(cardText, { minLength: 2, maxLength: 6 }), fc.constantFrom('auto', '16:9', '3:4'), fc.boolean(),
        (cards, ratio, carousel) => {
          const slides = splitDeck(joinDeck(cards), ratio, carousel);
          expect(slides.map((s) => s.text)).toEqual(cards.map((c) => c.trim().replace(/\r\n?/g, '\n')));
          slides.forEach((s, i) => expect([s.index, s.total]).toEqual([i, cards.length]));
        }),
      RUNS,
    );
  });

  it('joining what any text split into splits the same way again', () => {
    fc.assert(
      fc.property(markupText(400), fc.constantFrom('auto', '16:9', '1:1'), fc.boolean(), (text, ratio, carousel) => {
        const cards = splitDeck(text, ratio, carousel).map((s) => s.text.trim()).filter(Boolean);
        const again = splitDeck(joinDeck(cards), ratio, carousel).map((s) => s.text.trim()).filter(Boolean);
        expect(again).toEqual(cards);
      }),
      RUNS,
    );
  });
});

const recipeFields = fc
  .tuple(shapedLike(DEFAULT_TYPOGRAPHY), fc.constantFrom(...THEMES.map((t) => t.id)), fc.constantFrom(...RATIOS.map((r) => r.id)),
    // font ids in codes are catalogue ids: lower-case words joined by hyphens
    fc.string({ maxLength: 30 }), fc.stringMatching(/^[a-z0-9]{1,6}(-[a-z0-9]{1,6}){0,2}$/))
  .map(([typography, themeId, ratioId, name, fontId]) => {
    const prefs = normalizePrefs({ themeId, ratioId, fontId, typography });
    const { id: _id, createdAt: _at, ...fields } = recipeFromPrefs(prefs, name, 1);
    return fields;
  });

describe('recipe codes', () => {
  it('decode reads back exactly what encode wrote', () => {
    fc.assert(
      fc.property(recipeFields, (fields) => {
        expect(decodeRecipeCode(encodeRecipeCode(fields))).toEqual(fields);
      }),
      RUNS,
    );
  });

  it('a mutated code is refused, or read as a valid recipe; a damaged prefix is always refused', () => {
    const mutation = fc.record({
      kind: fc.constantFrom('replace', 'delete', 'insert', 'truncate'),
      at: fc.nat(),
      char: fc.constantFrom('A', 'z', '0', '+', '/', '=', '!', '{', '中', ':'),
    });
    fc.assert(
      fc.property(recipeFields, mutation, (fields, m) => {
        const code = encodeRecipeCode(fields);
        const at = m.at % code.length;
        const mutated =
          m.kind === 'replace' ? code.slice(0, at) + m.char + code.slice(at + 1)
          : m.kind === 'delete' ? code.slice(0, at) + code.slice(at + 1)
          : m.kind === 'insert' ? code.slice(0, at) + m.char + code.slice(at)
          : code.slice(0, at);
        fc.pre(mutated !== code);
        const read = decodeRecipeCode(mutated);
        if (at < RECIPE_CODE_PREFIX.length) expect(read).toBeNull();
        if (read) expect(normalizeRecipeFields(JSON.parse(JSON.stringify(read)))).toEqual(read);
      }),
      { numRuns: 400 },
    );
  });
});

describe('stored records', () => {
  // What is read is valid: writing it and reading it again changes nothing.
  it('any stored prefs read back as a record that survives its own round trip', () => {
    fc.assert(
      fc.property(shapedLike(DEFAULT_PREFS, { typography: DEFAULT_TYPOGRAPHY }), (stored) => {
        const prefs = readPrefs(memoryStore({ [KEYS.prefs]: JSON.stringify(stored) }));
        const s = memoryStore();
        writePrefs(prefs, s);
        expect(readPrefs(s)).toEqual(prefs);
      }),
      RUNS,
    );
  });

  it('any stored draft, history, recipe list or shortcut map reads back valid and stable', () => {
    const draft = shapedLike({ id: 0, createdAt: 0, input: 0 }, { input: { text: 0, attribution: 0, kicker: 0, sourceUrl: 0 } });
    fc.assert(
      fc.property(draft, fc.array(draft, { maxLength: 15 }), fc.jsonValue({ maxDepth: 3 }), fc.jsonValue({ maxDepth: 3 }),
        (d, history, recipes, shortcuts) => {
          const s = memoryStore({
            [LATEST_DRAFT_KEY]: JSON.stringify(d),
            [KEYS.history]: JSON.stringify(history),
            [KEYS.savedLooks]: JSON.stringify(recipes),
            [KEYS.shortcuts]: JSON.stringify(shortcuts),
          });
          const readD = readDraft(null, s, 5);
          if (readD) {
            const again = memoryStore();
            saveDraft(readD.input, readD.id, again, readD.createdAt);
            expect(readDraft(null, again, 9)).toEqual(readD);
          }
          const entries = readHistory(s);
          expect(entries.length).toBeLessThanOrEqual(12);
          const list = readSavedRecipes(s);
          expect(new Set(list.map((r) => r.id)).size).toBe(list.length);
          const overrides = readShortcutOverrides(s);
          const again = memoryStore();
          writeJSON(KEYS.history, entries, again);
          writeJSON(KEYS.savedLooks, list, again);
          writeJSON(KEYS.shortcuts, overrides, again);
          expect(readHistory(again)).toEqual(entries);
          expect(readSavedRecipes(again)).toEqual(list);
          expect(readShortcutOverrides(again)).toEqual(overrides);
          expect(normalizeSavedRecipes(list)).toEqual(list);
          expect(normalizeOverrides(overrides)).toEqual(overrides);
        }),
      RUNS,
    );
  });
});

describe('tidy', () => {
  it('tidying twice changes nothing more', () => {
    fc.assert(
      fc.property(markupText(200), (text) => {
        expect(tidyText(tidyText(text))).toBe(tidyText(text));
      }),
      { numRuns: 300 },
    );
  });
});
