import { describe, expect, it } from 'vitest';
import { watermarkGlyphOf } from '../src/engine/render/card';
import { decorationPlan } from '../src/engine/render/decor';
import { fitText } from '../src/engine/render/fit';
import { attributionText, footerDate } from '../src/engine/render/footer';
import { highlightSpans } from '../src/engine/render/draw-blocks';
import { pageNumberText } from '../src/engine/render/marks';
import { encodeQr, qrDensity, qrState } from '../src/engine/render/qr';
import { cutColumns, layoutVertical } from '../src/engine/render/vertical-layout';
import type { LaidLine, Token } from '../src/engine/render/types';
import { DEFAULT_QR, type QrSettings } from '../src/engine/prefs';

describe('decoration plan', () => {
  it.each([
    ['none', true, 'serif', false, null, 0, false],
    ['theme', false, 'serif', false, null, 0, false],
    ['theme', true, 'serif', false, null, 0, false],
    ['theme', true, 'serif', true, null, 0, false],
    ['theme', true, 'bar', false, 'bar', 36, false],
    ['theme', true, 'dot', false, 'dot', 36, false],
    ['theme', true, 'rule', false, null, 0, false],
    ['mac-dots', true, 'serif', false, null, 0, true],
    ['quote', true, 'none', true, 'quote', 64, false],
    ['sparkle', true, 'none', false, 'sparkle', 40, false],
    ['bracket', true, 'bar', false, 'bracket', 40, false],
  ] as const)('%s (marks %s, box %s, heading first %s)', (style, shown, quote, heading, opening, reserve, chrome) => {
    const plan = decorationPlan(style, shown, quote, heading);
    expect([plan.opening, plan.reserve, plan.needsTopChrome]).toEqual([opening, reserve, chrome]);
    expect(plan.topMark).toBe(style === 'mac-dots' ? 'mac-dots' : null);
  });
});

describe('QR state', () => {
  const settings = (over: Partial<QrSettings>): QrSettings => ({ ...DEFAULT_QR, enabled: true, content: 'https://example.com', ...over });
  const image = {} as CanvasImageSource;

  it('is shown only on the last card of a deck with placement last-slide', () => {
    expect(qrState(settings({}), null, { index: 0, total: 3 }).active).toBe(false);
    expect(qrState(settings({}), null, { index: 2, total: 3 }).active).toBe(true);
    expect(qrState(settings({}), null).active).toBe(true);
    expect(qrState(settings({ placement: 'all-slides' }), null, { index: 0, total: 3 }).active).toBe(true);
    expect(qrState(settings({ enabled: false }), null).active).toBe(false);
  });

  it('needs content in text mode and an image in image mode', () => {
    expect(qrState(settings({ content: '   ' }), null).active).toBe(false);
    expect(qrState(settings({ mode: 'image' }), null).active).toBe(false);
    const withImage = qrState(settings({ mode: 'image' }), image);
    expect([withImage.active, withImage.image === image, withImage.matrix]).toEqual([true, true, undefined]);
  });

  it('cuts the caption to 20 UTF-16 units after trimming', () => {
    expect(qrState(settings({ caption: '  ' + '扫'.repeat(25) + ' ' }), null).caption).toBe('扫'.repeat(20));
  });

  it.each([
    ['numeric', '01234567', 21],
    ['alphanumeric', 'HTTPS://EXAMPLE.COM/A', 25],
    ['byte UTF-8', 'https://example.com/pavu', 25],
    ['byte CJK', '扫码阅读全文扫码阅读全文', 29],
  ])('encodes %s content at level M in the smallest version', (_n, content, size) => {
    const m = encodeQr(content)!;
    expect(m.size).toBe(size);
    // finder corner is dark, the separator next to it light; no quiet zone
    expect([m.dark(0, 0), m.dark(7, 7), m.dark(0, m.size - 1)]).toEqual([true, false, true]);
  });

  it('reports content too long for any version as inactive', () => {
    expect(encodeQr('字'.repeat(900))).toBeNull();
  });

  it.each([
    ['a'.repeat(80), 'ideal', '极易扫描'],
    ['字'.repeat(27), 'good', '清晰可扫'],
    ['字'.repeat(61), 'dense', '内容较长，建议精简或用短链'],
  ])('density of %s', (content, level, label) => {
    expect(qrDensity(`  ${content}  `)).toMatchObject({ bytes: new TextEncoder().encode(content).length, level, label });
  });
});

describe('small texts', () => {
  const measure = (s: string) => Array.from(s).length * 10;

  it.each([
    ['fits', 'abcdef', 60, 'abcdef'],
    ['cut', 'abcdefgh', 60, 'abcde…'],
    ['at least two units', 'abcdefgh', 5, 'ab…'],
  ])('fitText: %s', (_n, text, width, expected) => {
    expect(fitText(text, width, measure)).toBe(expected);
  });

  it.each([
    ['原研哉', '—— 原研哉'],
    ['— 原研哉', '— 原研哉'],
    ['· 摘自', '· 摘自'],
  ])('attribution %s', (text, expected) => {
    expect(attributionText(text)).toBe(expected);
  });

  it.each([
    ['2024-02-29', '2024.02.29'],
    ['2023-02-29', '2026.12.15'],
    ['2024-13-01', '2026.12.15'],
    [undefined, '2026.12.15'],
  ])('footer date of %s', (custom, expected) => {
    expect(footerDate(custom, new Date(2026, 11, 15))).toBe(expected);
  });

  it.each([
    ['# 留白\n正文', '留'],
    ['> **Less** is more', 'L'],
    ['--- \n== 12 ==\n字', '字'],
    ['123 456', null],
  ])('watermark glyph of %j', (text, glyph) => {
    expect(watermarkGlyphOf(text)).toBe(glyph);
  });

  it.each([
    ['padded', 2, 8, '03 / 08'],
    ['compact', 2, 8, '3/8'],
    ['dots', 2, 12, null],
    ['dots', 2, 13, '3/13'],
    ['none', 2, 8, null],
  ] as const)('page number %s %i of %i', (style, index, total, text) => {
    expect(pageNumberText(style, index, total)).toBe(text);
  });
});

describe('highlight spans', () => {
  const tok = (text: string, width: number, highlight: boolean, extra: Partial<Token> = {}): Token => ({
    text, width, highlight, bold: false, isSpace: text.trim() === '', code: false, ...extra,
  });

  it('joins neighbouring highlighted tokens and a highlighted space between them', () => {
    const tokens = [tok('a', 10, false), tok('好', 10, true), tok(' ', 5, true), tok('字', 10, true), tok('b', 10, false), tok('再', 10, true)];
    const line: LaidLine = { tokens, width: 55, paragraphEnd: true };
    expect(highlightSpans(line, [0, 10, 20, 25, 35, 45], 20)).toEqual([{ x1: 10, x2: 35 }, { x1: 45, x2: 55 }]);
  });

  it('leaves code tokens out of highlight spans', () => {
    const tokens = [tok('好', 10, true), tok('x', 20, true, { code: true }), tok('字', 10, true)];
    expect(highlightSpans({ tokens, width: 40, paragraphEnd: true }, [0, 10, 30], 10)).toEqual([{ x1: 0, x2: 10 }, { x1: 30, x2: 40 }]);
  });
});

describe('vertical layout', () => {
  it('classifies glyphs and starts a column per line', () => {
    const cols = cutColumns(['春眠，==不觉==晓', 'AI（人）'], 10);
    expect(cols.map((c) => c.map((g) => g.char).join(''))).toEqual(['春眠，不觉晓', 'AI（人）']);
    expect(cols[0].map((g) => g.kind)).toEqual(['cjk', 'cjk', 'top-right', 'cjk', 'cjk', 'cjk']);
    expect(cols[0].map((g) => g.highlight)).toEqual([false, false, false, true, true, false]);
    expect(cols[1].map((g) => g.kind)).toEqual(['latin', 'rotated', 'cjk', 'rotated']);
  });

  it('carries the last glyph along with a no-column-start mark and skips leading spaces', () => {
    expect(cutColumns(['一二三四，五'], 4).map((c) => c.map((g) => g.char).join(''))).toEqual(['一二三', '四，五']);
    expect(cutColumns(['一二三四 五六七'], 4).map((c) => c.map((g) => g.char).join(''))).toEqual(['一二三四', '五六七']);
  });

  it.each([
    ['one glyph left over', '一二三四五六七八九十程', 10, ['一二三四五六七八', '九十程']],
    ['a glyph and its full stop', '一二三四五六七八九十快。', 10, ['一二三四五六七八九', '十快。']],
    ['a short column with a middle dot', '一二三四五六七八·九十', 8, ['一二三四五六七', '八·九十']],
    ['a middle dot after a full column', '一二三四五六七八·九十一二三', 8, ['一二三四五六七', '八·九十一二三']],
    ['each source line on its own', '一二三四五\n六七八九十一', 5, ['一二三四五', '六七八', '九十一']],
  ])('never leaves a last column of one or two glyphs, nor starts one with a closing mark: %s', (_n, text, rows, expected) => {
    const cols = cutColumns(text.split('\n'), rows).map((c) => c.map((g) => g.char).join(''));
    expect(cols).toEqual(expected);
  });

  it('keeps a sideways Latin run\'s own punctuation in the run', () => {
    const [col] = cutColumns(['用Toggl Track, really.记录19:30–21:30。见a.com/x?w=12&m=full。'], 60);
    expect(col.map((g) => g.char)).toEqual(['用', 'Toggl Track, really.', '记', '录', '19:30–21:30', '。', '见', 'a.com/x?w=12&m=full', '。']);
  });

  it.each([
    ['a full stop and a closing quote', '一二三四五六。”七', 6, ['一二三四五', '六。”七']],
    ['a closing bracket and a comma', '一二三四五（六），七', 7, ['一二三四五', '（六），七']],
    ['a closing single quote', '一二三四‘五’', 5, ['一二三四', '‘五’']],
  ])('carries as many glyphs as %s need into the next column', (_n, line, rows, expected) => {
    expect(cutColumns([line], rows).map((c) => c.map((g) => g.char).join(''))).toEqual(expected);
  });

  it('sets a Latin or digit run sideways as one glyph, cut between words when a column cannot hold it', () => {
    const cells = (run: string) => Math.ceil(run.length / 2);
    const [col] = cutColumns(['少即是多 Less is more 2026'], 20, cells);
    expect(col.map((g) => [g.char, g.kind, g.cells])).toEqual([
      ['少', 'cjk', 1], ['即', 'cjk', 1], ['是', 'cjk', 1], ['多', 'cjk', 1],
      ['Less is more 2026', 'latin', 9],
    ]);
    const cut = cutColumns(['Less is more than enough'], 5, cells);
    expect(cut.map((c) => c.map((g) => g.char))).toEqual([['Less is'], ['more than'], ['enough']]);
    expect(cutColumns(['Donaudampfschifffahrt'], 4, cells).map((c) => c[0].char)).toEqual(['Donaudam', 'pfschiff', 'fahrt']);
  });

  it('sizes by text length and drops columns beyond the width at the smallest size', () => {
    const base = { fontScale: 1.25, letterSpacing: 0.5, width: 856, height: 1096 };
    expect(layoutVertical({ ...base, lines: ['永'.repeat(30)], textLength: 30 }).size).toBe(68);
    expect(layoutVertical({ ...base, lines: ['永'.repeat(100)], textLength: 100 }).size).toBe(45);
    const over = layoutVertical({ ...base, lines: Array.from({ length: 60 }, () => '永永永'), textLength: 240 });
    expect(over.size).toBe(23);
    expect(over.truncated).toBe(true);
    expect(over.columns.length).toBe(Math.floor(856 / Math.round(1.72 * 23)));
  });
});
