import { describe, expect, it } from 'vitest';
import { baseFontSize } from '../src/engine/render/basesize';
import { breakLines, wrapBlock, type WrapOptions } from '../src/engine/render/linebreak';
import { layoutBlocks, splitDropCap, type LayoutParams } from '../src/engine/render/layout';
import { lineOffsets, lineWidth, measureTokens, tokenize, tokenOffsets } from '../src/engine/render/tokens';
import type { Measure, Token } from '../src/engine/render/types';
import type { Block, Run } from '../src/engine/types-text';

// Deterministic metrics: ASCII is half an em, everything else a full em.
const measure: Measure = (text, font) => {
  const size = Number(/([\d.]+)px/.exec(font)![1]);
  let w = 0;
  for (const ch of text) w += ch.codePointAt(0)! < 128 ? size / 2 : size;
  return w;
};

const run = (text: string, extra: Partial<Run> = {}): Run => ({ text, bold: false, highlight: false, ...extra });
const fonts = { regular: '400 10px s', bold: '700 10px s', code: '500 15px m', chipInset: 7 };
const toks = (text: string): Token[] => measureTokens(tokenize([run(text)]), fonts, measure);
const ellipsis: Token = { text: '……', bold: false, highlight: false, isSpace: false, code: false, width: 20 };
const texts = (lines: { tokens: Token[] }[]) => lines.map((l) => l.tokens.map((t) => t.text).join(''));

describe('tokens', () => {
  it('cuts Latin words, numbers, space runs and single characters; a code span stays whole', () => {
    const raw = tokenize([run('用 AI写作 e.g. it’s  ok 19:30–21:30是1,000点🎉👨‍👩‍👧'), run('a b', { code: true, highlight: true })]);
    expect(raw.map((t) => t.text)).toEqual([
      '用', ' ', 'AI', '写', '作', ' ', 'e.g.', ' ', 'it’s', '  ', 'ok', ' ', '19:30–21:30', '是', '1,000', '点', '🎉', '👨‍👩‍👧', 'a b',
    ]);
    expect(raw.filter((t) => t.isSpace).length).toBe(5);
    expect(raw[raw.length - 1]).toMatchObject({ code: true, highlight: true, isSpace: false });
  });

  it('cuts a web address into pieces that end after "/", ".", "-", "?", "&" or "="', () => {
    const raw = tokenize([run('见https://a.example.com/studio/Evening-review?x=1&y=2。')]);
    expect(raw.map((t) => t.text)).toEqual([
      '见', 'https://', 'a.', 'example.', 'com/', 'studio/', 'Evening-', 'review?', 'x=', '1&', 'y=', '2', '。',
    ]);
    expect(raw.map((t) => !!t.inWord)).toEqual([false, false, ...Array(10).fill(true), false]);
  });

  it('measures a code token with the monospace font plus the chip insets', () => {
    const t = measureTokens(tokenize([run('ab c', { code: true })]), fonts, measure);
    expect(t.map((x) => x.width)).toEqual([30 + 14]);
  });

  it.each([
    ['closing then closing', '好。」', 10 + 10 - 4 + 10],
    ['closing then opening', '好，「', 10 + 10 - 4 + 10],
    ['opening then opening', '「《好', 10 - 3 + 10 + 10],
  ])('squeezes punctuation: %s', (_name, text, expected) => {
    expect(lineWidth(toks(text), 0)).toBe(expected);
  });

  it('adds letter spacing per code point except after spaces and the last token, ignoring trailing spaces', () => {
    const t = toks('ab c ');
    // "ab" 10 + 2×0.45×2, space 5, "c" 5, trailing space ignored
    expect(lineWidth(t, 2)).toBeCloseTo(10 + 1.8 + 5 + 5);
    expect(tokenOffsets(t, 2)[2]).toBeCloseTo(16.8);
  });
});

describe('line breaking', () => {
  const wrap = (text: string, width: number, maxLines = Infinity) =>
    breakLines(toks(text), { width, letterSpacing: 0, maxLines, dropCapWidth: 0 });

  it('carries the previous character down with a no-line-start mark', () => {
    expect(texts(wrap('一二三四，五', 40).lines)).toEqual(['一二三', '四，五']);
  });

  it('moves an opening mark at the line end to the next line', () => {
    expect(texts(wrap('一二三「四」', 40).lines)).toEqual(['一二三', '「四」']);
  });

  it('drops the space at a break and marks only the last line as paragraph end', () => {
    const r = wrap('aaaa bbbb cc', 40);
    expect(texts(r.lines)).toEqual(['aaaa', 'bbbb cc']);
    expect(r.lines.map((l) => l.paragraphEnd)).toEqual([false, true]);
    expect(r.lines[1].width).toBe(35);
  });

  it('reports truncation only when text remains after the last allowed line', () => {
    expect(wrap('一二三四五六', 30, 2).truncated).toBe(false);
    expect(wrap('一二三四五六七', 30, 2).truncated).toBe(true);
  });

  it('narrows the first two lines of a drop-cap paragraph', () => {
    const r = breakLines(toks('一'.repeat(30)), { width: 200, letterSpacing: 0, maxLines: Infinity, dropCapWidth: 90 });
    expect(r.lines.map((l) => l.tokens.length)).toEqual([11, 11, 8]);
  });

  // 10-unit glyphs: 91% of 200 holds 18 a line, 95% would hold 19 and 87% 17; of 300, 27 (28 at 93%, 26 at 89%)
  it.each([
    [21, 100, [9, 9, 3]],
    [41, 200, [18, 18, 5]],
    [61, 300, [27, 27, 7]],
  ])('rewraps %i characters whose last line is short at 91%% of %i when the line count holds', (count, width, lengths) => {
    const r = wrapBlock(toks('一'.repeat(count)), { width, letterSpacing: 0, maxLines: Infinity, dropCapWidth: 0 }, ellipsis);
    expect(r.lines.map((l) => l.tokens.length)).toEqual(lengths);
  });

  it('ends a cut text with "……" that fits the width', () => {
    const r = wrapBlock(toks('一'.repeat(30)), { width: 100, letterSpacing: 0, maxLines: 2, dropCapWidth: 0 }, ellipsis);
    expect(r.truncated).toBe(true);
    expect(texts(r.lines)).toEqual(['一'.repeat(10), '一'.repeat(8) + '……']);
    expect(r.lines[1].width).toBeLessThanOrEqual(100);
  });
});

describe('units a line never breaks inside', () => {
  const lines = (runs: Run[], width: number) =>
    texts(breakLines(measureTokens(tokenize(runs), fonts, measure), { width, letterSpacing: 0, maxLines: Infinity, dropCapWidth: 0 }).lines);

  it.each([
    ['a time range', '晚上19:30–21:30是我最专注的时间', '19:30–21:30'],
    ['a decimal', '雅思从六点五提到了7.5分', '7.5'],
    ['a date', '我们在二〇二四年2024-08-03见面', '2024-08-03'],
    ['a number with thousands', '这个月一共写了12,345字', '12,345'],
    ['a Latin word', '每天都用Toggl记录', 'Toggl'],
  ])('%s', (_name, text, unit) => {
    for (const width of [60, 70, 80, 90, 100, 110]) {
      const ls = lines([run(text)], width);
      expect(ls.some((l) => l.includes(unit)), `${width}: ${ls.join(' | ')}`).toBe(true);
    }
  });

  it('keeps a code span on one line when it fits a line', () => {
    for (const width of [120, 140, 160, 200]) {
      const ls = lines([run('每天都用'), run('Toggl Track', { code: true }), run('记录时间的去向')], width);
      expect(ls.some((l) => l.includes('Toggl Track')), `${width}: ${ls.join(' | ')}`).toBe(true);
    }
  });

  it('breaks a web address only after "/", ".", "-", "?", "&" or "="', () => {
    const url = 'https://notes.example.com/studio/Evening-review?week=12&mode=full';
    for (const width of [80, 100, 120, 150, 200]) {
      const text = `复盘地址是${url}，每周看一次`;
      const ls = lines([run(text)], width);
      expect(ls.join('')).toBe(text);
      let at = 0;
      for (const l of ls.slice(0, -1)) {
        at += l.length;
        // a break strictly inside the address follows one of its break marks
        if (at > 5 && at < 5 + url.length) expect('/.-?&='.includes(text[at - 1]), `${width}: ${ls.join(' | ')}`).toBe(true);
      }
    }
  });
});

describe('justification and short last lines', () => {
  const opts = (width: number, extra: Partial<WrapOptions> = {}): WrapOptions =>
    ({ width, letterSpacing: 0, maxLines: Infinity, dropCapWidth: 0, ...extra });

  it('sets every full line of a justified paragraph to the width, the last line ragged', () => {
    const r = wrapBlock(toks('晚上19:30是我最专注的时间，雅思从6.5提到7.5，每天记录。'), opts(105, { justify: { maxGap: 5 } }), ellipsis);
    expect(r.lines.length).toBeGreaterThan(2);
    for (const line of r.lines.slice(0, -1)) {
      const xs = lineOffsets(line, 0);
      const last = line.tokens.length - 1;
      expect(xs[last] + line.tokens[last].width).toBeCloseTo(105);
    }
    expect(r.lines[r.lines.length - 1].justifyTo).toBeUndefined();
  });

  it('leaves Latin-only and centred paragraphs ragged', () => {
    const params = {
      size: 10, lineHeight: 2, letterSpacing: 0, boxWidth: 120, weight: 400, boldWeight: 700, availableHeight: null,
      stacks: { card: 'card', sans: 'sans', latinSerif: 'latin', mono: 'mono' }, dropCapAllowed: false, isCover: false, measure,
    };
    const para = (text: string): Block => ({ type: 'paragraph', runs: [run(text)] });
    const latin = layoutBlocks([para('Less but better, and then some more words to wrap.')], { ...params, justify: true });
    const centred = layoutBlocks([para('一'.repeat(40))], { ...params, justify: false });
    const han = layoutBlocks([para('一'.repeat(40))], { ...params, justify: true });
    expect(latin.blocks[0].lines.every((l) => l.justifyTo === undefined)).toBe(true);
    expect(centred.blocks[0].lines.every((l) => l.justifyTo === undefined)).toBe(true);
    expect(han.blocks[0].lines.slice(0, -1).every((l) => l.justifyTo === 120)).toBe(true);
    // an opening quote hangs 0.42 em into the margin: the line still ends at the right edge
    const quoted = layoutBlocks([para(`“${'一'.repeat(40)}”`)], { ...params, justify: true });
    expect(quoted.blocks[0].lines[0].justifyTo).toBeCloseTo(120 + 4.2);
    expect(quoted.blocks[0].lines[1].justifyTo).toBe(120);
  });

  it.each([
    ['two lines', 11, 100],
    ['five lines', 41, 100],
    ['twelve lines', 111, 100],
    ['with a closing mark', 39, 100, '。'],
  ])('gives a short last line company: %s', (_name, n, width, tail = '') => {
    const r = wrapBlock(toks('一'.repeat(n) + tail), opts(width), ellipsis);
    const last = r.lines[r.lines.length - 1];
    expect(Array.from(last.tokens.map((t) => t.text).join('')).length, texts(r.lines).join(' | ')).toBeGreaterThanOrEqual(3);
    expect(r.lines.length).toBe(Math.ceil((n + tail.length) / 10));
  });

  it('balances a title instead of leaving one word on its last line', () => {
    const r = wrapBlock(toks('把时间还给真正重要的事情与生活'), opts(100, { balance: true }), ellipsis);
    expect(texts(r.lines).map((l) => l.length)).toEqual([8, 7]);
  });
});

describe('base font size', () => {
  it.each([
    ['请选中网页文字，或在此输入你喜欢的句子。', '3:4', 'gallery', 58],
    ['短句', '3:4', 'gallery', 68],
    ['一\n二\n三', '3:4', 'gallery', 58],
    ['**重点**==高亮==`code`', '3:4', 'gallery', 68],
    ['字'.repeat(64), '3:4', 'gallery', 50],
    ['字'.repeat(300), '3:4', 'gallery', 28],
    ['字'.repeat(300), '16:9', 'gallery', 25],
    ['字'.repeat(40), '1:1', 'monolith', 50],
    ['字'.repeat(40), '16:9', 'cinema', 46],
    ['短', '3:4', 'monolith', 72],
  ])('%s on %s %s → %i', (text, ratio, layout, expected) => {
    expect(baseFontSize(text, ratio, layout)).toBe(expected);
  });
});

describe('block layout', () => {
  const params = (over: Partial<LayoutParams> = {}): LayoutParams => ({
    size: 40, lineHeight: 2, letterSpacing: 0, boxWidth: 800,
    stacks: { card: 'card', sans: 'sans', latinSerif: 'latin', mono: 'mono' },
    weight: 400, boldWeight: 700, availableHeight: null, dropCapAllowed: false, isCover: false, measure,
    ...over,
  });
  const para = (text: string): Block => ({ type: 'paragraph', runs: [run(text)] });

  it('sizes every block kind and its gap', () => {
    const blocks: Block[] = [
      { type: 'heading', level: 1, runs: [run('标题')] },
      { type: 'quote', runs: [run('引用')] },
      { type: 'list', ordered: false, marker: '•', runs: [run('一')] },
      { type: 'list', ordered: true, marker: '2.', runs: [run('二')] },
      { type: 'divider' },
      { type: 'callout', kind: 'tip', title: '灵感提示', runs: [run('提示')] },
      { type: 'bilingual', runs: [run('Hello')] },
      para('正文'),
    ];
    const r = layoutBlocks(blocks, params());
    expect(r.blocks.map((b) => [b.fontSize, b.lineH, b.height, b.indentX, b.gapAfter])).toEqual([
      [53, 75, 75, 0, 17],
      [38, 76, 76, 28, 22],
      [40, 80, 80, 36, 10],
      // "02" at 28.8 px is 28.8 wide: the text starts a gap of 12 after it, past the usual 36
      [40, 80, 80, 39, 22],
      [40, 36, 36, 0, 18],
      [36, 63, 32 + 46 + 63, 0, 22],
      [31, 48, 48, 0, 13],
      [40, 80, 80, 0, 0],
    ]);
    expect(r.blocks[5].calloutHeaderH).toBe(46);
    expect(r.blocks[6].font).toBe('italic 400 31px latin');
    expect(r.blocks[0].font).toBe('700 53px card');
    expect(r.height).toBe(r.blocks.reduce((s, b) => s + b.height + b.gapAfter, 0));
    expect(r.truncated).toBe(false);
  });

  it.each([
    ['a paragraph', para('正文'), 44],
    ['a quote', { type: 'quote', runs: [run('引用')] } as Block, 44],
    ['a heading', { type: 'heading', level: 2, runs: [run('小标题')] } as Block, 17],
  ])('leaves more room above a heading that follows %s', (_n, before, gap) => {
    const r = layoutBlocks([before, { type: 'heading', level: 2, runs: [run('标题')] }], params());
    expect(r.blocks[0].gapAfter).toBe(gap);
  });

  it('keeps the usual list indent while the number fits it', () => {
    const r = layoutBlocks([{ type: 'list', ordered: true, marker: '1.', runs: [run('一')] }], params({ size: 22 }));
    expect(r.blocks[0].indentX).toBe(36);
  });

  it('makes a cover heading larger', () => {
    const r = layoutBlocks([{ type: 'heading', level: 1, runs: [run('标题')] }], params({ isCover: true }));
    expect(r.blocks[0].fontSize).toBe(59);
  });

  it('cuts lines to the available height and stops at a block that no longer fits', () => {
    const r = layoutBlocks([para('一'.repeat(100)), para('二')], params({ availableHeight: 250 }));
    expect(r.truncated).toBe(true);
    expect(r.blocks).toHaveLength(1);
    expect(r.blocks[0].lines).toHaveLength(3);
    expect(r.blocks[0].lines[2].tokens.at(-1)!.text).toBe('……');

    const second = layoutBlocks([para('一'), para('二')], params({ availableHeight: 120 }));
    expect(second.truncated).toBe(true);
    expect(second.blocks).toHaveLength(1);
    expect(second.height).toBe(80);
    // the cut between blocks shows on the last line drawn
    expect(texts(second.blocks[0].lines)).toEqual(['一……']);
    const afterDivider = layoutBlocks([para('一二三'), { type: 'divider' }, para('四')], params({ availableHeight: 100 }));
    expect(afterDivider.truncated).toBe(true);
    expect(texts(afterDivider.blocks[0].lines)).toEqual(['一二三……']);
  });

  it('gives the first eligible paragraph a drop cap of two lines at least', () => {
    const text = '今天的风很温柔，吹过了整条安静的街道。';
    const r = layoutBlocks([para(text)], params({ dropCapAllowed: true }));
    const b = r.blocks[0];
    // ink from the first line's glyph tops (0.82 em above its baseline) to the second line's baseline
    expect(b.dropCap).toEqual({ char: '今', size: 125, width: Math.ceil(125 + 13.6) });
    expect(0.9 * b.dropCap!.size).toBeCloseTo(b.lineH + 0.82 * 40, -1);
    expect(b.lines.map((l) => l.tokens.map((t) => t.text).join('')).join('')).toBe(text.slice(1));
    expect(b.height).toBe(2 * 80);
    expect(layoutBlocks([para('“引号开头的一段话足够长足够长足够长”')], params({ dropCapAllowed: true })).blocks[0].dropCap).toBeUndefined();
  });

  it.each([
    ['short', '太短了', null],
    ['15 characters', '今'.repeat(15), null],
    ['16 characters', '今'.repeat(16), '今'],
    ['quoted', '「今天的风很温柔，吹过了整条安静的街道」', null],
    ['eligible', '  今天的风很温柔，吹过了整条安静的街道', '今'],
  ])('drop cap eligibility: %s', (_n, text, char) => {
    expect(splitDropCap([run(text)])?.char ?? null).toBe(char);
  });
});

describe('breaking marks and long tokens', () => {
  const wrap = (text: string, width: number) =>
    breakLines(toks(text), { width, letterSpacing: 0, maxLines: Infinity, dropCapWidth: 0, measure: (t, like) => measure(t, like.bold ? fonts.bold : fonts.regular) });

  it.each([
    ['a full stop and a closing quote', '一二三四五六七八。”九', 80, ['一二三四五六七', '八。”九']],
    ['a closing bracket and a mark', '一二三四五六七（八）！九', 90, ['一二三四五六七', '（八）！九']],
    ['an ellipsis after a full stop', '一二三四五六七八。……', 80, ['一二三四五六七', '八。……']],
  ])('carries as many characters as %s need', (_name, text, width, lines) => {
    const r = texts(wrap(text, width).lines);
    expect(r).toEqual(lines);
  });

  it.each([
    ['a web address, filling the line and breaking after a mark', 'see https://example.com/articles/2026/white-space', 100,
      ['see https://example.', 'com/articles/2026/', 'white-space']],
    ['a long Latin word, where the line is full', 'Donaudampfschifffahrtsgesellschaft', 100,
      ['Donaudampfschifffahr', 'tsgesellschaft']],
  ])('cuts a token wider than the line: %s', (_name, text, width, lines) => {
    const r = wrap(text, width).lines;
    expect(texts(r)).toEqual(lines);
    for (const l of r) expect(l.width).toBeLessThanOrEqual(width);
  });
});

describe('highlighted spans at a line end', () => {
  const hl = (text: string): Run => run(text, { highlight: true });
  // 10-unit glyphs
  const wrap = (runs: Run[], width: number, keepHighlights?: WrapOptions['keepHighlights']) =>
    texts(breakLines(measureTokens(tokenize(runs), fonts, measure), { width, letterSpacing: 0, maxLines: Infinity, dropCapWidth: 0, keepHighlights }).lines);

  it.each<[string, Run[], number, WrapOptions['keepHighlights'], string[]]>([
    ['moves a short span down whole', [run('一二三四五六七八'), hl('九十一'), run('二')], 100, 'short',
      ['一二三四五六七八', '九十一二']],
    ['takes the full stop after the span down with it', [run('一'.repeat(17)), hl('八九十'), run('。')], 200, 'short',
      ['一'.repeat(17), '八九十。']],
    ['keeps a Latin phrase whole', [run('一'.repeat(24) + ' '), hl('Less is more'), run(' 的话')], 300, 'short',
      ['一'.repeat(24), 'Less is more 的话']],
    ['breaks between two highlights in a row, each whole', [run('一'.repeat(13)), hl('七八九十'), run('，'), hl('一二三四'), run('五')], 200, 'short',
      ['一'.repeat(13) + '七八九十，', '一二三四五']],
    ['splits a short span where the line above would keep less than 60% of the width', [run('一二三四五'), hl('六七八九十一'), run('二')], 100, 'short',
      ['一二三四五六七八九十', '一二']],
    ['breaks a span longer than a line, a few letters on each side', [run('一二三四五六七八九'), hl('十一二三四五六七八九十一'), run('二')], 100, 'short',
      ['一二三四五六七八九', '十一二三四五六七八', '九十一二']],
    ['breaks a sentence-long span like the text around it', [run('一'.repeat(16)), hl('一二三四五六七八九十'), run('。')], 200, 'short',
      ['一'.repeat(16) + '一二三四', '五六七八九十。']],
    ['moves a circled span down whole however short the line above', [run('一二三四五'), hl('六七八九十一'), run('二')], 100, 'circled',
      ['一二三四五', '六七八九十一二']],
    ['breaks a circled span longer than a line where it must', [run('一二'), hl('三四五六七八九十一二'), run('三')], 80, 'circled',
      ['一二三四五六七八', '九十一二三']],
    ['leaves no lone circled letters at the ends of a long span', [run('一二三四五六七'), hl('八九十一二三四五六'), run('七')], 80, 'circled',
      ['一二三四五六七', '八九十一二三', '四五六七']],
  ])('%s', (_n, runs, width, keep, lines) => {
    expect(wrap(runs, width, keep)).toEqual(lines);
  });

  it('breaks anywhere the marks allow without the option', () => {
    expect(wrap([run('一二三四五六七八'), hl('九十一'), run('二')], 100)).toEqual(['一二三四五六七八九十', '一二']);
  });

  it.each([
    ['keeps it whole, however short the line above, when the paragraph takes no more lines', '二', ['一二三四五', '六七八九十一二']],
    ['splits it when keeping it whole would cost a line', '二三四五六', ['一二三四五六七八九十', '一二三四五六']],
  ])('a paragraph with a short span after a short start %s', (_n, tail, lines) => {
    const tokens = measureTokens(tokenize([run('一二三四五'), hl('六七八九十一'), run(tail)]), fonts, measure);
    const r = wrapBlock(tokens, { width: 100, letterSpacing: 0, maxLines: Infinity, dropCapWidth: 0, keepHighlights: 'short' }, ellipsis);
    expect(texts(r.lines)).toEqual(lines);
  });
});
