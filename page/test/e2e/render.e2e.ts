// The card renderer in a real Chromium: pixel probes where colours and positions are fixed.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { openHarness } from '../harness/server.mjs';
import type { CardSample, RenderInfo } from '../harness/render';
import type { LightOverlayKind } from '../../src/engine/stage/types';
import { SANS_STACK, SERIF_FALLBACK_STACK } from '../../src/engine/fonts/catalog';
import { encodeQr } from '../../src/engine/render/qr';

let page: Page;
let close: () => Promise<void>;
let errors: Error[];

beforeAll(async () => {
  ({ page, close, errors } = await openHarness('render'));
});

afterAll(async () => {
  expect(errors.map(String)).toEqual([]);
  await close?.();
});

const render = (sample: CardSample): Promise<RenderInfo> => page.evaluate((s) => window.pavuEngine.render(s), sample);
const count = (hex: string, tol: number, region?: { x: number; y: number; w: number; h: number }) =>
  page.evaluate(([h, t, r]) => window.pavuEngine.countColour(h, t, r), [hex, tol, region] as const);
const box = (hex: string, tol: number) => page.evaluate(([h, t]) => window.pavuEngine.colourBox(h, t), [hex, tol] as const);

const SHORT = '真正高级的排版，不是把页面填满，而是懂得在恰当的地方留白。';

describe('monolith highlight', () => {
  // short enough for the span to stay on one line
  const text = '懂得==恰当的留白==';

  it('fills the span #D9F93B and draws its text #0A0A0B', async () => {
    await render({ text, themeId: 'monolith', scale: 1, typography: { decorMarkStyle: 'none', highlightStyle: 'pill' } });
    const fill = await box('#D9F93B', 2);
    expect(fill).not.toBeNull();
    expect(fill!.w).toBeGreaterThan(150);
    const inside = { x: fill!.x + 8, y: fill!.y + 4, w: fill!.w - 16, h: fill!.h - 8 };
    expect(await count('#0A0A0B', 12, inside)).toBeGreaterThan(200);
    expect(await count('#FAFAFA', 30, inside)).toBe(0);
  });

  it('keeps the text ink-coloured with the underline style', async () => {
    await render({ text, themeId: 'monolith', scale: 1, typography: { decorMarkStyle: 'none', highlightStyle: 'underline' } });
    const stroke = await box('#D9F93B', 40);
    expect(stroke).not.toBeNull();
    expect(stroke!.h).toBeLessThan(30);
    const textAbove = { x: stroke!.x + 4, y: stroke!.y - 50, w: stroke!.w - 8, h: 44 };
    expect(await count('#FAFAFA', 30, textAbove)).toBeGreaterThan(200);
  });
});

describe('QR block placement', () => {
  // the light gallery card draws modules in its ink; the bottom-right corner holds the block
  const sample = (slideMeta?: CardSample['slideMeta']): CardSample => ({
    text: SHORT, themeId: 'gallery', scale: 1, slideMeta,
    qrCode: { enabled: true, content: 'https://example.com/pavu', placement: 'last-slide' },
  });
  const corner = { x: 780, y: 1160, w: 300, h: 280 };

  it.each([
    ['the last card of a deck', { index: 2, total: 3, isCover: false }, true],
    ['a middle card', { index: 1, total: 3, isCover: false }, false],
    ['a single card', undefined, true],
  ])('on %s: %s', async (_name, meta, shown) => {
    await render(sample(meta));
    const modules = await count('#141413', 24, corner);
    if (shown) expect(modules).toBeGreaterThan(800);
    else expect(modules).toBe(0);
  });

  it('draws every module as encoded', async () => {
    const content = 'https://example.com/pavu';
    await render({ ...sample(), qrCode: { enabled: true, content, placement: 'last-slide' } });
    const qr = await page.evaluate((c) => window.pavuEngine.readQr(c), content);
    expect(qr).not.toBeNull();
    // The finder patterns are drawn with rounded corners: their four corner modules are not read.
    const n = qr!.encoded.length;
    const roundedCorner = (r: number, c: number) =>
      [[0, 0], [0, n - 7], [n - 7, 0]].some(([fr, fc]) => (r === fr || r === fr + 6) && (c === fc || c === fc + 6));
    const readable = (m: boolean[][]) => m.map((row, r) => row.map((v, c) => (roundedCorner(r, c) ? null : v)));
    expect(readable(qr!.read)).toEqual(readable(qr!.encoded));
  });

  it('is drawn on every card with placement all-slides', async () => {
    await render({ ...sample({ index: 0, total: 3, isCover: false }), qrCode: { enabled: true, content: 'x', placement: 'all-slides' } });
    expect(await count('#141413', 24, corner)).toBeGreaterThan(300);
  });
});

describe('sizes and heights', () => {
  it('draws an empty 3:4 card with the placeholder at 58 × fontScale', async () => {
    const r = await render({ text: '  ', themeId: 'gallery', scale: 1, typography: { fontScale: 1.25 } });
    expect(r.effectiveFontSize).toBe(73);
    expect(r.truncated).toBe(false);
    // the placeholder is drawn in the ink colour on the white card
    expect(await count('#141413', 40, { x: 100, y: 300, w: 880, h: 840 })).toBeGreaterThan(2000);
  });

  it('shrinks an overfull 3:4 card to 22 or 23 and flags it truncated', async () => {
    const r = await render({ text: '字'.repeat(1200), themeId: 'gallery', scale: 1 });
    expect(r.truncated).toBe(true);
    expect([22, 23]).toContain(r.effectiveFontSize);
  });

  it('shrinks a 300-character paragraph in steps of 2 until it fits', async () => {
    const r = await render({ text: '字'.repeat(300), themeId: 'gallery', scale: 1, typography: { fontScale: 1.25 } });
    expect(r.truncated).toBe(false);
    expect((28 * 1.25 + 0.5 - r.effectiveFontSize) % 2).toBeLessThan(1);
  });

  it('grows the long format with its text and never below 1350 units', async () => {
    const short = await render({ text: SHORT, themeId: 'gallery', ratioId: 'auto', scale: 2 });
    expect([short.logicalHeight, short.pixelHeight, short.pixelWidth]).toEqual([1350, 2700, 2160]);
    const long = await render({ text: '字'.repeat(1200), themeId: 'gallery', ratioId: 'auto', scale: 1 });
    expect(long.logicalHeight).toBeGreaterThan(2000);
    expect(long.truncated).toBe(false);
    expect(long.effectiveFontSize).toBe(35);
    // the card surface reaches down to the bottom margin
    expect(await count('#FFFFFF', 2, { x: 200, y: long.logicalHeight - 200, w: 600, h: 60 })).toBeGreaterThan(20000);
  });

  it('starts 100 characters of vertical text at 36 × fontScale', async () => {
    const r = await render({ text: '永'.repeat(100), themeId: 'tategaki', scale: 1, typography: { fontScale: 1.25 } });
    expect([r.effectiveFontSize, r.truncated]).toEqual([45, false]);
    expect(r.logicalHeight).toBe(1440);
  });
});

describe('cinema subtitle', () => {
  it('draws centred light text over the photo between the letterbox bars', async () => {
    const r = await render({ text: SHORT, themeId: 'gallery', photoMode: 'cinema-sub', scale: 1 });
    const bar = await page.evaluate(() => window.pavuEngine.pixel(540, 20));
    expect(bar.slice(0, 3)).toEqual([7, 7, 8]);
    const ink = await box('#FBF6E8', 10);
    expect(ink).not.toBeNull();
    expect(ink!.y).toBeGreaterThan(r.logicalHeight * 0.48);
    expect(Math.abs(ink!.x + ink!.w / 2 - 540)).toBeLessThan(30);
  });
});

describe('every theme at every ratio', () => {
  const LONG = [
    '## 写给深夜还在改稿的你',
    '好的文字从来不是一次写成的。第一稿只是把心里的东西搬到纸上，**第二稿才开始真正的写作**：删掉多余的形容词，让每一句都承担它的重量。',
    '> 写作是思考的显影液。',
    '- 先写完，再写好',
    '- 用 `Cmd+Enter` 保存每一个版本',
    '当你觉得一句话可有可无时，==它多半就是可以删掉的那一句==。留白不是空缺，而是给读者留下的位置。',
  ].join('\n\n');
  const author = { enabled: true, name: '林间', handle: '@linjian', showDate: true, showReadingMeta: true, customDate: '2026-03-08', sealText: '林间' };
  const qrCode = { enabled: true, content: 'https://example.com/pavu', caption: '扫码阅读全文' };
  const deck = (index: number, isCover = false) => ({ index, total: 6, isCover });
  const SAMPLES: Array<[string, CardSample]> = [
    ['short', { text: SHORT, kicker: '今日摘录', slideMeta: deck(1) }],
    ['long', { text: LONG, kicker: '写作笔记', attribution: '佚名', slideMeta: deck(2) }],
    ['cover', { text: '# 留白的秩序\n\n关于排版、字体与呼吸感的七个观察', kicker: '第一期', slideMeta: deck(0, true) }],
    ['QR', { text: SHORT, kicker: '今日摘录', attribution: '原研哉', author, qrCode, slideMeta: deck(5) }],
    ['photo on top', { text: SHORT, kicker: '今日摘录', attribution: '原研哉', photoMode: 'top', slideMeta: deck(3) }],
    ['polaroid photo', { text: SHORT, kicker: '今日摘录', attribution: '原研哉', photoMode: 'polaroid', slideMeta: deck(4) }],
    ['cinema subtitle', { text: SHORT, kicker: '今日摘录', attribution: '原研哉', photoMode: 'cinema-sub', slideMeta: deck(4) }],
    ['long URL and word, author bar with seal', {
      text: '原文在 https://example.com/articles/2026/03/the-order-of-white-space?utm_source=pavu&utm_medium=card 可以读到，Donaudampfschifffahrtsgesellschaftskapitänswitwe 也是。',
      kicker: '链接', attribution: '原研哉《设计中的设计》', author, avatar: true,
    }],
  ];

  it('keeps text on the card, off the ornaments, and muted labels at 3:1', async () => {
    const { themes, ratios } = await page.evaluate(() => window.pavuEngine.catalog());
    const samples: CardSample[] = themes.flatMap((themeId) => ratios.flatMap((ratioId) =>
      SAMPLES.map(([kind, s]) => ({ ...s, themeId, ratioId, label: `${themeId} ${ratioId} ${kind}` }))));
    const results = await page.evaluate((s) => window.pavuEngine.audit(s), samples);
    const faults = results.flatMap((r) => [
      ...r.outside.map((o) => `${r.label}: off the card: ${o}`),
      ...r.collisions.map((c) => `${r.label}: over an ornament: ${c}`),
      ...r.faint.map((f) => `${r.label}: faint: ${f}`),
    ]);
    expect(faults).toEqual([]);
  }, 240_000);

  it('keeps muted labels readable over a bright photo backdrop', async () => {
    const samples: CardSample[] = ['swiss', 'washi', 'vermilion', 'sunset-silk', 'monolith', 'gallery'].map((themeId) => ({
      text: SHORT, kicker: '今日摘录', author, photoMode: 'backdrop', slideMeta: deck(1), themeId, label: themeId,
    }));
    const results = await page.evaluate((s) => window.pavuEngine.audit(s), samples);
    expect(results.flatMap((r) => [...r.faint, ...r.collisions].map((f) => `${r.label}: ${f}`))).toEqual([]);
  });
});

describe('chrome that keeps clear of the text', () => {
  const LINK = 'https://example.com/articles/2026/03/the-order-of-white-space-and-the-rhythm-of-reading?utm_source=pavu&utm_medium=card';
  const text = '晚上19:30–21:30是我最专注的时间，雅思从6.5提到7.5。\n\n- 先背单词，再做听力\n- 每天一篇精读\n\n> 自律不是苦行，而是把最好的时间留给最重要的事。';
  const deck = { index: 1, total: 6, isCover: false };
  const seal = { enabled: true, name: '林间', sealText: '林间书房' };
  const OPTIONS: Array<[string, CardSample]> = [
    ['ribbon, compact, dots', { text, kicker: '今日摘录', slideMeta: deck, typography: { bookmarkRibbon: true, paddingPreset: 'compact', slideNumberStyle: 'dots' } }],
    ['tilt, ribbon, page number, long QR link, author and seal', {
      text, attribution: '原研哉', author: seal, slideMeta: deck, typography: { framePresentation: 'tilt', bookmarkRibbon: true },
      qrCode: { enabled: true, content: LINK, caption: '扫码阅读全文', placement: 'all-slides' },
    }],
    ['seal alone', { text: text + '\n\n' + text, author: { sealText: '林间书房' } }],
  ];
  const VERTICAL: CardSample = { text: '床前明月光，疑是地上霜。举头望明月，低头思故乡。'.repeat(4), author: seal, qrCode: { enabled: true, content: LINK, caption: '扫码阅读全文' } };

  it('never lets ribbon, seal, QR block or page number cross text, on every theme, ratio and option', async () => {
    const { themes, ratios } = await page.evaluate(() => window.pavuEngine.catalog());
    const samples: CardSample[] = themes.flatMap((themeId) => ratios.flatMap((ratioId) => [
      ...OPTIONS.map(([kind, s]) => ({ ...s, themeId, ratioId, label: `${themeId} ${ratioId} ${kind}` })),
      ...(themeId === 'tategaki' ? [{ ...VERTICAL, themeId, ratioId, label: `${themeId} ${ratioId} vertical chrome` }] : []),
    ]));
    const results = await page.evaluate((s) => window.pavuEngine.audit(s), samples);
    expect(results.flatMap((r) => [...r.outside, ...r.collisions].map((c) => `${r.label}: ${c}`))).toEqual([]);
  }, 480_000);

  it('grows the QR block so that a module of a long link is at least 3 pixels at scale 1', async () => {
    const modules = encodeQr(LINK)!.size;
    expect(modules).toBeGreaterThan(30);
    for (const themeId of ['gallery', 'tategaki']) {
      await render({ text, themeId, scale: 1, qrCode: { enabled: true, content: LINK } });
      const [qr] = await rolesOf('qr');
      expect((qr.w - 16) / modules, themeId).toBeGreaterThanOrEqual(3);
    }
  });

  it.each([['林', 34], ['林间', 44], ['林间书房', 48]])('sets a seal of %s large enough for 16-unit characters', async (sealText, least) => {
    await render({ text, themeId: 'forest', scale: 1, author: { sealText } });
    const [stamp] = await rolesOf('seal');
    expect(stamp.w).toBeGreaterThanOrEqual(least - 1);
  });
});

describe('every colour choice on every theme', () => {
  const text = [
    '晚上19:30–21:30是我最专注的时间，雅思从6.5提到7.5。',
    '1. 先背单词，再做听力\n2. 每天一篇精读',
    '- 周末整套模考',
    '> 自律不是苦行，而是把最好的时间留给最重要的事。',
    '坚持了三个月，==分数终于追上了计划==。',
  ].join('\n\n');

  it('keeps body text at 4.5:1, marks and list numbers at 3:1 and highlighted letters readable on their fill', async () => {
    const cat = await page.evaluate(() => window.pavuEngine.catalog());
    const choices: Array<[string, CardSample['typography']]> = [
      ['theme', {}],
      ...cat.inks.map((c): [string, CardSample['typography']] => [`ink ${c}`, { inkOverride: c }]),
      ...cat.accents.map((c): [string, CardSample['typography']] => [`accent ${c}`, { accentOverride: c }]),
      ...(['pure-white', 'warm-paper', 'frosted', 'obsidian'] as const).map((c): [string, CardSample['typography']] => [`surface ${c}`, { cardSurface: c }]),
      ...(['pill', 'marker', 'half-band', 'underline', 'circle'] as const).map((h): [string, CardSample['typography']] => [`highlight ${h}`, { highlightStyle: h }]),
      ...cat.textureLooks.map(({ id, ...look }): [string, CardSample['typography']] => [`look ${id}`, look as CardSample['typography']]),
    ];
    const samples: CardSample[] = cat.themes.flatMap((themeId) => choices.map(([label, typography]) => ({
      text, themeId, typography, label: `${themeId} ${label}`,
    })));
    const results = await page.evaluate((s) => window.pavuEngine.audit(s), samples);
    expect(results.flatMap((r) => r.unreadable.map((u) => `${r.label}: ${u}`))).toEqual([]);
  }, 240_000);
});

const drawn = () => page.evaluate(() => window.pavuEngine.drawn());
const rolesOf = async (role: string) => (await drawn()).filter((b) => b.role === role);
const inset = (b: { x: number; y: number; w: number; h: number }, d: number) => ({ x: b.x + d, y: b.y + d, w: b.w - 2 * d, h: b.h - 2 * d });

describe('light overlays', () => {
  const text = '真正高级的排版，不是把页面填满，而是懂得在恰当的地方留白。文字本身有呼吸的节奏。';
  const ink = async (lightOverlay: LightOverlayKind) => {
    await render({ text, themeId: 'gallery', scale: 1, typography: { lightOverlay, decorMarkStyle: 'none' } });
    return count('#141413', 6);
  };

  it.each<LightOverlayKind>(['blinds', 'dappled', 'prism', 'leak'])('%s leaves the letters their ink', async (overlay) => {
    const plain = await ink('none');
    expect(plain).toBeGreaterThan(3000);
    expect(Math.abs((await ink(overlay)) - plain)).toBeLessThan(plain * 0.02);
  });

  // where each overlay falls on the card, away from the text
  it.each<[LightOverlayKind, { x: number; y: number; w: number; h: number }]>([
    ['dappled', { x: 80, y: 900, w: 440, h: 460 }],
    ['prism', { x: 560, y: 80, w: 440, h: 420 }],
  ])('%s tints a white card without greying or dimming it', async (overlay, region) => {
    await render({ text: '短', themeId: 'gallery', scale: 1, typography: { lightOverlay: overlay, decorMarkStyle: 'none' } });
    const { grey, darkest } = await page.evaluate((r) => {
      const lin = (c: number) => ((c / 255) <= 0.03928 ? c / 255 / 12.92 : ((c / 255 + 0.055) / 1.055) ** 2.4);
      let grey = 0;
      let darkest = 1;
      for (let y = r.y; y < r.y + r.h; y += 8) {
        for (let x = r.x; x < r.x + r.w; x += 8) {
          const [red, g, b] = window.pavuEngine.pixel(x, y);
          // a neutral pixel darker than the card is a grey smudge
          if (Math.max(red, g, b) - Math.min(red, g, b) < 4 && Math.max(red, g, b) < 247) grey++;
          darkest = Math.min(darkest, 0.2126 * lin(red) + 0.7152 * lin(g) + 0.0722 * lin(b));
        }
      }
      return { grey, darkest };
    }, region);
    expect(grey).toBe(0);
    expect(darkest).toBeGreaterThan(0.8);
  });
});

describe('highlights that read', () => {
  it('thins the lime half band until the white letters over it read', async () => {
    await render({ text: '懂得==恰当的留白==', themeId: 'monolith', scale: 1, typography: { decorMarkStyle: 'none', highlightStyle: 'half-band' } });
    const [band] = (await drawn()).filter((b) => b.kind === 'fill');
    expect(await count('#FAFAFA', 30, inset(band, 3))).toBeGreaterThan(100);
    expect(await count('#D9F93B', 2)).toBe(0);
    // still a lime band, not a grey one
    const [r, g, b] = await page.evaluate(([x, y]) => window.pavuEngine.pixel(x, y), [band.x + 1, band.y + band.h - 2]);
    expect(g).toBeGreaterThan(b + 30);
    expect(r).toBeGreaterThan(b);
  });

  it.each([
    ['a long horizontal span', { text: '==好的字体和行距让人停下==', themeId: 'gallery' }, 'paragraph'],
    ['a vertical span', { text: '==低头思故乡==', themeId: 'tategaki' }, 'column'],
  ])('loops a circle around %s without crossing its letters', async (_n, sample, role) => {
    await render({ ...sample, scale: 1, typography: { decorMarkStyle: 'none', highlightStyle: 'circle' } } as CardSample);
    const [line] = await rolesOf(role);
    const accent = sample.themeId === 'gallery' ? '#C94A29' : '#A93226';
    expect(await count(accent, 60)).toBeGreaterThan(200);
    expect(await count(accent, 60, inset(line, 1))).toBe(0);
  });

  it.each([
    ['klein', '3:4'], ['klein', '1:1'], ['bookpage', '3:4'], ['monolith', '1:1'],
  ])('keeps a short highlight that reaches a line end in one box on %s %s', async (themeId, ratioId) => {
    await render({ text: '今天的计划其实很，==再做听力。==然后好好休息。', themeId, ratioId, scale: 1, typography: { highlightStyle: 'pill' } });
    const lines = (await rolesOf('paragraph')).map((l) => l.text);
    expect(lines.some((l) => l?.includes('再做听力。')), lines.join(' / ')).toBe(true);
    expect(await rolesOf('highlight')).toHaveLength(1);
  });
});

describe('typesetting in a real Chromium', () => {
  const TEXT = '晚上19:30–21:30是我最专注的时间，雅思从6.5提到7.5。🎉 每天用`Toggl Track`记录，今天的三件小确幸：楼下的桂花开了，同事带了自己烤的饼干，分给每个人一块。';
  const lines = async () => (await page.evaluate(() => window.pavuEngine.drawn())).filter((d) => d.kind === 'text');

  it.each([
    ['a serif font', 'lxgw-wenkai'],
    ['a sans font', 'noto-sans-sc'],
  ])('draws an emoji in colour, not as an empty box, with %s', async (_name, fontId) => {
    await render({ text: '雅思从6.5提到7.5。🎉', themeId: 'gallery', fontId, scale: 1, typography: { decorMarkStyle: 'none' } });
    const line = (await lines()).find((l) => l.text?.includes('🎉'))!;
    // the emoji is the line's last glyph: its right end
    const region = { x: line.x + line.w - line.h * 1.2, y: line.y, w: line.h * 1.2, h: line.h };
    expect(await page.evaluate(([r]) => window.pavuEngine.countVivid(80, r), [region] as const)).toBeGreaterThan(40);
  });

  it.each([
    ['3:4', 'gallery'],
    ['16:9', 'klein'],
    ['1:1', 'bookpage'],
  ])('fills the wrap width with every full body line on %s %s, the last line ragged', async (ratioId, themeId) => {
    await render({ text: TEXT, themeId, ratioId, scale: 1, typography: { decorMarkStyle: 'none', align: 'left' } });
    const body = (await lines()).filter((l) => l.role === 'paragraph');
    expect(body.length).toBeGreaterThan(2);
    const right = Math.max(...body.map((l) => l.x + l.w));
    for (const l of body.slice(0, -1)) expect(l.x + l.w, l.text).toBeGreaterThan(right - 2);
    expect(body[body.length - 1].x + body[body.length - 1].w).toBeLessThan(right - 10);
    const text = body.map((l) => l.text).join('\n');
    for (const unit of ['19:30–21:30', '6.5', '7.5', 'Toggl Track']) expect(text).toContain(unit);
    expect(Array.from(body[body.length - 1].text!).length).toBeGreaterThanOrEqual(3);
  });

  it.each([
    ['sans', SANS_STACK, 'Noto Sans CJK SC', 'Noto Sans CJK JP'],
    ['serif', SERIF_FALLBACK_STACK, 'Noto Serif CJK SC', 'Noto Serif CJK JP'],
  ])('falls back to Chinese glyph forms in the %s stack', async (_name, stack, sc, jp) => {
    // "骨" and "写" differ between the Chinese and the Japanese forms of one design
    const ink = (family: string) => page.evaluate((f) => {
      const c = document.createElement('canvas');
      c.width = 240;
      c.height = 120;
      const ctx = c.getContext('2d')!;
      ctx.font = `400 100px ${f}`;
      ctx.fillText('骨写', 10, 100);
      return Array.from(ctx.getImageData(0, 0, 240, 120).data.filter((_, i) => i % 4 === 3)).join(',');
    }, family);
    const drawn = await ink(`"Not Installed", ${stack}`);
    expect(drawn).toBe(await ink(`"${sc}"`));
    expect(drawn).not.toBe(await ink(`"${jp}"`));
  });

  it('leaves no lone glyph in the last vertical column of a line', async () => {
    await render({ text: '山中何事？松花酿酒，春水煎茶。我用Toggl Track, really.记录每一天的进程，慢慢变得更快。', themeId: 'tategaki', scale: 1 });
    const columns = (await lines()).filter((l) => l.role === 'column');
    expect(columns.length).toBeGreaterThan(1);
    expect(Array.from(columns[columns.length - 1].text!).length).toBeGreaterThanOrEqual(3);
    for (const c of columns) expect('，。、：；！？）」』》·'.includes(Array.from(c.text!)[0])).toBe(false);
  });
});

describe('vertical marks', () => {
  it('sets a full stop in the top-right quarter of its cell', async () => {
    await render({ text: '一。', themeId: 'tategaki', scale: 1, typography: { decorMarkStyle: 'none', showDecorMark: false } });
    const [col] = await rolesOf('column');
    const row = col.h / 2;
    const cell = { x: col.x, y: col.y + row, w: col.w, h: row };
    const quarter = (qx: number, qy: number) => ({ x: cell.x + qx * cell.w / 2, y: cell.y + qy * cell.h / 2, w: cell.w / 2, h: cell.h / 2 });
    const inkIn = (q: { x: number; y: number; w: number; h: number }) => count('#1E1B18', 70, q);
    expect(await inkIn(quarter(1, 0))).toBeGreaterThan(10);
    expect([await inkIn(quarter(0, 0)), await inkIn(quarter(0, 1)), await inkIn(quarter(1, 1))]).toEqual([0, 0, 0]);
  });
});

describe('openings, sizes and subtitles', () => {
  const para = '今天的风很温柔，吹过了整条安静的街道，也吹过了我心里那些没有说出口的话。';

  it('runs a drop cap from the first line down to the second and drops the opening mark', async () => {
    await render({ text: para, themeId: 'bookpage', scale: 1, typography: { dropCap: true } });
    const [cap] = await rolesOf('drop cap');
    const [first, second] = await rolesOf('paragraph');
    expect(Math.abs(cap.y - first.y)).toBeLessThan(8);
    expect(cap.y + cap.h).toBeGreaterThan(second.y + second.h * 0.75);
    expect(await rolesOf('opening quote')).toEqual([]);
  });

  it.each([
    ['a plain text on bookpage', para, 'bookpage', 0, 0, 0],
    ['a quote on bookpage', `> ${para}`, 'bookpage', 0, 1, 0],
    ['a quote on swiss', `> ${para}`, 'swiss', 0, 0, 1],
    ['a quote after the chosen opening quote', `> ${para}`, 'gallery', 0, 0, 1],
  ])('gives %s one quote decoration at most', async (name, text, themeId, opening, mark, bar) => {
    const typography = name.includes('chosen') ? { decorMarkStyle: 'quote' as const } : {};
    await render({ text, themeId, scale: 1, typography });
    const counts = [(await rolesOf('opening quote')).length, (await rolesOf('quote mark')).length, (await rolesOf('quote bar')).length];
    expect(counts).toEqual([opening, mark, bar]);
  });

  it.each(['vermilion', 'cinema', 'forest', 'museum-gold', 'spotlight-card'])('keeps list markers on centred %s and sets lists and long paragraphs flush left', async (themeId) => {
    const long = '好的文字从来不是一次写成的。第一稿只是把心里的东西搬到纸上，第二稿才开始真正的写作：删掉多余的形容词，让每一句都承担它的重量。';
    await render({ text: `短短一句居中。\n\n${long}\n\n1. 先写完，再写好\n2. 一段只讲一件事\n\n- 保存每一个版本`, themeId, scale: 1, typography: { decorMarkStyle: 'none' } });
    expect(await rolesOf('list number')).toHaveLength(2);
    expect(await rolesOf('bullet')).toHaveLength(1);
    const [short] = await rolesOf('paragraph');
    expect(Math.abs(short.x + short.w / 2 - 540)).toBeLessThan(4);
    const paragraph = (await rolesOf('paragraph')).slice(1);
    const lists = await rolesOf('list');
    // every line of the long paragraph starts at one left edge (give or take a glyph's bearing), the list text at that edge plus its indent
    const spread = (xs: number[]) => Math.max(...xs) - Math.min(...xs);
    expect(paragraph.length).toBeGreaterThan(1);
    expect(spread(paragraph.map((l) => l.x))).toBeLessThan(6);
    expect(spread(lists.slice(0, 2).map((l) => l.x))).toBeLessThan(6);
    expect(lists[0].x).toBeGreaterThan(paragraph[0].x + 20);
  });

  it('cuts a long 16:9 card at a readable size instead of shrinking it further', async () => {
    const r = await render({ text: '字'.repeat(900), themeId: 'gallery', ratioId: '16:9', scale: 1 });
    expect(r.truncated).toBe(true);
    expect(r.effectiveFontSize).toBeGreaterThanOrEqual(34);
  });

  it('sets the cinema subtitle smaller than the body and keeps kicker and page number in the top bar', async () => {
    const sample: CardSample = { text: SHORT, themeId: 'gallery', kicker: '今日摘录', scale: 1, slideMeta: { index: 1, total: 3, isCover: false } };
    const body = await render(sample);
    const sub = await render({ ...sample, photoMode: 'cinema-sub' });
    expect(sub.effectiveFontSize).toBeLessThan(body.effectiveFontSize * 0.8);
    for (const role of ['page number', 'kicker']) {
      const [label] = await rolesOf(role);
      expect(label.y + label.h, role).toBeLessThanOrEqual(68);
    }
  });
});
