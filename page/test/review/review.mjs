// Renders the whole catalogue into contact sheets under build/review/ so the cards can
// be looked at all at once: every theme at every ratio (short, long, cover,
// highlight), then scenes, meshes, textures, overlays, highlight styles and details.
import { mkdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { openHarness } from '../harness/server.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
// REVIEW_DIR writes elsewhere; REVIEW_ONLY keeps only the sheets whose names start with one of its comma-separated prefixes
const outDir = process.env.REVIEW_DIR ? path.resolve(process.env.REVIEW_DIR) : path.join(root, 'build', 'review');
const only = (process.env.REVIEW_ONLY ?? '').split(',').filter(Boolean);

const SHORT = '真正高级的排版，不是把页面填满，而是懂得在恰当的地方留白。';
const LONG = [
  '## 写给深夜还在改稿的你',
  '好的文字从来不是一次写成的。第一稿只是把心里的东西搬到纸上，**第二稿才开始真正的写作**：删掉多余的形容词，让每一句都承担它的重量。',
  '> 写作是思考的显影液。',
  '- 先写完，再写好',
  '- 一段只讲一件事',
  '- 用 `Cmd+Enter` 保存每一个版本',
  '当你觉得一句话可有可无时，==它多半就是可以删掉的那一句==。留白不是空缺，而是给读者留下的位置。',
  ':: Less, but better.',
].join('\n\n');
const COVER = '# 留白的秩序\n\n关于排版、字体与呼吸感的七个观察';
const HIGHLIGHT = '# 留白的秩序\n\n真正高级的排版，不是把页面填满，而是**懂得在恰当的地方留白**。\n\n文字本身有呼吸的节奏，==好的字体和行距能让读者在一瞥之间停下来==，记住那句真正打动他的话。';
const TYPESET = [
  '晚上19:30–21:30是我最专注的时间，雅思从6.5提到7.5。',
  '1. 先背单词，再做听力\n2. 每天一篇精读\n3. 周末整套模考',
  '> 自律不是苦行，而是把最好的时间留给最重要的事。',
  '坚持了三个月，==分数终于追上了计划==。',
].join('\n\n');
const SAMPLES = {
  typeset: { text: TYPESET, slideMeta: { index: 1, total: 6, isCover: false } },
  short: { text: SHORT },
  long: { text: LONG },
  cover: { text: COVER, slideMeta: { index: 0, total: 6, isCover: true } },
  highlight: { text: HIGHLIGHT, slideMeta: { index: 2, total: 6, isCover: false } },
};

const h = await openHarness('render');
try {
  await mkdir(outDir, { recursive: true });
  const cat = await h.page.evaluate(() => window.pavuEngine.catalog());
  const written = [];
  async function sheet(name, title, samples, columns = 8, cellWidth = 220) {
    if (only.length && !only.some((p) => name.startsWith(p))) return;
    const url = await h.page.evaluate(([s, o]) => window.pavuEngine.sheet(s, o), [samples, { title, columns, cellWidth }]);
    const file = path.join(outDir, `${name}.png`);
    await writeFile(file, Buffer.from(url.slice(url.indexOf(',') + 1), 'base64'));
    written.push(file);
  }

  for (const ratioId of cat.ratios) {
    const wide = ratioId === '16:9';
    for (const [kind, sample] of Object.entries(SAMPLES)) {
      const samples = cat.themes.map((themeId) => ({ ...sample, themeId, ratioId, label: themeId }));
      await sheet(`themes-${ratioId.replace(':', 'x')}-${kind}`, `${ratioId} · ${kind}`, samples, wide ? 6 : 8, wide ? 300 : 220);
    }
  }

  const chrome = {
    text: SHORT, kicker: '今日摘录', attribution: '原研哉《设计中的设计》', avatar: true,
    author: { enabled: true, name: '林间', handle: '@linjian', showDate: true, showReadingMeta: true, customDate: '2026-03-08', sealText: '林间' },
    qrCode: { enabled: true, content: 'https://example.com/pavu', caption: '扫码阅读全文', placement: 'all-slides' },
    slideMeta: { index: 2, total: 6, isCover: false },
  };
  await sheet('themes-3x4-chrome', '3:4 · kicker, page number, author bar, seal and QR', cat.themes.map((themeId) => ({ ...chrome, themeId, label: themeId })));
  await sheet('themes-16x9-chrome', '16:9 · kicker, page number, author bar, seal and QR', cat.themes.map((themeId) => ({ ...chrome, themeId, ratioId: '16:9', label: themeId })), 6, 300);

  const bgOn = (themeId, background, label) => ({ text: HIGHLIGHT, themeId, background, label });
  await sheet('backgrounds', 'scenes and meshes (swiss above, gallery card below)', [
    ...cat.scenes.map((id) => bgOn('swiss', { kind: 'scene', presetId: id, bg: '#FFFFFF', dark: id === 'sun-halo' || id === 'cyber-horizon' }, id)),
    ...cat.meshes.map((id) => ({ text: HIGHLIGHT, themeId: 'swiss', typography: { background: { mode: 'mesh', presetId: id, solidColor: '#EFE7D8', gradientFrom: '#FDE2D4', gradientTo: '#E4D4F8', gradientAngle: 135 } }, label: id })),
    ...cat.scenes.map((id) => bgOn('gallery', { kind: 'scene', presetId: id, bg: '#FFFFFF', dark: id === 'sun-halo' || id === 'cyber-horizon' }, `gallery/${id}`)),
  ], 9, 200);
  await sheet('solids-gradients', 'solid colours and gradients on swiss', [
    ...cat.solids.map((id) => ({ text: HIGHLIGHT, themeId: 'swiss', typography: { background: { mode: 'solid', presetId: id, solidColor: '#EFE7D8', gradientFrom: '#FDE2D4', gradientTo: '#E4D4F8', gradientAngle: 135 } }, label: id })),
    ...cat.gradients.map((id) => ({ text: HIGHLIGHT, themeId: 'swiss', typography: { background: { mode: 'gradient', presetId: id, solidColor: '#EFE7D8', gradientFrom: '#FDE2D4', gradientTo: '#E4D4F8', gradientAngle: 135 } }, label: id })),
  ], 8, 200);

  const textures = ['auto', 'none', 'cotton', 'linen', 'grid', 'halftone'];
  await sheet('textures', 'paper textures (bookpage, gallery, aurora-night) and texture looks', [
    ...textures.map((t) => ({ text: HIGHLIGHT, themeId: 'bookpage', typography: { paperTexture: t }, label: `bookpage/${t}` })),
    ...textures.map((t) => ({ text: HIGHLIGHT, themeId: 'gallery', typography: { paperTexture: t }, label: `gallery/${t}` })),
    ...textures.map((t) => ({ text: HIGHLIGHT, themeId: 'aurora-night', typography: { paperTexture: t }, label: `aurora-night/${t}` })),
    ...cat.textureLooks.map(({ id, ...look }) => ({ text: HIGHLIGHT, themeId: 'gallery', typography: look, label: `look ${id}` })),
  ], 6, 240);

  const overlays = ['none', 'blinds', 'dappled', 'leak', 'paper-fold', 'prism', 'film-date'];
  await sheet('overlays', 'light overlays (gallery, obsidian)', [
    ...overlays.map((o) => ({ text: HIGHLIGHT, themeId: 'gallery', typography: { lightOverlay: o }, label: `gallery/${o}` })),
    ...overlays.map((o) => ({ text: HIGHLIGHT, themeId: 'obsidian', typography: { lightOverlay: o }, label: `obsidian/${o}` })),
  ], 7, 240);

  const styles = ['pill', 'marker', 'half-band', 'underline', 'circle'];
  const hlText = '# 金句\n\n文字本身有呼吸的节奏，==好的字体和行距能让读者停下来==，记住那句 ==Less is more== 的话。';
  await sheet('highlights', 'highlight styles (gallery, monolith, klein, cinema subtitle, tategaki)', [
    ...styles.map((st) => ({ text: hlText, themeId: 'gallery', typography: { highlightStyle: st }, label: `gallery/${st}` })),
    ...styles.map((st) => ({ text: hlText, themeId: 'monolith', typography: { highlightStyle: st }, label: `monolith/${st}` })),
    ...styles.map((st) => ({ text: hlText, themeId: 'klein', typography: { highlightStyle: st }, label: `klein/${st}` })),
    ...styles.map((st) => ({ text: hlText, themeId: 'gallery', photoMode: 'cinema-sub', typography: { highlightStyle: st }, label: `cinema-sub/${st}` })),
    ...styles.map((st) => ({ text: '床前明月光，疑是地上霜。\n举头望明月，==低头思故乡==。', themeId: 'tategaki', typography: { highlightStyle: st }, label: `tategaki/${st}` })),
  ], 5, 260);

  const typeset = (themeId, typography, label, extra = {}) => ({ ...SAMPLES.typeset, themeId, typography, label, ...extra });
  const { lightOverlay, paperTexture, cardSurface, highlightStyle, cardElevation } = cat.textureLooks.find((l) => l.id === 'sunlit');
  const sunlitLook = { lightOverlay, paperTexture, cardSurface, highlightStyle, cardElevation };
  await sheet('colour-choices', 'colour choices from the panels on the themes they used to erase', [
    typeset('gallery', { inkOverride: '#F6F4EE' }, 'gallery ink 象牙白'),
    typeset('obsidian', { inkOverride: '#181426' }, 'obsidian ink 墨黑'),
    typeset('monolith', { accentOverride: '#18181B' }, 'monolith accent 墨黑'),
    typeset('gallery', { accentOverride: '#F5F2EB' }, 'gallery accent 象牙'),
    ...['pure-white', 'warm-paper', 'frosted'].map((cs) => typeset('acid-zine', { cardSurface: cs }, `acid-zine ${cs}`)),
    typeset('monolith', { highlightStyle: 'half-band' }, 'monolith half-band'),
    ...['obsidian', 'cinema', 'aurora-night', 'vinyl'].map((t) => typeset(t, sunlitLook, `${t} 午后光影`)),
    typeset('apple-note', {}, 'apple-note list'),
    typeset('vinyl', {}, 'vinyl record'),
    typeset('sunset-silk', {}, 'sunset-silk highlight'),
    typeset('klein', {}, 'klein highlight'),
  ], 8, 220);
  const longLink = 'https://example.com/articles/2026/03/the-order-of-white-space-and-the-rhythm-of-reading?utm_source=pavu&utm_medium=card&utm_campaign=spring-' + 'x'.repeat(120);
  await sheet('chrome-collisions', 'ribbon, seal, QR and vertical chrome', [
    ...['receipt-memo', 'acid-zine', 'gallery', 'chat', 'apple-note', 'magazine-cover'].map((t) => typeset(t, { bookmarkRibbon: true }, `${t} ribbon`, { kicker: '今日摘录' })),
    typeset('gallery', {}, 'long QR link', { qrCode: { enabled: true, content: longLink, caption: '扫码阅读全文', placement: 'all-slides' } }),
    typeset('forest', {}, 'forest seal', { author: { enabled: true, name: '林间', sealText: '林间书房' } }),
    typeset('bookpage', {}, 'bookpage seal + QR', { author: { enabled: true, name: '林间', sealText: '读' }, qrCode: { enabled: true, content: 'https://example.com/pavu', caption: '扫码阅读全文', placement: 'all-slides' } }),
    { text: '床前明月光，疑是地上霜。举头望明月，低头思故乡。'.repeat(3), themeId: 'tategaki', author: { enabled: true, sealText: '静夜' }, qrCode: { enabled: true, content: 'https://example.com/pavu', caption: '扫码阅读全文' }, label: 'tategaki seal + QR' },
    { text: '床前明月光，疑是地上霜。举头望明月，低头思故乡。'.repeat(3), themeId: 'tategaki', attribution: '李白《静夜思》', author: { enabled: true, sealText: '静夜' }, qrCode: { enabled: true, content: 'https://example.com/pavu', caption: '扫码阅读全文' }, label: 'tategaki attribution + QR' },
    { text: '床前明月光，疑是地上霜。举头望明月，低头思故乡。'.repeat(3), themeId: 'tategaki', ratioId: '16:9', author: { enabled: true, sealText: '静夜' }, qrCode: { enabled: true, content: 'https://example.com/pavu', caption: '扫码阅读全文' }, label: 'tategaki 16:9' },
  ], 6, 260);
  const longPara = '好的文字从来不是一次写成的。第一稿只是把心里的东西搬到纸上，第二稿才开始真正的写作：删掉多余的形容词，让每一句都承担它的重量。当你觉得一句话可有可无时，它多半就是可以删掉的那一句。';
  await sheet('centred', 'centred themes: short line, long paragraph, list and quote', ['vermilion', 'cinema', 'forest', 'museum-gold', 'spotlight-card'].flatMap((t) => [
    typeset(t, {}, `${t} typeset`),
    { text: `${longPara}\n\n- 先写完，再写好\n- 一段只讲一件事\n\n> 写作是思考的显影液。`, themeId: t, label: `${t} long` },
  ]), 5, 260);

  const marks = ['theme', 'none', 'quote', 'bar', 'dot', 'mac-dots', 'sparkle', 'bracket'];
  const author = { enabled: true, name: '林间', handle: '@linjian', showDate: true, showReadingMeta: true, customDate: '2026-03-08', sealText: '林间' };
  await sheet('details', 'decor marks, page numbers, drop cap, footer, photos, frames', [
    ...marks.map((m) => ({ text: SHORT, themeId: 'gallery', kicker: '今日摘录', typography: { decorMarkStyle: m }, slideMeta: { index: 1, total: 5, isCover: false }, label: `mark ${m}` })),
    ...['padded', 'compact', 'dots', 'none'].map((st) => ({ text: SHORT, themeId: 'notebook', typography: { slideNumberStyle: st }, slideMeta: { index: 2, total: 8, isCover: false }, label: `number ${st}` })),
    { text: SHORT, themeId: 'notebook', typography: { slideNumberStyle: 'dots' }, slideMeta: { index: 2, total: 13, isCover: false }, label: 'dots 13 cards' },
    { text: LONG.split('\n\n')[1] + LONG.split('\n\n')[6], themeId: 'bookpage', typography: { dropCap: true }, label: 'drop cap' },
    { text: '> [!TIP] 写作小技巧\n> 先写完，再写好。用 `git diff` 看看你删掉了什么。\n\n> [!NOTE]\n> 每一稿都保留下来。\n\n> [!WARN]\n> 不要在深夜发布。', themeId: 'gallery', label: 'callouts' },
    { text: '“引号开头的一段话，第一行应当悬挂在边距之外，让文字的左缘看起来整齐。”', themeId: 'bookpage', typography: { align: 'left' }, label: 'hanging quote' },
    { text: SHORT, themeId: 'gallery', attribution: '原研哉《设计中的设计》', author, avatar: true, label: 'attribution + author' },
    { text: SHORT, themeId: 'obsidian', attribution: '原研哉', author, qrCode: { enabled: true, content: 'https://example.com/pavu', caption: '扫码阅读全文' }, label: 'author + QR' },
    { text: SHORT, themeId: 'gallery', qrCode: { enabled: true, content: 'https://example.com/pavu', caption: '扫码阅读全文' }, label: 'QR only' },
    { text: SHORT, themeId: 'forest', author, label: 'seal forest' },
    ...['top', 'polaroid', 'backdrop', 'cinema-sub'].map((m) => ({ text: SHORT, themeId: 'gallery', photoMode: m, slideMeta: { index: 1, total: 3, isCover: false }, label: `photo ${m}` })),
    { text: SHORT, themeId: 'gallery', typography: { framePresentation: 'tilt', lightOverlay: 'dappled' }, label: 'tilt' },
    { text: SHORT, themeId: 'gallery', typography: { framePresentation: 'mat' }, label: 'mat' },
    { text: SHORT, themeId: 'apple-note', typography: { paperStack: true, bookmarkRibbon: true }, label: 'stack + ribbon' },
    { text: SHORT, themeId: 'bookpage', typography: { watermarkGlyph: true }, label: 'watermark' },
    { text: SHORT, themeId: 'aurora-dawn', typography: { transparentCard: true }, label: 'transparent card' },
    { text: SHORT, themeId: 'gallery', typography: { cardSurface: 'obsidian' }, label: 'obsidian surface' },
    { text: SHORT, themeId: 'gallery', typography: { accentOverride: '#2563EB', inkOverride: '#1E2942' }, label: 'accent + ink' },
    { text: SHORT, themeId: 'gallery', typography: { verticalAlign: 'top', paddingPreset: 'compact' }, label: 'top, compact' },
    { text: SHORT, themeId: 'gallery', typography: { verticalAlign: 'bottom', paddingPreset: 'airy' }, label: 'bottom, airy' },
    { text: '字'.repeat(60) + '。' + LONG.repeat(3), themeId: 'gallery', label: 'overfull 3:4' },
    { text: LONG + '\n\n' + LONG, themeId: 'gallery', ratioId: 'auto', label: 'long auto' },
  ], 8, 220);

  console.log(written.map((f) => path.relative(root, f)).join('\n'));
  if (h.errors.length) {
    console.error(h.errors.map(String).join('\n'));
    process.exitCode = 1;
  }
} finally {
  await h.close();
}
