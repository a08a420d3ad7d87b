import type { Run } from '../types-text';
import { CLOSING_MARKS, OPENING_MARKS, codePointCount, round } from './chars';
import type { Measure, Token } from './types';

export type RawToken = Omit<Token, 'width'>;

const LATIN_WORD = /^[A-Za-z0-9'’_\-./]+/;
/** A web address stays one token up to white space or a full-width character. */
const WEB_ADDRESS = /^(?:https?:\/\/|www\.)[!-~]+/i;
const SPACES = /^[ \t]+/;

/** Cuts runs into layout tokens: Latin words, runs of spaces, single code points; code runs split at white space. */
export function tokenize(runs: readonly Run[]): RawToken[] {
  const out: RawToken[] = [];
  for (const run of runs) {
    const bold = !!run.bold && !run.code;
    const highlight = !!run.highlight;
    if (run.code) {
      for (const part of run.text.split(/(\s+)/)) {
        if (!part) continue;
        out.push({ text: part, bold: false, highlight, isSpace: /^\s+$/.test(part), code: true });
      }
      continue;
    }
    let rest = run.text;
    while (rest) {
      const word = WEB_ADDRESS.exec(rest) ?? LATIN_WORD.exec(rest) ?? SPACES.exec(rest);
      const piece = word ? word[0] : String.fromCodePoint(rest.codePointAt(0)!);
      out.push({ text: piece, bold, highlight, isSpace: SPACES.test(piece), code: false });
      rest = rest.slice(piece.length);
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

/** Start x of every token of a line, relative to the line start. */
export function tokenOffsets(tokens: readonly Token[], letterSpacing: number): number[] {
  const xs: number[] = [];
  let x = 0;
  for (let i = 0; i < tokens.length; i++) {
    xs.push(x);
    if (i + 1 < tokens.length) x += advance(tokens[i], tokens[i + 1], letterSpacing);
  }
  return xs;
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
