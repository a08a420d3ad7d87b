import { plainVerticalText } from '../blocks';
import { SANS_STACK } from '../fonts';
import { applyPanguSpacing } from '../pangu';
import { paintSeal, sealSize } from '../stage';
import { fitTextOn } from './fit';
import { drawQrBlock, qrBlockSize } from './footer';
import { roundRect } from './highlight';
import { fontString } from './layout';
import { DrawnList } from './drawn';
import { createCardCanvas, lightOverlay, paintCardStage, type CardSetup } from './card';
import type { RenderResult } from './types';
import { glyphKind, layoutVertical, type Glyph } from './vertical-layout';

const QR_SIZE = 84;

/** Right-to-left columns of the `tategaki` theme; the card keeps the ratio's height. */
export function renderVertical(s: CardSetup): RenderResult {
  const { typography: ty, palette: pal, ratio, qr } = s;
  const W = ratio.width;
  const H = ratio.height ?? ratio.minHeight;
  const { canvas, ctx } = createCardCanvas(s, H);
  const box = paintCardStage(ctx, s, H);
  const drawn = new DrawnList();
  drawn.stage(box, W, H);
  lightOverlay(ctx, s, H);

  const plain = plainVerticalText(s.text);
  const lines = plain.split('\n').map((l) => l.trim()).filter(Boolean).map((l) => (ty.panguSpacing ? applyPanguSpacing(l) : l));
  const top = box.top + 36;
  const height = Math.max(240, box.bottom - 36 - top);
  const bottom = top + height;
  // the attribution runs down its own column left of the text, the QR block and the seal keep a strip at the left edge
  const attributionRoom = s.attribution ? 64 : 0;
  const sealText = s.options.author?.sealText?.trim() ?? '';
  const sealStyle = s.options.author?.sealStyle ?? 'zhuwen';
  const qrSize = qrBlockSize(qr, QR_SIZE);
  const cornerSeal = ty.showDecorMark && !s.attribution ? sealSize(sealText, 32) : 0;
  const chromeRoom = qr.active || cornerSeal ? Math.max(qr.active ? qrSize : 0, cornerSeal) + 24 : 0;
  const measureRun = (run: string, size: number) => {
    ctx.font = fontString(s.font.weight, size, s.cardStack);
    return ctx.measureText(run).width;
  };
  const v = layoutVertical({
    lines, textLength: plain.length, fontScale: ty.fontScale, letterSpacing: ty.letterSpacing, width: box.width - attributionRoom - chromeRoom, height,
    measureRun,
  });
  const g = v.size;
  const pitch = v.columnPitch;
  const right = Math.max(box.left + (box.width + v.columns.length * pitch) / 2, box.left + attributionRoom + chromeRoom + v.columns.length * pitch);
  const centreX = (n: number) => right - (n + 0.5) * pitch;

  if (ty.showDecorMark) {
    ctx.save();
    ctx.strokeStyle = pal.dark ? 'rgba(226,184,107,0.24)' : 'rgba(169,50,38,0.16)';
    ctx.lineWidth = 1;
    ctx.beginPath();
    for (let k = 0; k <= v.columns.length; k++) {
      const x = right - k * pitch;
      ctx.moveTo(x, top - 14);
      ctx.lineTo(x, bottom + 14);
      drawn.add('ornament', 'column rule', x - 1, top - 14, 2, height + 28);
    }
    ctx.stroke();
    ctx.restore();
  }

  ctx.save();
  v.columns.forEach((col, n) => paintColumnHighlights(ctx, col, centreX(n), top, v.rowPitch, g, s));
  ctx.fillStyle = pal.ink;
  ctx.font = fontString(s.font.weight, g, s.cardStack);
  ctx.textAlign = 'center';
  ctx.textBaseline = 'middle';
  v.columns.forEach((col, n) => {
    const cx = centreX(n);
    let row = 0;
    for (const glyph of col) {
      drawVerticalGlyph(ctx, glyph, cx, top + (row + glyph.cells / 2) * v.rowPitch, g);
      row += glyph.cells;
    }
    drawn.add('text', 'column', cx - 0.5 * g, top, g, row * v.rowPitch, { text: col.map((glyph) => glyph.char).join(''), block: 0 });
  });
  ctx.restore();

  const qrX = box.left + 8;
  const qrY = bottom + 8 - qrSize;
  if (qr.active) {
    drawQrBlock(ctx, qr, qrX, qrY, qrSize, pal);
    drawn.add('ornament', 'qr', qrX, qrY, qrSize, qrSize);
    if (qr.caption) {
      ctx.save();
      ctx.font = fontString(500, 14, SANS_STACK);
      ctx.fillStyle = pal.muted;
      drawn.text(ctx, 'qr caption', fitTextOn(ctx, qr.caption, qrSize + 16), qrX, qrY - 10);
      ctx.restore();
    }
  }
  const leftmost = right - v.columns.length * pitch;
  if (s.attribution) {
    const chars = Array.from(s.attribution);
    let x = Math.max(leftmost - 38, box.left + 26);
    if (qr.active) x = Math.max(x, qrX + qrSize + 24);
    ctx.save();
    ctx.font = fontString(400, 24, s.cardStack);
    ctx.fillStyle = pal.soft;
    ctx.textAlign = 'center';
    ctx.textBaseline = 'middle';
    const lastY = bottom - 12 - 12;
    chars.forEach((ch, i) => drawVerticalGlyph(ctx, { char: ch, highlight: false, kind: glyphKind(ch), cells: 1 }, x, lastY - (chars.length - 1 - i) * 30, 24));
    ctx.restore();
    drawn.add('text', 'attribution', x - 12, lastY - (chars.length - 1) * 30 - 12, 24, (chars.length - 1) * 30 + 24, { text: s.attribution });
    if (ty.showDecorMark) {
      const size = sealSize(sealText, 30);
      paintSeal(ctx, x - size / 2, bottom - 6, size, pal.accent, sealText, sealStyle, s.cardStack);
      drawn.add('ornament', 'seal', x - size / 2, bottom - 6, size, size);
    }
  } else if (cornerSeal) {
    const sealTop = qr.active ? qrY - cornerSeal - (qr.caption ? 26 : 6) : bottom + 2 - cornerSeal;
    paintSeal(ctx, box.left + 8, sealTop, cornerSeal, pal.accent, sealText, sealStyle, s.cardStack);
    drawn.add('ornament', 'seal', box.left + 8, sealTop, cornerSeal, cornerSeal);
  }
  return {
    canvas, logicalWidth: W, logicalHeight: H, pixelWidth: canvas.width, pixelHeight: canvas.height,
    truncated: v.truncated, effectiveFontSize: g, drawn: drawn.boxes,
  };
}

/**
 * Draws a glyph centred on (cx, cy) at size g with centred alignment: brackets and Latin
 * runs turned sideways, commas and full stops in the cell's top-right corner.
 */
function drawVerticalGlyph(ctx: CanvasRenderingContext2D, glyph: Glyph, cx: number, cy: number, g: number): void {
  if (glyph.kind === 'top-right') {
    const m = ctx.measureText(glyph.char);
    const inkX = (m.actualBoundingBoxRight - m.actualBoundingBoxLeft) / 2;
    const inkY = (m.actualBoundingBoxDescent - m.actualBoundingBoxAscent) / 2;
    ctx.fillText(glyph.char, cx + 0.26 * g - inkX, cy - 0.26 * g - inkY);
  } else if (glyph.kind === 'rotated' || glyph.kind === 'latin') {
    ctx.save();
    ctx.translate(cx, cy);
    ctx.rotate(Math.PI / 2);
    ctx.fillText(glyph.char, 0, 0);
    ctx.restore();
  } else {
    ctx.fillText(glyph.char, cx, cy);
  }
}

function paintColumnHighlights(
  ctx: CanvasRenderingContext2D, col: readonly Glyph[], cx: number, top: number, rowPitch: number, g: number, s: CardSetup,
): void {
  const pal = s.palette;
  const style = s.typography.highlightStyle;
  const rowOf: number[] = [];
  col.reduce((row, glyph, i) => ((rowOf[i] = row), row + glyph.cells), 0);
  for (let a = 0; a < col.length; a++) {
    if (!col[a].highlight) continue;
    let b = a;
    while (b + 1 < col.length && col[b + 1].highlight) b++;
    const rows = rowOf[b] + col[b].cells - rowOf[a];
    const y = top + rowOf[a] * rowPitch + 0.04 * rowPitch;
    const h = Math.max(0.9 * rowPitch, rows * rowPitch - 0.08 * rowPitch);
    ctx.save();
    if (style === 'underline') {
      ctx.strokeStyle = pal.accent;
      ctx.lineWidth = Math.max(2.5, 0.08 * g);
      ctx.lineCap = 'round';
      ctx.beginPath();
      ctx.moveTo(cx + 0.56 * g, y);
      ctx.lineTo(cx + 0.56 * g, y + h);
      ctx.stroke();
    } else if (style === 'circle') {
      ctx.strokeStyle = pal.accent;
      ctx.lineWidth = Math.max(2.2, 0.07 * g);
      // a loop with round ends clears the first and last glyphs of the span
      const r = 0.68 * g;
      roundRect(ctx, cx - r, y - 0.29 * g, 2 * r, h + 0.58 * g, r);
      ctx.stroke();
    } else if (style === 'half-band') {
      ctx.fillStyle = pal.highlightBg;
      ctx.fillRect(cx + 0.06 * g, y, 0.48 * g, h);
    } else {
      ctx.fillStyle = pal.highlightBg;
      roundRect(ctx, cx - 0.58 * g, y, 1.16 * g, h, style === 'marker' ? 2 : 6);
      ctx.fill();
    }
    ctx.restore();
    a = b;
  }
}
