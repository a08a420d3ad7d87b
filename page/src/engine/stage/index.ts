// Card stages: backgrounds, layout frames, card effects, overlays and ornaments.
//
// Entry points for the renderer (all draw in logical units on a context already
// scaled by the export scale):
//   paintStage(ctx, W, H, palette, ratio, showDecorMark, paddingPreset, background|null, options) → StageBox
//     draws background, frame and card; with framePresentation `tilt` the content must be
//     drawn under applyTilt(ctx, W, H) too (the box is reported untilted).
//   paintLightOverlay(ctx, W, H, kind, dark, customDate?)
//   paintSeal(ctx, x, y, size, colour, text, style, fontStack)   (x, y: top-left corner)
//   paintDivider(ctx, centreX, y, width, palette)
//   paintWatermark(ctx, W, H, glyph, fontStack, dark)
export { paintStage, applyTilt, paintMesh, paintResolvedBackground } from './paint';
export { paintLightOverlay } from './overlays';
export { paintSeal, paintDivider, paintWatermark, sealSize, type DividerPalette } from './ornaments';
export { paintScene, SCENE_PAINTERS } from './scenes';
export { paintNoise, paintPaperTexture, paintDotGrid } from './patterns';
export { applyMarginPreset, cardRadiusFor } from './effects';
export { LAYOUT_IDS } from './layouts';
export type * from './types';
