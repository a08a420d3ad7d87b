// Line and inline-mark syntax of the deck text format, shared by the parser,
// the deck splitter, the sentence list and tidy so they agree on every rule.

/** CJK unified ideographs, extension A and the main block (for character classes). */
export const CJK_CLASS = '\\u3400-\\u4dbf\\u4e00-\\u9fff';

/** All line rules look at trimmed lines. */
export const SEPARATOR_LINE = /^={3,}$/;
export const DIVIDER_LINE = /^(?:-{3,}|\*{3,}|_{3,})$/;
/** Divider or separator: lines that carry no sentence. */
export const RULE_LINE = /^(?:-{3,}|\*{3,}|_{3,}|={3,})$/;
export const HEADING_LINE = /^(#{1,3})\s+(.+)$/;
export const HEADING_START = /^#{1,3}\s/;
export const COVER_START = /^#\s/;
export const BILINGUAL_LINE = /^::\s+(.+)$/;
export const BULLET_LINE = /^[-*•]\s+(.+)$/;
export const ORDERED_LINE = /^(\d{1,2}\.)\s+(.+)$/;
const CALLOUT_WORDS = 'tip|note|warn|warning|important';
export const CALLOUT_MARKER = new RegExp(`^\\[!(${CALLOUT_WORDS})\\]\\s*(.*)$`, 'i');
/** A quote marker with an optional callout marker: both are markup, never sentence text. */
export const QUOTE_PREFIX = `>\\s*(?:\\[!(?:${CALLOUT_WORDS})\\]\\s*)?`;

/** Heading, quote, bilingual, list item or a rule line: a line that starts a block of its own. */
export function isBlockMarkerLine(trimmed: string): boolean {
  return (
    HEADING_START.test(trimmed) ||
    trimmed.startsWith('>') ||
    BILINGUAL_LINE.test(trimmed) ||
    BULLET_LINE.test(trimmed) ||
    ORDERED_LINE.test(trimmed) ||
    RULE_LINE.test(trimmed)
  );
}

export function normalizeLineEnds(text: string): string {
  return text.replace(/\r\n?/g, '\n');
}

export function splitLines(text: string): string[] {
  return normalizeLineEnds(text).split('\n');
}

export function codePointLength(text: string): number {
  let n = 0;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    // A high surrogate followed by a low one is a single code point.
    if (c >= 0xd800 && c <= 0xdbff && i + 1 < text.length) {
      const d = text.charCodeAt(i + 1);
      if (d >= 0xdc00 && d <= 0xdfff) i++;
    }
    n++;
  }
  return n;
}

export type SpanKind = 'code' | 'bold' | 'highlight';

export interface InlineSpan {
  kind: SpanKind;
  start: number;
  end: number;
  inner: string;
}

const SPAN_PATTERNS: Record<SpanKind, RegExp> = {
  code: /`([^`\n]+)`/g,
  bold: /\*\*([^*\n]+)\*\*/g,
  highlight: /==([^=\n]+)==/g,
};

/** The earliest span of the given kinds starting at or after `from`. */
export function nextSpan(text: string, from: number, kinds: readonly SpanKind[]): InlineSpan | null {
  let best: InlineSpan | null = null;
  for (const kind of kinds) {
    const re = SPAN_PATTERNS[kind];
    re.lastIndex = from;
    const m = re.exec(text);
    if (m && (!best || m.index < best.start)) {
      best = { kind, start: m.index, end: m.index + m[0].length, inner: m[1] };
    }
  }
  return best;
}

export const ALL_SPANS: readonly SpanKind[] = ['code', 'bold', 'highlight'];

export function hasHighlight(text: string): boolean {
  return /==[^=\n]+==/.test(text);
}
