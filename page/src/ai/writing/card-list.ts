// The editable list of generated cards per writing mode, with its undo history. Every
// structural change goes through `changeCards`; typing goes through `typeCard`. No DOM.
import { joinCards, mergeTexts, splitCard, splitCards } from './deck-text';

export interface AICard {
  id: string;
  text: string;
}

export interface ModeResults {
  cards: AICard[];
  caption: string;
  latencyMs: number | null;
  history: AICard[][];
}

export const HISTORY_LIMIT = 20;
export const EMPTY_RESULTS: ModeResults = Object.freeze({ cards: [], caption: '', latencyMs: null, history: [] }) as ModeResults;

let nextId = 0;
export const newCard = (text: string): AICard => ({ id: `ai-slide-${++nextId}`, text });

/** A structural change: the old list goes onto the history when it had a card. */
export function changeCards(r: ModeResults, cards: AICard[]): ModeResults {
  const history = r.cards.length > 0 ? [...r.history, r.cards].slice(-HISTORY_LIMIT) : r.history;
  return { ...r, cards, history };
}

export function replaceAll(r: ModeResults, texts: readonly string[], latencyMs: number): ModeResults {
  return { ...changeCards(r, texts.map(newCard)), latencyMs };
}

export function undoCards(r: ModeResults): ModeResults {
  if (r.history.length === 0) return r;
  return { ...r, cards: r.history[r.history.length - 1], history: r.history.slice(0, -1) };
}

export const typeCard = (r: ModeResults, id: string, text: string): ModeResults => ({
  ...r,
  cards: r.cards.map((c) => (c.id === id ? { ...c, text } : c)),
});

export const setCardText = (r: ModeResults, id: string, text: string): ModeResults =>
  r.cards.some((c) => c.id === id) ? changeCards(r, r.cards.map((c) => (c.id === id ? { ...c, text } : c))) : r;

export function deleteAt(r: ModeResults, index: number): ModeResults {
  if (r.cards.length <= 1 || index < 0 || index >= r.cards.length) return r;
  return changeCards(r, r.cards.filter((_, i) => i !== index));
}

/** Takes the card out of `from` and puts it in at `to` (the target's former index). */
export function moveTo(r: ModeResults, from: number, to: number): ModeResults {
  const n = r.cards.length;
  if (from === to || from < 0 || to < 0 || from >= n || to >= n) return r;
  const cards = [...r.cards];
  const [card] = cards.splice(from, 1);
  cards.splice(to, 0, card);
  return changeCards(r, cards);
}

/** Null when the card cannot be split. */
export function splitAt(r: ModeResults, index: number, caret?: number): ModeResults | null {
  const card = r.cards[index];
  const parts = card ? splitCard(card.text, caret) : null;
  if (!parts) return null;
  const cards = [...r.cards];
  cards.splice(index, 1, { ...card, text: parts[0] }, newCard(parts[1]));
  return changeCards(r, cards);
}

export function mergeIntoPrevious(r: ModeResults, index: number): ModeResults {
  if (index < 1 || index >= r.cards.length) return r;
  const cards = [...r.cards];
  cards[index - 1] = { ...cards[index - 1], text: mergeTexts(cards[index - 1].text, cards[index].text) };
  cards.splice(index, 1);
  return changeCards(r, cards);
}

export function appendEmpty(r: ModeResults): { results: ModeResults; id: string } {
  const card = newCard('');
  return { results: changeCards(r, [...r.cards, card]), id: card.id };
}

export const cardsText = (cards: readonly AICard[]) => joinCards(cards.map((c) => c.text));

/** Reads a source view back: pieces become new cards; with none, the trimmed source is the one card. */
export function readSource(r: ModeResults, source: string): ModeResults {
  const pieces = splitCards(source);
  const texts = pieces.length > 0 ? pieces : [source.trim()];
  if (joinCards(texts) === cardsText(r.cards)) return r;
  return changeCards(r, texts.map(newCard));
}

export const sourcePieceCount = (source: string) => Math.max(1, splitCards(source).length);
