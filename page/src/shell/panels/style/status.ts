// Summaries shown on the collapsed style sections.
import {
  DECOR_MARK_STYLE_LABELS,
  DEFAULT_TYPOGRAPHY,
  HIGHLIGHT_STYLE_LABELS,
  LIGHT_OVERLAY_LABELS,
  PAPER_TEXTURE_LABELS,
  findGradient,
  findMesh,
  findScene,
  findSolid,
  type BackgroundSetting,
  type Typography,
} from '../../../engine';

export function backgroundStatus(background: BackgroundSetting): string {
  const id = background.presetId;
  switch (background.mode) {
    case 'scene': {
      const scene = findScene(id);
      return scene ? `设计 · ${scene.name}` : '设计背景';
    }
    case 'solid': {
      const solid = findSolid(id);
      return solid ? `纯色 · ${solid.name}` : `纯色 · ${background.solidColor}`;
    }
    case 'gradient': {
      const gradient = findGradient(id);
      return gradient ? `渐变 · ${gradient.name}` : `自定义渐变 · ${background.gradientAngle}°`;
    }
    case 'mesh': {
      const mesh = findMesh(id);
      return mesh ? `流光 · ${mesh.name}` : '流光背景';
    }
    default:
      return '主题默认';
  }
}

export const CRAFT_DEFAULT_STATUS = '默认';

export function craftStatus(t: Typography): string {
  const d = DEFAULT_TYPOGRAPHY;
  const parts: string[] = [];
  if (t.lightOverlay !== d.lightOverlay) parts.push(LIGHT_OVERLAY_LABELS[t.lightOverlay]);
  if (t.highlightStyle !== d.highlightStyle) parts.push(HIGHLIGHT_STYLE_LABELS[t.highlightStyle]);
  if (t.paperTexture !== d.paperTexture) parts.push(PAPER_TEXTURE_LABELS[t.paperTexture]);
  if (t.framePresentation === 'tilt') parts.push('微倾');
  if (t.framePresentation === 'mat') parts.push('装裱');
  if (t.accentOverride) parts.push('点睛色');
  if (t.inkOverride) parts.push('文字色');
  if (t.decorMarkStyle !== d.decorMarkStyle) parts.push(DECOR_MARK_STYLE_LABELS[t.decorMarkStyle]);
  if (t.paperStack || t.bookmarkRibbon || t.watermarkGlyph) parts.push('装饰物');
  return parts.length ? parts.slice(0, 3).join(' · ') : CRAFT_DEFAULT_STATUS;
}
