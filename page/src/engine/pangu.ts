import { ALL_SPANS, CJK_CLASS, nextSpan } from './blocks-syntax';

const CJK_THEN_LATIN = new RegExp(`([${CJK_CLASS}])(?=[A-Za-z0-9@#&])`, 'g');
const LATIN_THEN_CJK = new RegExp(`([A-Za-z0-9%@#&])(?=[${CJK_CLASS}])`, 'g');

function spaceOut(text: string): string {
  return text.replace(CJK_THEN_LATIN, '$1 ').replace(LATIN_THEN_CJK, '$1 ');
}

const MARKERS = { bold: '**', highlight: '==' } as const;

/**
 * Puts a space between CJK ideographs and Latin letters or digits. Code spans are
 * left as typed; bold and highlight spans are spaced inside their markers only, so
 * the marks themselves are never split.
 */
export function applyPanguSpacing(text: string): string {
  let out = '';
  let pos = 0;
  for (let span = nextSpan(text, 0, ALL_SPANS); span; span = nextSpan(text, pos, ALL_SPANS)) {
    out += spaceOut(text.slice(pos, span.start));
    if (span.kind === 'code') {
      out += text.slice(span.start, span.end);
    } else {
      const mark = MARKERS[span.kind];
      out += mark + applyPanguSpacing(span.inner) + mark;
    }
    pos = span.end;
  }
  return out + spaceOut(text.slice(pos));
}
