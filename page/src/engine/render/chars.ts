// Character classes of CJK typesetting shared by the line breaker, the width rule
// and the vertical layout.

export const CLOSING_MARKS = new Set('，。、：；！？）」』》〉】〕〗”’');
export const OPENING_MARKS = new Set('（「『《〈【〔〖“‘');

/** May not start a horizontal line. */
export const NO_LINE_START = new Set([
  ...'，。、：；！？）」』》〉】〕〗”’,.!?;:])…—~·%‰°℃℉',
]);

/** Opening marks that may not end a line. */
export const NO_LINE_END = new Set('（「『《〈【〔〖“‘([');

/** Line openers that hang into the left margin. */
export const HANGING_OPENERS = new Set('“‘「『《（(');

/** Opening quotation marks. */
export const OPENING_QUOTES = new Set('“‘「『"\'');

/** A paragraph starting with one of these gets no drop cap. */
export const NO_DROP_CAP = new Set('「『《（(“‘');

export function codePoints(text: string): string[] {
  return Array.from(text);
}

export function codePointCount(text: string): number {
  let n = 0;
  for (const _ of text) n++;
  return n;
}

/** Rounds to the nearest integer, halves towards positive infinity. */
export function round(x: number): number {
  return Math.floor(x + 0.5);
}
