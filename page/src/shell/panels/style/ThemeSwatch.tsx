import { useEffect, useState } from 'react';
import { paintStage, type Theme } from '../../../engine';
import { tileQueue } from '../../gallery/tile-queue';

const W = 1080;
const H = 1440;
const SCALE = 0.1;
const cache = new Map<string, string>();

/** A small picture of the theme's layout in its colours: the stage with a few lines of "text". */
export function drawThemeSwatch(theme: Theme): string {
  const canvas = document.createElement('canvas');
  canvas.width = Math.round(W * SCALE);
  canvas.height = Math.round(H * SCALE);
  const ctx = canvas.getContext('2d');
  if (!ctx) return '';
  ctx.scale(SCALE, SCALE);
  try {
    const box = paintStage(ctx, W, H, theme, '3:4', true, 'normal', null, { paperTexture: 'none' });
    const lineH = 92;
    const widths = [0.92, 0.78, 0.86, 0.5];
    const top = (box.top + box.bottom) / 2 - (widths.length * lineH) / 2;
    widths.forEach((w, i) => {
      const lineW = box.width * w;
      const x = box.defaultCenter ? box.left + (box.width - lineW) / 2 : box.left;
      const y = top + i * lineH;
      if (i === 1) {
        ctx.fillStyle = theme.highlightBg;
        ctx.fillRect(x, y - 8, lineW * 0.6, 58);
      }
      ctx.fillStyle = theme.ink;
      ctx.globalAlpha = 0.72;
      ctx.fillRect(x, y + 10, lineW, 34);
      ctx.globalAlpha = 1;
    });
  } catch {
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.fillStyle = theme.bg;
    ctx.fillRect(0, 0, canvas.width, canvas.height);
  }
  return canvas.toDataURL('image/png');
}

function swatchUrl(theme: Theme): string {
  let url = cache.get(theme.id);
  if (url === undefined) {
    url = drawThemeSwatch(theme);
    cache.set(theme.id, url);
  }
  return url;
}

/**
 * Drawn one at a time in the thumbnails' queue, so the panel opens at once and the 32 swatches
 * (a third of a second in the desktop window) wait while the studio draws its card.
 */
export function ThemeSwatch({ theme }: { theme: Theme }) {
  const [url, setUrl] = useState(() => cache.get(theme.id) ?? '');
  useEffect(() => {
    if (url) return;
    let gone = false;
    tileQueue.add({ stale: () => gone, run: () => setUrl(swatchUrl(theme)) });
    return () => {
      gone = true;
    };
  }, [theme, url]);
  return (
    <span className="pv-theme-swatch" style={{ background: theme.bg }}>
      {url && <img src={url} alt="" draggable={false} />}
    </span>
  );
}
