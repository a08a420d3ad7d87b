import {
  ALL_SPANS,
  BILINGUAL_LINE,
  BULLET_LINE,
  CALLOUT_MARKER,
  DIVIDER_LINE,
  HEADING_LINE,
  ORDERED_LINE,
  QUOTE_PREFIX,
  nextSpan,
  splitLines,
  type SpanKind,
} from './blocks-syntax';
import { applyPanguSpacing } from './pangu';
import type { Block, CalloutKind, Run } from './types-text';

export { hasHighlight } from './blocks-syntax';

function collectRuns(text: string, bold: boolean, highlight: boolean, out: Run[]): void {
  // One level of nesting: inside bold look for code and highlight, inside highlight for code and bold.
  const kinds: readonly SpanKind[] = bold ? ['code', 'highlight'] : highlight ? ['code', 'bold'] : ALL_SPANS;
  let pos = 0;
  for (let span = nextSpan(text, 0, kinds); span; span = nextSpan(text, pos, kinds)) {
    if (span.start > pos) out.push({ text: text.slice(pos, span.start), bold, highlight });
    if (span.kind === 'code') out.push({ text: span.inner, bold: false, highlight, code: true });
    else if (span.kind === 'bold') collectRuns(span.inner, true, highlight, out);
    else collectRuns(span.inner, bold, true, out);
    pos = span.end;
  }
  if (pos < text.length) out.push({ text: text.slice(pos), bold, highlight });
}

/** Inline runs of one block's text; never empty. */
export function parseRuns(text: string): Run[] {
  const runs: Run[] = [];
  collectRuns(text, false, false, runs);
  return runs.length ? runs : [{ text, bold: false, highlight: false }];
}

const CALLOUTS: Record<string, { kind: CalloutKind; title: string }> = {
  tip: { kind: 'tip', title: '灵感提示' },
  note: { kind: 'note', title: '补充笔记' },
  warn: { kind: 'warn', title: '关键提醒' },
  warning: { kind: 'warn', title: '关键提醒' },
  important: { kind: 'warn', title: '关键提醒' },
};

/** Content of a quote line (already trimmed), or null when the line is not a quote. */
function quoteContent(trimmed: string): string | null {
  return trimmed.startsWith('>') ? trimmed.slice(1).trim() : null;
}

/** Wide characters: CJK ideographs, kana, full-width forms and CJK punctuation. */
const WIDE = /[\u2E80-\u303F\u3040-\u30FF\u3400-\u4DBF\u4E00-\u9FFF\uF900-\uFAFF\uFE30-\uFE4F\uFF00-\uFF60\uFFE0-\uFFE6\u{20000}-\u{3FFFF}]/u;
/** Marks that count as wide beside a wide character. */
const WIDE_BESIDE_CJK = /[“”‘’…—·]/;

function wideAt(text: string, end: boolean): string {
  const chars = Array.from(end ? text.slice(-2) : text.slice(0, 2));
  return chars.length ? chars[end ? chars.length - 1 : 0] : '';
}

/**
 * Joins the lines of one paragraph: a line break between two wide characters (Chinese
 * text, its punctuation) vanishes; elsewhere it becomes one space.
 */
export function joinLines(lines: readonly string[]): string {
  let out = lines[0] ?? '';
  for (const line of lines.slice(1)) {
    const a = wideAt(out, true);
    const b = wideAt(line, false);
    const wide = (WIDE.test(a) && (WIDE.test(b) || WIDE_BESIDE_CJK.test(b))) || (WIDE.test(b) && WIDE_BESIDE_CJK.test(a));
    out += wide ? line : ` ${line}`;
  }
  return out;
}

/** Blocks of one card's text, with CJK spacing applied to their text when asked. */
export function parseBlocks(text: string, panguSpacing: boolean): Block[] {
  const space = panguSpacing ? applyPanguSpacing : (s: string) => s;
  const runs = (s: string) => parseRuns(space(s));
  const lines = splitLines(text).map((l) => l.trim());
  const blocks: Block[] = [];
  let paragraph: string[] = [];
  const flush = () => {
    if (paragraph.length) blocks.push({ type: 'paragraph', runs: runs(joinLines(paragraph)) });
    paragraph = [];
  };

  for (let i = 0; i < lines.length; i++) {
    const line = lines[i];
    if (!line) {
      flush();
      continue;
    }
    if (DIVIDER_LINE.test(line)) {
      flush();
      blocks.push({ type: 'divider' });
      continue;
    }
    const heading = HEADING_LINE.exec(line);
    if (heading) {
      flush();
      blocks.push({ type: 'heading', level: heading[1].length === 1 ? 1 : 2, runs: runs(heading[2]) });
      continue;
    }
    const quote = quoteContent(line);
    if (quote !== null) {
      flush();
      const marker = CALLOUT_MARKER.exec(quote);
      if (!marker) {
        if (quote) blocks.push({ type: 'quote', runs: runs(quote) });
        continue;
      }
      const body: string[] = [];
      for (let next = quoteContent(lines[i + 1] ?? ''); next && !CALLOUT_MARKER.test(next); next = quoteContent(lines[i + 1] ?? '')) {
        body.push(next);
        i++;
      }
      const { kind, title: defaultTitle } = CALLOUTS[marker[1].toLowerCase()];
      const onMarker = marker[2].trim();
      const title = body.length && onMarker ? onMarker : defaultTitle;
      const bodyText = body.length ? joinLines(body) : onMarker;
      if (bodyText) blocks.push({ type: 'callout', kind, title: space(title), runs: runs(bodyText) });
      continue;
    }
    const bilingual = BILINGUAL_LINE.exec(line);
    if (bilingual) {
      flush();
      blocks.push({ type: 'bilingual', runs: runs(bilingual[1]) });
      continue;
    }
    const bullet = BULLET_LINE.exec(line);
    if (bullet) {
      flush();
      blocks.push({ type: 'list', ordered: false, marker: '•', runs: runs(bullet[1]) });
      continue;
    }
    const ordered = ORDERED_LINE.exec(line);
    if (ordered) {
      flush();
      blocks.push({ type: 'list', ordered: true, marker: ordered[1], runs: runs(ordered[2]) });
      continue;
    }
    paragraph.push(line);
  }
  flush();
  return blocks;
}

/** Runs back to text with only the highlight marks, adjacent highlighted runs sharing one pair. */
function highlightOnly(runs: Run[]): string {
  let out = '';
  let open = false;
  for (const run of runs) {
    if (run.highlight !== open) {
      out += '==';
      open = run.highlight;
    }
    out += run.text;
  }
  return open ? out + '==' : out;
}

const LINE_MARKER = new RegExp(`^(?:#{1,3}\\s+|${QUOTE_PREFIX}|::\\s+|[-*•]\\s+|\\d{1,2}\\.\\s+)`, 'i');

/** The input of the vertical layout: block markers, code quotes and bold marks gone, highlights kept. */
export function plainVerticalText(text: string): string {
  return splitLines(text)
    .map((l) => l.trim())
    .filter((l) => !DIVIDER_LINE.test(l))
    .map((l) => highlightOnly(parseRuns(l.replace(LINE_MARKER, ''))).trim())
    .join('\n');
}
