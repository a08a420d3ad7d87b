import { clamp } from './util';
import { NO_LINE_START, round } from './chars';

export type GlyphKind = 'top-right' | 'rotated' | 'latin' | 'cjk';

export interface Glyph {
  /** One character, or a whole Latin or digit run set sideways. */
  char: string;
  highlight: boolean;
  kind: GlyphKind;
  /** Rows the glyph takes. */
  cells: number;
}

const TOP_RIGHT = new Set('，。、．');
const ROTATED = new Set('「」『』《》〈〉（）()—…～~：；“”‘’');
/** May not start a column: the marks that may not start a line, "·" among them. */
const NO_COLUMN_START = NO_LINE_START;

const NO_COLUMN_END = new Set('「『《〈（【〔〖“‘(');

/** A Latin or digit run, with the spaces and marks inside it and the Latin marks that close it. */
const LATIN_RUN = /[A-Za-z0-9]+(?:[ .,'’\-:/&–~?=_#%+@]+[A-Za-z0-9]+)*[.,!?;:%)/]*/y;

export function glyphKind(ch: string): GlyphKind {
  if (TOP_RIGHT.has(ch)) return 'top-right';
  if (ROTATED.has(ch)) return 'rotated';
  if (/^[A-Za-z0-9]$/.test(ch)) return 'latin';
  return 'cjk';
}

/** Rows a sideways run of this width takes. */
export type RunCells = (run: string) => number;

/** Cuts a run taking more than `rows` rows between words, or between letters where one word alone is too long. */
function splitRun(run: string, rows: number, cellsOf: RunCells): string[] {
  if (cellsOf(run) <= rows) return [run];
  const parts: string[] = [];
  let cur = '';
  const flush = () => {
    if (cur) parts.push(cur);
    cur = '';
  };
  for (const word of run.split(' ')) {
    const joined = cur ? `${cur} ${word}` : word;
    if (cellsOf(joined) <= rows) {
      cur = joined;
      continue;
    }
    flush();
    for (const ch of word) {
      if (cur && cellsOf(cur + ch) > rows) flush();
      cur += ch;
    }
  }
  flush();
  return parts;
}

/** Splits a line at "==" highlight marks into glyphs; Latin and digit runs become one sideways glyph. */
function lineGlyphs(line: string, rows: number, cellsOf: RunCells): Glyph[] {
  const out: Glyph[] = [];
  const re = /==([^=\n]+?)==/g;
  let at = 0;
  const push = (text: string, highlight: boolean) => {
    for (let i = 0; i < text.length;) {
      LATIN_RUN.lastIndex = i;
      const run = LATIN_RUN.exec(text);
      if (run) {
        for (const part of splitRun(run[0], rows, cellsOf)) {
          out.push({ char: part, highlight, kind: 'latin', cells: Math.max(1, cellsOf(part)) });
        }
        i += run[0].length;
        continue;
      }
      const ch = String.fromCodePoint(text.codePointAt(i)!);
      i += ch.length;
      // white space (often the gap spacing puts around Latin) takes no cell in a column
      if (/\s/.test(ch)) continue;
      out.push({ char: ch, highlight, kind: glyphKind(ch), cells: 1 });
    }
  };
  for (let m = re.exec(line); m; m = re.exec(line)) {
    push(line.slice(at, m.index), false);
    push(m[1], true);
    at = m.index + m[0].length;
  }
  push(line.slice(at), false);
  return out;
}

const used = (col: readonly Glyph[]) => col.reduce((n, g) => n + g.cells, 0);

/**
 * Cuts lines into columns of `rows` rows; every line starts a new column. A column never
 * starts with a closing mark: the glyphs before it go down with it, as many as needed.
 */
export function cutColumns(lines: readonly string[], rows: number, cellsOf: RunCells = (run) => Math.ceil(run.length / 2)): Glyph[][] {
  const columns: Glyph[][] = [];
  for (const line of lines) {
    const first = columns.length;
    let col: Glyph[] = [];
    for (const g of lineGlyphs(line, rows, cellsOf)) {
      if (col.length && used(col) + g.cells > rows) {
        // the new column starts at col[keep] (or g): not with a closing mark, and not after an opening one
        const starts = (k: number) => (k < col.length ? col[k] : g).char;
        const legal = (k: number) => !NO_COLUMN_START.has(starts(k)) && !NO_COLUMN_END.has(col[k - 1].char);
        let keep = col.length;
        while (keep > 1 && !legal(keep)) keep--;
        if (!legal(keep)) keep = col.length;
        const carry = col.splice(keep);
        columns.push(col);
        col = carry;
      }
      if (col.length === 0 && g.char === ' ') continue;
      col.push(g);
    }
    if (col.length) columns.push(col);
    if (columns.length - first >= 2) mendShortColumn(columns[columns.length - 2], columns[columns.length - 1], rows);
  }
  return columns;
}

/** Fewest glyphs the last column of a line should hold. */
const LAST_COLUMN_MIN = 3;

/**
 * Sends glyphs from the column before down into a line's last column until it holds a
 * few, where the columns may start and end there and the one before keeps half its rows.
 */
function mendShortColumn(prev: Glyph[], last: Glyph[], rows: number): void {
  if (last.length >= LAST_COLUMN_MIN) return;
  for (let k = 1; k < prev.length; k++) {
    const moved = prev.slice(prev.length - k);
    const kept = prev.slice(0, prev.length - k);
    if (used(kept) < rows / 2 || used(moved) + used(last) > rows) return;
    if (moved.length + last.length < LAST_COLUMN_MIN) continue;
    if (NO_COLUMN_START.has(moved[0].char) || NO_COLUMN_END.has(kept[kept.length - 1].char)) continue;
    prev.splice(prev.length - k);
    last.unshift(...moved);
    return;
  }
}

export interface VerticalParams {
  /** Non-empty trimmed lines of the plain vertical text, CJK spacing already applied. */
  lines: readonly string[];
  /** Length of the whole plain text in UTF-16 units. */
  textLength: number;
  fontScale: number;
  letterSpacing: number;
  width: number;
  height: number;
  /** Width of a Latin run at a size; about half an em a letter when not given. */
  measureRun?: (run: string, size: number) => number;
}

export interface VerticalLayout {
  size: number;
  columnPitch: number;
  rowPitch: number;
  rows: number;
  columns: Glyph[][];
  truncated: boolean;
}

export function layoutVertical(p: VerticalParams): VerticalLayout {
  const base = p.textLength <= 36 ? 54 : p.textLength <= 80 ? 44 : 36;
  let g = clamp(round(base * p.fontScale), 24, 68);
  for (;;) {
    const columnPitch = round(1.72 * g);
    const rowPitch = round(1.18 * g + 0.5 * p.letterSpacing);
    const rows = Math.max(4, Math.floor(p.height / rowPitch));
    const allowed = Math.max(1, Math.floor(p.width / columnPitch));
    const runWidth = (run: string) => (p.measureRun ? p.measureRun(run, g) : 0.56 * g * run.length);
    const columns = cutColumns(p.lines, rows, (run) => Math.ceil((runWidth(run) + 0.2 * g) / rowPitch));
    if (columns.length > allowed && g > 24) {
      g -= 2;
      continue;
    }
    return {
      size: g, columnPitch, rowPitch, rows,
      columns: columns.slice(0, allowed),
      truncated: columns.length > allowed,
    };
  }
}
