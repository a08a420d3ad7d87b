// The editor's undo history (word steps for typing, one step per tool) and the card under the caret.
import { describe, expect, it } from 'vitest';
import { TextHistory } from '../src/shell/editor/text-history';
import { cardAtCaret } from '../src/shell/editor/caret-card';
import { splitDeck } from '../src/engine/deck';

/** Types `typed` one character at a time at the end of the text, `gap` ms apart. */
function typeInto(h: TextHistory, start: string, typed: string, t0 = 0, gap = 50): string {
  let text = start;
  [...typed].forEach((ch, i) => {
    text += ch;
    h.change(text, 'typing', t0 + i * gap);
  });
  return text;
}

describe('editor undo history', () => {
  it('undoes typing a word at a time and redoes it', () => {
    const h = new TextHistory('');
    typeInto(h, '', 'hello world again');
    expect(h.undo()?.text).toBe('hello world ');
    expect(h.undo()?.text).toBe('hello ');
    expect(h.undo()?.text).toBe('');
    expect(h.undo()).toBeNull();
    expect(h.redo()?.text).toBe('hello ');
    expect(h.redo()?.text).toBe('hello world ');
    const spaced = new TextHistory('早起');
    typeInto(spaced, '早起', ' good morning');
    expect([spaced.undo()?.text, spaced.undo()?.text]).toEqual(['早起 good ', '早起']);
  });

  it('ends a step at Chinese punctuation, after a pause and when typing elsewhere', () => {
    const h = new TextHistory('');
    let text = typeInto(h, '', '早起，一小时');
    text = typeInto(h, text, '好', 5000);
    h.change('X' + text, 'typing', 5100);
    expect([h.undo()?.text, h.undo()?.text, h.undo()?.text]).toEqual(['早起，一小时好', '早起，一小时', '早起，']);
  });

  it('groups backspaces but not a backspace after typing', () => {
    const h = new TextHistory('');
    let text = typeInto(h, '', 'abcd');
    for (let i = 0; i < 2; i++) h.change((text = text.slice(0, -1)), 'typing', 1000 + i * 50);
    expect(h.undo()?.text).toBe('abcd');
    expect(h.undo()?.text).toBe('');
  });

  it('keeps each button edit as one step, selects what it changed, and drops the redo list on a new change', () => {
    const h = new TextHistory('早起一小时');
    h.change('**早起**一小时', 'step', 0);
    h.change('**早起**一小时\n\n===\n\n', 'step', 10);
    expect(h.undo()).toEqual({ text: '**早起**一小时', selectionStart: 9, selectionEnd: 9 });
    expect(h.undo()).toEqual({ text: '早起一小时', selectionStart: 0, selectionEnd: 2 });
    expect(h.redo()?.text).toBe('**早起**一小时');
    h.change('**早起**一小时！', 'typing', 20);
    expect(h.redo()).toBeNull();
  });

  it('keeps an input method composition in one step', () => {
    const h = new TextHistory('');
    for (const [i, t] of ['z', 'za', 'zao', '早'].entries()) h.change(t, 'typing', i * 50, true);
    h.closeGroup();
    h.change('早起', 'typing', 300);
    expect(h.undo()?.text).toBe('早');
    expect(h.undo()?.text).toBe('');
  });
});

describe('card under the caret', () => {
  const explicit = '# 封面\n\n===\n\n第二张的内容\n\n===\n\n第三张';
  it.each([
    [0, 0],
    [explicit.indexOf('面') + 1, 0],
    [explicit.indexOf('第二') + 2, 1],
    [explicit.indexOf('第三') - 1, 2], // just past the separator line
    [explicit.length, 2],
  ])('explicit separators: caret %i is on card %i', (caret, card) => {
    expect(cardAtCaret(explicit, caret, splitDeck(explicit, '3:4', false))).toBe(card);
  });

  it('finds the card of automatic pages', () => {
    const text = Array.from({ length: 8 }, (_, i) => `第${i + 1}段：${'这是一段足够长的正文，用来撑满一页卡片的文字。'.repeat(3)}`).join('\n\n');
    const deck = splitDeck(text, '3:4', true);
    expect(deck.length).toBeGreaterThan(2);
    const last = deck[deck.length - 1];
    const at = text.indexOf(last.text.slice(0, 6)) + 3;
    expect(cardAtCaret(text, at, deck)).toBe(last.index);
    expect(cardAtCaret(text, 2, deck)).toBe(0);
  });
});
