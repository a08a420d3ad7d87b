import { HEADING_START, QUOTE_PREFIX, RULE_LINE, codePointLength, hasHighlight } from './blocks-syntax';
import type { SentenceSpan } from './types-text';

// White space and an optional block marker before a line's sentences.
const LINE_PREFIX = new RegExp(`^\\s*(?:${QUOTE_PREFIX}|::\\s+|[-*•]\\s+|\\d{1,2}\\.\\s+)?`, 'i');
const CANDIDATE = /[^。！？!?]+/g;

interface Line {
  text: string;
  start: number;
}

function linesWithOffsets(text: string): Line[] {
  const lines: Line[] = [];
  const re = /\r\n|\r|\n/g;
  let start = 0;
  for (let m = re.exec(text); m; m = re.exec(text)) {
    lines.push({ text: text.slice(start, m.index), start });
    start = m.index + m[0].length;
  }
  lines.push({ text: text.slice(start), start });
  return lines;
}

/** Offsets of `text[from, to)` with white space trimmed on both sides. */
function trimRange(text: string, from: number, to: number): [number, number] {
  while (from < to && /\s/.test(text[from])) from++;
  while (to > from && /\s/.test(text[to - 1])) to--;
  return [from, to];
}

function isWholeHighlight(raw: string): boolean {
  return raw.length > 4 && raw.startsWith('==') && raw.endsWith('==') && !raw.slice(2, -2).includes('==');
}

/** Sentences of the text in order, with their offsets, for highlight toggling. */
export function sentenceList(text: string): SentenceSpan[] {
  const list: SentenceSpan[] = [];
  for (const line of linesWithOffsets(text)) {
    const trimmed = line.text.trim();
    if (!trimmed || HEADING_START.test(trimmed) || RULE_LINE.test(trimmed)) continue;
    const bodyStart = LINE_PREFIX.exec(line.text)![0].length;
    const body = line.text.slice(bodyStart);
    CANDIDATE.lastIndex = 0;
    for (let m = CANDIDATE.exec(body); m; m = CANDIDATE.exec(body)) {
      const [from, to] = trimRange(body, m.index, m.index + m[0].length);
      const raw = body.slice(from, to);
      const plain = raw.split('==').join('').trim();
      if (codePointLength(plain) < 2) continue;
      const offset = line.start + bodyStart;
      list.push({
        id: list.length,
        text: plain,
        highlighted: isWholeHighlight(raw) || hasHighlight(raw),
        start: offset + from,
        end: offset + to,
      });
    }
  }
  return list;
}

/** Highlights the sentence, or removes its highlight when it has one. */
export function toggleSentenceHighlight(text: string, id: number): string {
  const sentence = sentenceList(text)[id];
  if (!sentence) return text;
  const replacement = sentence.highlighted ? sentence.text : `==${sentence.text}==`;
  return text.slice(0, sentence.start) + replacement + text.slice(sentence.end);
}

const KEY_WORDS = [
  '不是', '而是', '真正', '从来', '所有', '唯一', '懂得', '其实', '往往', '永远', '本质', '秩序',
  '自由', '时间', '生活', '设计', '写作', '思考', '留白', '意义', '世界', '人生', '热爱', '温柔',
];

const hasKeyWord = (s: string) => KEY_WORDS.some((w) => s.includes(w));
const boldMarks = (s: string) => s.split('**').length - 1;
const CLAUSE = /[^，,；;\n]+/g;

interface Candidate {
  start: number;
  end: number;
  score: number;
}

function candidatesOf(text: string, sentence: SentenceSpan): Candidate[] {
  const raw = text.slice(sentence.start, sentence.end);
  const bare = raw.split('**').join('');
  const length = codePointLength(bare);
  const marks = boldMarks(raw);
  if (length >= 8 && length <= 44 && marks % 2 === 0) {
    const score = 18 - 0.4 * Math.abs(22 - length) + (hasKeyWord(bare) ? 14 : 0) + (marks === 0 ? 3 : 0);
    return [{ start: sentence.start, end: sentence.end, score }];
  }
  const clauses: Candidate[] = [];
  CLAUSE.lastIndex = 0;
  for (let m = CLAUSE.exec(raw); m; m = CLAUSE.exec(raw)) {
    const [from, to] = trimRange(raw, m.index, m.index + m[0].length);
    const clause = raw.slice(from, to);
    const clauseBare = clause.split('**').join('');
    const clauseLength = codePointLength(clauseBare);
    if (boldMarks(clause) % 2 !== 0 || clauseLength < 8 || clauseLength > 40) continue;
    const score = 15 - 0.4 * Math.abs(20 - clauseLength) + (hasKeyWord(clauseBare) ? 12 : 0);
    clauses.push({ start: sentence.start + from, end: sentence.start + to, score });
  }
  return clauses;
}

/** Wraps the most quotable sentence or clause in a highlight; unchanged when there is one already. */
export function smartHighlight(text: string): string {
  if (!text.trim() || hasHighlight(text)) return text;
  let best: Candidate | null = null;
  for (const sentence of sentenceList(text)) {
    for (const c of candidatesOf(text, sentence)) {
      // A highlight cannot hold "=" or a line break: its marks would show as text.
      if (/[=\n]/.test(text.slice(c.start, c.end))) continue;
      if (!best || c.score > best.score) best = c;
    }
  }
  if (!best) return text;
  return `${text.slice(0, best.start)}==${text.slice(best.start, best.end)}==${text.slice(best.end)}`;
}
