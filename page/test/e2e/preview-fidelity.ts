// How faithfully the studio shows its card: a screenshot of the preview on screen against an
// area-averaged reduction of the export canvas to the same screen pixels, as PSNR in dB.
import type { Page } from 'playwright-core';

/** The reduction on screen measures about 55 dB in both engines; halving first and resampling
 *  last measured 36. */
export const FAITHFUL_DB = 48;

/** A deck text whose serif has thin horizontals (一) that a poor reduction drops. */
export const THIN_STROKES = '# 早起一小时\n\n一天多出一小时，二十一天养成一个习惯。一二三，三二一。';

/** Waits, by timed polling, until the studio can export the card it shows. */
export function exportReady(page: Page, timeout = 30_000) {
  return page.waitForFunction(
    () => [...document.querySelectorAll('button')].some((b) => b.textContent?.trim() === '复制' && !b.disabled),
    undefined,
    { polling: 100, timeout },
  );
}

export async function previewPsnr(page: Page): Promise<number> {
  // Through plain script: the Qt web view does not take Playwright's selector engine.
  const box = await page.evaluate(() => {
    const r = document.querySelector('.preview-image')!.getBoundingClientRect();
    return { x: r.x, y: r.y, width: r.width, height: r.height };
  });
  // Screen pixels fully inside the card, clear of the rounded corners and the shadow.
  const inset = 6;
  const clip = {
    x: Math.ceil(box.x) + inset,
    y: Math.ceil(box.y) + inset,
    width: Math.floor(box.x + box.width) - Math.ceil(box.x) - 2 * inset,
    height: Math.floor(box.y + box.height) - Math.ceil(box.y) - 2 * inset,
  };
  const shot = (await page.screenshot({ clip, animations: 'disabled' })).toString('base64');
  return page.evaluate(
    async ({ png, clip, box }) => {
      const source = document.querySelector<HTMLCanvasElement>('.preview-source')!;
      const bitmap = await createImageBitmap(new Blob([Uint8Array.from(atob(png), (c) => c.charCodeAt(0))], { type: 'image/png' }));
      // The screenshot may come at the device scale; screen pixels are what a person sees.
      const scale = bitmap.width / clip.width;
      const w = bitmap.width;
      const h = bitmap.height;
      const shotCanvas = document.createElement('canvas');
      shotCanvas.width = w;
      shotCanvas.height = h;
      shotCanvas.getContext('2d')!.drawImage(bitmap, 0, 0);
      const seen = shotCanvas.getContext('2d')!.getImageData(0, 0, w, h).data;
      const src = source.getContext('2d')!.getImageData(0, 0, source.width, source.height).data;
      const sw = source.width;
      const sh = source.height;
      // Source interval covered by screen pixel i along one axis.
      const spans = (count: number, start: number, cssSize: number, srcSize: number) =>
        Array.from({ length: count }, (_, i) => {
          const a = ((start + i / scale) * srcSize) / cssSize;
          const b = Math.min(srcSize, ((start + (i + 1) / scale) * srcSize) / cssSize);
          return [a, b] as const;
        });
      const xs = spans(w, clip.x - box.x, box.width, sw);
      const ys = spans(h, clip.y - box.y, box.height, sh);
      // Opaque colour of a source pixel over white.
      const over = (p: number, k: number) => (src[p + k] * src[p + 3]) / 255 + 255 * (1 - src[p + 3] / 255);
      const rows = new Float64Array(sh * w * 3);
      for (let y = 0; y < sh; y++) {
        for (let x = 0; x < w; x++) {
          const [a, b] = xs[x];
          const acc = [0, 0, 0];
          for (let s = Math.floor(a); s < Math.ceil(b); s++) {
            const wt = Math.min(b, s + 1) - Math.max(a, s);
            const p = (y * sw + s) * 4;
            for (let k = 0; k < 3; k++) acc[k] += over(p, k) * wt;
          }
          for (let k = 0; k < 3; k++) rows[(y * w + x) * 3 + k] = acc[k] / (b - a);
        }
      }
      let sq = 0;
      for (let y = 0; y < h; y++) {
        const [a, b] = ys[y];
        for (let x = 0; x < w; x++) {
          for (let k = 0; k < 3; k++) {
            let acc = 0;
            for (let s = Math.floor(a); s < Math.ceil(b); s++) acc += rows[(s * w + x) * 3 + k] * (Math.min(b, s + 1) - Math.max(a, s));
            const d = acc / (b - a) - seen[(y * w + x) * 4 + k];
            sq += d * d;
          }
        }
      }
      const mse = sq / (w * h * 3);
      return 10 * Math.log10((255 * 255) / mse);
    },
    { png: shot, clip, box },
  );
}
