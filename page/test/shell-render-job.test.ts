import { describe, expect, it } from 'vitest';
import { DEFAULT_PREFS, encodeRecipeCode, fontList, normalizePrefs, recipeFromPrefs, type Prefs } from '../src/engine/index';
import { INVALID_CODE_MESSAGE } from '../src/shell/gallery/changers';
import { JobError, readJob, styleForJob, type RenderJob } from '../src/shell/render/render-job';

const fonts = fontList();

// The user's last studio style: a mesh background, a card with its own font.
const stored = normalizePrefs({
  themeId: 'washi',
  fontId: 'noto-serif-sc',
  ratioId: '4:5',
  slideFontOverrides: { 1: 'smiley-sans' },
  typography: { background: { mode: 'mesh', presetId: 'peach-aura' }, exportFormat: 'webp', exportScale: 1, highlightStyle: 'marker' },
});

const recipe = encodeRecipeCode(
  recipeFromPrefs(
    normalizePrefs({
      themeId: 'klein',
      fontId: 'lxgw-wenkai',
      ratioId: '16:9',
      typography: { background: { mode: 'solid', solidColor: '#123456' }, highlightStyle: 'circle', decorMarkStyle: 'none', paperStack: true },
    }),
    '蓝调',
  ),
);

const style = (job: Omit<RenderJob, 'text'>, base: Prefs = stored) => styleForJob(base, { text: 'x', ...job }, fonts);

describe('the style of a render job', () => {
  it('is the stored style when no option is given', () => {
    expect(style({})).toEqual(stored);
  });

  it('takes a recipe whole, then each option on top of it', () => {
    const fromRecipe = style({ recipe });
    expect(fromRecipe).toMatchObject({ themeId: 'klein', fontId: 'lxgw-wenkai', ratioId: '16:9', slideFontOverrides: {} });
    expect(fromRecipe.typography).toMatchObject({
      background: { mode: 'solid', solidColor: '#123456' },
      ambientGradientId: 'theme',
      highlightStyle: 'circle',
      decorMarkStyle: 'none',
      showDecorMark: false,
      paperStack: true,
      // export settings are not part of a look
      exportFormat: 'webp',
      exportScale: 1,
    });
    expect(fromRecipe.recentThemes[0]).toBe('klein');

    const overridden = style({ recipe, theme: 'gallery', ratio: '1:1', font: 'smiley-sans', format: 'jpeg', scale: 3, carousel: true });
    expect(overridden).toMatchObject({ themeId: 'gallery', fontId: 'smiley-sans', ratioId: '1:1' });
    // choosing a theme brings back its own background, as in the studio
    expect(overridden.typography.background.mode).toBe('theme');
    expect(overridden.typography).toMatchObject({ highlightStyle: 'circle', exportFormat: 'jpeg', exportScale: 3, carouselMode: true });
  });

  it('drops per-card fonts when a font is chosen for the deck', () => {
    expect(style({ font: 'lxgw-wenkai' }).slideFontOverrides).toEqual({});
    expect(style({ ratio: '1:1' }).slideFontOverrides).toEqual(stored.slideFontOverrides);
  });

  it.each([
    [{ recipe: 'TESSARO:v2:abc' }, INVALID_CODE_MESSAGE],
    [{ recipe: 'TESSARO:v1:' }, INVALID_CODE_MESSAGE],
    [{ theme: 'Klein' }, /^unknown theme "Klein"; valid themes: gallery, swiss, .*klein/],
    [{ ratio: '2:3' }, 'unknown ratio "2:3"; valid ratios: 3:4, 4:5, 1:1, 16:9, auto'],
    [{ font: 'comic-sans' }, /^unknown font "comic-sans"; valid fonts: lxgw-wenkai, .*smiley-sans$/],
    [{ format: 'gif' }, 'unknown format "gif"; valid formats: png, webp, jpeg, pdf'],
    [{ scale: 4 }, 'unknown scale "4"; valid scales: 1, 2, 3'],
    [{ scale: 0 }, 'unknown scale "0"; valid scales: 1, 2, 3'],
  ] as const)('refuses %o with a message that names the valid choices', (job, message) => {
    const run = () => style(job, DEFAULT_PREFS);
    expect(run).toThrow(JobError);
    expect(run).toThrow(message);
  });

  it('takes pdf as a format of the whole deck, leaving the image format of the style alone', () => {
    const stored = { ...DEFAULT_PREFS, typography: { ...DEFAULT_PREFS.typography, exportFormat: 'webp' as const } };
    expect(style({ format: 'pdf' }, stored).typography.exportFormat).toBe('webp');
    expect(style({ format: 'jpeg' }, stored).typography.exportFormat).toBe('jpeg');
  });

  it('reads the host record, ignoring mistyped fields', () => {
    expect(readJob({ text: 'a', theme: 'klein', scale: '2', carousel: 'yes', font: 3 })).toEqual({ text: 'a', theme: 'klein' });
    expect(readJob(null)).toEqual({ text: '' });
  });
});
