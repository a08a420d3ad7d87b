// Card stages: backgrounds, layout frames, card effects, overlays and ornaments.
export { paintStage, applyTilt, paintMesh, paintResolvedBackground } from './paint';
export { paintLightOverlay } from './overlays';
export { paintSeal, paintDivider, paintWatermark, type DividerPalette } from './ornaments';
export { paintScene, SCENE_PAINTERS } from './scenes';
export { paintNoise, paintPaperTexture, paintDotGrid } from './patterns';
export { applyMarginPreset, cardRadiusFor } from './effects';
export { LAYOUT_IDS } from './layouts';
export type * from './types';
