import { CJK_CLASS, COVER_START, HEADING_START, SEPARATOR_LINE, codePointLength, isBlockMarkerLine, splitLines } from './blocks-syntax';
import type { CardLike, DeckEdit, PosterInput, Slide, SlideFontOverrides } from './types-text';

export const DEFAULT_TEXT = [
  '# 留白的秩序',
  '真正高级的排版，不是把页面填满，而是**懂得在恰当的地方留白**。',
  '文字本身有呼吸的节奏，==好的字体和行距能让读者在一瞥之间停下来==，记住那句真正打动他的话。',
].join('\n\n');

export const DEFAULT_INPUT: Readonly<PosterInput> = Object.freeze({ text: DEFAULT_TEXT, attribution: '', kicker: '' });

export const DEFAULT_NEW_CARD_TEXT = '# 新卡片\n\n写下一句核心洞察…';

export const CARD_SEPARATOR = '\n\n===\n\n';

/** A stored input read back: wrong types become empty strings, an empty source URL is dropped. */
export function readPosterInput(value: unknown): PosterInput {
  const record = (value !== null && typeof value === 'object' ? value : {}) as Record<string, unknown>;
  const str = (v: unknown) => (typeof v === 'string' ? v : '');
  const input: PosterInput = { text: str(record.text), attribution: str(record.attribution), kicker: str(record.kicker) };
  if (typeof record.sourceUrl === 'string' && record.sourceUrl) input.sourceUrl = record.sourceUrl;
  return input;
}

const NOT_COUNTED = /[#>*=\-:\s]/g;

/** Reading length in code points: markup characters and white space do not count. */
export function countChars(text: string): number {
  return codePointLength(text.replace(NOT_COUNTED, ''));
}

// Characters per auto-split page for each canvas ratio (long formats fit the tallest budget).
const CHAR_BUDGETS: Readonly<Record<string, number>> = { '16:9': 120, '1:1': 155, '4:5': 185, '3:4': 200, auto: 200 };
const DEFAULT_CHAR_BUDGET = 200;

export function charBudget(ratioId: string): number {
  return Object.prototype.hasOwnProperty.call(CHAR_BUDGETS, ratioId) ? CHAR_BUDGETS[ratioId] : DEFAULT_CHAR_BUDGET;
}

function singleCard(text: string): Slide[] {
  return [{ index: 0, total: 1, text, isCover: false }];
}

function numbered(texts: string[], coverFirst: boolean): Slide[] {
  return texts.map((text, index) => ({ index, total: texts.length, text, isCover: coverFirst && index === 0 }));
}

function piecesBetweenSeparators(lines: string[]): string[] {
  const pieces: string[] = [];
  let current: string[] = [];
  const close = () => {
    const piece = current.join('\n').trim();
    if (piece) pieces.push(piece);
    current = [];
  };
  for (const line of lines) {
    if (SEPARATOR_LINE.test(line.trim())) close();
    else current.push(line);
  }
  close();
  return pieces;
}

// A sentence ends after a run of end marks (with any closing quotes or brackets right
// after them), or at a "." followed by white space and a capital or an ideograph.
const SENTENCE_BREAK = new RegExp(
  `(?<=[。！？!?；;][”’」』）)]*)(?![。！？!?；;”’」』）)])\\s*|(?<=\\.)\\s+(?=[A-Z${CJK_CLASS}])`,
);

/** Sentences of a paragraph, for cutting paragraphs too long for one page. */
export function splitSentences(paragraph: string): string[] {
  return paragraph
    .split(SENTENCE_BREAK)
    .map((s) => s.trim())
    .filter(Boolean);
}

function addParagraphUnits(paragraph: string, budget: number, units: string[]): void {
  const sentences = countChars(paragraph) <= budget * 1.15 ? [] : splitSentences(paragraph);
  if (sentences.length <= 1) {
    units.push(paragraph);
    return;
  }
  let current = '';
  let count = 0;
  for (const sentence of sentences) {
    const n = countChars(sentence);
    if (current && count + n > budget) {
      units.push(current);
      current = sentence;
      count = n;
    } else {
      current = current ? `${current} ${sentence}` : sentence;
      count += n;
    }
  }
  if (current) units.push(current);
}

/** The pieces a text is packed from: block lines, paragraphs, and long paragraphs cut at sentences. */
export function cutIntoUnits(text: string, budget: number): string[] {
  const units: string[] = [];
  let paragraph: string[] = [];
  const close = () => {
    const p = paragraph.join('\n').trim();
    if (p) addParagraphUnits(p, budget, units);
    paragraph = [];
  };
  for (const raw of splitLines(text)) {
    const line = raw.trim();
    if (!line) close();
    else if (isBlockMarkerLine(line)) {
      close();
      units.push(line);
    } else paragraph.push(line);
  }
  close();
  return units;
}

/** Count of the units that must share a page with a heading: further headings and the first unit after them. */
function followingCount(units: string[], from: number): number {
  let n = 0;
  for (let i = from; i < units.length; i++) {
    n += countChars(units[i]);
    if (!HEADING_START.test(units[i])) break;
  }
  return n;
}

function packPages(units: string[], budget: number): string[] {
  const pages: string[] = [];
  let page: string[] = [];
  let count = 0;
  for (let i = 0; i < units.length; i++) {
    const n = countChars(units[i]);
    const isHeading = HEADING_START.test(units[i]);
    // A heading keeps the next unit on its page: never close right after one.
    const afterHeading = page.length > 0 && HEADING_START.test(page[page.length - 1]);
    if (page.length && !afterHeading) {
      const needed = isHeading ? n + followingCount(units, i + 1) : n;
      if (count + needed > budget) {
        pages.push(page.join('\n\n'));
        page = [];
        count = 0;
      }
    }
    page.push(units[i]);
    count += n;
  }
  if (page.length) pages.push(page.join('\n\n'));
  return pages;
}

/** The deck for a text: explicit "===" cards, or automatic pages in carousel mode. */
export function splitDeck(text: string, ratioId: string, carouselMode: boolean): Slide[] {
  const trimmed = text.trim();
  if (!trimmed) return singleCard(text);

  let body = text;
  const lines = splitLines(trimmed);
  if (lines.some((l) => SEPARATOR_LINE.test(l.trim()))) {
    const pieces = piecesBetweenSeparators(lines);
    if (pieces.length > 1) return numbered(pieces, COVER_START.test(pieces[0]));
    // Separators around a single card are ignored rather than drawn as text.
    body = pieces[0] ?? '';
  }

  if (!carouselMode || ratioId === 'auto') return singleCard(body);
  const budget = charBudget(ratioId);
  if (countChars(body) <= budget) return singleCard(body);
  const units = cutIntoUnits(body, budget);
  if (units.length <= 1) return singleCard(body);

  let rest = units;
  let cover: string | null = null;
  if (COVER_START.test(units[0])) {
    const withSubtitle = units.length >= 3 && !HEADING_START.test(units[1]) && countChars(units[1]) <= 48;
    const coverUnits = units.slice(0, withSubtitle ? 2 : 1);
    cover = coverUnits.join('\n\n');
    rest = units.slice(coverUnits.length);
  }
  const cards = cover === null ? packPages(rest, budget) : [cover, ...packPages(rest, budget)];
  if (cards.length <= 1) return singleCard(body);
  return numbered(cards, cover !== null);
}

const cardText = (card: CardLike) => (typeof card === 'string' ? card : card.text);

/** The text of a deck: card texts trimmed, empty cards dropped, explicit separators between. */
export function joinDeck(cards: readonly CardLike[]): string {
  return cards
    .map((c) => cardText(c).trim())
    .filter(Boolean)
    .join(CARD_SEPARATOR);
}

export function replaceCardText(cards: readonly CardLike[], index: number, text: string): string {
  if (!isIndex(index, cards.length)) return joinDeck(cards);
  return joinDeck(cards.map((c, i) => (i === index ? text : cardText(c))));
}

function isIndex(i: number, length: number): boolean {
  return Number.isInteger(i) && i >= 0 && i < length;
}

/** Card index of an override key, or -1 when the key is not a non-negative integer. */
function overrideIndex(key: string): number {
  return /^\d+$/.test(key) ? Number(key) : -1;
}

function copyOverrides(overrides: Readonly<Record<string, unknown>>): SlideFontOverrides {
  const out: SlideFontOverrides = {};
  for (const [key, value] of Object.entries(overrides ?? {})) {
    if (typeof value === 'string') out[key] = value;
  }
  return out;
}

export function deleteCard(
  cards: readonly CardLike[],
  index: number,
  overrides: Readonly<Record<string, unknown>>,
): DeckEdit {
  if (cards.length <= 1) return { text: joinDeck(cards), index: 0, overrides: copyOverrides(overrides) };
  if (!isIndex(index, cards.length)) {
    const kept = Math.min(Math.max(0, Math.trunc(index) || 0), cards.length - 1);
    return { text: joinDeck(cards), index: kept, overrides: copyOverrides(overrides) };
  }
  const remapped: SlideFontOverrides = {};
  for (const [key, value] of Object.entries(overrides ?? {})) {
    const at = overrideIndex(key);
    if (at < 0 || at === index || typeof value !== 'string' || !value) continue;
    remapped[String(at > index ? at - 1 : at)] = value;
  }
  return {
    text: joinDeck(cards.filter((_, i) => i !== index)),
    index: Math.min(index, cards.length - 2),
    overrides: remapped,
  };
}

export function moveCard(
  cards: readonly CardLike[],
  from: number,
  to: number,
  overrides: Readonly<Record<string, unknown>>,
): DeckEdit {
  if (from === to || !isIndex(from, cards.length) || !isIndex(to, cards.length)) {
    return { text: joinDeck(cards), index: from, overrides: copyOverrides(overrides) };
  }
  const order = cards.map((_, i) => i);
  order.splice(to, 0, ...order.splice(from, 1));
  const remapped: SlideFontOverrides = {};
  order.forEach((old, i) => {
    const value = overrides?.[String(old)];
    if (typeof value === 'string' && value) remapped[String(i)] = value;
  });
  return { text: joinDeck(order.map((old) => cards[old])), index: to, overrides: remapped };
}

export function addCard(cards: readonly CardLike[], text: string = DEFAULT_NEW_CARD_TEXT): { text: string; index: number } {
  const texts = [...cards.map(cardText), text];
  const kept = texts.filter((t) => t.trim()).length;
  return { text: joinDeck(texts), index: Math.max(0, kept - 1) };
}
