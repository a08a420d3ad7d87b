import type { Palette } from '../colour';
import type { HighlightStyle } from '../prefs';
import { setShadow } from '../stage/util';
import { fitTextOn } from './fit';
import { paintHighlight, roundRect } from './highlight';
import { inkBox, type DrawnList } from './drawn';
import { chipInset, codeFontSize, DIVIDER_HEIGHT, fontString, listLabel, listLabelFont } from './layout';
import { hangs, lineOffsets } from './tokens';
import type { LaidBlock, LaidLine, Token } from './types';

export interface BlockEnv {
  palette: Palette;
  /** Content box edges. */
  left: number;
  width: number;
  canvasWidth: number;
  centred: boolean;
  /** Quote blocks carry a hanging “ instead of the bar. */
  quoteMark: boolean;
  cinema: boolean;
  highlightStyle: HighlightStyle;
  letterSpacing: number;
  sansStack: string;
  monoStack: string;
  cardStack: string;
  boldWeight: number;
  paintDivider(cx: number, y: number, width: number): void;
}

/** Centred text longer than this many characters reads better set flush left. */
const CENTRED_RUN_LIMIT = 60;

/** Lists and long paragraphs or quotes, which a centred card sets flush left in a centred column. */
function setFlushLeft(b: LaidBlock): boolean {
  const block = b.block;
  if (block.type === 'list') return true;
  if (block.type !== 'paragraph' && block.type !== 'quote') return false;
  return Array.from(block.runs.map((r) => r.text).join('')).length > CENTRED_RUN_LIMIT;
}

/** Draws the laid-out blocks from `top` downwards; returns the y below the last one. */
export function drawBlocks(ctx: CanvasRenderingContext2D, drawn: DrawnList, blocks: readonly LaidBlock[], top: number, env: BlockEnv): number {
  // on a centred card, lists and long runs share one flush-left column centred on the card, markers kept
  const flush = env.centred && !env.cinema ? blocks.filter(setFlushLeft) : [];
  const column = Math.min(env.width, Math.max(0, ...flush.map((b) => b.indentX + Math.max(0, ...b.lines.map((l) => l.width)))));
  const columnEnv: BlockEnv = { ...env, centred: false, left: (env.canvasWidth - column) / 2, width: column };
  let y = top;
  for (const [index, b] of blocks.entries()) {
    drawBlock(ctx, drawn, b, index, y, flush.includes(b) ? columnEnv : env);
    y += b.height + b.gapAfter;
  }
  return y;
}

function drawBlock(ctx: CanvasRenderingContext2D, drawn: DrawnList, b: LaidBlock, index: number, top: number, env: BlockEnv): void {
  const { palette: pal, left, centred } = env;
  const block = b.block;
  if (block.type === 'divider') {
    const w = Math.min(220, env.width * 0.36);
    const cx = centred ? env.canvasWidth / 2 : left + w / 2;
    env.paintDivider(cx, top + DIVIDER_HEIGHT / 2, w);
    drawn.add('ornament', 'divider', cx - w / 2, top + DIVIDER_HEIGHT / 2 - 6, w, 12);
    return;
  }
  let y = top;
  let padX = 0;
  if (block.type === 'callout') {
    paintCallout(ctx, drawn, left, top, env.width, b.height, block.kind, block.title, b.fontSize, env);
    padX = b.calloutPadX ?? 0;
    y += (b.calloutPadY ?? 0) + (b.calloutHeaderH ?? 0);
  }
  if (block.type === 'quote' && !centred && env.quoteMark) {
    // one decoration per quote: the theme's “ hanging in the indent
    ctx.save();
    ctx.fillStyle = pal.accent;
    ctx.font = `bold ${Math.round(b.fontSize * 1.25)}px Georgia, serif`;
    const baseline = top + b.fontSize * 1.1;
    // hung in the margin so that it ends short of the indented text
    ctx.fillText('“', left - 8, baseline);
    drawn.add('ornament', 'quote mark', ...inkBox(ctx, '“', left - 8, baseline));
    ctx.restore();
  } else if (block.type === 'quote' && !centred) {
    ctx.fillStyle = pal.accent;
    roundRect(ctx, left + 2, top + 6, 4.5, Math.max(20, b.height - 14), 2.5);
    ctx.fill();
    drawn.add('ornament', 'quote bar', left + 2, top + 6, 4.5, Math.max(20, b.height - 14));
  }
  if (block.type === 'list' && !centred) paintListMarker(ctx, drawn, b, top, block.ordered, block.marker, env);
  if (b.dropCap) {
    ctx.save();
    ctx.fillStyle = pal.accent;
    ctx.font = fontString(env.boldWeight, b.dropCap.size, env.cardStack);
    // ink top level with the first line's glyph tops
    const inkTop = top + 0.72 * b.lineH - 0.82 * b.fontSize;
    const y = inkTop + ctx.measureText(b.dropCap.char).actualBoundingBoxAscent;
    ctx.fillText(b.dropCap.char, left, y);
    drawn.add('ornament', 'drop cap', ...inkBox(ctx, b.dropCap.char, left, y));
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
    drawLine(ctx, drawn, line, x, baseline, b, colour, env);
    ctx.restore();
    const text = line.tokens.map((t) => t.text).join('');
    drawn.add('text', block.type, ...lineBox(ctx, line, x, baseline, b, env), { text, block: index });
  });
}

function paintListMarker(ctx: CanvasRenderingContext2D, drawn: DrawnList, b: LaidBlock, top: number, ordered: boolean, marker: string, env: BlockEnv): void {
  const { palette: pal, left } = env;
  ctx.save();
  ctx.fillStyle = pal.accent;
  if (!ordered) {
    ctx.beginPath();
    const r = Math.max(3.5, b.fontSize * 0.1);
    ctx.arc(left + 9, top + 0.48 * b.lineH, r, 0, Math.PI * 2);
    ctx.fill();
    drawn.add('ornament', 'bullet', left + 9 - r, top + 0.48 * b.lineH - r, 2 * r, 2 * r);
  } else {
    const label = listLabel(marker);
    ctx.font = listLabelFont(b.fontSize, env.sansStack);
    const baseline = top + b.lineH - 0.28 * b.lineH - 1;
    drawn.text(ctx, 'list number', label, left - 2, baseline);
    const w = ctx.measureText(label).width;
    ctx.globalAlpha = 0.45;
    ctx.fillRect(left - 2, baseline + 4, w, 2);
  }
  ctx.restore();
}

function paintCallout(
  ctx: CanvasRenderingContext2D, drawn: DrawnList, x: number, y: number, w: number, h: number,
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
  drawn.add('ornament', 'callout bar', x + 1, y + 10, 4.5, Math.max(24, h - 20));
  const t = Math.max(17, s * 0.68);
  ctx.beginPath();
  ctx.arc(x + 29, y + 16 + 0.52 * t, 4.2, 0, Math.PI * 2);
  ctx.fill();
  ctx.font = fontString(600, t, env.sansStack);
  drawn.text(ctx, 'callout title', fitTextOn(ctx, title, Math.max(80, w - 64)), x + 41, y + 16 + 0.86 * t);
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

/** The ink box of a drawn line: its advance across, its glyphs' ink up and down. */
function lineBox(ctx: CanvasRenderingContext2D, line: LaidLine, x: number, baseline: number, b: LaidBlock, env: BlockEnv): [number, number, number, number] {
  const xs = lineOffsets(line, env.letterSpacing);
  const shown = line.tokens.map((t, i) => ({ t, at: xs[i] })).filter(({ t }) => !t.isSpace);
  if (!shown.length) return [x, baseline, 0, 0];
  const start = x + lineShift(line, env, b.fontSize) + shown[0].at;
  const last = shown[shown.length - 1];
  const end = x + lineShift(line, env, b.fontSize) + last.at + last.t.width;
  ctx.save();
  ctx.font = b.font;
  const [, top, , h] = inkBox(ctx, shown.filter(({ t }) => !t.code).map(({ t }) => t.text).join('') || 'x', 0, baseline);
  ctx.restore();
  const chips = shown.some(({ t }) => t.code);
  const y0 = chips ? Math.min(top, baseline - 0.78 * b.fontSize) : top;
  const y1 = chips ? Math.max(top + h, baseline + 0.2 * b.fontSize) : top + h;
  return [start, y0, end - start, y1 - y0];
}

/** How far a line hangs left of its start: an opening mark sits in the margin. */
function lineShift(line: LaidLine, env: BlockEnv, size: number): number {
  return !env.centred && hangs(line) ? -0.42 * size : 0;
}

function drawLine(
  ctx: CanvasRenderingContext2D, drawn: DrawnList, line: LaidLine, x: number, baseline: number,
  b: LaidBlock, colour: string, env: BlockEnv,
): void {
  const pal = env.palette;
  const size = b.fontSize;
  x += lineShift(line, env, size);
  const xs = lineOffsets(line, env.letterSpacing).map((o) => x + o);
  // a highlight's fill sits behind the text, without the subtitle shadow
  const shadow = ctx.shadowColor;
  ctx.shadowColor = 'transparent';
  for (const span of highlightSpans(line, xs, size)) {
    const fill = paintHighlight(ctx, env.highlightStyle, span.x1, span.x2, baseline, size, pal);
    if (fill) drawn.add('fill', 'highlight', ...fill);
  }
  ctx.shadowColor = shadow;
  // the highlight text colour is meant for a fill behind the whole glyph; a half band
  // covers only its lower part, so the text keeps the ink there
  const highlightInk = pal.highlightTextColor && (env.highlightStyle === 'pill' || env.highlightStyle === 'marker')
    ? pal.highlightTextColor
    : null;
  const inset = chipInset(size);
  const codeFont = fontString(500, codeFontSize(size), env.monoStack);
  const drawToken = (t: Token, tx: number, fill: string) => {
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
    fillSpaced(ctx, t.text, tx, baseline, 0.45 * env.letterSpacing);
  };
  line.tokens.forEach((t, i) => {
    if (!t.isSpace) drawToken(t, xs[i], t.highlight && highlightInk ? highlightInk : colour);
  });
}

/** Draws a word with `spacing` after each of its characters, as the width rule counts it. */
function fillSpaced(ctx: CanvasRenderingContext2D, text: string, x: number, y: number, spacing: number): void {
  // only Latin words are spread; a cluster (an emoji sequence) stays whole
  if (!spacing || text.length < 2 || !/^[!-~'’]+$/.test(text)) {
    ctx.fillText(text, x, y);
    return;
  }
  for (const ch of text) {
    ctx.fillText(ch, x, y);
    x += ctx.measureText(ch).width + spacing;
  }
}
