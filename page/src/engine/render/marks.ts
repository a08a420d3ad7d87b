import type { Palette } from '../colour';
import type { SlideNumberStyle } from '../prefs';
import type { OpeningMark } from './decor';
import { inkBox, type DrawnList } from './drawn';
import { roundRect } from './highlight';
import { fontString } from './layout';

/** The mark above the text at start position y; x is the box left or, centred, the canvas centre. */
export function drawOpeningMark(
  ctx: CanvasRenderingContext2D, drawn: DrawnList, mark: OpeningMark, x: number, y: number, centred: boolean, wide: boolean, accent: string,
): void {
  ctx.save();
  if (mark !== 'quote') drawn.add('ornament', `opening ${mark}`, ...openingMarkBox(mark, x, y, centred));
  ctx.fillStyle = accent;
  ctx.strokeStyle = accent;
  switch (mark) {
    case 'quote':
      ctx.font = `bold ${wide ? 92 : 112}px Georgia, serif`;
      ctx.textAlign = centred ? 'center' : 'left';
      ctx.fillText('“', centred ? x : x - 6, y + 4);
      drawn.add('ornament', 'opening quote', ...inkBox(ctx, '“', centred ? x : x - 6, y + 4));
      break;
    case 'bar':
      roundRect(ctx, centred ? x - 28 : x, y - 26, 56, 5, 2.5);
      ctx.fill();
      break;
    case 'dot':
      ctx.beginPath();
      ctx.arc(centred ? x : x + 5, y - 22, 5, 0, Math.PI * 2);
      ctx.fill();
      break;
    case 'sparkle':
      sparkle(ctx, centred ? x : x + 11, y - 22, 11.5);
      ctx.fill();
      break;
    case 'bracket': {
      const bx = centred ? x - 10 : x;
      ctx.lineWidth = 3;
      ctx.lineCap = 'round';
      ctx.lineJoin = 'round';
      ctx.beginPath();
      ctx.moveTo(bx + 18, y - 30);
      ctx.lineTo(bx, y - 30);
      ctx.lineTo(bx, y - 12);
      ctx.stroke();
      break;
    }
  }
  ctx.restore();
}

/** Where an opening mark's ink lies, as x, y, w, h. */
function openingMarkBox(mark: Exclude<OpeningMark, 'quote'>, x: number, y: number, centred: boolean): [number, number, number, number] {
  switch (mark) {
    case 'bar':
      return [centred ? x - 28 : x, y - 26, 56, 5];
    case 'dot':
      return [(centred ? x : x + 5) - 5, y - 27, 10, 10];
    case 'sparkle':
      return [(centred ? x : x + 11) - 11.5, y - 33.5, 23, 23];
    case 'bracket':
      return [(centred ? x - 10 : x) - 1.5, y - 31.5, 21, 21];
  }
}

function sparkle(ctx: CanvasRenderingContext2D, cx: number, cy: number, r: number): void {
  const c = 0.28 * r;
  ctx.beginPath();
  ctx.moveTo(cx, cy - r);
  ctx.quadraticCurveTo(cx + c, cy - c, cx + r, cy);
  ctx.quadraticCurveTo(cx + c, cy + c, cx, cy + r);
  ctx.quadraticCurveTo(cx - c, cy + c, cx - r, cy);
  ctx.quadraticCurveTo(cx - c, cy - c, cx, cy - r);
  ctx.closePath();
}

export function drawWindowDots(ctx: CanvasRenderingContext2D, x: number, y: number, dark: boolean): void {
  const colours = dark
    ? ['rgba(255,255,255,0.34)', 'rgba(255,255,255,0.22)', 'rgba(255,255,255,0.14)']
    : ['#F87171', '#FBBF24', '#34D399'];
  [6, 25, 44].forEach((dx, k) => {
    ctx.fillStyle = colours[k];
    ctx.beginPath();
    ctx.arc(x + dx, y, 5.2, 0, Math.PI * 2);
    ctx.fill();
  });
}

const pad2 = (n: number) => String(n).padStart(2, '0');

/** Page number text, or null for dots or nothing. */
export function pageNumberText(style: SlideNumberStyle, index: number, total: number): string | null {
  if (style === 'none' || (style === 'dots' && total <= 12)) return null;
  return style === 'padded' ? `${pad2(index + 1)} / ${pad2(total)}` : `${index + 1}/${total}`;
}

export function drawPageNumber(
  ctx: CanvasRenderingContext2D, drawn: DrawnList, style: SlideNumberStyle, index: number, total: number,
  palette: Palette, rightX: number, y: number, sansStack: string,
): void {
  if (style === 'none') return;
  ctx.save();
  const text = pageNumberText(style, index, total);
  if (text !== null) {
    ctx.font = fontString(600, 18, sansStack);
    ctx.fillStyle = palette.muted;
    ctx.textAlign = 'right';
    drawn.text(ctx, 'page number', text, rightX, y);
  } else {
    const width = 16 + (total - 1) * (6 + 7);
    let x = rightX - width;
    const cy = y - 9;
    drawn.add('ornament', 'page dots', x, cy - 3, width, 6);
    for (let i = 0; i < total; i++) {
      if (i === index) {
        ctx.globalAlpha = 0.92;
        ctx.fillStyle = palette.accent;
        roundRect(ctx, x, cy - 3, 16, 6, 3);
        ctx.fill();
        x += 16 + 7;
      } else {
        ctx.globalAlpha = 0.36;
        ctx.fillStyle = palette.muted;
        ctx.beginPath();
        ctx.arc(x + 3, cy, 3, 0, Math.PI * 2);
        ctx.fill();
        x += 6 + 7;
      }
    }
  }
  ctx.restore();
}
