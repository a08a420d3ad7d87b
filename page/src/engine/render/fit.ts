/**
 * The text, or its longest prefix (at least two UTF-16 units) followed by "…" that
 * fits `width`; `measure` gives the width in the current font.
 */
export function fitText(text: string, width: number, measure: (s: string) => number): string {
  if (measure(text) <= width) return text;
  let end = text.length - 1;
  while (end > 2 && measure(text.slice(0, end) + '…') > width) end--;
  return text.slice(0, Math.max(2, end)) + '…';
}

export function fitTextOn(ctx: CanvasRenderingContext2D, text: string, width: number): string {
  return fitText(text, width, (s) => ctx.measureText(s).width);
}
