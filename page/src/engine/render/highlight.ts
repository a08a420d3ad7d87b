import type { HighlightStyle } from '../prefs';

/** The half band under a span from x1 to x2 on baseline y at size s, as x, y, w, h. */
function halfBandRect(x1: number, x2: number, y: number, s: number): [number, number, number, number] {
  const w = Math.max(8, x2 - x1);
  const p = Math.max(4, s * 0.12);
  return [x1 - p / 2, y - 0.24 * s, w + p, 0.42 * s];
}

/**
 * Paints the mark behind (or around) a highlighted span from x1 to x2 on baseline y at size s;
 * returns the rectangle a fill covers (x, y, w, h), or null for a stroke.
 */
export function paintHighlight(
  ctx: CanvasRenderingContext2D,
  style: HighlightStyle,
  x1: number,
  x2: number,
  y: number,
  s: number,
  colours: { highlightBg: string; accent: string },
): [number, number, number, number] | null {
  const w = Math.max(8, x2 - x1);
  const p = Math.max(4, s * 0.12);
  let fill: [number, number, number, number] | null = null;
  ctx.save();
  switch (style) {
    case 'marker': {
      const top = y - 0.84 * s;
      const bottom = top + 1.08 * s;
      const slant = 0.22 * s;
      ctx.fillStyle = colours.highlightBg;
      ctx.beginPath();
      ctx.moveTo(x1 - p + slant, top);
      ctx.lineTo(x2 + p + slant, top);
      ctx.lineTo(x2 + p - slant, bottom);
      ctx.lineTo(x1 - p - slant, bottom);
      ctx.closePath();
      ctx.fill();
      fill = [x1 - p + slant, top, x2 - x1 + 2 * p - 2 * slant, bottom - top];
      break;
    }
    case 'half-band':
      ctx.fillStyle = colours.highlightBg;
      fill = halfBandRect(x1, x2, y, s);
      ctx.fillRect(...fill);
      break;
    case 'underline': {
      const base = y + 0.17 * s;
      const mid = (x1 + x2) / 2;
      ctx.strokeStyle = colours.accent;
      ctx.lineCap = 'round';
      ctx.globalAlpha = 0.88;
      ctx.lineWidth = Math.max(2.6, 0.085 * s);
      ctx.beginPath();
      ctx.moveTo(x1 - 2, base + 1.2);
      ctx.quadraticCurveTo(mid, base - 2.2, x2 + 2, base + 0.6);
      ctx.stroke();
      ctx.globalAlpha = 0.48;
      ctx.lineWidth = Math.max(1.2, 0.036 * s);
      ctx.beginPath();
      ctx.moveTo(x1 - 2 + 0.08 * w, base + 4.5);
      ctx.quadraticCurveTo(mid, base + 2.5, x2 + 2 - 0.04 * w, base + 4.2);
      ctx.stroke();
      break;
    }
    case 'circle': {
      const cx = (x1 + x2) / 2;
      const cy = y - 0.34 * s;
      ctx.strokeStyle = colours.accent;
      ctx.lineCap = 'round';
      if (w > 2.4 * s) {
        // a long span gets a loop with round ends clear of its first and last letters
        const r = 0.68 * s;
        ctx.globalAlpha = 0.86;
        ctx.lineWidth = Math.max(2.4, 0.072 * s);
        roundRect(ctx, x1 - 0.5 * s, cy - r, w + s, 2 * r, r);
        ctx.stroke();
        ctx.globalAlpha = 0.55;
        ctx.lineWidth = Math.max(1.4, 0.042 * s);
        roundRect(ctx, x1 - 0.5 * s + 1.5, cy - r - 1, w + s - 1, 2 * r + 2, r);
        ctx.stroke();
        break;
      }
      // wide enough that the letters' corners stay inside the ellipse
      const ry = 0.74 * s;
      const rx = 1.25 * (w / 2 + 2);
      ctx.globalAlpha = 0.86;
      ctx.lineWidth = Math.max(2.4, 0.072 * s);
      ctx.beginPath();
      ctx.ellipse(cx, cy, rx, ry, -0.02, -0.25, 1.92 * Math.PI);
      ctx.stroke();
      ctx.globalAlpha = 0.55;
      ctx.lineWidth = Math.max(1.4, 0.042 * s);
      ctx.beginPath();
      ctx.ellipse(cx + 1.5, cy - 1, rx * 0.98, ry * 1.03, 0.015, 0.15 * Math.PI, 1.35 * Math.PI);
      ctx.stroke();
      break;
    }
    default:
      ctx.fillStyle = colours.highlightBg;
      fill = [x1 - p, y - 0.85 * s, w + 2 * p, 1.1 * s];
      roundRect(ctx, ...fill, Math.max(5, 0.18 * s));
      ctx.fill();
  }
  ctx.restore();
  return fill;
}

/** Adds a rounded rectangle path (Chromium 102 has no ctx.roundRect). */
export function roundRect(ctx: CanvasRenderingContext2D, x: number, y: number, w: number, h: number, r: number): void {
  ctx.beginPath();
  addRoundRect(ctx, x, y, w, h, r);
}

/** Adds a rounded rectangle as a new sub-path of the current path. */
export function addRoundRect(ctx: CanvasRenderingContext2D, x: number, y: number, w: number, h: number, r: number): void {
  const rr = Math.max(0, Math.min(r, w / 2, h / 2));
  ctx.moveTo(x + rr, y);
  ctx.arcTo(x + w, y, x + w, y + h, rr);
  ctx.arcTo(x + w, y + h, x, y + h, rr);
  ctx.arcTo(x, y + h, x, y, rr);
  ctx.arcTo(x, y, x + w, y, rr);
  ctx.closePath();
}
