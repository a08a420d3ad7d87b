// Which card of the deck holds the editor's caret, so that the preview can follow it.
import { SEPARATOR_LINE } from '../../engine/blocks-syntax';
import type { Slide } from '../../engine/types-text';

/** Characters a card shows whatever the layout: white space is rearranged by splitting. */
const shown = (s: string) => s.replace(/\s+/gu, '').length;

/**
 * The index of the card that holds the caret. Card texts keep the text's characters in order
 * (separator lines and white space aside), so counting them finds the card for explicit
 * separators and automatic pages alike.
 */
export function cardAtCaret(text: string, caret: number, deck: readonly Slide[]): number {
  if (deck.length <= 1) return 0;
  const lines = text.slice(0, caret).split('\n');
  const kept = lines.filter((l) => !SEPARATOR_LINE.test(l.trim()));
  let before = shown(kept.join('\n'));
  // Just past a separator line, before any character of the next card.
  const lastFilled = [...lines].reverse().find((l) => l.trim() !== '');
  const pastSeparator = lastFilled !== undefined && SEPARATOR_LINE.test(lastFilled.trim()) && lines[lines.length - 1].trim() === '';
  for (const card of deck) {
    const n = shown(card.text);
    if (before < n || (before === n && !pastSeparator)) return card.index;
    before -= n;
  }
  return deck.length - 1;
}
