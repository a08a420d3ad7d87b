import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { StageSample } from '../harness/fonts';
import { openFontsHarness, type FontsHarness } from './fonts-harness';

let h: FontsHarness;

beforeAll(async () => {
  h = await openFontsHarness();
});
afterAll(async () => {
  await h?.close();
});

// Samples travel as plain JSON; untyped arguments keep Playwright's argument types shallow.
const probe = (sample: StageSample, points: Array<[number, number]>): Promise<number[][]> =>
  h.page.evaluate((a: { s: StageSample; p: Array<[number, number]> }) => window.fontsHarness.probe(a.s, a.p), { s: sample, p: points } as never);
const stats = (sample: StageSample, rect: [number, number, number, number]): Promise<{ mean: number; distinct: number }> =>
  h.page.evaluate((a: { s: StageSample; r: [number, number, number, number] }) => window.fontsHarness.regionStats(a.s, ...a.r), { s: sample, r: rect } as never);

const hex = (rgba: number[]) => '#' + rgba.slice(0, 3).map((c) => c.toString(16).padStart(2, '0').toUpperCase()).join('');

describe('stage pixels', () => {
  it('paints the gallery card white on the theme ground, and the mat frame over the edge', async () => {
    const [corner, centre] = await probe({ themeId: 'gallery' }, [[8, 8], [540, 720]]);
    expect(hex(corner)).toBe('#F7F6F2');
    expect(hex(centre)).toBe('#FFFFFF');
    const [mat] = await probe({ themeId: 'gallery', typography: { framePresentation: 'mat' } }, [[8, 8]]);
    expect(hex(mat)).toBe('#F4F1EA');
  });

  it('leaves a transparent stage clear around the card, and keeps a mat off it', async () => {
    const sample: StageSample = { themeId: 'gallery', typography: { transparentCard: true, framePresentation: 'mat', paperTexture: 'linen' } };
    const [corner, centre] = await probe(sample, [[8, 8], [540, 720]]);
    expect(corner[3]).toBe(0);
    expect(centre[3]).toBe(255);
  });

  it.each([
    ['monolith marks bar', { themeId: 'monolith' }, [120, 96], '#D9F93B'],
    ['cinema letterbox', { themeId: 'cinema' }, [540, 20], '#070708'],
    ['terminal red window dot', { themeId: 'terminal' }, [86, 82], '#EF4444'],
    ['acid-zine accent header', { themeId: 'acid-zine' }, [540, 70], '#C6FF3D'],
  ] as Array<[string, StageSample, [number, number], string]>)('%s', async (_, sample, point, colour) => {
    const [pixel] = await probe(sample, [point]);
    expect(hex(pixel)).toBe(colour);
  });

  it('grains the swiss ground unless the paper texture is none', async () => {
    const area: [number, number, number, number] = [300, 600, 200, 200];
    const plain = await stats({ themeId: 'swiss', typography: { paperTexture: 'none' } }, area);
    const grained = await stats({ themeId: 'swiss' }, area);
    expect(plain.distinct).toBe(1);
    expect(grained.distinct).toBeGreaterThan(3);
    // Light grain darkens slightly.
    expect(grained.mean).toBeLessThan(plain.mean);
  });

  it('paints scenes and overlays without errors', async () => {
    const [halo] = await probe({ themeId: 'swiss', background: { kind: 'scene', presetId: 'sun-halo', bg: '#0D0E12', dark: true }, typography: { paperTexture: 'none' } }, [[4, 1436]]);
    expect(hex(halo)).toBe('#0D0E12');
    const [fallback] = await probe({ themeId: 'swiss', background: { kind: 'scene', presetId: 'no-such-scene', bg: '#FFFFFF' }, typography: { paperTexture: 'none' } }, [[1079, 1439]]);
    // Unknown scenes paint silk-wave, whose lowest band tints the bottom.
    expect(hex(fallback)).not.toBe('#FFFFFF');
    for (const overlay of ['blinds', 'dappled', 'leak', 'paper-fold', 'prism', 'film-date']) {
      await probe({ themeId: 'gallery', overlay }, [[0, 0]]);
    }
    expect(h.errors).toEqual([]);
  });
});
