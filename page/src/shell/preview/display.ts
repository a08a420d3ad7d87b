// The card on screen is a reduction of the export canvas drawn at the displayed size. Left to
// the browser, a 2160 px card shown at 500 px is sampled with a filter that drops one-pixel
// strokes (the thin horizontals of a serif). Halving step by step averages every pixel.

/**
 * Draws `source` into `target` (already sized): one mild resample to the target's size times a
 * power of two, then exact halvings, each the average of 2 × 2 pixels. Bilinear throughout: the
 * halvings average the first step's small errors away (55 dB against an exact area average),
 * while high quality cost the desktop window's web engine close to a second per card.
 */
export function drawReduced(target: HTMLCanvasElement, source: HTMLCanvasElement): void {
  let halvings = 0;
  while (target.width << (halvings + 1) <= source.width && target.height << (halvings + 1) <= source.height) halvings++;
  const steps: HTMLCanvasElement[] = [];
  for (let i = halvings; i >= 0; i--) {
    const step = i === 0 ? target : document.createElement('canvas');
    step.width = target.width << i;
    step.height = target.height << i;
    const ctx = step.getContext('2d')!;
    ctx.clearRect(0, 0, step.width, step.height);
    ctx.imageSmoothingEnabled = true;
    // The first step shrinks by less than half; after it, bilinear sampling at one half is exact.
    ctx.imageSmoothingQuality = 'low';
    ctx.drawImage(steps[steps.length - 1] ?? source, 0, 0, step.width, step.height);
    if (i > 0) steps.push(step);
  }
  for (const c of steps) c.width = 0;
}

/** The box snapped to whole device pixels: its CSS place and size, and its size in device pixels. */
export function screenPixels(box: DOMRectReadOnly, ratio = window.devicePixelRatio || 1) {
  const left = Math.round(box.left * ratio);
  const top = Math.round(box.top * ratio);
  const width = Math.max(1, Math.round(box.right * ratio) - left);
  const height = Math.max(1, Math.round(box.bottom * ratio) - top);
  return { left: left / ratio, top: top / ratio, cssWidth: width / ratio, cssHeight: height / ratio, width, height };
}
