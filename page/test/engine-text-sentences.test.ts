import { describe, expect, it } from 'vitest';
import { DEFAULT_INPUT, sentenceList, smartHighlight, tidyText, toggleSentenceHighlight } from '../src/engine';

describe('sentenceList', () => {
  const text = [
    '# 标题',
    '第一句话。==重点在这里==！',
    '> 引用的一句',
    '---',
    '- 列表项内容?短',
    '  12. 数字项',
    '前面==重点==后面',
    '> [!TIP] 提示标题',
    '===',
    ':: English line here  ',
    '==好=的==。  。 ',
  ].join('\n');

  it('lists sentences with offsets into the whole text', () => {
    const list = sentenceList(text);
    expect(list.map((s) => [text.slice(s.start, s.end), s.text, s.highlighted])).toEqual([
      ['第一句话', '第一句话', false],
      ['==重点在这里==', '重点在这里', true],
      ['引用的一句', '引用的一句', false],
      ['列表项内容', '列表项内容', false],
      ['数字项', '数字项', false],
      ['前面==重点==后面', '前面重点后面', true],
      ['提示标题', '提示标题', false],
      ['English line here', 'English line here', false],
      ['==好=的==', '好=的', true],
    ]);
    expect(list.map((s) => s.id)).toEqual(list.map((_, i) => i));
    expect(list[0]).toEqual({ id: 0, text: '第一句话', highlighted: false, start: 5, end: 9 });
  });

  it('keeps offsets right across CRLF and CR line ends', () => {
    const crlf = 'ab。\r\ncd\rxy';
    expect(sentenceList(crlf).map((s) => [s.start, s.end])).toEqual([
      [0, 2],
      [5, 7],
      [8, 10],
    ]);
  });

  it('is empty for text without sentences', () => {
    expect(sentenceList('# 只有标题\n\n---\n。！？\n好')).toEqual([]);
  });
});

describe('toggleSentenceHighlight', () => {
  it.each([
    ['甲乙丙。丁戊己。', 1, '甲乙丙。==丁戊己==。'],
    ['甲乙丙。==丁戊己==。', 1, '甲乙丙。丁戊己。'],
    ['前面==重点==后面。', 0, '前面重点后面。'],
    ['==好=的==。', 0, '好=的。'],
    ['  一句话  。', 0, '  ==一句话==  。'],
    ['> 引用一句\n- 列表一项', 1, '> 引用一句\n- ==列表一项=='],
  ])('%j toggles sentence %i', (text, id, expected) => {
    expect(toggleSentenceHighlight(text, id)).toBe(expected);
  });

  it('round-trips', () => {
    const text = DEFAULT_INPUT.text;
    for (const s of sentenceList(text)) {
      expect(toggleSentenceHighlight(toggleSentenceHighlight(text, s.id), s.id).replace(/==/g, '')).toBe(text.replace(/==/g, ''));
    }
  });

  it.each([-1, 2, 1.5, NaN])('leaves the text unchanged for id %s', (id) => {
    expect(toggleSentenceHighlight('甲乙丙。丁戊己。', id)).toBe('甲乙丙。丁戊己。');
  });
});

describe('smartHighlight', () => {
  it.each([
    ['prefers a sentence with a key word', 'A短句。这是一个普通的句子没有什么。真正的设计是懂得取舍的艺术。', 'A短句。这是一个普通的句子没有什么。==真正的设计是懂得取舍的艺术==。'],
    ['takes the first of equal scores', '甲乙丙丁戊己庚辛壬。子丑寅卯辰巳午未申。', '==甲乙丙丁戊己庚辛壬==。子丑寅卯辰巳午未申。'],
    ['prefers a length near 22', '一二三四五六七八。子丑寅卯辰巳午未申酉戌亥甲乙丙丁戊己庚辛壬癸。', '一二三四五六七八。==子丑寅卯辰巳午未申酉戌亥甲乙丙丁戊己庚辛壬癸==。'],
    ['gives a bonus to sentences without bold', '**甲乙**丙丁戊己庚辛。子丑寅卯辰巳午未。', '**甲乙**丙丁戊己庚辛。==子丑寅卯辰巳午未==。'],
    ['wraps bold marks whole', '他说**重要的事情**要说三遍啊朋友们。', '==他说**重要的事情**要说三遍啊朋友们==。'],
    [
      'picks a clause of a long sentence',
      '这是一个非常非常长的句子，它包含了很多很多很多的内容，其实真正重要的是这一段话而已，后面还有更多的文字在这里呢',
      '这是一个非常非常长的句子，它包含了很多很多很多的内容，==其实真正重要的是这一段话而已==，后面还有更多的文字在这里呢',
    ],
    ['cuts clauses of an odd-bold sentence', '这一句的标记**没有闭合，但是这一个分句足够长了吧', '这一句的标记**没有闭合，==但是这一个分句足够长了吧=='],
    ['skips clauses with odd bold marks', '这一句有一个**没有闭合的标记在这里', '这一句有一个**没有闭合的标记在这里'],
    ['needs at least eight characters', '好。对。一二三四五六七。', '好。对。一二三四五六七。'],
    ['leaves blank text alone', '  \n ', '  \n '],
    ['leaves highlighted text alone', DEFAULT_INPUT.text, DEFAULT_INPUT.text],
    ['ignores headings', '# 真正的设计是懂得取舍的艺术\n\n短。', '# 真正的设计是懂得取舍的艺术\n\n短。'],
    // Highlight marks cannot enclose "=": they would show as text and tidy would wrap again.
    ['skips sentences holding "="', 'aaaa=aaa', 'aaaa=aaa'],
    ['skips "=" but takes the next sentence', '这一句里有个等号=在中间。另外这一句足够长也很好。', '这一句里有个等号=在中间。==另外这一句足够长也很好==。'],
  ])('%s', (_, text, expected) => {
    expect(smartHighlight(text)).toBe(expected);
  });

  it('highlights a sentence of the default text once its highlight is removed', () => {
    const text = DEFAULT_INPUT.text.replace(/==/g, '');
    const out = smartHighlight(text);
    expect(out.replace(/==/g, '')).toBe(text);
    expect(out.match(/==/g)).toHaveLength(2);
  });
});

const SUFFIX = '\n\n==已有高亮==';
const longLine = '这是一段从别处复制过来的很长的文字它在中间被硬生生地断开';

describe('tidyText', () => {
  it.each([
    ['promotes a short first line to the title', '标题\n\n正文第一段。', '# 标题\n\n正文第一段。'],
    ['trims lines and normalises line ends', '  标题  \r\n\r\n\r\n  正文第一段。  \r', '# 标题\n\n正文第一段。'],
    ['does not promote a sentence', '这是第一段。\n\n正文。', '这是第一段。\n\n正文。'],
    ['does not promote a label', '标题：\n\n正文。', '标题：\n\n正文。'],
    ['does not promote beside a heading', '标题\n\n## 小节\n\n正文。', '标题\n\n## 小节\n\n正文。'],
    ['does not promote a list item', '- 项\n\n正文。', '- 项\n\n正文。'],
    ['does not promote two lines', '行一\n行二\n\n正文。', '行一\n行二\n\n正文。'],
    ['does not promote a single character', '一\n\n正文。', '一\n\n正文。'],
    ['counts a title without marks', '**短标题**\n\n正文。', '# **短标题**\n\n正文。'],
    ['promotes 22 characters', `${'长'.repeat(22)}\n\n正文。`, `# ${'长'.repeat(22)}\n\n正文。`],
    ['does not promote 23 characters', `${'长'.repeat(23)}\n\n正文。`, `==${'长'.repeat(23)}==\n\n正文。`],
    ['keeps a highlighted title', '==已有==\n\n正文', '# ==已有==\n\n正文'],
    ['highlights when nothing is highlighted', '标题\n\n真正的设计是懂得取舍的艺术。', '# 标题\n\n==真正的设计是懂得取舍的艺术==。'],
  ])('%s', (_, text, expected) => {
    expect(tidyText(text)).toBe(expected);
  });

  it('returns blank text unchanged', () => {
    expect(tidyText('  \n\t ')).toBe('  \n\t ');
  });

  it.each([
    ['a long broken line', `${longLine}\n然后继续。`, `${longLine}然后继续。`],
    ['three lines', `${longLine}\n${longLine}\n完。`, `${longLine}${longLine}完。`],
    ['Latin words with a space', 'This line was copied from a narrow column\nand continues here', 'This line was copied from a narrow column and continues here'],
    ['a digit before an ideograph without a space', `${longLine}2\n个`, `${longLine}2个`],
    ['not a short line', '短的一行\n下一行', '短的一行\n下一行'],
    ['not after an end mark', `${longLine}。\n下一行`, `${longLine}。\n下一行`],
    ['not after a closing bracket', `${longLine}》\n下一行`, `${longLine}》\n下一行`],
    ['not into a list item', `${longLine}\n- 列表`, `${longLine}\n- 列表`],
    ['not a heading', `## ${longLine}\n下一行`, `## ${longLine}\n下一行`],
    ['not across a blank line', `${longLine}\n\n\n\n下一段`, `${longLine}\n\n下一段`],
  ])('merges broken lines: %s', (_, text, expected) => {
    expect(tidyText(text + SUFFIX)).toBe(expected + SUFFIX);
  });

  it.each([
    ['说"你好"', '说“你好”'],
    ['"hello" "world"', '"hello" "world"'],
    ['"a" 和 "b"', '"a" 和 "b"'],
    ['看( 图一 )', '看（图一 ）'],
    ['f(x) 是(函数)', 'f(x) 是（函数）'],
    ['好 , 的', '好，的'],
    ['好!', '好！'],
    ['真的 ?', '真的？'],
    ['好;的', '好；的'],
    ['a,b', 'a,b'],
    ['「好」,对', '「好」，对'],
    ['说"好",对', '说“好”，对'],
    ['好,\n的', '好，\n的'],
    ['注意 : 好', '注意：好'],
    ['注意:abc', '注意:abc'],
    ['注意:「好」', '注意：「好」'],
    ['等等...', '等等……'],
    ['等等 ......', '等等……'],
    ['a...', 'a...'],
    ['中 -- 文', '中——文'],
    ['中---文', '中---文'],
    ['a--b', 'a--b'],
    ['见 https://a.com/好,的 (注意)', '见 https://a.com/好,的 （注意）'],
    ['`好,的` 好,的', '`好,的` 好，的'],
  ])('normalises punctuation: %j → %j', (text, expected) => {
    // A highlighted heading after the line keeps the title and highlight steps out of the way.
    expect(tidyText(`${text}\n\n## ==亮==`)).toBe(`${expected}\n\n## ==亮==`);
  });
});
