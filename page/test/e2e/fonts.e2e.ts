import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { openFontsHarness, type FontsHarness } from './fonts-harness';

let h: FontsHarness;

beforeAll(async () => {
  h = await openFontsHarness();
});
afterAll(async () => {
  await h?.close();
});
beforeEach(() => {
  h.server.log.length = 0;
  h.server.routes = [];
});

const ensure = (loader: string, fontId: string, text: string) =>
  h.page.evaluate(([l, f, t]) => window.fontsHarness.ensure(l, f, t), [loader, fontId, text] as const);

/** The fixture font is monospaced: equal widths for narrow and wide letters show it is in use. */
const drawsWithFixture = (family: string) =>
  h.page.evaluate((f) => {
    const m = window.fontsHarness.measure;
    return Math.abs(m(f, 'iiiiiiii') - m(f, 'MMMMMMMM')) < 0.5;
  }, family);

describe('catalogue fonts from the web sources', () => {
  it('uses the first source that loads and draws with it', async () => {
    h.server.routes = [['/mirror-a/', { kind: 'fail' }], ['/mirror-b/', { kind: 'css', family: 'Moon Stars Kai' }]];
    expect(await drawsWithFixture('Moon Stars Kai')).toBe(false);
    await expect(ensure('a', 'moon-stars-kai', '月星楷 ABC')).resolves.toBe('Moon Stars Kai');
    expect(h.server.log).toEqual([
      '/mirror-a/@chinese-fonts/moon-stars-kai@2.0.0/dist/MoonStarsKai-Regular/result.css',
      '/mirror-b/@chinese-fonts/moon-stars-kai@2.0.0/dist/MoonStarsKai-Regular/result.css',
      '/files/test.ttf',
    ]);
    expect(await drawsWithFixture('Moon Stars Kai')).toBe(true);
    // The failed mirror's link is gone, the working one stays.
    const links = await h.page.evaluate(() => window.fontsHarness.fontLinks());
    expect(links.filter((l) => l?.includes('moon-stars-kai'))).toEqual([
      '/mirror-b/@chinese-fonts/moon-stars-kai@2.0.0/dist/MoonStarsKai-Regular/result.css',
    ]);
  });

  it('gives up on a stylesheet that does not answer within 2.5 s and moves on', async () => {
    h.server.routes = [['/mirror-a/', { kind: 'hang' }], ['/mirror-b/', { kind: 'css', family: 'LXGW Neo ZhiSong' }]];
    const started = Date.now();
    await expect(ensure('b', 'lxgw-zhisong', '新致宋')).resolves.toBe('LXGW Neo ZhiSong');
    const elapsed = Date.now() - started;
    expect(elapsed).toBeGreaterThanOrEqual(2400);
    expect(elapsed).toBeLessThan(6000);
    const links = await h.page.evaluate(() => window.fontsHarness.fontLinks());
    expect(links.some((l) => l?.startsWith('/mirror-a/@chinese-fonts/lxgw-neo'))).toBe(false);
  });

  it('loads a font file source and registers its face', async () => {
    h.server.routes = [['/font-service/', { kind: 'fail' }], ['/mirror-a/', { kind: 'font' }]];
    await expect(ensure('c', 'tsanger-yuyang', '渔阳')).resolves.toBe('TsangerYuYangT');
    expect(h.server.log).toEqual([
      '/font-service/476/main/result.css',
      '/mirror-a/@fontpkg/tsanger-yu-yang-t@1.0.0/仓耳渔阳体-W03.ttf',
    ]);
    const faces = await h.page.evaluate(() => window.fontsHarness.registeredFaces());
    expect(faces).toContain('TsangerYuYangT|400|loaded');
    expect(await drawsWithFixture('TsangerYuYangT')).toBe(true);
  });

  it('answers nothing when a stylesheet registers another family, and backs off without traffic', async () => {
    h.server.routes = [['/mirror-', { kind: 'css', family: 'Somebody Else' }], ['/font-service/', { kind: 'fail' }]];
    await expect(ensure('d', 'huiwen-mincho', '汇文')).resolves.toBeNull();
    expect(h.server.log.filter((p) => p.endsWith('.css'))).toHaveLength(3);
    h.server.log.length = 0;
    h.server.routes = [['/mirror-a/', { kind: 'css', family: 'Huiwen-mincho' }]];
    await expect(ensure('d', 'huiwen-mincho', '明朝')).resolves.toBeNull();
    expect(h.server.log).toEqual([]);
  });

  it('shares one request between two previews of the same text', async () => {
    h.server.routes = [['/mirror-a/', { kind: 'css', family: 'Zhuque Fangsong (technical preview)' }]];
    const [x, y] = await h.page.evaluate(() =>
      Promise.all([window.fontsHarness.ensure('e', 'zhuque-fangsong', '朱雀'), window.fontsHarness.ensure('e', 'zhuque-fangsong', '雀朱')]));
    expect([x, y]).toEqual(['Zhuque Fangsong (technical preview)', 'Zhuque Fangsong (technical preview)']);
    expect(h.server.log.filter((p) => p.endsWith('.css'))).toHaveLength(1);
  });
});

describe('installed copies', () => {
  it.each([
    ['lxgw-wenkai', 'LXGW WenKai'],
    ['smiley-sans', 'Smiley Sans Oblique'],
    ['noto-serif-sc', 'Noto Serif SC'],
  ])('uses the installed %s without any request', async (id, family) => {
    await expect(ensure('local', id, '砚页海报ABC')).resolves.toBe(family);
    expect(h.server.log).toEqual([]);
    const faces = await h.page.evaluate(() => window.fontsHarness.registeredFaces());
    expect(faces.some((f) => f.startsWith(`${family}|`) && f.endsWith('|loaded'))).toBe(true);
  });
});

describe('imported fonts', () => {
  it('imports, lists, reloads and deletes a font file; rejects bytes that are not a font', async () => {
    const imported = await h.page.evaluate(() => window.fontsHarness.importBytes('/files/test.ttf', ' 我的等宽.TTF', 1_700_000_000_000));
    expect(imported.font).toMatchObject({
      id: 'custom-loyw3v28', name: '我的等宽', enName: ' 我的等宽.TTF', family: 'TessaroCustom_custom-loyw3v28',
      category: 'custom', weight: 400, tag: '本地字体', description: '已导入本地字体 ( 我的等宽.TTF)', isCustom: true,
    });
    expect(await drawsWithFixture('TessaroCustom_custom-loyw3v28')).toBe(true);

    const bad = await h.page.evaluate(() => window.fontsHarness.importBytes(null, 'broken.woff2', 1_700_000_000_500));
    expect(bad).toEqual({ error: '字体文件解析失败，请确认是有效的 TTF / OTF / WOFF2 文件' });
    await h.page.evaluate(() => window.fontsHarness.importBytes('/files/test.ttf', 'newer.otf', 1_700_000_001_000));
    const listed = await h.page.evaluate(() => window.fontsHarness.listCustomFonts());
    expect(listed.map((r) => r.name)).toEqual(['newer', '我的等宽']);

    await h.page.reload();
    await h.page.waitForFunction(() => window.pavuReady === true);
    expect(await drawsWithFixture('TessaroCustom_custom-loyw3v28')).toBe(false);
    const loaded = await h.page.evaluate(() => window.fontsHarness.loadCustomFonts());
    expect(loaded.map((f) => f.name)).toEqual(['newer', '我的等宽']);
    expect(await drawsWithFixture('TessaroCustom_custom-loyw3v28')).toBe(true);

    await h.page.evaluate(() => window.fontsHarness.deleteCustomFont('custom-loyw3v28'));
    expect((await h.page.evaluate(() => window.fontsHarness.listCustomFonts())).map((r) => r.name)).toEqual(['newer']);
    expect(h.errors).toEqual([]);
  });
});
