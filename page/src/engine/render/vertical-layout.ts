import { clamp } from './util';
import { round } from './chars';

export type GlyphKind = 'top-right' | 'rotated' | 'latin' | 'cjk';

export interface Glyph {
  char: string;
  highlight: boolean;
  kind: GlyphKind;
}

const TOP_RIGHT = new Set('，。、．');
const ROTATED = new Set('「」『』《》〈〉（）()—…～~：；“”‘’');
const NO_COLUMN_START = new Set('，。、：；！？）」』》〉,.!?;:])…—');

function glyphKind(ch: string): GlyphKind {
  if (TOP_RIGHT.has(ch)) return 'top-right';
  if (ROTATED.has(ch)) return 'rotated';
  if (/^[A-Za-z0-9]$/.test(ch)) return 'latin';
  return 'cjk';
}

/** Splits a line at "==" highlight marks into glyphs. */
function lineGlyphs(line: string): Glyph[] {
  const out: Glyph[] = [];
  const re = /==([^=\n]+?)==/g;
  let at = 0;
  const push = (text: string, highlight: boolean) => {
    for (const ch of text) {
      if (ch === '\r' || ch === '\t') continue;
      out.push({ char: ch, highlight, kind: glyphKind(ch) });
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

/** Cuts lines into columns of `rows` glyphs; every line starts a new column. */
export function cutColumns(lines: readonly string[], rows: number): Glyph[][] {
  const columns: Glyph[][] = [];
  for (const line of lines) {
    let col: Glyph[] = [];
    for (const g of lineGlyphs(line)) {
      if (col.length >= rows) {
        const carry = NO_COLUMN_START.has(g.char) && col.length > 1 ? col.splice(-1) : [];
        columns.push(col);
        col = carry;
      }
      if (col.length === 0 && g.char === ' ') continue;
      col.push(g);
    }
    if (col.length) columns.push(col);
  }
  return columns;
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
    const columns = cutColumns(p.lines, rows);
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
