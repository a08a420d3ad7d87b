import { NO_LINE_END, NO_LINE_START } from './chars';
import { lineWidth } from './tokens';
import type { LaidLine, Token } from './types';

export interface WrapOptions {
  width: number;
  letterSpacing: number;
  /** Lines allowed; Infinity when the card grows. */
  maxLines: number;
  /** Width taken by a drop cap from the first two lines, 0 without one. */
  dropCapWidth: number;
}

export interface Wrapped {
  lines: LaidLine[];
  truncated: boolean;
}

function trimEnd(line: Token[]): Token[] {
  let end = line.length;
  while (end > 0 && line[end - 1].isSpace) end--;
  return end === line.length ? line : line.slice(0, end);
}

function startsNoLineStart(t: Token): boolean {
  return !t.isSpace && NO_LINE_START.has(String.fromCodePoint(t.text.codePointAt(0)!));
}

function lineLimit(opts: WrapOptions, lineIndex: number): number {
  return opts.dropCapWidth > 0 && lineIndex < 2 ? Math.max(100, opts.width - opts.dropCapWidth) : opts.width;
}

/** Greedy CJK line breaking with no-line-start and no-line-end characters. */
export function breakLines(tokens: readonly Token[], opts: WrapOptions): Wrapped {
  const queue = tokens.slice();
  const lines: LaidLine[] = [];
  let i = 0;
  const remainsText = () => queue.slice(i).some((t) => !t.isSpace);
  while (i < queue.length) {
    while (i < queue.length && queue[i].isSpace) i++;
    if (i >= queue.length) break;
    if (lines.length >= opts.maxLines) {
      return { lines: finish(lines), truncated: remainsText() };
    }
    const limit = lineLimit(opts, lines.length);
    let line: Token[] = [];
    while (i < queue.length) {
      const t = queue[i];
      if (line.length === 0 || lineWidth([...line, t], opts.letterSpacing) <= limit) {
        line.push(t);
        i++;
        continue;
      }
      const kept = trimEnd(line);
      const last = kept[kept.length - 1];
      if (startsNoLineStart(t) && kept.length > 1) {
        // the previous character goes down with the mark
        line = kept.slice(0, -1);
        i = queue.indexOf(last);
      } else if (NO_LINE_END.has(last.text) && kept.length > 1) {
        line = kept.slice(0, -1);
        if (t.isSpace) queue.splice(i, 1);
        i = queue.indexOf(last);
      } else if (t.isSpace) {
        i++;
      }
      break;
    }
    lines.push({ tokens: trimEnd(line), width: 0, paragraphEnd: false });
  }
  return { lines: finish(lines), truncated: false };
  function finish(ls: LaidLine[]): LaidLine[] {
    for (const l of ls) l.width = lineWidth(l.tokens, opts.letterSpacing);
    if (ls.length) ls[ls.length - 1].paragraphEnd = true;
    return ls;
  }
}

function visibleChars(line: LaidLine): number {
  let n = 0;
  for (const t of line.tokens) if (!t.isSpace) n += Array.from(t.text.replace(/\s/g, '')).length;
  return n;
}

/** Ends the last line with the ellipsis, dropping tokens (keeping one) until it fits. */
function ellipsize(line: LaidLine, ellipsis: Token, limit: number, letterSpacing: number): void {
  const tokens = line.tokens.slice();
  while (tokens.length > 1 && lineWidth([...tokens, ellipsis], letterSpacing) > limit) tokens.pop();
  const kept = trimEnd(tokens);
  line.tokens = [...kept, ellipsis];
  line.width = lineWidth(line.tokens, letterSpacing);
}

/**
 * Breaks a block's tokens into lines, rewraps a paragraph whose last line would hold
 * one or two characters, and marks a cut text with "……".
 */
export function wrapBlock(tokens: readonly Token[], opts: WrapOptions, ellipsis: Token): Wrapped {
  let res = breakLines(tokens, opts);
  const n = res.lines.length;
  if (!opts.dropCapWidth && !res.truncated && n >= 2 && n <= 8 && visibleChars(res.lines[n - 1]) <= 2) {
    const alt = breakLines(tokens, { ...opts, width: opts.width * 0.91 });
    if (!alt.truncated && alt.lines.length === n && alt.lines[n - 1].width > res.lines[n - 1].width) res = alt;
  }
  if (res.truncated && res.lines.length) {
    const last = res.lines.length - 1;
    ellipsize(res.lines[last], ellipsis, lineLimit(opts, last), opts.letterSpacing);
  }
  return res;
}
