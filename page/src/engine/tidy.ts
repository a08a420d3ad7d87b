import { CJK_CLASS, HEADING_START, codePointLength, hasHighlight, isBlockMarkerLine, normalizeLineEnds } from './blocks-syntax';
import { smartHighlight } from './sentences';

const END_MARKS = '。！？!?：:；;”）』》」.';
const endsWithEndMark = (s: string) => s.length > 0 && END_MARKS.includes(s[s.length - 1]);

function cleanLines(text: string): string {
  return normalizeLineEnds(text)
    .split('\n')
    .map((l) => l.trim())
    .join('\n')
    .replace(/\n{3,}/g, '\n\n')
    .trim();
}

/** Joins lines that were broken mid-sentence (pasted from PDFs, chats, narrow columns). */
function mergeBrokenLines(text: string): string {
  const lines = text.split('\n');
  const out: string[] = [];
  for (let i = 0; i < lines.length; i++) {
    let line = lines[i];
    if (line && !isBlockMarkerLine(line)) {
      while (
        i + 1 < lines.length &&
        lines[i + 1] &&
        !isBlockMarkerLine(lines[i + 1]) &&
        codePointLength(line.replace(/\s/g, '')) >= 26 &&
        !endsWithEndMark(line)
      ) {
        const next = lines[++i];
        line += /[A-Za-z0-9]$/.test(line) && /^[A-Za-z0-9]/.test(next) ? ` ${next}` : next;
      }
    }
    out.push(line);
  }
  return out.join('\n').replace(/\n{3,}/g, '\n\n');
}

const AFTER = `[${CJK_CLASS}」』》）”]`;
const H = '[^\\S\\n]*'; // white space within the line
const CJK = `[${CJK_CLASS}]`;
const HAS_CJK = new RegExp(CJK);

const FULL_WIDTH: Record<string, string> = { ',': '，', '!': '！', '?': '？', ';': '；' };

const PUNCTUATION_RULES: ReadonlyArray<(s: string) => string> = [
  (s) => s.replace(/"([^"\n]*)"/g, (m, inner: string) => (HAS_CJK.test(inner) ? `“${inner}”` : m)),
  (s) => s.replace(/\(([^()\n]*)\)/g, (m, inner: string) => (HAS_CJK.test(inner) ? `（${inner.replace(/^\s+/, '')}）` : m)),
  (s) => s.replace(new RegExp(`(${AFTER})${H}([,!?;])${H}`, 'g'), (_, before: string, mark: string) => before + FULL_WIDTH[mark]),
  (s) => s.replace(new RegExp(`(${AFTER})${H}:${H}(?=[${CJK_CLASS}「『《（“])`, 'g'), '$1：'),
  (s) => s.replace(new RegExp(`(${AFTER})${H}\\.{3,}`, 'g'), '$1……'),
  (s) => s.replace(new RegExp(`(${CJK})${H}--${H}(?=${CJK})`, 'g'), '$1——'),
];

// URLs and code spans are kept exactly as typed.
const PROTECTED = /https?:\/\/\S+|`[^`\n]+`/g;

function normalizePunctuation(text: string): string {
  const fix = (s: string) => PUNCTUATION_RULES.reduce((acc, rule) => rule(acc), s);
  let out = '';
  let pos = 0;
  for (const m of text.matchAll(PROTECTED)) {
    out += fix(text.slice(pos, m.index)) + m[0];
    pos = m.index! + m[0].length;
  }
  return out + fix(text.slice(pos));
}

/** A short first line above the body becomes the title. */
function promoteTitle(text: string): string {
  const paragraphs = text.split(/\n\s*\n/);
  if (paragraphs.length < 2 || paragraphs.some((p) => HEADING_START.test(p))) return text;
  const first = paragraphs[0];
  if (first.includes('\n') || isBlockMarkerLine(first)) return text;
  const bare = first.replace(/[*=]/g, '').trim();
  const length = codePointLength(bare);
  if (length < 2 || length > 22 || endsWithEndMark(bare)) return text;
  return `# ${text}`;
}

/** One-click tidy: merge broken lines, full-width punctuation, a title, and a highlight. */
export function tidyText(text: string): string {
  const cleaned = cleanLines(text);
  if (!cleaned) return text;
  const tidied = promoteTitle(normalizePunctuation(mergeBrokenLines(cleaned)));
  return hasHighlight(tidied) ? tidied : smartHighlight(tidied);
}
