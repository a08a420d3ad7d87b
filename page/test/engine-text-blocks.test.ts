import { describe, expect, it } from 'vitest';
import { applyPanguSpacing, hasHighlight, parseBlocks, parseRuns, plainVerticalText, type Run } from '../src/engine';

const plain = (text: string): Run => ({ text, bold: false, highlight: false });
const bold = (text: string): Run => ({ text, bold: true, highlight: false });
const hl = (text: string): Run => ({ text, bold: false, highlight: true });
const both = (text: string): Run => ({ text, bold: true, highlight: true });
const code = (text: string, highlight = false): Run => ({ text, bold: false, highlight, code: true });

describe('parseRuns', () => {
  it.each<[string, Run[]]>([
    ['纯文本', [plain('纯文本')]],
    ['', [plain('')]],
    ['a **b** c', [plain('a '), bold('b'), plain(' c')]],
    ['a==b==', [plain('a'), hl('b')]],
    ['**a ==b== c**', [bold('a '), both('b'), bold(' c')]],
    ['==a **b** c==', [hl('a '), both('b'), hl(' c')]],
    ['**a `x` b**', [bold('a '), code('x'), bold(' b')]],
    ['==`x`==', [code('x', true)]],
    ['**==`x`==**', [code('x', true)]],
    ['x `**y** ==z==` w', [plain('x '), code('**y** ==z=='), plain(' w')]],
    // Unmatched or empty marks stay as typed.
    ['**a', [plain('**a')]],
    ['a == b', [plain('a == b')]],
    ['****', [plain('****')]],
    ['====', [plain('====')]],
    ['``', [plain('``')]],
    ['**a\nb**', [plain('**a\nb**')]],
    ['==a\nb==', [plain('==a\nb==')]],
    // Marks do not nest within themselves.
    ['**a *b* c**', [plain('**a *b* c**')]],
    ['==a=b==', [plain('==a=b==')]],
  ])('%j', (text, runs) => {
    expect(parseRuns(text)).toStrictEqual(runs);
  });

  it('never makes a code run bold', () => {
    const runs = parseRuns('**粗`代码`体** ==亮`码`==');
    expect(runs.filter((r) => r.code).map((r) => [r.text, r.bold, r.highlight])).toEqual([
      ['代码', false, false],
      ['码', false, true],
    ]);
  });
});

describe('parseBlocks', () => {
  it.each([
    ['# T', [{ type: 'heading', level: 1, runs: [plain('T')] }]],
    ['## T', [{ type: 'heading', level: 2, runs: [plain('T')] }]],
    ['  ### T  ', [{ type: 'heading', level: 2, runs: [plain('T')] }]],
    ['#### x', [{ type: 'paragraph', runs: [plain('#### x')] }]],
    ['#tag', [{ type: 'paragraph', runs: [plain('#tag')] }]],
    ['---', [{ type: 'divider' }]],
    ['*****', [{ type: 'divider' }]],
    ['___', [{ type: 'divider' }]],
    ['-*-', [{ type: 'paragraph', runs: [plain('-*-')] }]],
    ['--', [{ type: 'paragraph', runs: [plain('--')] }]],
    ['- a', [{ type: 'list', ordered: false, marker: '•', runs: [plain('a')] }]],
    ['* a', [{ type: 'list', ordered: false, marker: '•', runs: [plain('a')] }]],
    ['•  a', [{ type: 'list', ordered: false, marker: '•', runs: [plain('a')] }]],
    ['**a** b', [{ type: 'paragraph', runs: [bold('a'), plain(' b')] }]],
    ['1. 第一', [{ type: 'list', ordered: true, marker: '1.', runs: [plain('第一')] }]],
    ['07. x', [{ type: 'list', ordered: true, marker: '07.', runs: [plain('x')] }]],
    ['100. x', [{ type: 'paragraph', runs: [plain('100. x')] }]],
    ['1.x', [{ type: 'paragraph', runs: [plain('1.x')] }]],
    ['> 引用', [{ type: 'quote', runs: [plain('引用')] }]],
    ['>引用', [{ type: 'quote', runs: [plain('引用')] }]],
    [':: English line', [{ type: 'bilingual', runs: [plain('English line')] }]],
    ['::x', [{ type: 'paragraph', runs: [plain('::x')] }]],
    ['===', [{ type: 'paragraph', runs: [plain('===')] }]],
  ])('%j', (text, blocks) => {
    expect(parseBlocks(text, false)).toStrictEqual(blocks);
  });

  it('joins paragraph lines and ends paragraphs at blank lines, block lines and empty quotes', () => {
    const text = '第一行\n  第二行\n\n\n第三段\n>\n第四段\n- 项\n第五段\r\n第五段续';
    expect(parseBlocks(text, false)).toStrictEqual([
      { type: 'paragraph', runs: [plain('第一行第二行')] },
      { type: 'paragraph', runs: [plain('第三段')] },
      { type: 'paragraph', runs: [plain('第四段')] },
      { type: 'list', ordered: false, marker: '•', runs: [plain('项')] },
      { type: 'paragraph', runs: [plain('第五段第五段续')] },
    ]);
  });

  it.each([
    ['two Chinese lines', '今天的三件小确幸\n楼下的桂花开了', '今天的三件小确幸楼下的桂花开了'],
    ['after Chinese punctuation', '今天的三件小确幸：\n楼下的桂花开了', '今天的三件小确幸：楼下的桂花开了'],
    ['before Chinese punctuation', '桂花开了\n。', '桂花开了。'],
    ['a quotation mark beside Chinese', '他说\n“好”', '他说“好”'],
    ['Latin on both sides', 'Less\nbut better', 'Less but better'],
    ['Latin after Chinese', '每天都用\nToggl', '每天都用 Toggl'],
    ['Chinese after a number', '提到7.5\n分', '提到7.5 分'],
  ])('joins lines without a stray space: %s', (_name, text, joined) => {
    expect(parseBlocks(text, false)).toStrictEqual([{ type: 'paragraph', runs: [plain(joined)] }]);
  });

  it('makes each quote line a block of its own', () => {
    expect(parseBlocks('> 一\n> 二', false)).toStrictEqual([
      { type: 'quote', runs: [plain('一')] },
      { type: 'quote', runs: [plain('二')] },
    ]);
  });

  it('returns no blocks for blank text', () => {
    expect(parseBlocks(' \n\n ', true)).toEqual([]);
  });
});

describe('callouts', () => {
  const callout = (kind: string, title: string, body: string) => ({ type: 'callout', kind, title, runs: [plain(body)] });

  it.each([
    ['> [!TIP] 标题\n> 正文一\n>   正文二', [callout('tip', '标题', '正文一正文二')]],
    ['> [!note] 只有一行', [callout('note', '补充笔记', '只有一行')]],
    ['>[!Warning]\n> 小心', [callout('warn', '关键提醒', '小心')]],
    ['> [!IMPORTANT]重要', [callout('warn', '关键提醒', '重要')]],
    ['> [!WARN] 标题\n> 正文\n正文之后', [callout('warn', '标题', '正文'), { type: 'paragraph', runs: [plain('正文之后')] }]],
    ['> [!TIP] 甲\n> [!NOTE] 乙', [callout('tip', '灵感提示', '甲'), callout('note', '补充笔记', '乙')]],
    // An empty quote line ends the body: the marker has nothing, then a plain quote follows.
    ['> [!TIP]\n>\n> 之后', [{ type: 'quote', runs: [plain('之后')] }]],
    ['> [!TIP] 标题\n\n> 不是正文', [callout('tip', '灵感提示', '标题'), { type: 'quote', runs: [plain('不是正文')] }]],
    ['> [!IMPORTANT]', []],
    ['> [!FOO] 普通', [{ type: 'quote', runs: [plain('[!FOO] 普通')] }]],
  ])('%j', (text, blocks) => {
    expect(parseBlocks(text, false)).toStrictEqual(blocks);
  });

  it('parses marks in the body and spaces both title and body', () => {
    expect(parseBlocks('> [!TIP] 用AI\n> 写**10个**点子', true)).toStrictEqual([
      { type: 'callout', kind: 'tip', title: '用 AI', runs: [plain('写'), bold('10 个'), plain('点子')] },
    ]);
  });
});

describe('applyPanguSpacing', () => {
  it.each([
    ['用AI写作', '用 AI 写作'],
    ['第3章', '第 3 章'],
    ['涨了30%的', '涨了 30% 的'],
    ['中%', '中%'],
    ['关注@小明和#话题&朋友', '关注 @ 小明和 # 话题 & 朋友'],
    ['AI 写作 already', 'AI 写作 already'],
    ['用`AI写作`试', '用`AI写作`试'],
    ['**用AI**写作', '**用 AI**写作'],
    ['==用AI==', '==用 AI=='],
    ['**中`a中`文A**', '**中`a中`文 A**'],
    ['𠀀A', '𠀀A'], // only the two basic ideograph blocks
    ['㐀A', '㐀 A'],
  ])('%j → %j', (text, spaced) => {
    expect(applyPanguSpacing(text)).toBe(spaced);
  });

  it('is applied by the block parser only when asked', () => {
    expect(parseBlocks('用AI写作 `用AI写作`', true)).toStrictEqual([
      { type: 'paragraph', runs: [plain('用 AI 写作 '), code('用AI写作')] },
    ]);
    expect(parseBlocks('# 用AI\n:: 中EN\n- 第1项\n> 引用A', false).map((b) => ('runs' in b ? b.runs[0].text : ''))).toEqual([
      '用AI',
      '中EN',
      '第1项',
      '引用A',
    ]);
    expect(parseBlocks('# 用AI\n:: 中EN\n- 第1项\n> 引用A', true).map((b) => ('runs' in b ? b.runs[0].text : ''))).toEqual([
      '用 AI',
      '中 EN',
      '第 1 项',
      '引用 A',
    ]);
  });
});

describe('hasHighlight', () => {
  it.each([
    ['==a==', true],
    ['前 ==重点== 后', true],
    ['====', false],
    ['==a\nb==', false],
    ['==a=b==', false],
    ['a == b', false],
  ])('%j → %s', (text, expected) => expect(hasHighlight(text)).toBe(expected));
});

describe('plainVerticalText', () => {
  it('drops block markers, code quotes, bold marks and dividers but keeps highlights', () => {
    const text = '# 标题\n> 引用\n> [!TIP] 提示\n- 项目\n12. 一\n:: en\n---\n**粗** `码` ==亮==\n  **a ==b== c**  \n\n#tag';
    expect(plainVerticalText(text)).toBe('标题\n引用\n提示\n项目\n一\nen\n粗 码 ==亮==\na ==b== c\n\n#tag');
  });

  it('keeps unmatched marks as typed', () => {
    expect(plainVerticalText('**未闭合 ==也未闭合')).toBe('**未闭合 ==也未闭合');
  });
});
