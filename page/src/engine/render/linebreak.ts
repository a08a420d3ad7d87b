import { NO_LINE_END, NO_LINE_START } from './chars';
import { advance, justifyGaps, lineWidth } from './tokens';
import type { LaidLine, Token } from './types';

export interface WrapOptions {
  width: number;
  letterSpacing: number;
  /** Lines allowed; Infinity when the card grows. */
  maxLines: number;
  /** Width taken by a drop cap from the first two lines, 0 without one. */
  dropCapWidth: number;
  /**
   * Highlighted spans a break may not cut: `short` ones (a phrase) go down whole while the line
   * they leave keeps most of its width, or wherever that costs the paragraph no line;
   * `short-always` ones wherever a line holds them; `circled`, any span a line can hold, always.
   * Without it a break may fall anywhere in a span.
   */
  keepHighlights?: 'short' | 'short-always' | 'circled';
  /** Width of part of a token's text in that token's font; without it widths are shared out by code point. */
  measure?: (text: string, like: Token) => number;
  /** Full lines are set to the width, no gap widened by more than `maxGap`. */
  justify?: { maxGap: number };
  /** Lines of similar length (titles): the narrowest width that keeps the line count. */
  balance?: boolean;
  /** A narrower limit for one line, to send a few characters down to the next. */
  narrow?: { line: number; width: number };
}

export interface Wrapped {
  lines: LaidLine[];
  truncated: boolean;
  /** A short highlight was cut so that the line above it kept most of its width. */
  cutShort?: boolean;
}

function trimEnd(line: Token[]): Token[] {
  let end = line.length;
  while (end > 0 && line[end - 1].isSpace) end--;
  return end === line.length ? line : line.slice(0, end);
}

function firstChar(t: Token): string {
  return String.fromCodePoint(t.text.codePointAt(0)!);
}

function lastChar(t: Token): string {
  const chars = Array.from(t.text);
  return chars[chars.length - 1];
}

export function lineLimit(opts: WrapOptions, lineIndex: number): number {
  if (opts.narrow?.line === lineIndex) return opts.narrow.width;
  return opts.dropCapWidth > 0 && lineIndex < 2 ? Math.max(100, opts.width - opts.dropCapWidth) : opts.width;
}

/** Characters after which a long URL or word breaks best; a code span also breaks at its spaces. */
const SOFT_BREAK_AFTER = new Set('/.-_?&=');
const CODE_BREAK_AFTER = new Set(' /.-_?&=');

/**
 * Cuts a token into the longest head `fits` accepts and the rest: after the last "/", ".",
 * "-", "_", "?", "&" or "=" in that head when one lies in its second half. Null when not even
 * one character fits.
 */
export function splitToken(t: Token, fits: (head: Token) => boolean, measure?: WrapOptions['measure']): [Token, Token] | null {
  const chars = Array.from(t.text);
  const part = (text: string): Token => ({
    ...t, text, width: measure ? measure(text, t) : (t.width * Array.from(text).length) / chars.length,
  });
  let lo = 0;
  let hi = chars.length - 1;
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (fits(part(chars.slice(0, mid).join('')))) lo = mid;
    else hi = mid - 1;
  }
  if (lo === 0) return null;
  let cut = lo;
  const soft = t.code ? CODE_BREAK_AFTER : SOFT_BREAK_AFTER;
  for (let k = lo; k > lo / 2; k--) {
    if (soft.has(chars[k - 1])) {
      cut = k;
      break;
    }
  }
  return [part(chars.slice(0, cut).join('')), part(chars.slice(cut).join(''))];
}

/**
 * Most characters or words of a highlighted span kept on one line: a short emphasised
 * phrase (an idiom, a clause like "再做听力。", a few Latin words). Longer highlights are
 * sentences and break like the text around them.
 */
const SHORT_SPAN = 8;

/** Fewest letters of a highlighted span a line may hold on either side of a break inside it. */
const SPAN_PIECE = 3;

interface SpanRule {
  limit: number;
  letterSpacing: number;
  circled: boolean;
}

/**
 * Whether a break between queue[before] and queue[after], both in one highlighted span, is
 * allowed: never when the span is short (any length when circled) and fits a line, else
 * only where both pieces keep a few letters.
 */
function spanBreakable(queue: readonly Token[], start: number, before: number, after: number, rule: SpanRule): boolean {
  if (keptWhole(queue, before, after, rule)) return false;
  return pieceLetters(queue, before, -1, start) >= SPAN_PIECE && pieceLetters(queue, after, 1, start) >= SPAN_PIECE;
}

/** Whether the span around queue[before] and queue[after] is short (any length when circled) and fits a line. */
function keptWhole(queue: readonly Token[], before: number, after: number, rule: SpanRule): boolean {
  // the walk stops as soon as the span is too long, so a book-long highlight costs no more than a phrase
  const most = rule.circled ? Infinity : SHORT_SPAN;
  let units = 2;
  let a = before;
  while (a > 0 && queue[a - 1].highlight) {
    a--;
    if (!queue[a].isSpace && ++units > most) return false;
  }
  let b = after;
  while (b + 1 < queue.length && queue[b + 1].highlight) {
    b++;
    if (!queue[b].isSpace && ++units > most) return false;
  }
  return lineWidth(queue.slice(a, b + 1), rule.letterSpacing) <= rule.limit;
}

/** Letters of the highlighted piece from queue[from] walking by `step`, not before `start`; counted up to a few. */
function pieceLetters(queue: readonly Token[], from: number, step: 1 | -1, start: number): number {
  let n = 0;
  for (let k = from; k >= start && k < queue.length && queue[k].highlight && n < SPAN_PIECE; k += step) {
    if (!queue[k].isSpace) n += Array.from(queue[k].text).length;
  }
  return n;
}

/**
 * Whether a line may end before queue[end]: no closing mark starts the next line, no opening
 * mark ends this one, and with `spans` no highlighted span is cut where it should not be.
 */
function breakable(queue: readonly Token[], start: number, end: number, spans?: SpanRule): boolean {
  let before = end - 1;
  while (before >= start && queue[before].isSpace) before--;
  let after = end;
  while (after < queue.length && queue[after].isSpace) after++;
  if (before < start) return false;
  if (after < queue.length && NO_LINE_START.has(firstChar(queue[after]))) return false;
  if (spans && after < queue.length && queue[before].highlight && queue[after].highlight
    && !spanBreakable(queue, start, before, after, spans)) return false;
  return !NO_LINE_END.has(lastChar(queue[before]));
}

/** The last line end from `from` back to one token past `start` that `ok` accepts, or null. */
function lastBreak(start: number, from: number, ok: (end: number) => boolean): number | null {
  let end = from;
  while (end > start + 1 && !ok(end)) end--;
  return end > start + 1 || ok(end) ? end : null;
}

/**
 * Least share of its width a line keeps when it sends characters down to the next one, so a
 * paragraph does not turn into short ragged lines.
 */
const KEPT_SHARE = 0.6;

/** Greedy CJK line breaking with no-line-start and no-line-end characters; a token wider than the line is cut. */
export function breakLines(tokens: readonly Token[], opts: WrapOptions): Wrapped {
  const queue = tokens.slice();
  const lines: LaidLine[] = [];
  let cutShort = false;
  let i = 0;
  const remainsText = () => queue.slice(i).some((t) => !t.isSpace);
  while (i < queue.length) {
    while (i < queue.length && queue[i].isSpace) i++;
    if (i >= queue.length) break;
    if (lines.length >= opts.maxLines) {
      return { lines: finish(lines), truncated: remainsText(), cutShort };
    }
    const limit = lineLimit(opts, lines.length);
    const start = i;
    const fitsAfter = (head: Token) => lineWidth([...queue.slice(start, i), head], opts.letterSpacing) <= limit;
    if (queue[i].width > limit) {
      // a token wider than any line fills this one and goes on in the next
      const parts = splitToken(queue[i], fitsAfter, opts.measure);
      if (parts) queue.splice(i, 1, ...parts);
    }
    // widths grow token by token: x is where the last token taken starts, end where its ink ends
    let x = 0;
    let end = queue[i].width;
    i++;
    while (i < queue.length) {
      const tx = x + advance(queue[i - 1], queue[i], opts.letterSpacing);
      const w = queue[i].isSpace ? end : tx + queue[i].width;
      if (w > limit) break;
      x = tx;
      end = w;
      i++;
    }
    if (i < queue.length && !queue[i].isSpace && queue[i].width > limit) {
      const parts = splitToken(queue[i], fitsAfter, opts.measure);
      if (parts) {
        queue.splice(i, 1, ...parts);
        i++;
      }
    }
    if (i < queue.length) {
      // carry as many characters down as the marks at the break need
      const plain = lastBreak(start, i, (e) => breakable(queue, start, e));
      const keep = opts.keepHighlights;
      const rule = keep && { limit, letterSpacing: opts.letterSpacing, circled: keep === 'circled' };
      const whole = rule ? lastBreak(start, i, (e) => breakable(queue, start, e, rule)) : null;
      // a short highlight goes down whole unless the line it leaves would keep too little;
      // a line too short to justify is left ragged
      const keepWhole = whole !== null && (whole === plain || keep !== 'short'
        || lineWidth(queue.slice(start, whole), opts.letterSpacing) >= KEPT_SHARE * limit);
      if (!keepWhole && whole !== null) cutShort = true;
      const end = keepWhole ? whole : plain;
      if (end !== null) i = end;
    }
    lines.push({ tokens: trimEnd(queue.slice(start, i)), width: 0, paragraphEnd: false });
  }
  return { lines: finish(lines), truncated: false, cutShort };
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

/** Ends the line with the ellipsis, dropping tokens (keeping one) until it fits `limit`. */
export function ellipsize(line: LaidLine, ellipsis: Token, limit: number, letterSpacing: number): void {
  const tokens = line.tokens.slice();
  while (tokens.length > 1 && lineWidth([...tokens, ellipsis], letterSpacing) > limit) tokens.pop();
  const kept = trimEnd(tokens);
  line.tokens = [...kept, ellipsis];
  line.width = lineWidth(line.tokens, letterSpacing);
  delete line.justifyTo;
}

/** Fewest characters a paragraph's last line should hold. */
const LAST_LINE_MIN = 3;

/**
 * Sends characters from the next-to-last line down until the last line holds a few,
 * while that line keeps most of its width (it is justified or ragged like any other).
 */
function mendShortLast(tokens: readonly Token[], opts: WrapOptions, res: Wrapped): Wrapped {
  let best = res;
  for (let tries = 0; tries < 6; tries++) {
    const n = best.lines.length;
    if (visibleChars(best.lines[n - 1]) >= LAST_LINE_MIN) return best;
    const width = best.lines[n - 2].width - 0.5;
    if (width < KEPT_SHARE * lineLimit(opts, n - 2)) return best;
    const alt = breakLines(tokens, { ...opts, narrow: { line: n - 2, width } });
    if (alt.truncated || alt.lines.length !== n) return best;
    best = alt;
  }
  return best;
}

/** The narrowest width (to a unit) at which the text still takes as many lines. */
function balanced(tokens: readonly Token[], opts: WrapOptions, res: Wrapped): Wrapped {
  const n = res.lines.length;
  if (n < 2 || res.truncated || opts.dropCapWidth) return res;
  let lo = opts.width / 2;
  let hi = opts.width;
  let best = res;
  while (hi - lo > 1) {
    const mid = (lo + hi) / 2;
    const alt = breakLines(tokens, { ...opts, width: mid });
    if (!alt.truncated && alt.lines.length === n) {
      best = alt;
      hi = mid;
    } else lo = mid;
  }
  return best;
}

/** Lines of a block before justification: titles balanced, a short last line given company. */
function settledLines(tokens: readonly Token[], opts: WrapOptions): Wrapped {
  const res = breakLines(tokens, opts);
  const n = res.lines.length;
  if (opts.balance) return balanced(tokens, opts, res);
  if (res.truncated || n < 2 || visibleChars(res.lines[n - 1]) >= LAST_LINE_MIN) return res;
  let best = res;
  if (!opts.dropCapWidth) {
    const alt = breakLines(tokens, { ...opts, width: opts.width * 0.91 });
    if (!alt.truncated && alt.lines.length === n && alt.lines[n - 1].width > res.lines[n - 1].width) best = alt;
  }
  return mendShortLast(tokens, opts, best);
}

/**
 * Breaks a block's tokens into lines, rewraps a paragraph whose last line would hold
 * one or two characters, balances titles, justifies full lines and marks a cut text with "……".
 */
export function wrapBlock(tokens: readonly Token[], opts: WrapOptions, ellipsis: Token): Wrapped {
  let res = settledLines(tokens, opts);
  if (res.cutShort) {
    // every short highlight whole, when the paragraph does not grow by it
    const alt = settledLines(tokens, { ...opts, keepHighlights: 'short-always' });
    if (!alt.truncated && alt.lines.length <= res.lines.length) res = alt;
  }
  if (opts.justify) {
    res.lines.forEach((line, k) => {
      if (line.paragraphEnd) return;
      const limit = lineLimit(opts, k);
      const gaps = justifyGaps(line.tokens);
      if (gaps && (limit - line.width) / gaps <= opts.justify!.maxGap) line.justifyTo = limit;
    });
  }
  if (res.truncated && res.lines.length) {
    const last = res.lines.length - 1;
    ellipsize(res.lines[last], ellipsis, lineLimit(opts, last), opts.letterSpacing);
  }
  return res;
}
