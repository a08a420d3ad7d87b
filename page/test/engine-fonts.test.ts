import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FONTS, fontStack, LATIN_SERIF_STACK, MONO_STACK, SANS_STACK, SERIF_FALLBACK_STACK, type FontSource, type FontEntry } from '../src/engine/fonts/catalog';
import { createFontLoader, fontSample, PROBE_TEXT } from '../src/engine/fonts/loader';
import type { FontPlatform } from '../src/engine/fonts/platform';
import { resolveCardFont } from '../src/engine/fonts/resolve';
import { customFontName, customFontEntry } from '../src/engine/fonts/custom';

type Behaviour = 'ok' | 'fail' | 'hang';

/** A scripted page: each URL loads, fails or never answers; probes answer per family. */
class FakePlatform implements FontPlatform {
  log: string[] = [];
  urls = new Map<string, Behaviour>();
  /** Families whose faces the font set answers for, and which samples they cover (null = any). */
  covers = new Map<string, ((text: string) => boolean) | null>();
  installed = new Set<string>();
  removed: string[] = [];
  now = () => Date.now();

  private settle(behaviour: Behaviour): Promise<void> {
    if (behaviour === 'ok') return Promise.resolve();
    if (behaviour === 'fail') return Promise.reject(new Error('404'));
    return new Promise(() => {});
  }

  addStylesheets(urls: string[]) {
    urls.forEach((u) => this.log.push(`css ${u}`));
    const loaded = Promise.all(urls.map((u) => this.settle(this.urls.get(u) ?? 'fail'))).then(() => {
      for (const u of urls) {
        const family = new URL(u).searchParams.get('family');
        if (family) this.covers.set(family, this.covers.get(family) ?? null);
      }
    });
    return { loaded, remove: () => this.removed.push(urls.join(',')) };
  }

  loadFace(family: string, src: string) {
    this.log.push(`face ${src}`);
    const local = /^local\("([^"]+)"\)/.exec(src);
    const url = /^url\("([^"]+)"\)$/.exec(src);
    const behaviour: Behaviour = local
      ? this.installed.has(local[1]) ? 'ok' : 'fail'
      : (this.urls.get(url![1]) ?? 'fail');
    return {
      loaded: this.settle(behaviour),
      add: () => {
        this.covers.set(family, null);
        return () => this.removed.push(`face ${family}`);
      },
    };
  }

  async loadFaces(descriptor: string, text: string) {
    this.log.push(`probe ${descriptor} ${text}`);
    const family = /"(.*)"$/.exec(descriptor)![1];
    if (!this.covers.has(family)) return 0;
    const cover = this.covers.get(family);
    return !cover || cover(text) ? 1 : 0;
  }
}

const css = (u: string) => `https://a.test/${u}.css?family=Test`;
function testFont(sources: FontSource[], extra: Partial<FontEntry> = {}): FontEntry {
  return { id: 'test', name: '测试', enName: 'Test', family: 'Test', category: 'lxgw', weight: 400, sans: false,
    tag: '', description: '', sources, ...extra };
}

describe('font sample', () => {
  it.each([
    ['  海 报 海A ', 'A报海'],
    ['', PROBE_TEXT],
    ['\n\t ', PROBE_TEXT],
    ['😀a😀', 'a😀'],
  ])('%j → %j', (text, sample) => expect(fontSample(text)).toBe(sample));
});

describe('font loader', () => {
  let platform: FakePlatform;
  beforeEach(() => {
    vi.useFakeTimers();
    platform = new FakePlatform();
  });
  afterEach(() => vi.useRealTimers());

  it('tries sources in order and keeps the first that works', async () => {
    platform.urls.set(css('b'), 'ok');
    const loader = createFontLoader(platform);
    const font = testFont([{ cssUrls: [css('a')] }, { cssUrls: [css('b')] }, { cssUrls: [css('c')] }]);
    await expect(loader.ensure(font, '海报')).resolves.toBe('Test');
    expect(platform.log.filter((l) => l.startsWith('css'))).toEqual([`css ${css('a')}`, `css ${css('b')}`]);
    expect(platform.removed).toEqual([css('a')]);
  });

  it('shares one request between callers with the same sample', async () => {
    platform.urls.set(css('a'), 'ok');
    const loader = createFontLoader(platform);
    const font = testFont([{ cssUrls: [css('a')] }]);
    const [x, y] = await Promise.all([loader.ensure(font, '海报 报'), loader.ensure(font, '报海')]);
    expect([x, y]).toEqual(['Test', 'Test']);
    expect(platform.log.filter((l) => l.startsWith('css'))).toHaveLength(1);
  });

  it('re-probes the active stylesheet for new glyphs instead of reloading it', async () => {
    platform.urls.set(css('a'), 'ok');
    const loader = createFontLoader(platform);
    const font = testFont([{ cssUrls: [css('a')] }, { cssUrls: [css('b')] }]);
    const first = loader.ensure(font, '海报');
    const second = loader.ensure(font, '新字');
    await expect(first).resolves.toBe('Test');
    await expect(second).resolves.toBe('Test');
    expect(platform.log.filter((l) => l.startsWith('css'))).toHaveLength(1);
    expect(platform.log).toContain('probe 400 48px "Test" 字新');
  });

  it('drops an active stylesheet that cannot cover new glyphs and moves on', async () => {
    platform.urls.set(css('a'), 'ok');
    platform.urls.set(css('b'), 'ok');
    const loader = createFontLoader(platform);
    const font = testFont([{ cssUrls: [css('a')] }, { cssUrls: [css('b')] }]);
    await loader.ensure(font, '海报');
    // The family now answers nothing for anything: the re-probe (and the probe text) fail.
    platform.covers.set('Test', () => false);
    const pending = loader.ensure(font, '新字');
    await vi.advanceTimersByTimeAsync(10);
    // Source a is dropped and not retried; source b loads but cannot cover either.
    await expect(pending).resolves.toBeNull();
    const loads = platform.log.filter((l) => l.startsWith('css'));
    expect(loads).toEqual([`css ${css('a')}`, `css ${css('b')}`]);
    expect(platform.removed).toEqual([css('a'), css('b')]);
  });

  it('gives a stylesheet source 2.5 s, or its own limit, including the probe', async () => {
    platform.urls.set(css('slow'), 'hang');
    platform.urls.set(css('own'), 'hang');
    platform.urls.set('https://a.test/font.ttf', 'ok');
    const loader = createFontLoader(platform);
    const font = testFont([
      { cssUrls: [css('slow')] },
      { cssUrls: [css('own')], timeoutMs: 5500 },
      { fontUrl: 'https://a.test/font.ttf' },
    ]);
    let answer: string | null | undefined;
    void loader.ensure(font, 'x').then((a) => (answer = a));
    await vi.advanceTimersByTimeAsync(2499);
    expect(platform.log.some((l) => l.includes('own'))).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(platform.log.some((l) => l.includes('own'))).toBe(true);
    await vi.advanceTimersByTimeAsync(5499);
    expect(platform.log.some((l) => l.includes('font.ttf'))).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(answer).toBe('Test');
    expect(platform.removed).toEqual([css('slow'), css('own')]);
  });

  it('gives up on a font file after 4 s without adding the face', async () => {
    platform.urls.set('https://a.test/slow.ttf', 'hang');
    const loader = createFontLoader(platform);
    const font = testFont([{ fontUrl: 'https://a.test/slow.ttf' }]);
    let answer: string | null | undefined;
    void loader.ensure(font, 'x').then((a) => (answer = a));
    await vi.advanceTimersByTimeAsync(3999);
    expect(answer).toBeUndefined();
    await vi.advanceTimersByTimeAsync(1);
    expect(answer).toBeNull();
    expect(platform.covers.has('Test')).toBe(false);
  });

  it('backs off for 10 s after every source failed, then tries again', async () => {
    const loader = createFontLoader(platform);
    const font = testFont([{ cssUrls: [css('a')] }]);
    await expect(loader.ensure(font, 'x')).resolves.toBeNull();
    expect(platform.log.filter((l) => l.startsWith('css'))).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(9999);
    await expect(loader.ensure(font, 'y')).resolves.toBeNull();
    expect(platform.log.filter((l) => l.startsWith('css'))).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    platform.urls.set(css('a'), 'ok');
    await expect(loader.ensure(font, 'y')).resolves.toBe('Test');
    expect(platform.log.filter((l) => l.startsWith('css'))).toHaveLength(2);
  });

  it('uses the family a source registers and probes every weight', async () => {
    platform.urls.set('https://a.test/s.css?family=Other', 'ok');
    const loader = createFontLoader(platform);
    const font = testFont([{ cssUrls: ['https://a.test/s.css?family=Other'], family: 'Other' }], {
      weight: 500, boldWeight: 700,
    });
    await expect(loader.ensure(font, 'x')).resolves.toBe('Other');
    expect(platform.log).toEqual(expect.arrayContaining(['probe 500 48px "Other" x', 'probe 700 48px "Other" x']));
  });

  it('falls back to the probe text when the sample returns no face', async () => {
    platform.urls.set(css('a'), 'ok');
    platform.covers.set('Test', (t) => t === PROBE_TEXT);
    const loader = createFontLoader(platform);
    await expect(loader.ensure(testFont([{ cssUrls: [css('a')] }]), '∮')).resolves.toBe('Test');
  });

  it('answers nothing when cancelled and disposes a source that finished after cancellation', async () => {
    platform.urls.set(css('a'), 'ok');
    const loader = createFontLoader(platform);
    const font = testFont([{ cssUrls: [css('a')] }]);
    const abort = new AbortController();
    const pending = loader.ensure(font, 'x', abort.signal);
    abort.abort();
    await expect(pending).resolves.toBeNull();
    expect(platform.removed).toEqual([css('a')]);
    // Cancellation is not a failure: no back-off.
    await expect(loader.ensure(font, 'x')).resolves.toBe('Test');
  });

  it('uses an installed copy without touching the network, and only looks once', async () => {
    platform.installed.add('Smiley Sans Oblique');
    const loader = createFontLoader(platform);
    const smiley = FONTS.find((f) => f.id === 'smiley-sans')!;
    await expect(loader.ensure(smiley, '得意')).resolves.toBe('Smiley Sans Oblique');
    await expect(loader.ensure(smiley, '新的字')).resolves.toBe('Smiley Sans Oblique');
    expect(platform.log.filter((l) => l.startsWith('css'))).toEqual([]);
    expect(platform.log.filter((l) => l.startsWith('face local'))).toHaveLength(1);

    const wenkai = FONTS[0];
    await expect(loader.ensure(wenkai, '字')).resolves.toBeNull();
    expect(platform.log.filter((l) => l.startsWith('face local')).length).toBe(3);
    expect(platform.log.filter((l) => l.startsWith('css'))).toHaveLength(3);
  });

  it('looks for an installed copy again when the request that found it was cancelled', async () => {
    platform.installed.add('Smiley Sans Oblique');
    const loader = createFontLoader(platform);
    const smiley = FONTS.find((f) => f.id === 'smiley-sans')!;
    const abort = new AbortController();
    const first = loader.ensure(smiley, '得意', abort.signal);
    abort.abort();
    await expect(first).resolves.toBeNull();
    expect(platform.removed).toEqual(['face Smiley Sans Oblique']);
    await expect(loader.ensure(smiley, '得意')).resolves.toBe('Smiley Sans Oblique');
    expect(platform.log.filter((l) => l.startsWith('css'))).toEqual([]);
  });

  it('answers an imported font (no sources) at once', async () => {
    const loader = createFontLoader(platform);
    const fontEntry = customFontEntry({ id: 'custom-x', name: 'x', family: 'TessaroCustom_custom-x', fileName: 'x.ttf' });
    await expect(loader.ensure(fontEntry, 'x')).resolves.toBe('TessaroCustom_custom-x');
    expect(platform.log).toEqual([]);
  });
});

describe('catalogue', () => {
  it('lists the twelve fonts with the source order of each', () => {
    expect(FONTS.map((f) => f.id)).toEqual(['lxgw-wenkai', 'lxgw-bright', 'lxgw-zhenkai', 'lxgw-zhisong',
      'noto-serif-sc', 'noto-sans-sc', 'moon-stars-kai', 'kinghwa-oldsong', 'zhuque-fangsong', 'huiwen-mincho',
      'tsanger-yuyang', 'smiley-sans']);
    const zhenkai = FONTS.find((f) => f.id === 'lxgw-zhenkai')!;
    expect(zhenkai.sources).toEqual([
      { cssUrls: ['https://fontsapi.zeoseven.com/2/main/result.css'], family: 'LXGW ZhenKai GB', timeoutMs: 5500 },
      { fontUrl: 'https://cdn.jsdelivr.net/npm/@fontpkg/lxgw-zhen-kai@0.60.0/LXGWZhenKai.ttf' },
      { fontUrl: 'https://unpkg.com/@fontpkg/lxgw-zhen-kai@0.60.0/LXGWZhenKai.ttf' },
    ]);
    const serif = FONTS.find((f) => f.id === 'noto-serif-sc')!;
    expect(serif.sources!.map((s) => s.cssUrls)).toEqual([
      ['https://cdn.jsdelivr.net/npm/@fontsource/noto-serif-sc@5.3.1/500.css',
        'https://cdn.jsdelivr.net/npm/@fontsource/noto-serif-sc@5.3.1/700.css'],
      ['https://unpkg.com/@fontsource/noto-serif-sc@5.3.1/500.css',
        'https://unpkg.com/@fontsource/noto-serif-sc@5.3.1/700.css'],
      ['https://fonts.googleapis.com/css2?family=Noto+Serif+SC:wght@500;700&display=swap'],
    ]);
  });

  it('builds the card stack from the family and the sans or serif fallback', () => {
    expect(fontStack(FONTS[0])).toMatch(/^"LXGW WenKai", "Noto Serif SC", "Source Han Serif SC", /);
    expect(fontStack(FONTS[11])).toMatch(/^"Smiley Sans Oblique", -apple-system,/);
  });

  it.each([
    ['serif', SERIF_FALLBACK_STACK, ['"Songti SC"', 'SimSun', '"Noto Serif CJK SC"']],
    ['sans', SANS_STACK, ['"PingFang SC"', '"Microsoft YaHei"', '"Noto Sans CJK SC"']],
    ['Latin serif', LATIN_SERIF_STACK, ['"Songti SC"', 'SimSun', '"Noto Serif CJK SC"']],
    ['monospace', MONO_STACK, ['"PingFang SC"', '"Microsoft YaHei"', '"Noto Sans CJK SC"']],
  ])('names Chinese faces of macOS, Windows and Linux in the %s stack, an emoji face after its generic family', (_name, stack, chinese) => {
    const families = stack.split(', ');
    for (const f of chinese) expect(families).toContain(f);
    const generic = families.findIndex((f) => ['serif', 'sans-serif', 'monospace'].includes(f));
    for (const emoji of ['"Apple Color Emoji"', '"Segoe UI Emoji"', '"Noto Color Emoji"']) {
      expect(families.indexOf(emoji)).toBeGreaterThan(generic);
    }
  });
});

describe('card font resolution', () => {
  const custom = customFontEntry({ id: 'custom-1', name: '我的', family: 'TessaroCustom_custom-1', fileName: '我的.otf' });
  const list = [...FONTS, custom];
  it.each([
    ['override naming a listed font', 'noto-sans-sc', { 2: 'custom-1' }, 2, 'custom-1'],
    ['override of another card', 'noto-sans-sc', { 1: 'custom-1' }, 2, 'noto-sans-sc'],
    ['override naming a removed font', 'smiley-sans', { 0: 'custom-gone' }, 0, 'smiley-sans'],
    ['unknown deck font', 'custom-gone', {}, 0, 'lxgw-wenkai'],
  ])('%s', (_, fontId, overrides, index, expected) => {
    expect(resolveCardFont(list, fontId, overrides as Record<string, string>, index).id).toBe(expected);
  });
});

describe('imported font names', () => {
  it.each([
    ['My Font.TTF', 'My Font'],
    [' 书法 .woff2', '书法'],
    ['a.woff', 'a'],
    ['.otf', '自定义字体'],
    ['font.ttf.zip', 'font.ttf.zip'],
  ])('%j → %j', (file, name) => expect(customFontName(file)).toBe(name));
});
