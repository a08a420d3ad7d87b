// Titles and file names proposed for exports, derived from the text.
import type { ExportFormat } from '../../engine/prefs';
import type { PosterInput } from '../../engine/types-text';

export const DEFAULT_STEM = 'Pavu海报';

const END_RUN = /[.\-\s，,。！？!?；;…—]+$/u;

const cp = (s: string) => [...s];

/** A text made fit for a file name and cut to `max` code points. */
export function cleanTitle(text: string, max: number): string {
  let s = text
    .replace(/!\[[^\]]*\]\([^)]*\)/g, '')
    .replace(/\[([^\]]*)\]\([^)]*\)/g, '$1')
    .replace(/\*\*|__|==|~~|`/g, '')
    .replace(/^\s*#{1,6}\s*/, '')
    .replace(/^[\s>*-]+/, '')
    .replace(/^[①②③④⑤⑥⑦⑧⑨⑩]\s*/u, '')
    .replace(/^\d+[.、)）]\s+/, '')
    .replace(/[：:｜|]+/g, '-')
    .replace(/[\\/:*?"<>|\u0000-\u001f]/g, '')
    .replace(/\s+/g, ' ')
    .replace(/^[.\-\s]+/, '')
    .replace(END_RUN, '');
  if (cp(s).length > max) s = cp(s).slice(0, max).join('').replace(END_RUN, '');
  return s;
}

const IMAGE_ALONE = /^!\[[^\]]*\]\([^)]*\)$/;
const URL_ALONE = /^https?:\/\/\S+$/i;

/** The lines of a text that can carry a title. */
export function contentLines(text: string): string[] {
  return text
    .split('\n')
    .map((l) => l.replace(/\r$/, '').trim())
    .filter((l) => l !== '' && l !== '===' && !/^[-*_]{3,}$/.test(l) && !IMAGE_ALONE.test(l) && !URL_ALONE.test(l));
}

export function firstSentence(line: string): string {
  const s = line.replace(/^[\s>*-]+/, '').trim();
  const m = /^(.+?)[。！？!?]/su.exec(s);
  return m ? m[1] : s;
}

const HEADING = /^#{1,6}\s/;

function titleFromText(text: string, max: number): string {
  const lines = contentLines(text);
  const heading = lines.find((l) => HEADING.test(l));
  if (heading) {
    const t = cleanTitle(heading, max);
    if (t) return t;
  }
  for (const line of lines) {
    const t = cleanTitle(firstSentence(line), max);
    if (t) return t;
  }
  return '';
}

export function deckTitle(input: PosterInput | string): string {
  if (typeof input === 'string') return cleanTitle(input, 18) || DEFAULT_STEM;
  return titleFromText(input.text, 18) || cleanTitle(input.kicker ?? '', 18) || cleanTitle(input.attribution ?? '', 18) || DEFAULT_STEM;
}

/** May be empty. */
export function cardTitle(text: string): string {
  return titleFromText(text, 14);
}

export const FORMAT_EXT: Record<ExportFormat, string> = { png: 'png', jpeg: 'jpg', webp: 'webp' };

export function dateStamp(date: Date): string {
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

const nn = (index: number) => String(index + 1).padStart(2, '0');

export interface CardRef {
  index: number;
  total: number;
  text: string;
  isCover: boolean;
}

export function singleFileName(input: PosterInput, format: ExportFormat, date: Date, card?: CardRef): string {
  const title = deckTitle(input);
  const ext = FORMAT_EXT[format];
  const day = dateStamp(date);
  if (card && card.total > 1) {
    const n = nn(card.index);
    if (card.isCover) return `${title}-${n}-封面-${day}.${ext}`;
    const c = cardTitle(card.text);
    if (c && c !== title) return `${title}-${n}-${c}-${day}.${ext}`;
    return `${title}-${n}-${day}.${ext}`;
  }
  return `${title}-${day}.${ext}`;
}

export function deckNames(
  input: PosterInput,
  cards: readonly { text: string; isCover: boolean }[],
  imageCount: number,
  format: ExportFormat,
  date: Date,
): { folder: string; files: string[] } {
  const ext = FORMAT_EXT[format];
  const titled = cards.length === imageCount;
  const files = Array.from({ length: imageCount }, (_, i) => {
    const card = titled ? cards[i] : undefined;
    const c = card ? cardTitle(card.text) : '';
    const n = nn(i);
    if (card?.isCover) return c ? `${n}-封面-${c}.${ext}` : `${n}-封面.${ext}`;
    return c ? `${n}-${c}.${ext}` : `${n}.${ext}`;
  });
  return { folder: `${deckTitle(input)}-${imageCount}张-${dateStamp(date)}`, files };
}

