// The photo's colours as a gradient background.
import { extractPalette, type BackgroundSetting, type Prefs } from '../../engine';
import { setBackground, withoutPreset } from '../panels/style/style-edits';
import { NO_CANVAS } from './media-rules';

const SAMPLE = 48;

/** RGBA pixels of the image drawn at 48 × 48. */
export function samplePixels(image: CanvasImageSource): Uint8ClampedArray {
  const canvas = document.createElement('canvas');
  canvas.width = SAMPLE;
  canvas.height = SAMPLE;
  const ctx = canvas.getContext('2d', { willReadFrequently: true });
  if (!ctx) throw new Error(NO_CANVAS);
  ctx.drawImage(image, 0, 0, SAMPLE, SAMPLE);
  return ctx.getImageData(0, 0, SAMPLE, SAMPLE).data;
}

/** Dominant, secondary and accent colours as a 135° three-colour gradient background. */
export function applyPhotoPalette(prefs: Prefs, rgba: ArrayLike<number>): Prefs {
  const palette = extractPalette(rgba, SAMPLE, SAMPLE);
  const background: BackgroundSetting = withoutPreset(prefs.typography.background, {
    mode: 'gradient',
    gradientFrom: palette.dominantHex,
    gradientVia: palette.secondaryHex,
    gradientTo: palette.accentHex,
    gradientAngle: 135,
  });
  return setBackground(prefs, background);
}
