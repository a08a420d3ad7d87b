// Undo grouping, editor formatting, toast timers, captured HTML and source titles.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanSourceTitle, convertDelivery, htmlBodyToText, type NodeLike } from '../src/shell/host/capture';
import { insertSeparator, insertTip, toggleLinePrefix, wrapSelection } from '../src/shell/editor/formatting';
import { changeStyle, installStyle, redoStyle, reviseStyle, undoStyle } from '../src/shell/storage/style-history';
import { createToast } from '../src/shell/frame/toast';

describe('style history', () => {
  const a = { v: 'a' };
  const b = { v: 'b' };
  const c = { v: 'c' };

  it('groups changes within 450 ms into one step', () => {
    let h = installStyle(a);
    h = changeStyle(h, b, 1000);
    h = changeStyle(h, c, 1300);
    expect(h.undo).toEqual([a]);
    h = undoStyle(h);
    expect(h.current).toBe(a);
    expect(h.redo).toEqual([c]);
  });

  it('needs two undos for changes 600 ms apart, and a new change empties redo', () => {
    let h = installStyle(a);
    h = changeStyle(h, b, 1000);
    h = changeStyle(h, c, 1600);
    h = undoStyle(h);
    expect(h.current).toBe(b);
    h = redoStyle(h);
    expect(h.current).toBe(c);
    h = undoStyle(undoStyle(h));
    expect(h.current).toBe(a);
    h = changeStyle(h, { v: 'd' }, 1700);
    expect(h.redo).toEqual([]);
    expect(h.undo).toEqual([a]);
  });

  it('ignores a change to the same record and keeps 30 steps', () => {
    let h = installStyle(a);
    expect(changeStyle(h, (x) => x, 10)).toBe(h);
    for (let i = 1; i <= 40; i++) h = changeStyle(h, { v: String(i) }, i * 1000);
    expect(h.undo).toHaveLength(30);
    expect(h.undo[0]).toEqual({ v: '10' });
    expect(undoStyle(installStyle(a))).toEqual(installStyle(a));
  });

  it('adds no step for a record equal by value, whatever its key order', () => {
    const h = changeStyle(installStyle({ ratio: '3:4', t: { size: 1, bg: 'x' } }), { ratio: '1:1', t: { size: 1, bg: 'x' } }, 1000);
    expect(changeStyle(h, { t: { bg: 'x', size: 1 }, ratio: '1:1' }, 5000)).toBe(h);
    expect(changeStyle(h, { ratio: '1:1', t: { size: 2, bg: 'x' } }, 5000).undo).toHaveLength(2);
  });

  it('revises every step without adding one', () => {
    let h = changeStyle(installStyle({ fonts: { 0: 'a' } as Record<number, string> }), { fonts: { 0: 'a', 2: 'b' } }, 1000);
    h = undoStyle(changeStyle(h, { fonts: { 2: 'b' } }, 2000));
    const shifted = reviseStyle(h, (p) => ({ fonts: Object.fromEntries(Object.entries(p.fonts).map(([k, v]) => [Number(k) + 1, v])) }));
    expect(shifted.current).toEqual({ fonts: { 1: 'a', 3: 'b' } });
    expect(shifted.undo).toEqual([{ fonts: { 1: 'a' } }]);
    expect(shifted.redo).toEqual([{ fonts: { 3: 'b' } }]);
  });
});

describe('formatting', () => {
  it('wraps and unwraps a selection', () => {
    expect(wrapSelection('我爱你', 1, 2, '**', false)).toEqual({ text: '我**爱**你', selectionStart: 1, selectionEnd: 6 });
    expect(wrapSelection('我**爱**你', 1, 6, '**', false)).toEqual({ text: '我爱你', selectionStart: 1, selectionEnd: 2 });
    expect(wrapSelection('a****b', 1, 5, '**', false)?.text).toBe('a********b');
  });

  it('asks for a selection in the main editor and inserts a placeholder in card editors', () => {
    expect(wrapSelection('abc', 1, 1, '**', false)).toBeNull();
    expect(wrapSelection('abc', 1, 1, '**', true)).toEqual({ text: 'a**加粗重点**bc', selectionStart: 3, selectionEnd: 7 });
    expect(wrapSelection('', 0, 0, '==', true)?.text).toBe('==高亮金句==');
  });

  it('toggles a line prefix, replacing another block marker', () => {
    const text = '# 标题\n正文';
    const quoted = toggleLinePrefix(text, 2, '> ');
    expect(quoted).toEqual({ text: '> 标题\n正文', selectionStart: 4, selectionEnd: 4 });
    expect(toggleLinePrefix(quoted.text, 1, '> ').text).toBe('标题\n正文');
    expect(toggleLinePrefix('a\n- 项', 3, ':: ').text).toBe('a\n:: 项');
    expect(toggleLinePrefix('a\nb', 2, '# ').text).toBe('a\n# b');
    // the caret at 0 before a leading line break is on the first (empty) line
    expect(toggleLinePrefix('\n正文', 0, '> ')).toEqual({ text: '> \n正文', selectionStart: 2, selectionEnd: 2 });
  });

  it('inserts a separator and a tip at the caret', () => {
    expect(insertSeparator('前文  \n\n  后文', 4)).toBe('前文\n\n===\n\n后文');
    expect(insertSeparator('前文', 2)).toBe('前文\n\n===');
    expect(insertTip('', 0)).toBe('> [!TIP] 灵感提示\n> 在这里写下你的核心洞察');
    expect(insertTip('甲\n乙', 2)).toBe('甲\n\n> [!TIP] 灵感提示\n> 在这里写下你的核心洞察\n\n乙');
  });
});

describe('toast', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('stays 2.6 s, 5.5 s with an action, forever while hovered, 1.8 s after', () => {
    const t = createToast(() => 1);
    t.show('你好');
    expect(t.get()).toMatchObject({ text: '你好', tone: 'info' });
    vi.advanceTimersByTime(2599);
    expect(t.get()).not.toBeNull();
    vi.advanceTimersByTime(1);
    expect(t.get()).toBeNull();

    t.show('已删除', 'info', { label: '撤销删除', run: () => {} });
    vi.advanceTimersByTime(5499);
    expect(t.get()?.actionLabel).toBe('撤销删除');
    t.pause();
    vi.advanceTimersByTime(60_000);
    expect(t.get()).not.toBeNull();
    t.resume();
    vi.advanceTimersByTime(1799);
    expect(t.get()).not.toBeNull();
    vi.advanceTimersByTime(1);
    expect(t.get()).toBeNull();
    t.resume();
    expect(t.get()).toBeNull();
  });
});

// Plain object trees stand in for parsed HTML.
const txt = (value: string): NodeLike => ({ nodeType: 3, nodeName: '#text', nodeValue: value, childNodes: [] });
const el = (name: string, ...children: (NodeLike | string)[]): NodeLike => ({
  nodeType: 1,
  nodeName: name.toUpperCase(),
  nodeValue: null,
  childNodes: children.map((c) => (typeof c === 'string' ? txt(c) : c)),
});
const body = (...children: (NodeLike | string)[]) => el('body', ...children);

describe('captured HTML', () => {
  it('turns a heading and paragraphs into blocks', () => {
    expect(htmlBodyToText(body(el('h1', ' 标题\n '), el('p', '第一段'), el('p', '第二段')))).toBe('# 标题\n\n第一段\n\n第二段');
  });

  it('marks bold, highlight and code inside a line', () => {
    expect(htmlBodyToText(body(el('p', '这是', el('b', ' 重**点 '), '词  和', el('mark', '亮'), el('code', 'x`y'))))).toBe(
      '这是 **重点** 词 和 ==亮== `xy`',
    );
  });

  it('numbers only non-empty list items and quotes each line', () => {
    expect(htmlBodyToText(body(el('ol', el('li', '甲'), el('li', '  '), el('li', '丙'))))).toBe('1. 甲\n\n2. 丙');
    expect(htmlBodyToText(body(el('ul', el('li', 'a'), txt('\n'), el('li', 'b'))))).toBe('- a\n\n- b');
    expect(htmlBodyToText(body(el('blockquote', '一行', el('br'), ' 二行 ')))).toBe('> 一行\n\n> 二行');
  });

  it('descends into containers of blocks and drops scripts', () => {
    const tree = body(el('div', el('h2', '小节'), el('script', 'x()'), el('div', '行一', el('br'), '行二')), el('style', 'p{}'));
    expect(htmlBodyToText(tree)).toBe('## 小节\n\n行一\n行二');
  });

  it('uses the plain text when the HTML converts to nothing, and cleans the source', () => {
    const parse = () => body(el('script', 'x'));
    expect(
      convertDelivery({ capture: { text: ' 纯文本 ', html: '<script>', source: { app: 'Notes', title: '', url: '' } } }, parse),
    ).toEqual({ text: '纯文本', attribution: 'Notes', sourceUrl: undefined });
    expect(convertDelivery({ capture: { text: '  ', html: '' }, notice: 'private' }, parse)).toBeNull();
    expect(convertDelivery({ capture: { text: 'x', source: { title: '标题 - 知乎', url: 'https://a.b' } } }, parse)).toEqual({
      text: 'x', attribution: '标题', sourceUrl: 'https://a.b',
    });
  });
});

describe('source titles', () => {
  it.each([
    ['如何写好一句话 - 知乎', '如何写好一句话'],
    ['效率 | 少数派 更多 文字', '效率'],
    ['Notes — github extra', 'Notes'],
    ['  多个   空格  ', '多个 空格'],
    ['一'.repeat(50), '一'.repeat(41) + '…'],
  ])('%s → %s', (title, cleaned) => {
    expect(cleanSourceTitle(title)).toBe(cleaned);
  });
});
