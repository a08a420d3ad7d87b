import { describe, expect, it } from 'vitest';
import {
  DEFAULT_INPUT,
  addCard,
  countChars,
  cutIntoUnits,
  deleteCard,
  joinDeck,
  moveCard,
  readPosterInput,
  replaceCardText,
  splitDeck,
  type Slide,
} from '../src/engine';

const texts = (deck: Slide[]) => deck.map((s) => s.text);
const covers = (deck: Slide[]) => deck.map((s) => s.isCover);

/** A paragraph of `n` sentences of 20 counted characters each ("…" + "。"). */
function sentences(n: number, seed = '文'): string {
  return Array.from({ length: n }, (_, i) => `${seed}${String(i).padStart(2, '0')}${'字'.repeat(16)}。`).join('');
}

describe('countChars', () => {
  it.each([
    ['**重点**', 2],
    ['> 引用', 2],
    ['# 标题 ==亮== - : x', 4],
    ['a b\tc\n\u3000d', 4],
    ['𠀀𠀁', 2], // astral code points count once each
    ['', 0],
  ])('%j counts %i', (text, n) => expect(countChars(text)).toBe(n));
});

describe('splitDeck with separators', () => {
  it.each([
    ['A\n===\nB', ['A', 'B'], [false, false]],
    ['# T\n===\nB', ['# T', 'B'], [true, false]],
    ['## T\n===\nB', ['## T', 'B'], [false, false]],
    ['#T\n===\nB', ['#T', 'B'], [false, false]],
    ['A\r\n===\r\nB\r====\rC', ['A', 'B', 'C'], [false, false, false]],
    ['  A  \n\n   =====   \n\n===\n\n B\n\n# T\n===\n', ['A', 'B\n\n# T'], [false, false]],
    ['A\n===\n# T', ['A', '# T'], [false, false]],
  ])('%j', (text, cards, cover) => {
    const deck = splitDeck(text, '3:4', false);
    expect(texts(deck)).toEqual(cards);
    expect(covers(deck)).toEqual(cover);
    expect(deck.map((s) => [s.index, s.total])).toEqual(cards.map((_, i) => [i, cards.length]));
  });

  it('is not fooled by "==" marks or inline equals signs', () => {
    expect(splitDeck('a ==b== c\n==\nd === e', '3:4', false)).toHaveLength(1);
  });

  it('treats a single piece between separators as a text without them', () => {
    expect(splitDeck('===\nabc', '3:4', false)).toEqual([{ index: 0, total: 1, text: 'abc', isCover: false }]);
    expect(splitDeck('\n===\n\n===', '3:4', true)).toEqual([{ index: 0, total: 1, text: '', isCover: false }]);
    const long = `===\n${sentences(20)}`;
    const deck = splitDeck(long, '3:4', true);
    expect(deck.length).toBeGreaterThan(1);
    expect(deck.some((s) => s.text.includes('==='))).toBe(false);
  });
});

// Characters per page for each ratio (long formats take the tallest).
const BUDGETS: Array<[string, number]> = [
  ['16:9', 120],
  ['1:1', 155],
  ['4:5', 185],
  ['3:4', 200],
  ['9:21', 200],
];

describe('splitDeck single cards', () => {
  it.each([
    ['', '3:4', true],
    ['   \n\t ', '3:4', true],
    [`\n${sentences(50)}\n`, '3:4', false],
    [`\n${sentences(50)}\n`, 'auto', true],
    [`  ${sentences(10)}  `, '3:4', true], // exactly the budget
  ])('%#: keeps the untrimmed text', (text, ratio, carousel) => {
    expect(splitDeck(text, ratio, carousel)).toEqual([{ index: 0, total: 1, text, isCover: false }]);
  });

  it('splits from one counted character over the budget', () => {
    const at = `${sentences(4)}\n\n${sentences(3)}${'短'.repeat(15)}`;
    expect(splitDeck(at, '1:1', true)).toHaveLength(1);
    expect(texts(splitDeck(`${at}**短**`, '1:1', true))).toEqual([sentences(4), `${sentences(3)}${'短'.repeat(15)}**短**`]);
  });

  it.each(BUDGETS)('%s: %i counted characters make one card, one more makes two', (ratio, budget) => {
    const paragraph = (n: number, glyph: string) => `${glyph.repeat(n - 1)}。`;
    const first = paragraph(Math.floor(budget / 2), '甲');
    const at = `${first}\n\n${paragraph(budget - Math.floor(budget / 2), '乙')}`;
    expect(countChars(at)).toBe(budget);
    expect(splitDeck(at, ratio, true)).toHaveLength(1);
    const over = `${first}\n\n${paragraph(budget - Math.floor(budget / 2) + 1, '乙')}`;
    expect(texts(splitDeck(over, ratio, true))).toEqual(over.split('\n\n'));
  });

  it('keeps one card when the text is a single unit above the budget', () => {
    const one = '长'.repeat(260);
    expect(splitDeck(one, '3:4', true)).toEqual([{ index: 0, total: 1, text: one, isCover: false }]);
  });
});

describe('splitDeck carousel budgets', () => {
  it.each(BUDGETS)('%s packs up to %i characters per page', (ratio, budget) => {
    const paragraphs = Array.from({ length: 12 }, (_, i) => sentences(2, String.fromCharCode(0x4e00 + i))).join('\n\n');
    const deck = splitDeck(paragraphs, ratio, true);
    const counts = deck.map((s) => countChars(s.text));
    expect(Math.max(...counts)).toBeLessThanOrEqual(budget);
    // Pages are full: another 40-character paragraph would not have fitted.
    counts.slice(0, -1).forEach((c) => expect(c + 40).toBeGreaterThan(budget));
    expect(texts(deck).join('\n\n')).toBe(paragraphs);
  });

  it('cuts a 1,000-character paragraph into pages at sentence ends', () => {
    const text = sentences(50);
    const deck = splitDeck(text, '3:4', true);
    expect(deck).toHaveLength(5);
    deck.forEach((s, i) => {
      expect(countChars(s.text)).toBe(200);
      expect(s).toMatchObject({ index: i, total: 5, isCover: false });
      expect(s.text.endsWith('。')).toBe(true);
    });
    expect(deck.map((s) => s.text.replace(/ /g, '')).join('')).toBe(text);
  });

  it('keeps a sentence longer than the budget whole', () => {
    const long = `${'长'.repeat(230)}。`;
    const deck = splitDeck(`${sentences(3)}${long}${sentences(3)}`, '3:4', true);
    expect(texts(deck)).toContain(long);
  });

  it('makes a cover of the title and a short subtitle', () => {
    const body = [sentences(6, '甲'), sentences(6, '乙')].join('\n\n');
    const deck = splitDeck(`# 标题\n\n一句副标题\n\n${body}`, '3:4', true);
    expect(texts(deck)[0]).toBe('# 标题\n\n一句副标题');
    expect(covers(deck)).toEqual([true, false, false]);
  });

  it.each([
    ['a heading', '## 小节'],
    ['a long paragraph', '副'.repeat(49)],
  ])('leaves %s off the cover', (_, second) => {
    const deck = splitDeck(`# 标题\n\n${second}\n\n${sentences(6, '甲')}\n\n${sentences(6, '乙')}`, '3:4', true);
    expect(texts(deck)[0]).toBe('# 标题');
    expect(deck[0].isCover).toBe(true);
  });

  it('does not make a cover of a level-2 heading', () => {
    const deck = splitDeck(`## 标题\n\n${sentences(6, '甲')}\n\n${sentences(6, '乙')}`, '3:4', true);
    expect(covers(deck).every((c) => !c)).toBe(true);
  });

  it.each([
    // A heading that would end a full page moves to the next page with its paragraph.
    ['heading and next too big for the page', [sentences(9), '## 小节标题', sentences(2, '乙')], [[0], [1, 2]]],
    // Heading + next paragraph alone exceed the budget: they still stay together.
    ['heading with an oversized paragraph', ['短短', '## 小节', '乙'.repeat(220)], [[0], [1, 2]]],
    ['two headings in a row', [sentences(9), '# 大', '## 小', sentences(2, '乙')], [[0], [1, 2, 3]]],
    ['heading as the last unit', [sentences(9), '## 末尾'], [[0, 1]]],
  ])('keeps a heading with what follows: %s', (_, units, pages) => {
    const deck = splitDeck(units.join('\n\n'), '3:4', true);
    expect(texts(deck)).toEqual(pages.map((p) => p.map((i) => units[i]).join('\n\n')));
  });

  it('never ends a page with a heading when more follows', () => {
    const parts: string[] = [];
    for (let i = 0; i < 30; i++) parts.push(i % 3 === 0 ? `## 第${i}节` : sentences(1 + (i % 4), String.fromCharCode(0x4e00 + i)));
    const deck = splitDeck(parts.join('\n\n'), '4:5', true);
    expect(deck.length).toBeGreaterThan(3);
    deck.slice(0, -1).forEach((s) => expect(s.text.split('\n\n').pop()).not.toMatch(/^#{1,3}\s/));
  });
});

describe('cutIntoUnits', () => {
  it('makes block lines units of their own and joins paragraph lines', () => {
    const text = '# H\n行一\n  行二  \n> 引用\n- 项\n* 项\n• 项\n1. 一\n---\n:: en\n尾\n\n\n再';
    expect(cutIntoUnits(text, 200)).toEqual(['# H', '行一\n行二', '> 引用', '- 项', '* 项', '• 项', '1. 一', '---', ':: en', '尾', '再']);
  });

  it.each([
    ['第一句话。第二句话！第三句话？', ['第一句话。 第二句话！', '第三句话？']],
    ['第一句话；\n第二句话;  第三句话!', ['第一句话； 第二句话;', '第三句话!']],
    ['他说：“走吧。”我说好吗？！行吧', ['他说：“走吧。”', '我说好吗？！ 行吧']],
    ['Short one. Next one is here. e.g. fine', ['Short one.', 'Next one is here. e.g. fine']],
    ['数字3.14不切开的一句很长很长', ['数字3.14不切开的一句很长很长']],
    ['版本1. 第二句在这里呀呀呀', ['版本1.', '第二句在这里呀呀呀']],
  ])('cuts long paragraph %j at sentence ends', (text, units) => {
    expect(cutIntoUnits(text, 10)).toEqual(units);
  });

  it('leaves a paragraph within 1.15 times the budget whole', () => {
    expect(cutIntoUnits('一二三四五。六七八九十。十', 12)).toEqual(['一二三四五。六七八九十。十']);
    expect(cutIntoUnits('一二三四五。六七八九十。十一', 12)).toEqual(['一二三四五。 六七八九十。', '十一']);
  });
});

describe('card operations', () => {
  const deck = Object.freeze(['# 封面', '第二张', '第三张'].map((text, index) => Object.freeze({ index, total: 3, text, isCover: index === 0 })));
  const overrides = Object.freeze({ 0: 'a', 1: 'b', 2: 'c' });

  it('joins trimmed, non-empty cards with separators', () => {
    expect(joinDeck(['  a \n', '', '   ', { text: '\nb' }])).toBe('a\n\n===\n\nb');
    expect(joinDeck([])).toBe('');
  });

  it('writes an automatically split deck back with explicit separators', () => {
    const text = [sentences(6, '甲'), sentences(6, '乙'), sentences(6, '丙')].join('\n\n');
    const auto = splitDeck(text, '3:4', true);
    const edited = replaceCardText(auto, 1, '  新的第二张  ');
    expect(edited.split('\n\n===\n\n')).toEqual([auto[0].text, '新的第二张', auto[2].text]);
    expect(texts(splitDeck(edited, '3:4', false))).toEqual([auto[0].text, '新的第二张', auto[2].text]);
  });

  it.each([-1, 3, 1.5, NaN])('replace at index %s leaves the deck unchanged', (i) => {
    expect(replaceCardText(deck, i, 'x')).toBe(joinDeck(deck));
  });

  it('deletes a card and shifts the per-card fonts', () => {
    expect(deleteCard(deck, 1, overrides)).toEqual({ text: '# 封面\n\n===\n\n第三张', index: 1, overrides: { 0: 'a', 1: 'c' } });
    expect(deleteCard(deck, 2, overrides)).toEqual({ text: '# 封面\n\n===\n\n第二张', index: 1, overrides: { 0: 'a', 1: 'b' } });
    expect(deleteCard(deck, 0, overrides).overrides).toEqual({ 0: 'b', 1: 'c' });
  });

  it('drops override keys that are not card indices and empty fonts', () => {
    const messy = { '-1': 'x', 'x': 'y', '1.5': 'z', '0': '', '2': 'c', '7': 'far', '3': 42 } as Record<string, unknown>;
    expect(deleteCard(deck, 1, messy).overrides).toEqual({ 1: 'c', 6: 'far' });
  });

  it('does not delete the only card or an index outside the deck', () => {
    expect(deleteCard(['  只有一张 '], 0, { 0: 'a' })).toEqual({ text: '只有一张', index: 0, overrides: { 0: 'a' } });
    expect(deleteCard(deck, 5, overrides)).toEqual({ text: joinDeck(deck), index: 2, overrides: { ...overrides } });
  });

  it.each([
    [0, 2, ['第二张', '第三张', '# 封面'], { 0: 'b', 1: 'c', 2: 'a' }],
    [2, 0, ['第三张', '# 封面', '第二张'], { 0: 'c', 1: 'a', 2: 'b' }],
    [1, 2, ['# 封面', '第三张', '第二张'], { 0: 'a', 1: 'c', 2: 'b' }],
  ])('moves card %i to %i with its font', (from, to, order, moved) => {
    expect(moveCard(deck, from, to, overrides)).toEqual({ text: order.join('\n\n===\n\n'), index: to, overrides: moved });
  });

  it('moves fonts of sparse overrides and drops empty ones', () => {
    expect(moveCard(deck, 0, 2, { 0: 'a', 1: '' }).overrides).toEqual({ 2: 'a' });
  });

  it.each([
    [1, 1],
    [-1, 0],
    [0, 3],
  ])('move %i → %i leaves the deck unchanged', (from, to) => {
    expect(moveCard(deck, from, to, overrides)).toEqual({ text: joinDeck(deck), index: from, overrides: { ...overrides } });
  });

  it('adds a card at the end and selects it', () => {
    expect(addCard(deck)).toEqual({ text: `${joinDeck(deck)}\n\n===\n\n# 新卡片\n\n写下一句核心洞察…`, index: 3 });
    expect(addCard(['唯一', '  '], '新')).toEqual({ text: '唯一\n\n===\n\n新', index: 1 });
    expect(addCard([''], '新')).toEqual({ text: '新', index: 0 });
  });
});

describe('poster input', () => {
  it('has the shared default text', () => {
    expect(DEFAULT_INPUT.text.split('\n\n')).toEqual([
      '# 留白的秩序',
      '真正高级的排版，不是把页面填满，而是**懂得在恰当的地方留白**。',
      '文字本身有呼吸的节奏，==好的字体和行距能让读者在一瞥之间停下来==，记住那句真正打动他的话。',
    ]);
    expect(DEFAULT_INPUT).toMatchObject({ attribution: '', kicker: '' });
    expect(Object.isFrozen(DEFAULT_INPUT)).toBe(true);
  });

  it.each([
    [null, { text: '', attribution: '', kicker: '' }],
    ['text', { text: '', attribution: '', kicker: '' }],
    [[1, 2], { text: '', attribution: '', kicker: '' }],
    [{ text: 1, attribution: null, kicker: 'k', sourceUrl: '' }, { text: '', attribution: '', kicker: 'k' }],
    [{ text: 't', attribution: 'a', kicker: 'k', sourceUrl: 'https://x.test/a' }, { text: 't', attribution: 'a', kicker: 'k', sourceUrl: 'https://x.test/a' }],
    [{ text: 't', sourceUrl: 7, extra: true }, { text: 't', attribution: '', kicker: '' }],
  ])('reads %j back', (stored, expected) => {
    const input = readPosterInput(stored);
    expect(input).toStrictEqual(expected);
  });
});
