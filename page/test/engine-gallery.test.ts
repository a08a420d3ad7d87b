import { describe, expect, it } from 'vitest';
import { FONTS } from '../src/engine/fonts/catalog';
import {
  BACKGROUND_POOLS,
  buildLook,
  CURATED_LOOKS,
  createRandom,
  FONT_POOLS,
  FONT_SHORT_LABELS,
  findTheme,
  galleryCategoryOf,
  generateBatch,
  GALLERY_FILTERS,
  lookSignature,
  THEMES,
  type GalleryLook,
  type Random,
} from '../src/engine/index';

describe('createRandom', () => {
  // Reference values from an independent implementation of the same 32-bit generator.
  it.each([
    [0, [0.26642920868471265, 0.24474394996650517, 0.07561870058998466, 0.3935792436823249, 0.5761058051139116]],
    [42, [0.6011037519201636, 0.7222282357979566, 0.23807398579083383, 0.2276245215907693, 0.2259371131658554]],
    [-7, [0.43306733411736786, 0.4728399361483753, 0.5951295280829072, 0.6594412843696773, 0.19316683453507721]],
    [1734567890123, [0.3543714093975723, 0.7591750698629767, 0.5789700683671981, 0.22737721889279783, 0.27798270899802446]],
  ])('draws the exact sequence for seed %d', (seed, expected) => {
    const random = createRandom(seed);
    expect(expected.map(() => random.next())).toEqual(expected);
  });

  it('picks by floor(value × length) and shuffles from the last index down', () => {
    const reference = createRandom(0);
    const values = [reference.next(), reference.next(), reference.next()];
    expect(createRandom(0).pick(['a', 'b', 'c', 'd'])).toBe(['a', 'b', 'c', 'd'][Math.floor(values[0] * 4)]);
    const items = ['a', 'b', 'c', 'd'];
    const expected = [...items];
    for (let i = 3, k = 0; i >= 1; i--, k++) {
      const j = Math.floor(values[k] * (i + 1));
      [expected[i], expected[j]] = [expected[j], expected[i]];
    }
    expect(createRandom(0).shuffle(items)).toEqual(expected);
    expect(items).toEqual(['a', 'b', 'c', 'd']);
  });
});

describe('pools and categories', () => {
  it('builds 28 light and 14 dark backgrounds', () => {
    expect(BACKGROUND_POOLS.light).toHaveLength(28);
    expect(BACKGROUND_POOLS.dark).toHaveLength(14);
    expect(BACKGROUND_POOLS.dark.map((entry) => entry.key)).toEqual([
      'theme',
      'scene:sun-halo',
      'scene:cyber-horizon',
      'mesh:midnight-violet',
      'solid:klein-art',
      'solid:palace-vermilion',
      'solid:midnight-indigo',
      'solid:obsidian-charcoal',
      'grad:dusk-rose',
      'grad:deep-ocean',
      'grad:emerald-shadow',
      'grad:midnight-neon',
      'grad:black-gold',
      'grad:sunset-lava',
    ]);
    expect(BACKGROUND_POOLS.light.find((e) => e.key === 'grad:nordic-sky')?.background).not.toHaveProperty('gradientVia');
  });

  it('only names fonts of the catalogue', () => {
    const ids = new Set(FONTS.map((font) => font.id));
    for (const pool of Object.values(FONT_POOLS)) for (const id of pool) expect(ids.has(id)).toBe(true);
    for (const id of Object.keys(FONT_SHORT_LABELS)) expect(ids.has(id)).toBe(true);
    for (const look of CURATED_LOOKS) expect(ids.has(look.fontId)).toBe(true);
  });

  it.each([
    ['acid-zine', 'dark'],
    ['receipt-memo', 'editorial'],
    ['vermilion', 'dark'],
    ['tategaki', 'editorial'],
    ['swiss-poster', 'minimal'],
    ['placard', 'minimal'],
    ['polaroid', 'light'],
    ['sunset-silk', 'light'],
  ])('puts %s in the %s gallery', (id, category) => {
    expect(galleryCategoryOf(findTheme(id))).toBe(category);
  });
});

function signatures(batch: GalleryLook[]) {
  return batch.map(lookSignature);
}

describe('generateBatch', () => {
  it('starts with the first eight curated looks', () => {
    const batch = generateBatch('all', 8, 0, []);
    expect(batch.map((look) => look.id)).toEqual(CURATED_LOOKS.slice(0, 8).map((look) => look.id));
    expect(batch[0]).toMatchObject({ themeId: 'magazine-cover', background: { mode: 'scene', presetId: 'botanical-shadow' }, dropCap: true });
  });

  it('fills the first dark batch after its curated looks without repeating a theme', () => {
    const batch = generateBatch('dark', 8, 0, []);
    expect(batch.slice(0, 3).map((look) => look.id)).toEqual([
      'curated-keynote-spotlight',
      'curated-acid-neon-zine',
      'curated-museum-gold',
    ]);
    expect(batch).toHaveLength(8);
    expect(batch.slice(3).every((look) => look.id.startsWith('lb-0-'))).toBe(true);
    expect(new Set(batch.map((look) => look.themeId)).size).toBe(8);
    expect(batch.every((look) => findTheme(look.themeId).dark)).toBe(true);
  });

  it('gives the same batch for the same filter, seed and earlier signatures', () => {
    for (const filter of GALLERY_FILTERS) {
      const seen = signatures(generateBatch(filter, 8, 3, []));
      expect(generateBatch(filter, 8, 7, seen)).toEqual(generateBatch(filter, 8, 7, seen));
    }
    expect(generateBatch('all', 8, 7, [])).not.toEqual(generateBatch('all', 8, 8, []));
  });

  it('keeps looks to the filter and avoids signatures already on screen', () => {
    for (const filter of GALLERY_FILTERS.filter((f) => f !== 'all')) {
      for (let seed = 1; seed <= 20; seed++) {
        const earlier = signatures(generateBatch(filter, 8, seed - 1, []));
        const batch = generateBatch(filter, 8, seed, earlier);
        expect(batch).toHaveLength(8);
        expect(batch.every((look) => look.category === filter && galleryCategoryOf(findTheme(look.themeId)) === filter)).toBe(true);
        const own = signatures(batch);
        expect(new Set(own).size).toBe(own.length);
        expect(own.filter((s) => earlier.includes(s))).toEqual([]);
      }
    }
  });

  it('uses every theme once before filling with repeats', () => {
    const batch = generateBatch('all', 8, 5, []);
    expect(new Set(batch.map((look) => look.themeId)).size).toBe(8);
    expect(batch.map((look, i) => look.id.startsWith(`lb-5-${i}-`))).toEqual(Array(8).fill(true));
    const minimal = generateBatch('minimal', 8, 5, []);
    const minimalThemes = THEMES.filter((theme) => galleryCategoryOf(theme) === 'minimal').length;
    expect(new Set(minimal.map((look) => look.themeId)).size).toBe(minimalThemes);
  });

  it('builds looks that follow the per-theme rules', () => {
    for (let seed = 1; seed <= 40; seed++) {
      for (const look of generateBatch('all', 8, seed, [])) {
        const theme = findTheme(look.themeId);
        if (theme.isVertical) {
          expect(['none', 'paper-fold']).toContain(look.lightOverlay);
          expect(look.dropCap).toBeUndefined();
        }
        if (theme.surface === undefined) {
          expect(look.framePresentation).toBe('flat');
          expect(look.paperStack).toBeUndefined();
          expect(look.bookmarkRibbon).toBeUndefined();
        }
        if (['polaroid', 'receipt-memo', 'acid-zine'].includes(theme.id)) expect(look.framePresentation).toBe('flat');
        if (theme.id === 'receipt-memo') {
          const key = look.background.mode === 'theme' ? 'theme' : `${look.background.mode}:${look.background.presetId}`;
          expect(['theme', 'solid:klein-art', 'solid:palace-vermilion', 'solid:midnight-indigo', 'solid:obsidian-charcoal', 'solid:warm-oat', 'mesh:warm-parchment']).toContain(key);
        }
        if (theme.dark && theme.id !== 'acid-zine' && look.background.mode !== 'theme') {
          expect(BACKGROUND_POOLS.dark.some((entry) => entry.background.presetId === look.background.presetId)).toBe(true);
        }
        expect(look.title.startsWith(`${theme.name} · `)).toBe(true);
        expect(look.tag).toMatch(/ × /);
      }
    }
  });

  it('returns looks the caller may change without touching later batches', () => {
    const first = generateBatch('all', 8, 0, []);
    first[0].background.mode = 'solid';
    expect(generateBatch('all', 8, 0, [])[0].background.mode).toBe('scene');
  });
});

describe('buildLook', () => {
  function scripted(values: number[]): Random {
    const real = createRandom(0);
    let i = 0;
    const next = () => {
      if (i >= values.length) throw new Error('drew more values than scripted');
      return values[i++];
    };
    return { next, pick: (items) => items[Math.floor(next() * items.length)], shuffle: real.shuffle };
  }

  it('draws background, font, overlay, highlight, paper, tilt, stack, drop cap and ribbon in order', () => {
    // calendar: a light editorial theme with a card, so every draw happens.
    const look = buildLook(findTheme('calendar'), 'editorial', scripted([1 / 28, 0.99, 6 / 7, 0.99, 0.5, 0.1, 0.1, 0.1, 0.1]), 9, 2);
    expect(look).toMatchObject({
      id: 'lb-9-2-calendar',
      background: { mode: 'scene', presetId: 'silk-wave' },
      fontId: 'moon-stars-kai',
      lightOverlay: 'blinds',
      highlightStyle: 'circle',
      paperTexture: 'cotton',
      framePresentation: 'tilt',
      paperStack: true,
      dropCap: true,
      bookmarkRibbon: true,
      title: '单向历 · 百叶窗',
      tag: '月星楷 × 百叶窗',
    });
  });

  it('keeps the original ground of a plain theme after one low draw and skips card draws', () => {
    const look = buildLook(findTheme('swiss'), 'minimal', scripted([0.2, 0, 0, 0, 0.5]), 1, 0);
    expect(look).toMatchObject({
      background: { mode: 'theme' },
      fontId: 'noto-sans-sc',
      lightOverlay: 'none',
      highlightStyle: 'half-band',
      paperTexture: 'grid',
      framePresentation: 'flat',
      title: '瑞士网格 · 原版质感',
      tag: '思源黑 × 国际主义',
    });
    expect(look).not.toHaveProperty('paperStack');
    expect(look).not.toHaveProperty('dropCap');
  });

  it('uses the bold fonts and the special grounds of acid-zine', () => {
    const look = buildLook(findTheme('acid-zine'), 'dark', scripted([7 / 8, 0, 0.5, 0, 0.9]), 1, 0);
    expect(look).toMatchObject({ background: { mode: 'mesh', presetId: 'midnight-violet' }, fontId: 'smiley-sans', lightOverlay: 'leak' });
    expect(look.title).toBe('酸性刊物 · 胶片漏光');
  });
});

describe('lookSignature', () => {
  it('describes theme, background, font and overlay', () => {
    const look = CURATED_LOOKS.find((l) => l.id === 'curated-museum-gold')!;
    expect(lookSignature(look)).toBe('museum-gold|theme|huiwen-mincho|none');
    expect(lookSignature({ ...look, background: { ...look.background, mode: 'solid' } })).toBe('museum-gold|solid:#EFE7D8|huiwen-mincho|none');
    expect(lookSignature({ ...look, background: { ...look.background, mode: 'gradient', presetId: 'deep-ocean' } })).toBe(
      'museum-gold|gradient:deep-ocean|huiwen-mincho|none',
    );
  });
});
