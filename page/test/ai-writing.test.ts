// Prompts, token limits, slide-count rules, the answer cleaners, the splitter and joiner,
// and the card list's split, merge, move and undo rules.
import { describe, expect, it } from 'vitest';
import {
  appendEmpty, changeCards, deleteAt, EMPTY_RESULTS, mergeIntoPrevious, moveTo, newCard, readSource, replaceAll, splitAt, undoCards,
  type ModeResults,
} from '../src/ai/writing/card-list';
import {
  answerCards, balancePoint, cardCharCount, cleanCard, cleanDeck, joinCards, partialAnswerCards, splitCard, splitCards,
} from '../src/ai/writing/deck-text';
import { REWRITE_ACTIONS, TONES, type RewriteActionId, type WritingMode } from '../src/ai/writing/modes';
import {
  BASE_BLOCK, buildCardPrompt, buildModePrompt, CAPTION_SYSTEM, clampSlideCount, deckOutline, SINGLE_CARD_RULE, suggestSlideCount,
} from '../src/ai/writing/prompts';

const tone = (id: string) => TONES.find((t) => t.id === id)!.line;

describe('mode prompts', () => {
  it.each<[WritingMode, number, number]>([
    ['writeXhs', 2, 3200],
    ['writeXhs', 6, 3260],
    ['writeXhs', 8, 4180],
    ['writeXhs', 18, 8000],
    ['writeXhs', 40, 8000], // clamped to 18 first
    ['splitXhs', 6, 3600],
    ['splitXhs', 8, 4440],
    ['splitXhs', 16, 8000],
    ['polish', 8, 2800],
    ['xhsCaption', 8, 1600],
  ])('%s with %i cards asks for %i tokens', (mode, count, tokens) => {
    expect(buildModePrompt(mode, 'x', count, 'xiaohongshu', '').maxTokens).toBe(tokens);
  });

  it.each([
    [2, '1 张封面 + 1 张正文收束页'],
    [6, '1 张封面 + 4 张干货页 + 1 张收束页'],
  ])('writeXhs with %i cards has the structure %s', (count, structure) => {
    const p = buildModePrompt('writeXhs', '  独立开发复盘 \n', count, 'editorial', '  面向开发者 ');
    expect(p.system).toBe(`${BASE_BLOCK}\n${tone('editorial')}`);
    expect(p.user).toBe(
      `请围绕下面这个主题，直接写出适合小红书发布的 ${count} 张连载图文海报内容（${structure}）：\n\n主题/想法：\n独立开发复盘\n\n` +
        '请直接输出可用在 Pavu 中的 Markdown 内容，各页用单独一行 === 分隔。\n\n额外补充要求：面向开发者',
    );
  });

  it('splitXhs, polish and xhsCaption texts, with a blank extra instruction adding nothing', () => {
    const split = buildModePrompt('splitXhs', ' 原文内容 ', 7.4, 'minimal', '   ');
    expect(split.system).toBe(`${BASE_BLOCK}\n${tone('minimal')}\n忠实原文事实与核心观点，不要捏造原文不存在的数据或经历。`);
    expect(split.user).toBe(
      '请把下面这段较长的内容提炼、重组并拆分为 7 张适合小红书 3:4 竖版轮播图的卡片组图（含吸睛封面、结构化干货页和结尾总结页）：\n\n原文：\n原文内容\n\n' +
        '请直接输出优化排版后的 Pavu Markdown，各页用单独一行 === 分隔。',
    );
    const polish = buildModePrompt('polish', '正文', 6, 'bilingual', '更口语');
    expect(polish.system).toBe(
      `${BASE_BLOCK}\n${tone('bilingual')}\n保留用户原有核心信息，如果原文已有 \`===\` 分页则尽量保留分页结构；如果只是单张长文则润色节奏、分段、**加粗**和 ==高亮金句==。`,
    );
    expect(polish.user).toBe('请帮我润色下面这段准备做成海报的文字，提升可读性与金句质感：\n\n正文\n\n直接输出润色后的 Markdown，不要附带解释。\n\n额外补充要求：更口语');
    const caption = buildModePrompt('xhsCaption', '卡片', 6, 'minimal', '');
    expect(caption.system).toBe(CAPTION_SYSTEM);
    expect(caption.system.startsWith('你是擅长高收藏小红书图文笔记的编辑')).toBe(true);
    expect(caption.system).not.toContain(tone('minimal'));
    expect(caption.user).toBe('下面是我刚刚制作好的图文卡片内容，请为它生成配套的小红书标题、正文文案和话题标签：\n\n卡片');
  });

  it('the base block carries the role, the rules and every number', () => {
    const lines = BASE_BLOCK.split('\n');
    expect(lines[0]).toBe('');
    expect(lines[1]).toBe('你正在为桌面海报工作室「Pavu」创作文本。Pavu 会把你的纯 Markdown 文本直接渲染成精致的图文海报卡片组图。');
    expect(lines[2]).toBe('请严格遵守以下排版语法：');
    expect(lines.slice(3).map((l) => l.slice(0, 2))).toEqual(['1.', '2.', '3.', '4.', '5.']);
    for (const part of ['使用单独一行 `===` 分隔每一张图片。', '不要输出页码编号（如“图1:”），也不要用 ```markdown 代码块包裹结果。',
      '# 吸睛短标题', '8–18', '32', '## 小标题', '2–4', '单页总字数控制在 65–140 字之间', '3:4', '==金句高亮==', '**加粗**', '> 金句引用',
      '给出一句带走总结或互动提问，收束自然。']) {
      expect(BASE_BLOCK).toContain(part);
    }
  });
});

describe('card prompt', () => {
  const deck = ['# 封面标题\n副标题', '\n\n  ## 第二页  \n内容', '', `${'长'.repeat(60)}\n其余`];

  it.each<[RewriteActionId, string, string]>([
    ...REWRITE_ACTIONS.map((a): [RewriteActionId, string, string] => [a.id, '', a.goal]),
    ['custom', '  改成反问句 ', '改成反问句'],
    ['custom', '   ', '按更适合小红书卡片阅读的方式优化这一张内容。'],
  ])('%s with instruction %j aims at its goal line', (action, instruction, goal) => {
    const p = buildCardPrompt({ action, cards: deck, index: 1, tone: 'xiaohongshu', instruction });
    expect(p.user).toContain(`\n改写目标：${goal}\n\n整套组图结构参考`);
    expect(p.maxTokens).toBe(1200);
  });

  it.each([
    [0, 4, '封面（第 1/4 张）'],
    [0, 1, '正文第 1/1 张'],
    [1, 2, '正文第 2/2 张'],
    [2, 3, '结尾页（第 3/3 张）'],
    [1, 4, '正文第 2/4 张'],
  ])('card %i of %i is placed as %s', (index, total, position) => {
    const cards = Array.from({ length: total }, (_, i) => `卡片 ${i}`);
    expect(buildCardPrompt({ action: 'rewrite', cards, index, tone: 'xiaohongshu', instruction: '' }).user.split('\n')[0]).toBe(`当前卡片定位：${position}`);
  });

  it('whole texts, with an outline of first lines, blanks and cuts at 48 code units', () => {
    expect(deckOutline(deck)).toBe(`1. # 封面标题\n2. ## 第二页\n3. （空白卡片）\n4. ${'长'.repeat(48)}`);
    const p = buildCardPrompt({ action: 'punchy', cards: deck, index: 1, tone: 'editorial', instruction: '' });
    expect(p.system).toBe(`${BASE_BLOCK}\n${tone('editorial')}\n${SINGLE_CARD_RULE}`);
    expect(p.user).toBe(
      `当前卡片定位：正文第 2/4 张\n改写目标：${REWRITE_ACTIONS[1].goal}\n\n整套组图结构参考（仅供保持上下文连贯，不要输出其他页）：\n${deckOutline(deck)}` +
        '\n\n当前卡片原文：\n## 第二页  \n内容\n\n请直接输出改写后的这张卡片 Markdown：',
    );
  });
});

describe('slide count', () => {
  it.each([
    [1, 2], [25, 18], [4.6, 5], [4.4, 4], [2, 2], [18, 18], [NaN, 6], [Infinity, 6],
  ])('clamp(%s) = %i', (value, expected) => expect(clampSlideCount(value)).toBe(expected));

  it.each([
    [179, 4], [180, 3], [231, 4], [1500, 12],
  ])('a source of %i counted characters suggests %i', (count, expected) => {
    const source = `# ${'字'.repeat(count)}\n\n**==>` + ' - : `';
    expect(cardCharCount(source)).toBe(count);
    expect(suggestSlideCount(source)).toBe(expected);
  });

  it('counts code points, not UTF-16 units', () => expect(cardCharCount('😀 a\t𝒳')).toBe(3));
});

describe('cleaners, splitter and joiner', () => {
  it.each([
    ['```markdown\n# A\n===\nB\n```', '# A\n\n===\n\nB'],
    ['  ```MarkDown  \r\n# A\r\n\r\n===\r\nB\r\n```  ', '# A\n\n===\n\nB'],
    ['```md\nA\n```', 'A'],
    ['```\nA\n```', 'A'],
    ['```markdown\n\n```', '```markdown\n\n```'], // empty body: left as it is
    ['```json\n{"a":1}\n```', '```json\n{"a":1}\n```'],
    ['A\n====\nB\n===   \nC\n  =====\nD', 'A\n\n===\n\nB\n\n===\n\nC\n\n===\n\nD'],
    ['A\r===\rB', 'A\n\n===\n\nB'],
    ['A\n\n\n\n===\n\n\n\nB', 'A\n\n===\n\nB'],
  ])('deck-cleans %j', (answer, clean) => expect(cleanDeck(answer)).toBe(clean));

  it.each([
    ['A\n===\nB\n===\nC', ['A', 'B', 'C']],
    ['A\n====\nB\n===   \nC', ['A', 'B', 'C']],
    ['```markdown\n# 封面\n===\n正文\n```', ['# 封面', '正文']],
    ['只有一段话\n第二行', ['只有一段话\n第二行']],
    ['===\n\nA\n===\n===\n B \n===', ['A', 'B']],
    ['  \n ', []],
  ])('splits %j', (text, cards) => expect(splitCards(text)).toEqual(cards));

  it.each([
    ['```markdown\n## 小标题\n\n====\n\n\n正文 ==金句==\n```', '## 小标题\n\n正文 ==金句=='],
    ['A\r\n===\r\nB\n\n\n\nC', 'A\n\nB\n\nC'],
    ['  只有正文  ', '只有正文'],
  ])('card-cleans %j', (answer, clean) => expect(cleanCard(answer)).toBe(clean));

  it('joins trimmed, non-empty cards and reads them back', () => {
    const joined = joinCards([' A ', '', '\n', 'B\n\nC ']);
    expect(joined).toBe('A\n\n===\n\nB\n\nC');
    expect(splitCards(joined)).toEqual(['A', 'B\n\nC']);
  });
});

describe('an answer still arriving', () => {
  const answer = '```markdown\n# 封面\n副标题\n====\n## 第二张\n正文 **重点**\n===  \n## 结尾\n问一句\n```';

  it('ends with exactly the cards of the whole answer', () => {
    expect(partialAnswerCards(answer)).toEqual(answerCards(answer));
    expect(answerCards(answer)).toEqual(['# 封面\n副标题', '## 第二张\n正文 **重点**', '## 结尾\n问一句']);
  });

  it('shows every prefix as cards without the opening fence or a half separator as text', () => {
    for (let n = 1; n < answer.length; n++) {
      const cards = partialAnswerCards(answer.slice(0, n));
      for (const card of cards) expect(card, answer.slice(0, n)).not.toMatch(/^```|^===$/m);
    }
    expect(partialAnswerCards('```markdown\n# 封面\n副标')).toEqual(['# 封面\n副标']);
    expect(partialAnswerCards('# 封面\n\n===\n\n## 第')).toEqual(['# 封面', '## 第']);
    expect(partialAnswerCards('')).toEqual([]);
  });
});

describe('splitting a card', () => {
  it.each<[string, number | undefined, [string, string] | null]>([
    ['第一段内容\n\n第二段内容', undefined, ['第一段内容', '第二段内容']],
    ['甲乙丙丁', 1, ['甲', '乙丙丁']],
    ['甲乙丙丁', 0, null], // caret at the edge: no paragraphs, too short for sentences
    ['甲  \n\n乙丙', 2, ['甲', '乙丙']], // the part after the caret is trimmed
    ['一行很短的文字。还有一句。', undefined, null],
    ['## 标题\n一行\n另一行内容更长一些', undefined, ['## 标题\n一行', '另一行内容更长一些']],
    ['第一句话写得比较长一些。第二句也不短！第三句收尾？最后一句', undefined, ['第一句话写得比较长一些。', '第二句也不短！ 第三句收尾？ 最后一句']], // 12 | 7+6+4
    ['短句一。短句二。短句三。短句四。短句五。短句六。', undefined, ['短句一。 短句二。 短句三。', '短句四。 短句五。 短句六。']],
    ['   ', undefined, null],
  ])('%j at %s', (text, caret, parts) => expect(splitCard(text, caret)).toEqual(parts));

  it.each([
    [['aaaa', 'bb', 'bb'], 1], // 4 | 4
    [['a', 'b', 'c', 'd'], 2],
    [['aaa', 'b', 'bb'], 1], // 3 of 6: first cut wins over later equal ones
    [['a', 'aaaa'], 1],
    [['', '', 'aaaaaa'], 2], // empty pieces weigh 1
  ])('balance point of %j is %i', (pieces, cut) => expect(balancePoint(pieces)).toBe(cut));
});

describe('card list', () => {
  const texts = (r: ModeResults) => r.cards.map((c) => c.text);
  const start = () => replaceAll(EMPTY_RESULTS, ['A', 'B', 'C'], 900);

  it('a first generation leaves no undo step; twenty-one changes leave twenty', () => {
    let r = start();
    expect(r.history).toEqual([]);
    expect(r.latencyMs).toBe(900);
    for (let i = 0; i < 21; i += 1) r = appendEmpty(r).results;
    expect(r.history).toHaveLength(20);
    expect(r.cards).toHaveLength(24);
    expect(r.history[0]).toHaveLength(4); // the oldest ones were dropped
    r = undoCards(r);
    expect(r.cards).toHaveLength(23);
  });

  it('drags, merges, splits, deletes and undoes, with fresh ids for new cards', () => {
    let r = moveTo(start(), 0, 2);
    expect(texts(r)).toEqual(['B', 'C', 'A']);
    r = moveTo(r, 2, 0);
    expect(texts(r)).toEqual(['A', 'B', 'C']);
    const merged = mergeIntoPrevious(replaceAll(EMPTY_RESULTS, [' 上 \n', '\n 下 ', '尾'], 1), 1);
    expect(texts(merged)).toEqual(['上\n\n下', '尾']);
    expect(texts(undoCards(merged))).toEqual([' 上 \n', '\n 下 ', '尾']);
    const split = splitAt(replaceAll(EMPTY_RESULTS, ['一段\n\n二段'], 1), 0)!;
    expect(texts(split)).toEqual(['一段', '二段']);
    expect(new Set(split.cards.map((c) => c.id)).size).toBe(2);
    expect(split.cards[1].id).toMatch(/^ai-slide-\d+$/);
    expect(splitAt(replaceAll(EMPTY_RESULTS, ['短'], 1), 0)).toBeNull();
    const one = replaceAll(EMPTY_RESULTS, ['only'], 1);
    for (const same of [deleteAt(one, 0), mergeIntoPrevious(start(), 0), moveTo(start(), 2, 3), moveTo(start(), 0, -1)]) {
      expect(same.history).toEqual([]);
    }
    expect(texts(deleteAt(start(), 1))).toEqual(['A', 'C']);
  });

  it('reads a source view back only when it differs', () => {
    const r = start();
    expect(readSource(r, 'A\n\n===\n\nB\n===\nC')).toBe(r);
    expect(texts(readSource(r, 'X\n====\nY'))).toEqual(['X', 'Y']);
    expect(texts(readSource(r, '   '))).toEqual(['']);
    expect(readSource(r, 'X').history).toEqual([r.cards]);
    expect(changeCards(EMPTY_RESULTS, [newCard('a')]).history).toEqual([]);
  });
});
