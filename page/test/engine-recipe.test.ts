import { describe, expect, it } from 'vitest';
import {
  addSavedRecipe,
  decodeRecipeCode,
  DEFAULT_PREFS,
  encodeRecipeCode,
  newRecipeId,
  normalizePrefs,
  normalizeSavedRecipes,
  recipeFromPrefs,
  type Recipe,
} from '../src/engine/index';
import { base64ToUtf8, utf8ToBase64 } from '../src/engine/base64';

const PREFIX = 'TESSARO:v1:';

function sampleRecipe(): Recipe {
  const prefs = normalizePrefs({
    themeId: 'washi',
    fontId: 'zhuque-fangsong',
    ratioId: '16:9',
    typography: {
      background: { mode: 'gradient', gradientFrom: '#112233', gradientVia: '#445566', gradientTo: '#778899', gradientAngle: 200 },
      highlightStyle: 'circle',
      lightOverlay: 'film-date',
      paddingPreset: 'airy',
      align: 'center',
      dropCap: true,
      accentOverride: '#2563EB',
      inkOverride: '#3B2E26',
      decorMarkStyle: 'sparkle',
      cardSurface: 'frosted',
      cardElevation: 'deep',
      verticalAlign: 'top',
      slideNumberStyle: 'dots',
      paperTexture: 'linen',
      cardRadius: 'rounded',
      framePresentation: 'mat',
      paperStack: true,
      bookmarkRibbon: true,
      watermarkGlyph: true,
    },
  });
  return recipeFromPrefs(prefs, '晨读', 1_700_000_000_000, () => 0.5);
}

function code(value: unknown): string {
  return PREFIX + utf8ToBase64(JSON.stringify(value));
}

describe('recipe codes', () => {
  it('round-trips every field except id and date', () => {
    const recipe = sampleRecipe();
    const text = encodeRecipeCode(recipe);
    expect(text.startsWith(PREFIX)).toBe(true);
    expect(text).toMatch(/^TESSARO:v1:[A-Za-z0-9+/]+=*$/);
    const { id: _id, createdAt: _createdAt, ...fields } = recipe;
    expect(decodeRecipeCode(text)).toEqual(fields);
    expect(JSON.parse(base64ToUtf8(text.slice(PREFIX.length)))).not.toHaveProperty('id');
  });

  it('accepts surrounding whitespace', () => {
    const text = encodeRecipeCode(sampleRecipe());
    expect(decodeRecipeCode(`  ${text}\n`)?.name).toBe('晨读');
    expect(decodeRecipeCode(`${PREFIX}  ${text.slice(PREFIX.length)}`)?.name).toBe('晨读');
  });

  const valid = { themeId: 'gallery', fontId: 'lxgw-wenkai', ratioId: '3:4' };

  it.each([
    ['an empty payload', PREFIX],
    ['an empty payload with spaces', `${PREFIX}   `],
    ['another version', 'TESSARO:v2:' + utf8ToBase64(JSON.stringify(valid))],
    ['no prefix', utf8ToBase64(JSON.stringify(valid))],
    ['a lower-case prefix', 'tessaro:v1:' + utf8ToBase64(JSON.stringify(valid))],
    ['text that is not Base64', `${PREFIX}!!!!`],
    ['bytes that are not UTF-8', PREFIX + btoa('\xff\xfe{}')],
    ['text that is not JSON', PREFIX + utf8ToBase64('{themeId:')],
    ['JSON that is not an object', code([valid])],
    ['JSON null', code(null)],
    ['an unknown ratio', code({ ...valid, ratioId: '2:3' })],
    ['a legacy theme id', code({ ...valid, themeId: 'paper' })],
    ['an unknown theme', code({ ...valid, themeId: 'nope' })],
    ['a blank font', code({ ...valid, fontId: '  ' })],
    ['a font that is not text', code({ ...valid, fontId: 7 })],
    ['no ratio', code({ themeId: 'gallery', fontId: 'lxgw-wenkai' })],
    ['a font with terminal escapes', code({ ...valid, fontId: 'lxgw\u001b[2J\u001b]0;owned\u0007' })],
    ['a font with a line break', code({ ...valid, fontId: 'lxgw-wenkai\nfake line' })],
    ['a font in capitals', code({ ...valid, fontId: 'LXGW-WenKai' })],
    ['a font with spaces inside', code({ ...valid, fontId: 'lxgw wenkai' })],
    ['a font with a doubled hyphen', code({ ...valid, fontId: 'lxgw--wenkai' })],
    ['a font with a trailing hyphen', code({ ...valid, fontId: 'lxgw-' })],
    ['a font named by a path', code({ ...valid, fontId: '../fonts/x' })],
  ])('rejects %s', (_name, text) => {
    expect(decodeRecipeCode(text)).toBeNull();
  });

  it.each(['lxgw-wenkai', 'custom-lx3k9a2b', 'noto-serif-sc'])('takes the font id %s', (fontId) => {
    expect(decodeRecipeCode(code({ ...valid, fontId }))?.fontId).toBe(fontId);
  });

  it.each([undefined, null, 42, {}])('rejects a non-text value %j', (value) => {
    expect(decodeRecipeCode(value)).toBeNull();
  });

  it('fills defaults for a minimal code', () => {
    const decoded = decodeRecipeCode(code({ ...valid, fontId: ' my-own-font ' }));
    expect(decoded).toEqual({
      name: '导入配方',
      themeId: 'gallery',
      fontId: 'my-own-font',
      ratioId: '3:4',
      background: DEFAULT_PREFS.typography.background,
      highlightStyle: 'pill',
      lightOverlay: 'none',
      paddingPreset: 'normal',
      align: 'theme',
      dropCap: false,
      accentOverride: '',
      inkOverride: '',
      decorMarkStyle: 'theme',
      cardSurface: 'theme',
      cardElevation: 'soft',
      verticalAlign: 'center',
      slideNumberStyle: 'padded',
      paperTexture: 'auto',
      cardRadius: 'theme',
      framePresentation: 'flat',
      paperStack: false,
      bookmarkRibbon: false,
      watermarkGlyph: false,
    });
  });

  it('names a recipe saved under a blank name the way its code reads back', () => {
    const { id: _id, createdAt: _at, ...fields } = recipeFromPrefs(normalizePrefs({}), '   ');
    expect(fields.name).toBe('导入配方');
    expect(decodeRecipeCode(encodeRecipeCode(fields))).toEqual(fields);
  });

  it('normalises damaged fields instead of rejecting them', () => {
    const decoded = decodeRecipeCode(
      code({
        ...valid,
        name: '   ',
        background: { mode: 'hologram', gradientAngle: -90, solidColor: 'abc' },
        highlightStyle: 'glow',
        align: 'right',
        accentOverride: 'c94a29',
        inkOverride: 'ink',
        dropCap: 'true',
        paperStack: 1,
        watermarkGlyph: true,
      }),
    );
    expect(decoded).toMatchObject({
      name: '导入配方',
      background: { mode: 'theme', gradientAngle: 270, solidColor: '#AABBCC' },
      highlightStyle: 'pill',
      align: 'theme',
      accentOverride: '#C94A29',
      inkOverride: '',
      dropCap: false,
      paperStack: false,
      watermarkGlyph: true,
    });
  });

  it('cuts long names to 18 units', () => {
    expect(decodeRecipeCode(code({ ...valid, name: ' ' + '配'.repeat(30) }))?.name).toBe('配'.repeat(18));
  });
});

describe('saved recipes', () => {
  it('makes ids from the time and six base-36 characters', () => {
    expect(newRecipeId(1_700_000_000_000, () => 0.5)).toBe('loyw3v28-iiiiii');
    expect(newRecipeId(Date.now())).toMatch(/^[0-9a-z]+-[0-9a-z]{6}$/);
  });

  it('keeps valid stored recipes, unique and newest first, at most 24', () => {
    const base = sampleRecipe();
    const stored = [
      { ...base, id: 'a-000001', createdAt: 1 },
      { ...base, id: 'a-000002', createdAt: 3 },
      { ...base, id: 'a-000001', createdAt: 2 },
      { ...base, id: 'bad-theme', themeId: 'nope' },
      { ...base, id: '' },
      'junk',
    ];
    expect(normalizeSavedRecipes(stored).map((r) => r.id)).toEqual(['a-000002', 'a-000001']);
    const many = Array.from({ length: 30 }, (_, i) => ({ ...base, id: `r-${i}`, createdAt: i }));
    const kept = normalizeSavedRecipes(many);
    expect(kept).toHaveLength(24);
    expect(kept[0].id).toBe('r-29');
    expect(normalizeSavedRecipes({})).toEqual([]);
  });

  it('adds a recipe first and replaces one with the same id', () => {
    const base = sampleRecipe();
    const list = Array.from({ length: 24 }, (_, i) => ({ ...base, id: `r-${i}` }));
    const added = addSavedRecipe(list, { ...base, id: 'new' });
    expect(added).toHaveLength(24);
    expect(added[0].id).toBe('new');
    expect(added.at(-1)?.id).toBe('r-22');
    expect(addSavedRecipe(list, { ...base, id: 'r-5', name: 'x' }).filter((r) => r.id === 'r-5')).toHaveLength(1);
    expect(list).toHaveLength(24);
  });
});
