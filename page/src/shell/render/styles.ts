// What an agent may choose from, and what a recipe code sets, from the studio's own tables.
import { RATIOS, findRatio } from '../../engine/catalog/ratios';
import { THEMES, findTheme } from '../../engine/catalog/themes';
import {
  ALIGN_LABELS,
  BACKGROUND_MODE_LABELS,
  CARD_ELEVATION_LABELS,
  CARD_RADIUS_LABELS,
  CARD_SURFACE_LABELS,
  DECOR_MARK_STYLE_LABELS,
  EXPORT_FORMAT_LABELS,
  FRAME_PRESENTATION_LABELS,
  HIGHLIGHT_STYLE_LABELS,
  LIGHT_OVERLAY_LABELS,
  PADDING_PRESET_LABELS,
  PAPER_TEXTURE_LABELS,
  SLIDE_NUMBER_STYLE_LABELS,
  VERTICAL_ALIGN_LABELS,
} from '../../engine/catalog/labels';
import type { FontEntry } from '../../engine/fonts';
import { HIGHLIGHT_STYLES } from '../../engine/prefs';
import { decodeRecipeCode, type RecipeFields } from '../../engine/recipe';
import { INVALID_CODE_MESSAGE } from '../gallery/changers';
import { JobError, RENDER_FORMATS, RENDER_SCALES } from './render-job';

/** Whether one of the font's installed copies is on this machine (it then draws without a network). */
async function installed(font: FontEntry): Promise<boolean> {
  const names = (font.localFaces ?? []).flatMap((face) => face.names);
  const probes = names.map((name, i) => new FontFace(`pavu-probe-${font.id}-${i}`, `local("${name}")`).load().then(() => true, () => false));
  return (await Promise.all(probes)).some(Boolean);
}

export async function listStyles(fonts: readonly FontEntry[]) {
  return {
    themes: THEMES.map((t) => ({ id: t.id, name: t.name, tag: t.styleTag, description: t.description, dark: t.dark === true })),
    ratios: RATIOS.map((r) => ({ id: r.id, name: r.name, width: r.width, height: r.height ?? null, platforms: r.platformHint })),
    fonts: await Promise.all(fonts.map(async (f) => ({
      id: f.id,
      name: f.name,
      description: f.description,
      offline: f.isCustom === true || (await installed(f)),
    }))),
    highlightStyles: HIGHLIGHT_STYLES.map((id) => ({ id, name: HIGHLIGHT_STYLE_LABELS[id] })),
    formats: RENDER_FORMATS.map((id) => ({ id, name: id === 'pdf' ? 'PDF' : EXPORT_FORMAT_LABELS[id] })),
    scales: [...RENDER_SCALES],
  };
}

const yesNo = (on: boolean) => (on ? '开' : '关');

/** The recipe in `code`, field by field and in words; throws JobError for a malformed code. */
export function describeRecipe(code: string, fonts: readonly FontEntry[]) {
  const fields: RecipeFields | null = decodeRecipeCode(code);
  if (!fields) throw new JobError(INVALID_CODE_MESSAGE);
  const theme = findTheme(fields.themeId);
  const font = fonts.find((f) => f.id === fields.fontId);
  const bg = fields.background;
  const words: [string, string][] = [
    ['主题', `${theme.name}（${theme.id}）：${theme.description}`],
    ['字体', font ? `${font.name}（${font.id}）` : `${fields.fontId}（本机没有这款字体，将以默认字体绘制）`],
    ['比例', findRatio(fields.ratioId).name],
    ['背景', BACKGROUND_MODE_LABELS[bg.mode] + (bg.mode === 'solid' ? ` ${bg.solidColor}` : bg.mode === 'gradient' ? ` ${bg.gradientFrom} → ${bg.gradientTo}` : '')],
    ['高亮', HIGHLIGHT_STYLE_LABELS[fields.highlightStyle]],
    ['光影', LIGHT_OVERLAY_LABELS[fields.lightOverlay]],
    ['留白', PADDING_PRESET_LABELS[fields.paddingPreset]],
    ['对齐', `${ALIGN_LABELS[fields.align]}，${VERTICAL_ALIGN_LABELS[fields.verticalAlign]}`],
    ['强调色', fields.accentOverride || '跟随主题'],
    ['文字色', fields.inkOverride || '跟随主题'],
    ['装饰', DECOR_MARK_STYLE_LABELS[fields.decorMarkStyle]],
    ['卡片', `底面${CARD_SURFACE_LABELS[fields.cardSurface]}，${CARD_ELEVATION_LABELS[fields.cardElevation]}，圆角${CARD_RADIUS_LABELS[fields.cardRadius]}`],
    ['纸张', PAPER_TEXTURE_LABELS[fields.paperTexture]],
    ['呈现', FRAME_PRESENTATION_LABELS[fields.framePresentation]],
    ['页码', SLIDE_NUMBER_STYLE_LABELS[fields.slideNumberStyle]],
    ['首字下沉', yesNo(fields.dropCap)],
    ['纸叠', yesNo(fields.paperStack)],
    ['书签丝带', yesNo(fields.bookmarkRibbon)],
    ['水印字', yesNo(fields.watermarkGlyph)],
  ];
  return { name: fields.name, summary: words.map(([k, v]) => `${k}：${v}`).join('\n'), fields };
}
