import type { Palette } from '../colour';
import type { HighlightStyle } from '../prefs';
import { setShadow } from '../stage/util';
import { HANGING_OPENERS } from './chars';
import { fitTextOn } from './fit';
import { paintHighlight, roundRect } from './highlight';
import { chipInset, codeFontSize, DIVIDER_HEIGHT, fontString, listLabel, listLabelFont } from './layout';
import { tokenOffsets } from './tokens';
import type { LaidBlock, LaidLine } from './types';

export interface BlockEnv {
  palette: Palette;
  /** Content box edges. */
  left: number;
  width: number;
  canvasWidth: number;
  centred: boolean;
  cinema: boolean;
  highlightStyle: HighlightStyle;
  letterSpacing: number;
  sansStack: string;
  monoStack: string;
  cardStack: string;
  boldWeight: number;
  paintDivider(cx: number, y: number, width: number): void;
}

/** Draws the laid-out blocks from `top` downwards; returns the y below the last one. */
export function drawBlocks(ctx: CanvasRenderingContext2D, blocks: readonly LaidBlock[], top: number, env: BlockEnv): number {
  let y = top;
  for (const b of blocks) {
    drawBlock(ctx, b, y, env);
    y += b.height + b.gapAfter;
  }
  return y;
}

function drawBlock(ctx: CanvasRenderingContext2D, b: LaidBlock, top: number, env: BlockEnv): void {
  const { palette: pal, left, centred } = env;
  const block = b.block;
  if (block.type === 'divider') {
    const w = Math.min(220, env.width * 0.36);
    env.paintDivider(centred ? env.canvasWidth / 2 : left + w / 2, top + DIVIDER_HEIGHT / 2, w);
    return;
  }
  let y = top;
  let padX = 0;
  if (block.type === 'callout') {
    paintCallout(ctx, left, top, env.width, b.height, block.kind, block.title, b.fontSize, env);
    padX = b.calloutPadX ?? 0;
    y += (b.calloutPadY ?? 0) + (b.calloutHeaderH ?? 0);
  }
  if (block.type === 'quote' && !centred) {
    ctx.fillStyle = pal.accent;
    roundRect(ctx, left + 2, top + 6, 4.5, Math.max(20, b.height - 14), 2.5);
    ctx.fill();
  }
  if (block.type === 'list' && !centred) paintListMarker(ctx, b, top, block.ordered, block.marker, env);
  if (b.dropCap) {
    ctx.save();
    ctx.fillStyle = pal.accent;
    ctx.font = fontString(env.boldWeight, b.dropCap.size, env.cardStack);
    ctx.textBaseline = 'top';
    ctx.fillText(b.dropCap.char, left, top + 0.14 * b.lineH);
    ctx.restore();
  }
  const colour = block.type === 'quote' || block.type === 'bilingual' ? pal.soft : pal.ink;
  b.lines.forEach((line, i) => {
    y += b.lineH;
    const baseline = y - 0.28 * b.lineH;
    const x = centred
      ? (env.canvasWidth - line.width) / 2
      : left + padX + b.indentX + (b.dropCap && i < 2 ? b.dropCap.width : 0);
    ctx.save();
    if (env.cinema) setShadow(ctx, 'rgba(0,0,0,0.72)', 8, 2);
    drawLine(ctx, line, x, baseline, b, colour, env);
    ctx.restore();
  });
}

function paintListMarker(ctx: CanvasRenderingContext2D, b: LaidBlock, top: number, ordered: boolean, marker: string, env: BlockEnv): void {
  const { palette: pal, left } = env;
  ctx.save();
  ctx.fillStyle = pal.accent;
  if (!ordered) {
    ctx.beginPath();
    ctx.arc(left + 9, top + 0.48 * b.lineH, Math.max(3.5, b.fontSize * 0.1), 0, Math.PI * 2);
    ctx.fill();
  } else {
    const label = listLabel(marker);
    ctx.font = listLabelFont(b.fontSize, env.sansStack);
    const baseline = top + b.lineH - 0.28 * b.lineH - 1;
    ctx.fillText(label, left - 2, baseline);
    const w = ctx.measureText(label).width;
    ctx.globalAlpha = 0.45;
    ctx.fillRect(left - 2, baseline + 4, w, 2);
  }
  ctx.restore();
}

function paintCallout(
  ctx: CanvasRenderingContext2D, x: number, y: number, w: number, h: number,
  kind: 'tip' | 'note' | 'warn', title: string, s: number, env: BlockEnv,
): void {
  const pal = env.palette;
  const dark = !!pal.dark;
  const colour = kind === 'warn' ? (dark ? '#FBBF24' : '#D97706') : kind === 'note' ? (dark ? '#93C5FD' : '#2563EB') : pal.accent;
  ctx.save();
  roundRect(ctx, x, y, w, h, 12);
  ctx.fillStyle = dark ? 'rgba(255,255,255,0.065)' : 'rgba(24,24,27,0.038)';
  ctx.fill();
  ctx.strokeStyle = pal.rule;
  ctx.lineWidth = 1;
  ctx.stroke();
  ctx.fillStyle = colour;
  roundRect(ctx, x + 1, y + 10, 4.5, Math.max(24, h - 20), 2.25);
  ctx.fill();
  const t = Math.max(17, s * 0.68);
  ctx.beginPath();
  ctx.arc(x + 29, y + 16 + 0.52 * t, 4.2, 0, Math.PI * 2);
  ctx.fill();
  ctx.font = fontString(600, t, env.sansStack);
  ctx.fillText(fitTextOn(ctx, title, Math.max(80, w - 64)), x + 41, y + 16 + 0.86 * t);
  ctx.restore();
}

interface Span {
  x1: number;
  x2: number;
}

/** Joins neighbouring highlighted tokens into spans painted as one mark. */
export function highlightSpans(line: LaidLine, xs: readonly number[], size: number): Span[] {
  const spans: Span[] = [];
  let cur: Span | null = null;
  line.tokens.forEach((t, i) => {
    if (t.highlight && t.isSpace && !t.code) return;
    if (!t.highlight || t.code) {
      cur = null;
      return;
    }
    const x1 = xs[i];
    const x2 = x1 + t.width;
    if (cur && x1 - cur.x2 <= 0.85 * size) cur.x2 = x2;
    else {
      cur = { x1, x2 };
      spans.push(cur);
    }
  });
  return spans;
}

function drawLine(
  ctx: CanvasRenderingContext2D, line: LaidLine, x: number, baseline: number,
  b: LaidBlock, colour: string, env: BlockEnv,
): void {
  const pal = env.palette;
  const size = b.fontSize;
  const first = line.tokens.find((t) => !t.isSpace);
  if (!env.centred && first && !first.code && HANGING_OPENERS.has(String.fromCodePoint(first.text.codePointAt(0)!))) {
    x -= 0.42 * size;
  }
  const xs = tokenOffsets(line.tokens, env.letterSpacing).map((o) => x + o);
  // a highlight's fill sits behind the text, without the subtitle shadow
  const shadow = ctx.shadowColor;
  ctx.shadowColor = 'transparent';
  for (const span of highlightSpans(line, xs, size)) {
    paintHighlight(ctx, env.highlightStyle, span.x1, span.x2, baseline, size, pal);
  }
  ctx.shadowColor = shadow;
  // the highlight text colour is meant for a fill behind the whole glyph; a half band
  // covers only its lower part, so the text keeps the ink there
  const highlightInk = pal.highlightTextColor && (env.highlightStyle === 'pill' || env.highlightStyle === 'marker')
    ? pal.highlightTextColor
    : null;
  const inset = chipInset(size);
  const codeFont = fontString(500, codeFontSize(size), env.monoStack);
  line.tokens.forEach((t, i) => {
    if (t.isSpace) return;
    const tx = xs[i];
    const fill = t.highlight && highlightInk ? highlightInk : colour;
    if (t.code) {
      ctx.save();
      ctx.shadowColor = 'transparent';
      roundRect(ctx, tx, baseline - 0.78 * size, t.width, 0.98 * size, Math.max(5, size * 0.18));
      ctx.fillStyle = pal.dark ? 'rgba(255,255,255,0.13)' : 'rgba(24,24,27,0.068)';
      ctx.fill();
      ctx.globalAlpha = 0.6;
      ctx.strokeStyle = pal.rule;
      ctx.lineWidth = 1;
      ctx.stroke();
      ctx.restore();
      ctx.font = codeFont;
      ctx.fillStyle = fill;
      ctx.fillText(t.text, tx + inset, baseline - 0.02 * size);
      return;
    }
    ctx.font = t.bold ? b.boldFont : b.font;
    ctx.fillStyle = fill;
    ctx.fillText(t.text, tx, baseline);
  });
}

