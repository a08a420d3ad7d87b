import type { Run } from '../types-text';
import { CLOSING_MARKS, HANGING_OPENERS, OPENING_MARKS, codePointCount, round } from './chars';
import type { LaidLine, Measure, Token } from './types';

export type RawToken = Omit<Token, 'width'>;

/**
 * A Latin word or a number: letters, digits and the marks that hold them together;
 * times, ranges and thousands ("19:30–21:30", "1,000") stay one word.
 */
const WORD = /[A-Za-z0-9'’_\-./]+(?:(?<=[0-9])[:：–~,](?=[0-9])[A-Za-z0-9'’_\-./]+)*/y;
/** A web address stays one word up to white space or a full-width character. */
const WEB_ADDRESS = /(?:https?:\/\/|www\.)[!-~]+|[A-Za-z0-9-]+(?:\.[A-Za-z0-9-]+)*\.[A-Za-z]{2,}\/[!-~]*/iy;
/** Pieces of a web address: each ends after the marks a line may break after. */
const ADDRESS_PIECE = /[^/.\-?&=]*[/.\-?&=]*/g;
const SPACES = /[ \t]+/y;
/** One character as the reader sees it: a base with its marks, an emoji sequence, a flag. */
const CLUSTER = /\p{Regional_Indicator}{2}|\p{Extended_Pictographic}[\uFE0F\u{1F3FB}-\u{1F3FF}]*(?:\u200D\p{Extended_Pictographic}[\uFE0F\u{1F3FB}-\u{1F3FF}]*)*|[^][\p{M}\uFE0E\uFE0F\u200D]*/uy;

function match(re: RegExp, text: string, at: number): string | null {
  re.lastIndex = at;
  const m = re.exec(text);
  return m && m[0] ? m[0] : null;
}

/**
 * Cuts runs into layout tokens: words and numbers, web addresses in pieces a line may
 * break between, runs of spaces, single characters; a code span is one token.
 */
export function tokenize(runs: readonly Run[]): RawToken[] {
  const out: RawToken[] = [];
  for (const run of runs) {
    const bold = !!run.bold && !run.code;
    const highlight = !!run.highlight;
    if (run.code) {
      if (run.text) out.push({ text: run.text, bold: false, highlight, isSpace: /^\s+$/.test(run.text), code: true });
      continue;
    }
    const text = run.text;
    for (let at = 0; at < text.length;) {
      const address = match(WEB_ADDRESS, text, at);
      if (address) {
        const pieces = address.match(ADDRESS_PIECE)!.filter(Boolean);
        pieces.forEach((piece, k) => out.push({ text: piece, bold, highlight, isSpace: false, code: false, ...(k ? { inWord: true } : {}) }));
        at += address.length;
        continue;
      }
      const spaces = match(SPACES, text, at);
      const piece = spaces ?? match(WORD, text, at) ?? match(CLUSTER, text, at)!;
      out.push({ text: piece, bold, highlight, isSpace: spaces !== null, code: false });
      at += piece.length;
    }
  }
  return out;
}

export interface TokenFonts {
  regular: string;
  bold: string;
  code: string;
  /** Horizontal inset of a code chip on each side. */
  chipInset: number;
}

export function measureTokens(raw: readonly RawToken[], fonts: TokenFonts, measure: Measure): Token[] {
  return raw.map((t) => {
    if (t.code) {
      const w = measure(t.text, fonts.code);
      return { ...t, width: t.isSpace ? w : w + 2 * fonts.chipInset };
    }
    return { ...t, width: measure(t.text, t.bold ? fonts.bold : fonts.regular) };
  });
}

function squeeze(a: Token, b: Token): number {
  if (a.isSpace || b.isSpace || a.code || b.code) return 0;
  const aClose = CLOSING_MARKS.has(a.text);
  const aOpen = OPENING_MARKS.has(a.text);
  const bClose = CLOSING_MARKS.has(b.text);
  const bOpen = OPENING_MARKS.has(b.text);
  if (aClose && bClose) return -round(0.38 * a.width);
  if (aClose && bOpen) return -round(0.36 * Math.min(a.width, b.width));
  if (aOpen && bOpen) return -round(0.32 * a.width);
  return 0;
}

/** Distance from token `a`'s start to the next token's start. */
export function advance(a: Token, b: Token, letterSpacing: number): number {
  const spacing = a.isSpace ? 0 : letterSpacing * 0.45 * codePointCount(a.text);
  return a.width + spacing + squeeze(a, b);
}

/** Whether the gap before tokens[i + 1] takes a share of a justified line's leftover space. */
function stretchable(tokens: readonly Token[], i: number): boolean {
  return !tokens[i].isSpace && !tokens[i + 1].inWord;
}

/** Start x of every token of a line, relative to the line start; `extra` widens every stretchable gap. */
export function tokenOffsets(tokens: readonly Token[], letterSpacing: number, extra = 0): number[] {
  const xs: number[] = [];
  let x = 0;
  for (let i = 0; i < tokens.length; i++) {
    xs.push(x);
    if (i + 1 < tokens.length) x += advance(tokens[i], tokens[i + 1], letterSpacing) + (extra && stretchable(tokens, i) ? extra : 0);
  }
  return xs;
}

/** Start x of every token of a laid-out line, a justified line's gaps widened to fill it. */
export function lineOffsets(line: LaidLine, letterSpacing: number): number[] {
  const gaps = line.justifyTo === undefined ? 0 : justifyGaps(line.tokens);
  const extra = gaps ? (line.justifyTo! - line.width) / gaps : 0;
  return tokenOffsets(line.tokens, letterSpacing, extra);
}

/** Stretchable gaps between a line's visible tokens. */
export function justifyGaps(tokens: readonly Token[]): number {
  let end = tokens.length;
  while (end > 0 && tokens[end - 1].isSpace) end--;
  let n = 0;
  for (let i = 0; i + 1 < end; i++) if (stretchable(tokens, i)) n++;
  return n;
}

/** Width of a token sequence; trailing spaces do not count. */
export function lineWidth(tokens: readonly Token[], letterSpacing: number): number {
  let end = tokens.length;
  while (end > 0 && tokens[end - 1].isSpace) end--;
  let w = 0;
  for (let i = 0; i < end; i++) {
    w += i + 1 < end ? advance(tokens[i], tokens[i + 1], letterSpacing) : tokens[i].width;
  }
  return w;
}

/** Whether a left-aligned line starts with an opening mark that hangs into the margin. */
export function hangs(line: LaidLine): boolean {
  const first = line.tokens.find((t) => !t.isSpace);
  return !!first && !first.code && HANGING_OPENERS.has(String.fromCodePoint(first.text.codePointAt(0)!));
}
