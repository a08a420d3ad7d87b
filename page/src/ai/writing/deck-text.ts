// The model's answer as cards: cleaning, splitting, joining, counting, and the split and
// merge rules of the result card list. No DOM.

const NOT_COUNTED = /[\s#*=>`\-:]/g;

/** Code points left after white space and markup characters are removed. */
export function cardCharCount(text: string): number {
  let n = 0;
  for (const _ of text.replace(NOT_COUNTED, '')) n += 1;
  return n;
}

export const LONG_CARD_CHARS = 170;
export const isLongCard = (text: string) => cardCharCount(text) > LONG_CARD_CHARS;

// A whole answer in one fence marked markdown, md, txt or nothing.
const FENCED = /^```(?:markdown|md|txt)?[^\S\n]*\n([\s\S]*?)\n```\s*$/i;
const SEPARATOR_RUN = /^[^\S\n]*={3,}[^\S\n]*$/gm;
const SEPARATOR_LINE = /^[^\S\n]*===[^\S\n]*$/m;

function unfenceAndNormalise(answer: string): string {
  let text = answer.trim();
  const fenced = FENCED.exec(text);
  if (fenced && fenced[1].trim() !== '') text = fenced[1].trim();
  return text.replace(/\r\n?/g, '\n');
}

export function cleanDeck(answer: string): string {
  return unfenceAndNormalise(answer)
    .replace(SEPARATOR_RUN, '===')
    .replace(/\n*===\n*/g, '\n\n===\n\n')
    .trim();
}

export function cleanCard(answer: string): string {
  return unfenceAndNormalise(answer)
    .replace(SEPARATOR_RUN, '')
    .replace(/\n{3,}/g, '\n\n')
    .trim();
}

/** A whole answer as card texts: at least one card, even without separators. */
export function answerCards(answer: string): string[] {
  const clean = cleanDeck(answer);
  const pieces = splitCards(clean);
  return pieces.length > 0 ? pieces : [clean];
}

/**
 * The cards of an answer still arriving, by the same rules: a fence that opened but has
 * not closed yet is treated as closed, and a fence line still arriving is not shown.
 */
export function partialAnswerCards(soFar: string): string[] {
  let text = soFar.replace(/\n`{1,3}[^\S\n]*$/, '');
  const start = text.trimStart();
  if (start.startsWith('```')) {
    const body = start.indexOf('\n');
    if (body < 0 || start.slice(body).trim() === '') return [];
    const fences = text.match(/^```/gm)?.length ?? 0;
    if (fences % 2 === 1) text = text.trimEnd() + '\n```';
  }
  return answerCards(text).filter((c) => c !== '');
}

export function splitCards(text: string): string[] {
  const clean = cleanDeck(text);
  if (clean === '') return [];
  return clean
    .split(SEPARATOR_LINE)
    .map((piece) => piece.trim())
    .filter(Boolean);
}

export function joinCards(texts: readonly string[]): string {
  return texts
    .map((t) => t.trim())
    .filter(Boolean)
    .join('\n\n===\n\n');
}

/** The cut index (1 … n-1) whose left weight is closest to half; the first wins a tie. */
export function balancePoint(pieces: readonly string[]): number {
  const weights = pieces.map((p) => Math.max(1, cardCharCount(p)));
  const half = weights.reduce((a, b) => a + b, 0) / 2;
  let best = 1;
  let bestGap = Infinity;
  let left = 0;
  for (let cut = 1; cut < pieces.length; cut += 1) {
    left += weights[cut - 1];
    const gap = Math.abs(left - half);
    if (gap < bestGap) {
      best = cut;
      bestGap = gap;
    }
  }
  return best;
}

function halves(pieces: string[], glue: string): [string, string] | null {
  if (pieces.length < 2) return null;
  const cut = balancePoint(pieces);
  return [pieces.slice(0, cut).join(glue), pieces.slice(cut).join(glue)];
}

const nonEmpty = (pieces: string[]) => pieces.map((p) => p.trim()).filter(Boolean);

export const MIN_SENTENCE_SPLIT_CHARS = 24;

/** Two card texts, or null when the card cannot be split. */
export function splitCard(text: string, caret?: number): [string, string] | null {
  if (caret !== undefined && caret > 0 && caret < text.length) {
    const before = text.slice(0, caret).trim();
    const after = text.slice(caret).trim();
    if (before && after) return [before, after];
  }
  const trimmed = text.trim();
  if (!trimmed) return null;
  return (
    halves(nonEmpty(trimmed.split(/\n[^\S\n]*\n/)), '\n\n') ??
    halves(nonEmpty(trimmed.split('\n')), '\n') ??
    (cardCharCount(trimmed) >= MIN_SENTENCE_SPLIT_CHARS ? halves(nonEmpty(trimmed.split(/(?<=[。！？!?；;])\s*/)), ' ') : null)
  );
}

export function mergeTexts(previous: string, current: string): string {
  return [previous.trim(), current.trim()].filter(Boolean).join('\n\n');
}
