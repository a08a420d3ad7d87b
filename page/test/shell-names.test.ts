// Titles and file names proposed for exports.
import { describe, expect, it } from 'vitest';
import { splitDeck } from '../src/engine/deck';
import { cardTitle, cleanTitle, deckNames, deckTitle, singleFileName } from '../src/shell/export/titles';

const day = new Date(2025, 2, 9);
const input = (text: string, extra: Partial<{ kicker: string; attribution: string }> = {}) => ({ text, kicker: '', attribution: '', ...extra });

describe('cleanTitle', () => {
  it.each([
    ['# 我的周末：读书|散步', 18, '我的周末-读书-散步'],
    ['![图](a.png)看[这里](https://x.y)吧', 18, '看这里吧'],
    ['> **重点** ==高亮== `代码`', 18, '重点 高亮 代码'],
    ['③ 第三点', 18, '第三点'],
    ['12. 列表项', 18, '列表项'],
    ['a/b\\c*d?e"f<g>h', 18, 'abcdefgh'],
    ['...--标题。！', 18, '标题'],
    ['一二三四五六七八九十一二三四五六七，八九', 18, '一二三四五六七八九十一二三四五六七'],
  ])('%s → %s', (text, max, expected) => {
    expect(cleanTitle(text, max)).toBe(expected);
  });

  it('removes a comma left at the end by the cut', () => {
    expect(cleanTitle('一二三四五六七八九十一二三四五六七八，后面还有', 18)).toBe('一二三四五六七八九十一二三四五六七八');
    expect(cleanTitle('一二三四五六七八九十一二三四五六七，后面', 18)).toBe('一二三四五六七八九十一二三四五六七');
  });
});

describe('deck title', () => {
  it('prefers a heading, then the first sentence, then kicker, attribution and the stem', () => {
    expect(deckTitle(input('开头一句。后面\n\n## 小标题'))).toBe('小标题');
    expect(deckTitle(input('最后一句。后面'))).toBe('最后一句');
    const links = '![图](https://a/b.png)\n\nhttps://example.com/page';
    expect(deckTitle(input(links, { kicker: '栏目', attribution: '作者' }))).toBe('栏目');
    expect(deckTitle(input(links, { attribution: '作者' }))).toBe('作者');
    expect(deckTitle(input(links))).toBe('Pavu海报');
    expect(deckTitle('')).toBe('Pavu海报');
  });

  it('cuts a long first sentence to 18 and drops the comma the cut leaves', () => {
    expect(deckTitle(input('这是一个非常非常长的第一句话已经超过了十八，个字'))).toBe('这是一个非常非常长的第一句话已经超过');
  });

  it('card titles stop at 14 and may be empty', () => {
    expect(cardTitle('===\n\n---')).toBe('');
    expect(cardTitle('一二三四五六七八九十一二三四五六')).toBe('一二三四五六七八九十一二三四');
  });
});

describe('file names', () => {
  it('names a one-card poster after its heading and the date', () => {
    expect(singleFileName(input('# 我的周末：读书|散步\n\n正文'), 'png', day)).toBe('我的周末-读书-散步-2025-03-09.png');
  });

  const text = '# 夏日\n\n===\n\n## 第二部分\n\n内容\n\n===\n\n最后一句。后面';
  const deck = splitDeck(text, '3:4', false);

  it('names a folder of three cards and each card', () => {
    expect(deck).toHaveLength(3);
    expect(deck[0].isCover).toBe(true);
    expect(deckNames(input(text), deck, 3, 'jpeg', day)).toEqual({
      folder: '夏日-3张-2025-03-09',
      files: ['01-封面-夏日.jpg', '02-第二部分.jpg', '03-最后一句.jpg'],
    });
  });

  it('names single cards of a deck', () => {
    expect(singleFileName(input(text), 'png', day, deck[1])).toBe('夏日-02-第二部分-2025-03-09.png');
    expect(singleFileName(input(text), 'png', day, deck[0])).toBe('夏日-01-封面-2025-03-09.png');
    expect(singleFileName(input(text), 'webp', day, { index: 2, total: 3, text: '夏日', isCover: false })).toBe('夏日-03-2025-03-09.webp');
  });

  it('drops card titles when the counts differ', () => {
    expect(deckNames(input(text), deck, 2, 'png', day).files).toEqual(['01.png', '02.png']);
  });
});
