import { findGradient } from './catalog/gradients';
import { findMesh } from './catalog/meshes';
import { findScene, SCENES } from './catalog/scenes';
import { findSolid } from './catalog/solids';
import { normalizeHex } from './colour';
import { DEFAULT_BACKGROUND } from './prefs';
import type { ResolvedBackground, Typography } from './style-record';

/** The background the renderer paints, or null for the theme's own. */
export function resolveBackground(typography: Pick<Typography, 'background' | 'ambientGradientId'>): ResolvedBackground | null {
  const background = typography.background ?? DEFAULT_BACKGROUND;
  switch (background.mode) {
    case 'solid': {
      const color = findSolid(background.presetId)?.color ?? normalizeHex(background.solidColor) ?? DEFAULT_BACKGROUND.solidColor;
      return { kind: 'solid', color };
    }
    case 'gradient': {
      const angle = Number.isFinite(background.gradientAngle) ? background.gradientAngle : undefined;
      const preset = findGradient(background.presetId);
      const resolved: ResolvedBackground = preset
        ? { kind: 'gradient', from: preset.from, to: preset.to, angle: angle ?? preset.angle }
        : {
            kind: 'gradient',
            from: normalizeHex(background.gradientFrom) ?? DEFAULT_BACKGROUND.gradientFrom,
            to: normalizeHex(background.gradientTo) ?? DEFAULT_BACKGROUND.gradientTo,
            angle: angle ?? DEFAULT_BACKGROUND.gradientAngle,
          };
      const via = preset ? preset.via : normalizeHex(background.gradientVia);
      if (via) resolved.via = via;
      return resolved;
    }
    case 'scene': {
      const scene = findScene(background.presetId) ?? SCENES[0];
      const resolved: ResolvedBackground = { kind: 'scene', presetId: scene.id, bg: scene.bg };
      if (scene.dark) resolved.dark = true;
      return resolved;
    }
    case 'mesh':
      return meshBackground(background.presetId ?? typography.ambientGradientId);
    default:
      return meshBackground(typography.ambientGradientId);
  }
}

function meshBackground(id: unknown): ResolvedBackground | null {
  const mesh = findMesh(id);
  if (!mesh) return null;
  const resolved: ResolvedBackground = { kind: 'mesh', bg: mesh.bg, meshColors: [...mesh.meshColors] };
  if (mesh.dark) resolved.dark = true;
  return resolved;
}
