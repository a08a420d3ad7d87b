import type { Block, Run } from '../types-text';
import { NO_DROP_CAP, codePointCount, round } from './chars';
import { ellipsize, lineLimit, wrapBlock, type WrapOptions } from './linebreak';
import { hangs, measureTokens, tokenize, type TokenFonts } from './tokens';
import type { BlockLayout, DropCap, LaidBlock, Measure, Token } from './types';

export interface FontStacks {
  card: string;
  /** Labels: list numbers. */
  sans: string;
  latinSerif: string;
  mono: string;
}

export interface LayoutParams {
  /** Body size. */
  size: number;
  lineHeight: number;
  letterSpacing: number;
  boxWidth: number;
  stacks: FontStacks;
  weight: number;
  boldWeight: number;
  /** Height the blocks must fit in; null when the card grows with its text. */
  availableHeight: number | null;
  dropCapAllowed: boolean;
  isCover: boolean;
  /** Highlights are circled: a loop around a split span reads badly, so any span a line holds stays whole. */
  circledHighlights?: boolean;
  /** Left-aligned text: full lines of Chinese body text are justified. */
  justify?: boolean;
  measure: Measure;
}

const HAN = /\p{Script=Han}/u;

export const CALLOUT_PAD_X = 24;
export const CALLOUT_PAD_Y = 16;
export const DIVIDER_HEIGHT = 36;

export function fontString(weight: number, size: number, stack: string, italic = false): string {
  return `${italic ? 'italic ' : ''}${weight} ${size}px ${stack}`;
}

/** An ordered item's number as drawn: "1." shows "01"; other markers as written. */
export function listLabel(marker: string): string {
  const digits = /^(\d+)\.?$/.exec(marker);
  return digits ? digits[1].padStart(2, '0') : marker;
}

export function listLabelFont(size: number, sans: string): string {
  return fontString(700, size * 0.72, sans);
}

export function codeFontSize(size: number): number {
  return Math.max(15, size * 0.84);
}

export function chipInset(size: number): number {
  return Math.max(7, size * 0.22);
}

interface BlockStyle {
  size: number;
  factor: number;
  indent: number;
  bold: boolean;
  italic: boolean;
}

function blockStyle(block: Exclude<Block, { type: 'divider' }>, p: LayoutParams): BlockStyle {
  const n = p.size;
  const base = { size: n, factor: p.lineHeight, indent: 0, bold: false, italic: false };
  switch (block.type) {
    case 'heading':
      return {
        ...base,
        size: round(block.level === 1 ? n * (p.isCover ? 1.48 : 1.32) : n * 1.15),
        factor: Math.min(p.lineHeight, 1.42),
        bold: true,
      };
    case 'quote':
      return { ...base, size: Math.max(22, round(n * 0.94)), indent: 28 };
    case 'callout':
      return { ...base, size: Math.max(22, round(n * 0.9)), factor: Math.min(p.lineHeight, 1.75) };
    case 'bilingual':
      return { ...base, size: Math.max(20, round(n * 0.78)), factor: Math.min(p.lineHeight, 1.55), italic: true };
    case 'list':
      return { ...base, indent: 36 };
    default:
      return base;
  }
}

function gapAfter(blocks: readonly Block[], i: number, n: number): number {
  if (i === blocks.length - 1) return 0;
  const b = blocks[i];
  if (b.type === 'divider') return round(n * 0.45);
  if (b.type === 'bilingual') return round(n * 0.32);
  if (b.type === 'list' && blocks[i + 1].type === 'list') return round(n * 0.25);
  if (b.type === 'heading') return round(n * 0.42);
  // a heading opens a new section: it gets more room above than a paragraph
  if (blocks[i + 1].type === 'heading') return round(n * 1.1);
  return round(n * 0.56);
}

/** The drop-cap character and the runs without it, when the paragraph qualifies. */
export function splitDropCap(runs: readonly Run[]): { char: string; runs: Run[] } | null {
  const all = runs.map((r) => r.text).join('');
  if (codePointCount(all) < 16) return null;
  const lead = /^\s*/.exec(all)![0].length;
  const first = all.codePointAt(lead);
  if (first === undefined) return null;
  const char = String.fromCodePoint(first);
  if (NO_DROP_CAP.has(char) || all.slice(lead + char.length).trim() === '') return null;
  // drop leading white space and the character from the runs
  let skip = lead + char.length;
  const out: Run[] = [];
  for (const r of runs) {
    if (skip >= r.text.length) {
      skip -= r.text.length;
      continue;
    }
    out.push({ ...r, text: r.text.slice(skip) });
    skip = 0;
  }
  return { char, runs: out };
}

/** Lays the blocks out top to bottom; stops with `truncated` when the available height is used up. */
export function layoutBlocks(blocks: readonly Block[], p: LayoutParams): BlockLayout {
  const out: LaidBlock[] = [];
  let total = 0;
  let lastGap = 0;
  // a text cut between blocks says so on the last line drawn
  let markCut = () => {};
  const cut = (): BlockLayout => {
    markCut();
    return { blocks: out, height: total - lastGap, truncated: true };
  };
  let dropCapUsed = !p.dropCapAllowed;
  const avail = p.availableHeight;
  for (let i = 0; i < blocks.length; i++) {
    const block = blocks[i];
    const gap = gapAfter(blocks, i, p.size);
    if (block.type === 'divider') {
      if (avail !== null && i > 0 && total + DIVIDER_HEIGHT > avail) return cut();
      out.push({
        block, lines: [], fontSize: p.size, lineH: DIVIDER_HEIGHT, height: DIVIDER_HEIGHT, indentX: 0, gapAfter: gap,
        font: fontString(p.weight, p.size, p.stacks.card), boldFont: fontString(p.boldWeight, p.size, p.stacks.card),
      });
      total += DIVIDER_HEIGHT + gap;
      lastGap = gap;
      continue;
    }
    const st = blockStyle(block, p);
    if (block.type === 'list' && block.ordered) {
      // a large number would run into the item's text: keep a gap after it
      const label = p.measure(listLabel(block.marker), listLabelFont(st.size, p.stacks.sans));
      st.indent = Math.max(st.indent, Math.ceil(label - 2 + Math.max(10, st.size * 0.3)));
    }
    const lineH = round(st.size * st.factor);
    const isCallout = block.type === 'callout';
    const headerH = isCallout ? round(st.size * 0.95 + 12) : 0;
    const insets = isCallout ? 2 * CALLOUT_PAD_Y + headerH : 0;
    let maxLines = Infinity;
    if (avail !== null) {
      const fit = Math.floor((avail - total - insets) / lineH);
      if (fit < 1 && i > 0) return cut();
      maxLines = Math.max(1, fit);
    }
    const stack = block.type === 'bilingual' ? p.stacks.latinSerif : p.stacks.card;
    const font = fontString(st.bold ? p.boldWeight : p.weight, st.size, stack, st.italic);
    const boldFont = fontString(p.boldWeight, st.size, stack, st.italic);
    let runs: readonly Run[] = block.runs;
    let dropCap: DropCap | undefined;
    if (!dropCapUsed && block.type === 'paragraph') {
      const split = splitDropCap(block.runs);
      if (split) {
        // the initial's ink runs from the first line's glyph tops to the second line's baseline
        const size = round((lineH + 0.82 * p.size) / 0.9);
        const w = p.measure(split.char, fontString(p.boldWeight, size, p.stacks.card));
        dropCap = { char: split.char, size, width: Math.ceil(w + Math.max(12, p.size * 0.34)) };
        runs = split.runs;
        dropCapUsed = true;
      }
    }
    const fonts: TokenFonts = {
      regular: font,
      bold: boldFont,
      code: fontString(500, codeFontSize(st.size), p.stacks.mono),
      chipInset: chipInset(st.size),
    };
    const tokens = measureTokens(tokenize(runs), fonts, p.measure);
    const ellipsis: Token = {
      text: '……', bold: false, highlight: false, isSpace: false, code: false, width: p.measure('……', font),
    };
    const width = isCallout
      ? Math.max(140, p.boxWidth - 2 * CALLOUT_PAD_X)
      : Math.max(120, p.boxWidth - st.indent);
    const measurePart = (text: string, like: Token) => like.code
      ? p.measure(text, fonts.code) + 2 * fonts.chipInset
      : p.measure(text, like.bold ? fonts.bold : fonts.regular);
    const dropCapWidth = dropCap?.width ?? 0;
    const justify = p.justify && block.type !== 'heading' && HAN.test(runs.map((r) => r.text).join(''));
    const wrap: WrapOptions = {
      width, letterSpacing: p.letterSpacing, maxLines, dropCapWidth, measure: measurePart,
      keepHighlights: p.circledHighlights ? 'circled' : 'short',
      justify: justify ? { maxGap: 0.3 * st.size } : undefined,
      balance: block.type === 'heading',
    };
    const wrapped = wrapBlock(tokens, wrap, ellipsis);
    const lines = wrapped.lines;
    // a line whose opening mark hangs into the margin still ends at the right edge
    for (const l of lines) if (l.justifyTo !== undefined && hangs(l)) l.justifyTo += 0.42 * st.size;
    markCut = () => {
      const k = lines.length - 1;
      if (k < 0 || lines[k].tokens[lines[k].tokens.length - 1] === ellipsis) return;
      ellipsize(lines[k], ellipsis, lineLimit(wrap, k), p.letterSpacing);
    };
    const lineCount = dropCap ? Math.max(2, wrapped.lines.length) : wrapped.lines.length;
    const height = insets + lineCount * lineH;
    const laid: LaidBlock = {
      block, lines: wrapped.lines, fontSize: st.size, lineH, height, indentX: st.indent, gapAfter: gap, font, boldFont,
    };
    if (block.type === 'bilingual') laid.isBilingual = true;
    if (dropCap) laid.dropCap = dropCap;
    if (isCallout) {
      laid.calloutHeaderH = headerH;
      laid.calloutPadX = CALLOUT_PAD_X;
      laid.calloutPadY = CALLOUT_PAD_Y;
    }
    out.push(laid);
    total += height + gap;
    lastGap = gap;
    if (wrapped.truncated) return cut();
  }
  return { blocks: out, height: total, truncated: false };
}
