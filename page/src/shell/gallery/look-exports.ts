// Copying and saving a look of the inspiration gallery at high resolution.
import { findTheme } from '../../engine/catalog/themes';
import { drawableFont, ensureFont, resolveCardFont } from '../../engine/fonts';
import type { GalleryLook } from '../../engine/gallery';
import { type Typography } from '../../engine/prefs';
import { resolveBackground } from '../../engine/background';
import { renderCard } from '../../engine/render';
import { encodeCanvas } from '../export/encode';
import { ClipboardRefused } from '../export/browser-side';
import { announceSaved, copyPng, saveImageFile } from '../export/outputs';
import { hasWebSource, renderOptions } from '../preview/render-options';
import type { StudioModel } from '../studio';
import { singleFileName } from '../export/titles';
import { toast } from '../frame/toast';
import { overlayLook } from './changers';

export type LookCopyState = 'idle' | 'copying' | 'copied';

/** The studio's typography overlaid with the look, at scale 2. */
export function lookTypography(base: Typography, look: GalleryLook): Typography {
  return { ...overlayLook(base, look), exportScale: 2 };
}

/** Renders the active card in the look. */
export async function renderLook(s: StudioModel, look: GalleryLook): Promise<HTMLCanvasElement> {
  const font = resolveCardFont(s.fonts, look.fontId, undefined, 0);
  const family = hasWebSource(font) ? await ensureFont(font, s.activeCard.text).catch(() => null) : font.family;
  const typography = lookTypography(s.prefs.typography, look);
  return renderCard(
    { ...s.input, text: s.activeCard.text },
    findTheme(look.themeId),
    drawableFont(font, family),
    s.ratio,
    typography,
    renderOptions(resolveBackground(typography), s.prefs, s.media, 1, s.activeCard),
  ).canvas;
}

/** Copies a look as PNG; `setState` follows the tile's copy button (the tile ignores presses while copying). */
export async function copyLook(s: StudioModel, look: GalleryLook, setState: (state: LookCopyState) => void): Promise<void> {
  setState('copying');
  try {
    await copyPng(renderLook(s, look).then((canvas) => encodeCanvas(canvas, 'png')));
  } catch (e) {
    setState('idle');
    toast.show(e instanceof ClipboardRefused ? '当前页面限制剪贴板写入，可点海报选用后下载' : '复制失败，请重试', 'error');
    return;
  }
  setState('copied');
  setTimeout(() => setState('idle'), 1800);
  toast.show(`已复制「${look.title}」高清海报`, 'success');
}

/** Saves a look as PNG named after the active card's text with the look's title as kicker. */
export async function saveLook(s: StudioModel, look: GalleryLook): Promise<void> {
  try {
    const canvas = await renderLook(s, look);
    const name = singleFileName({ text: s.activeCard.text, attribution: s.input.attribution, kicker: look.title }, 'png', new Date());
    const bytes = await encodeCanvas(canvas, 'png');
    const saved = await saveImageFile({ name, bytes }, 'image/png', s.latestSettings().autoSaveToDefault === true);
    if (saved) announceSaved(saved, `${saved.downloaded ? '已下载' : '已保存'}「${look.title}」高清 PNG`);
  } catch {
    toast.show('下载失败，请重试', 'error');
  }
}
