import { describe, expect, it } from 'vitest';
import { CURATED_LOOKS, DEFAULT_PREFS, generateBatch, lookSignature, normalizePrefs, recipeFromPrefs, THEMES, type Prefs } from '../src/engine/index';
import { galleryPlace, KEPT_EARLIER_BATCHES, nextBatch, previousBatch, remakeGallery, shownBatch, startGallery } from '../src/shell/gallery/batches';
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
} from '../src/shell/gallery/changers';
import { createTileQueue, tileQueue } from '../src/shell/gallery/tile-queue';

const ids = (looks: readonly { id: string }[]) => looks.map((l) => l.id);

describe('gallery batches', () => {
  it('starts with the curated looks of the filter', () => {
    const all = startGallery();
    expect(all).toMatchObject({ filter: 'all', shown: 0, seed: 0 });
    expect(ids(shownBatch(all))).toEqual(ids(CURATED_LOOKS.slice(0, 8)));
    const dark = startGallery('dark');
    expect(ids(shownBatch(dark)).slice(0, 3)).toEqual(ids(CURATED_LOOKS.filter((l) => l.category === 'dark')));
  });

  it.each([
    [0, 1],
    [0.5, 49],
    [0.99999, 97],
  ])('grows the seed by 1 plus the draw (random %f → +%i) and avoids the looks on screen', (draw, step) => {
    const first = startGallery('light');
    const next = nextBatch(first, () => draw);
    expect(next.seed).toBe(step);
    expect(next.shown).toBe(1);
    expect(next.batches[0]).toBe(first.batches[0]);
    const onScreen = shownBatch(first).map(lookSignature);
    expect(shownBatch(next)).toEqual(generateBatch('light', 8, step, onScreen));
  });

  it('keeps the shown batch and at most eight before it, then the new one', () => {
    let g = startGallery();
    const made = [shownBatch(g)];
    for (let i = 0; i < 10; i++) {
      g = nextBatch(g, () => 0.3);
      made.push(shownBatch(g));
    }
    expect(g.batches).toHaveLength(KEPT_EARLIER_BATCHES + 2);
    expect(g.batches).toEqual(made.slice(-10));
    expect(g.shown).toBe(9);
    for (let i = 0; i < 12; i++) g = previousBatch(g);
    expect(g.shown).toBe(0);
    expect(shownBatch(g)).toBe(made[1]);
  });

  it('drops the batches after the shown one when a new batch is made from an earlier one', () => {
    let g = startGallery();
    g = nextBatch(nextBatch(nextBatch(g, () => 0), () => 0), () => 0);
    g = previousBatch(previousBatch(g));
    const from = shownBatch(g);
    g = nextBatch(g, () => 0);
    expect(g.batches).toHaveLength(3);
    expect(g.batches[1]).toBe(from);
    expect(g.shown).toBe(2);
  });
});

describe('the gallery kept in a session', () => {
  // Draws whose first kept batch, after twelve, came out differently for what it avoided.
  const draws = Array.from({ length: 12 }, (_, i) => (i * 0.37 + 0.373) % 1);
  it.each([
    ['one batch', 0, 0],
    ['a later batch', 3, 0],
    ['an earlier batch shown after going back', 4, 2],
    ['more batches than are kept, the first made from a dropped one', 12, 1],
  ])('makes the same looks again: %s', (_, made, back) => {
    // The minimal looks repeat most often, so what a batch avoided changes it most often.
    let g = startGallery('minimal');
    for (const draw of draws.slice(0, made)) g = nextBatch(g, () => draw);
    for (let i = 0; i < back; i++) g = previousBatch(g);
    // Through JSON, as the session stores it.
    const again = remakeGallery(JSON.parse(JSON.stringify(galleryPlace(g))));
    expect(again.shown).toBe(g.shown);
    expect(again.batches).toEqual(g.batches);
    expect(again.seed).toBe(g.seed);
    expect(nextBatch(again, () => 0.5)).toEqual(nextBatch(g, () => 0.5));
  });
});

describe('one-step changers', () => {
  const start: Prefs = normalizePrefs({
    themeId: 'gallery',
    fontId: 'noto-sans-sc',
    ratioId: '1:1',
    recentThemes: ['swiss'],
    slideFontOverrides: { 1: 'smiley-sans' },
    typography: { accentOverride: '#112233', background: { mode: 'solid', solidColor: '#ABCDEF', presetId: 'warm-oat' } },
  });

  it('walks the pairings in order from the second, and the sixteenth use is the second again', () => {
    const used: string[] = [];
    let at = START_PAIRING_INDEX;
    for (let i = 0; i < 16; i++) {
      at = nextPairingIndex(at);
      used.push(INSPIRATION_PAIRINGS[at].themeId);
    }
    expect(used[0]).toBe('calendar');
    expect(used[14]).toBe('gallery');
    expect(used[15]).toBe('calendar');
  });

  it.each([
    ['solid preset', 1, { mode: 'solid', presetId: 'warm-oat' }, 'theme'],
    ['mesh preset', 0, { mode: 'mesh', presetId: 'warm-parchment' }, 'warm-parchment'],
    ['no background', 12, { mode: 'theme' }, 'theme'],
  ] as const)('applies a pairing with a %s, keeping the background colours', (_name, index, background, ambient) => {
    const p = INSPIRATION_PAIRINGS[index];
    const next = withPairing(start, p);
    expect(next).toMatchObject({ themeId: p.themeId, fontId: p.fontId, ratioId: '1:1', slideFontOverrides: {} });
    expect(next.recentThemes).toEqual([p.themeId, 'swiss']);
    expect(next.typography.background).toEqual({ ...start.typography.background, presetId: undefined, ...background });
    if (!('presetId' in background)) expect('presetId' in next.typography.background).toBe(false);
    expect(next.typography.ambientGradientId).toBe(ambient);
  });

  it('applies a gallery look without touching the ratio and clears the accent', () => {
    const look = CURATED_LOOKS.find((l) => l.id === 'curated-placard-ribbon')!;
    const next = withLook(start, look);
    expect(next).toMatchObject({ themeId: 'placard', fontId: 'noto-serif-sc', ratioId: '1:1', slideFontOverrides: {} });
    expect(next.typography).toMatchObject({
      background: look.background, paperStack: true, bookmarkRibbon: true, dropCap: false, accentOverride: '',
      cardSurface: 'theme', cardRadius: 'theme', framePresentation: 'flat', ambientGradientId: 'theme',
    });
    const mesh = CURATED_LOOKS.find((l) => l.id === 'curated-sunset-silk')!;
    expect(withLook(start, mesh).typography.ambientGradientId).toBe('sunset-caramel');
  });

  it('applies a recipe with its ratio and derives the decoration switch', () => {
    const saved = recipeFromPrefs(
      normalizePrefs({ themeId: 'washi', fontId: 'zhuque-fangsong', ratioId: '16:9', typography: { decorMarkStyle: 'none', paddingPreset: 'airy', inkOverride: '#222222' } }),
      '晨读',
      1,
    );
    const next = withRecipe(start, saved);
    expect(next).toMatchObject({ themeId: 'washi', fontId: 'zhuque-fangsong', ratioId: '16:9', slideFontOverrides: {} });
    expect(next.typography).toMatchObject({ decorMarkStyle: 'none', showDecorMark: false, paddingPreset: 'airy', inkOverride: '#222222', accentOverride: '' });
    // What a recipe does not carry stays as it was.
    expect(next.typography.exportFormat).toBe(start.typography.exportFormat);
  });

  it.each([
    [THEMES[0].id, -1, THEMES[THEMES.length - 1].id],
    [THEMES[THEMES.length - 1].id, 1, THEMES[0].id],
    [THEMES[3].id, 1, THEMES[4].id],
    ['no-such-theme', 1, THEMES[1].id],
  ])('steps from %s by %i to %s', (from, step, to) => {
    expect(steppedTheme(from, step).id).toBe(to);
  });

  it('puts a stepped theme on its own background', () => {
    const next = withTheme(start, 'klein');
    expect(next.typography.background.mode).toBe('theme');
    expect('presetId' in next.typography.background).toBe(false);
    expect(next.typography.background.solidColor).toBe('#ABCDEF');
    expect(next.typography.ambientGradientId).toBe('theme');
    expect(next.recentThemes[0]).toBe('klein');
  });

  it.each([
    ['  晨读  ', 'gallery', '晨读'],
    ['', 'washi', '和纸墨韵'],
    ['   ', DEFAULT_PREFS.themeId, THEMES.find((t) => t.id === DEFAULT_PREFS.themeId)!.name],
    ['一二三四五六七八九十一二三四五六七八九十一二三四五', 'gallery', '一二三四五六七八九十一二三四五六七八'],
  ])('names a recipe from %j on %s as %j', (field, themeId, name) => {
    expect(recipeName(field, themeId)).toBe(name);
  });
});

describe('tile queue', () => {
  // A page busy drawing never reports idle time: the tiles must not depend on it.
  it.each([
    ['with background-priority tasks', true],
    ['with timers only', false],
  ])('draws every tile of a page that never idles, %s', async (_name, withScheduler) => {
    const g = globalThis as Record<string, unknown>;
    const priorities: string[] = [];
    const saved = { window: g.window, scheduler: g.scheduler };
    g.window = { requestIdleCallback: () => 0, setTimeout };
    g.scheduler = withScheduler
      ? { postTask: (run: () => void, o: { priority: string }) => (priorities.push(o.priority), Promise.resolve().then(() => setTimeout(run, 0))) }
      : undefined;
    try {
      const drawn: number[] = [];
      for (let i = 0; i < 8; i++) tileQueue.add({ stale: () => false, run: () => void drawn.push(i) });
      await expect.poll(() => drawn.length, { timeout: 1000, interval: 5 }).toBe(8);
      expect(drawn).toEqual([0, 1, 2, 3, 4, 5, 6, 7]);
      expect(priorities).toEqual(withScheduler ? Array(8).fill('background') : []);
    } finally {
      Object.assign(g, saved);
    }
  });

  it('runs jobs one after another, each after its wait, skipping stale ones and surviving failures', async () => {
    const log: string[] = [];
    let idle = 0;
    const queue = createTileQueue(async () => {
      idle++;
      log.push('idle');
    });
    let staleB = false;
    queue.add({ stale: () => false, run: () => void log.push('a') });
    queue.add({ stale: () => staleB, run: () => void log.push('b') });
    queue.add({ stale: () => false, run: () => { throw new Error('render failed'); } });
    queue.add({ stale: () => false, run: () => void log.push('d') });
    staleB = true;
    await new Promise((r) => setTimeout(r, 0));
    expect(log).toEqual(['idle', 'a', 'idle', 'idle', 'idle', 'd']);
    expect(idle).toBe(4);
    queue.add({ stale: () => false, run: () => void log.push('e') });
    await new Promise((r) => setTimeout(r, 0));
    expect(log.slice(-2)).toEqual(['idle', 'e']);
  });

  it('holds jobs while a hold is open, even one already waiting for its turn', async () => {
    const log: string[] = [];
    let idleDone: () => void = () => {};
    const queue = createTileQueue(() => new Promise<void>((resolve) => (idleDone = resolve)));
    queue.add({ stale: () => false, run: () => void log.push('a') });
    await Promise.resolve();
    const release = queue.hold();
    idleDone();
    await new Promise((r) => setTimeout(r, 0));
    expect(log).toEqual([]);
    const second = queue.hold();
    release();
    release();
    await new Promise((r) => setTimeout(r, 0));
    expect(log).toEqual([]);
    second();
    await new Promise((r) => setTimeout(r, 0));
    idleDone();
    await new Promise((r) => setTimeout(r, 0));
    expect(log).toEqual(['a']);
  });
});
