// What `pavu render` asks for, turned into the style record the studio would draw with:
// the stored style, then the recipe code, then each option on top.
import { RATIOS, isRatioId } from '../../engine/catalog/ratios';
import { THEMES, isThemeId } from '../../engine/catalog/themes';
import type { FontEntry } from '../../engine/fonts';
import { EXPORT_FORMATS, type ExportFormat, type ExportScale, type Prefs } from '../../engine/prefs';
import { decodeRecipeCode } from '../../engine/recipe';
import { INVALID_CODE_MESSAGE, withRecipe } from '../gallery/changers';
import { chooseTheme } from '../panels/style/style-edits';

export const RENDER_SCALES = [1, 2, 3] as const;
/** Every format a deck can be rendered in: one image per card, or one PDF of all cards. */
export const RENDER_FORMATS = [...EXPORT_FORMATS, 'pdf'] as const;

/** The options of one run, as the host hands them over (absent: not given). */
export interface RenderJob {
  text: string;
  theme?: string;
  ratio?: string;
  font?: string;
  scale?: number;
  format?: string;
  recipe?: string;
  carousel?: boolean;
}

/** A job the page cannot carry out as asked: the command line's fault, not the renderer's. */
export class JobError extends Error {}

const str = (v: unknown) => (typeof v === 'string' ? v : undefined);

/** The host's job record; anything missing or mistyped counts as not given. */
export function readJob(value: unknown): RenderJob {
  const v = (typeof value === 'object' && value !== null ? value : {}) as Record<string, unknown>;
  const job: RenderJob = { text: str(v.text) ?? '' };
  for (const key of ['theme', 'ratio', 'font', 'format', 'recipe'] as const) {
    const s = str(v[key]);
    if (s !== undefined) job[key] = s;
  }
  if (typeof v.scale === 'number') job.scale = v.scale;
  if (v.carousel === true) job.carousel = true;
  return job;
}

const unknown = (what: string, value: string, ids: readonly string[]) =>
  new JobError(`unknown ${what} "${value}"; valid ${what}s: ${ids.join(', ')}`);

/** The style for `job` on top of the stored one; throws JobError for an option it cannot use. */
export function styleForJob(stored: Prefs, job: RenderJob, fonts: readonly FontEntry[]): Prefs {
  let prefs = stored;
  if (job.recipe !== undefined) {
    const recipe = decodeRecipeCode(job.recipe);
    if (!recipe) throw new JobError(INVALID_CODE_MESSAGE);
    prefs = withRecipe(prefs, recipe);
  }
  if (job.theme !== undefined) {
    if (!isThemeId(job.theme)) throw unknown('theme', job.theme, THEMES.map((t) => t.id));
    prefs = chooseTheme(prefs, job.theme);
  }
  if (job.ratio !== undefined) {
    if (!isRatioId(job.ratio)) throw unknown('ratio', job.ratio, RATIOS.map((r) => r.id));
    prefs = { ...prefs, ratioId: job.ratio };
  }
  if (job.font !== undefined) {
    const font = job.font;
    if (!fonts.some((f) => f.id === font)) throw unknown('font', font, fonts.map((f) => f.id));
    prefs = { ...prefs, fontId: font, slideFontOverrides: {} };
  }
  const typography = { ...prefs.typography };
  if (job.format !== undefined) {
    if (!(RENDER_FORMATS as readonly string[]).includes(job.format)) throw unknown('format', job.format, RENDER_FORMATS);
    // A PDF chooses how it stores its pages itself.
    if (job.format !== 'pdf') typography.exportFormat = job.format as ExportFormat;
  }
  if (job.scale !== undefined) {
    if (!(RENDER_SCALES as readonly number[]).includes(job.scale)) throw unknown('scale', String(job.scale), RENDER_SCALES.map(String));
    // The studio offers 1x and 2x; the renderer takes any whole scale, and scripts may want 3x.
    typography.exportScale = job.scale as ExportScale;
  }
  if (job.carousel) typography.carouselMode = true;
  return { ...prefs, typography };
}
