import { afterAll, describe, expect, it } from 'vitest';
import { DEFAULT_PREFS, DEFAULT_TYPOGRAPHY, GRADIENTS, findTheme, normalizePrefs, type BackgroundSetting, type Prefs, type Typography } from '../src/engine';
import { chooseTheme, editBackground, setBackground, setTypographyField, withoutPreset } from '../src/shell/panels/style/style-edits';
import { backgroundStatus, craftStatus } from '../src/shell/panels/style/status';
import { exportStatus, publishingStatus } from '../src/shell/panels/typography/status';
import { photoStatus, qrStatus, signatureStatus } from '../src/shell/panels/content/status';
import { hsvOf, leftColour, pickerColour, typedColour } from '../src/shell/panels/common/colour-model';
import { modeAfterUpload, reducedSize, restoredPhotoMode, MEDIA_RULES, failureMessage } from '../src/shell/media/media-rules';
import { applyPhotoPalette } from '../src/shell/media/palette';
import { stepFontScale } from '../src/shell/panels/font/FontSizeControl';
import { ratioHint } from '../src/shell/panels/style/RatioPicker';
import { initialBackgroundTab } from '../src/shell/panels/style/BackgroundPanel';
import { scanHint } from '../src/shell/panels/content/QrSection';
import { findRatio } from '../src/engine';

const prefs = (over: Partial<Prefs> = {}): Prefs => normalizePrefs({ ...DEFAULT_PREFS, ...over });
const typo = (over: Partial<Typography>): Typography => ({ ...DEFAULT_TYPOGRAPHY, ...over });
const bg = (over: Partial<BackgroundSetting>): BackgroundSetting => ({ ...DEFAULT_TYPOGRAPHY.background, ...over });

describe('status chips', () => {
  it.each([
    [bg({ mode: 'theme' }), '主题默认'],
    [bg({ mode: 'scene', presetId: 'silk-wave' }), '设计 · 丝绸流体'],
    [bg({ mode: 'scene', presetId: 'gone' }), '设计背景'],
    [bg({ mode: 'solid', presetId: 'klein-art', solidColor: '#002FA7' }), '纯色 · 克莱因蓝'],
    [bg({ mode: 'solid', solidColor: '#123456' }), '纯色 · #123456'],
    [bg({ mode: 'gradient', presetId: 'deep-ocean' }), '渐变 · 深海幽蓝'],
    [bg({ mode: 'gradient', gradientAngle: 45 }), '自定义渐变 · 45°'],
    [bg({ mode: 'mesh', presetId: 'peach-aura' }), '流光 · 晨曦桃霞'],
    [bg({ mode: 'mesh' }), '流光背景'],
  ])('background %#: %s', (background, text) => {
    expect(backgroundStatus(background)).toBe(text);
  });

  it.each([
    [{}, '默认'],
    [{ lightOverlay: 'prism' as const }, '棱镜虹光'],
    // only the first three parts, in the fixed order
    [{ watermarkGlyph: true, accentOverride: '#C94A29', framePresentation: 'mat' as const, paperTexture: 'grid' as const }, '网格 · 装裱 · 点睛色'],
    [{ framePresentation: 'tilt' as const, inkOverride: '#181426', decorMarkStyle: 'none' as const }, '微倾 · 文字色 · 不显示'],
    [{ highlightStyle: 'circle' as const, bookmarkRibbon: true }, '墨圈 · 装饰物'],
  ])('craft %#: %s', (over, text) => {
    expect(craftStatus(typo(over))).toBe(text);
  });

  it.each([
    [{}, '标准'],
    [{ dropCap: true, carouselMode: true }, '首字下沉 · 多图分页'],
    [{ slideNumberStyle: 'dots' as const, showDecorMark: false }, '进度圆点 · 隐藏装饰'],
  ])('publishing %#: %s', (over, text) => {
    expect(publishingStatus(typo(over))).toBe(text);
  });

  it('export settings mention transparency only for themes with a card surface', () => {
    const t = typo({ exportFormat: 'webp', exportScale: 1, transparentCard: true });
    expect(exportStatus(t, findTheme('gallery'))).toBe('WEBP · 1× · 透明');
    expect(exportStatus(t, findTheme('swiss'))).toBe('WEBP · 1×');
    expect(exportStatus(DEFAULT_TYPOGRAPHY, findTheme('gallery'))).toBe('PNG · 2×');
  });

  it('content sections', () => {
    expect(photoStatus(false, 'none')).toBe('可选');
    expect(photoStatus(true, 'none')).toBe('已上传');
    expect(photoStatus(true, 'polaroid')).toBe('拍立得');
    const p = prefs();
    expect(signatureStatus(p)).toBe('默认隐藏');
    expect(
      signatureStatus({ typography: typo({ showAttribution: true }), author: { ...p.author, enabled: true, sealText: ' 砚 ' } }),
    ).toBe('出处 · 署名栏 · 印·砚');
    expect(signatureStatus({ typography: p.typography, author: { ...p.author, sealText: '  ' } })).toBe('默认隐藏');
    const qr = p.qrCode;
    expect(qrStatus(qr, true)).toBe('关闭');
    expect(qrStatus({ ...qr, enabled: true, mode: 'image' }, false)).toBe('待上传');
    expect(qrStatus({ ...qr, enabled: true, mode: 'image' }, true)).toBe('已传码图');
    expect(qrStatus({ ...qr, enabled: true, content: '  ' }, false)).toBe('待填写');
    expect(qrStatus({ ...qr, enabled: true, content: 'https://x.y' }, false)).toBe('已开启');
  });

  it('scan hint shows grade and byte count, nothing for blank content', () => {
    expect(scanHint('   ')).toBeNull();
    expect(scanHint('https://example.com')).toEqual({ text: '极易扫描（19B）', level: 'ideal' });
    expect(scanHint('汉'.repeat(70))?.level).toBe('dense');
  });
});

describe('field couplings', () => {
  it('the decoration mark and its switch stay consistent', () => {
    const off = setTypographyField(prefs(), 'decorMarkStyle', 'none');
    expect(off.typography.showDecorMark).toBe(false);
    const on = setTypographyField(off, 'showDecorMark', true);
    expect(on.typography.decorMarkStyle).toBe('theme');
    const quote = setTypographyField(prefs(), 'decorMarkStyle', 'quote');
    expect(quote.typography.showDecorMark).toBe(true);
    // turning the switch on keeps a chosen style
    expect(setTypographyField(quote, 'showDecorMark', true).typography.decorMarkStyle).toBe('quote');
    expect(setTypographyField(quote, 'showDecorMark', false).typography.decorMarkStyle).toBe('none');
  });

  it('the background sets ambientGradientId', () => {
    const mesh = setBackground(prefs(), bg({ mode: 'mesh', presetId: 'glacier-mist' }));
    expect(mesh.typography.ambientGradientId).toBe('glacier-mist');
    expect(setBackground(mesh, bg({ mode: 'mesh', presetId: 'nope' })).typography.ambientGradientId).toBe('theme');
    expect(setBackground(mesh, bg({ mode: 'scene', presetId: 'silk-wave' })).typography.ambientGradientId).toBe('theme');
  });

  it('choosing a theme returns to its own background, keeps colours and records it as recent', () => {
    let p = setBackground(prefs({ recentThemes: ['klein', 'swiss'] }), bg({ mode: 'mesh', presetId: 'peach-aura', solidColor: '#112233' }));
    p = chooseTheme(p, 'swiss');
    expect(p.themeId).toBe('swiss');
    expect(p.recentThemes).toEqual(['swiss', 'klein']);
    expect(p.typography.background.mode).toBe('theme');
    expect(p.typography.background.presetId).toBeUndefined();
    expect(p.typography.background.solidColor).toBe('#112233');
    expect(p.typography.ambientGradientId).toBe('theme');
    const eight = ['gallery', 'swiss', 'obsidian', 'monolith', 'bookpage', 'washi', 'tategaki', 'klein'];
    expect(chooseTheme({ ...p, recentThemes: eight }, 'cinema').recentThemes).toEqual(['cinema', ...eight.slice(0, 7)]);
    expect(chooseTheme({ ...p, recentThemes: eight }, 'washi').recentThemes).toEqual(['washi', ...eight.filter((id) => id !== 'washi')]);
  });

  it('editing a gradient end point of a three-colour preset drops the middle colour', () => {
    const g = GRADIENTS[0];
    let p = setBackground(prefs(), bg({ mode: 'gradient', presetId: g.id, gradientFrom: g.from, gradientVia: g.via, gradientTo: g.to }));
    p = editBackground(p, (b) => {
      const next = withoutPreset(b, { mode: 'gradient', gradientTo: '#000000' });
      delete next.gradientVia;
      return next;
    });
    expect(p.typography.background).toMatchObject({ mode: 'gradient', gradientFrom: g.from, gradientTo: '#000000' });
    expect(p.typography.background).not.toHaveProperty('gradientVia');
    expect(p.typography.background).not.toHaveProperty('presetId');
  });

  it('the photo palette becomes a 135° three-colour gradient without preset', () => {
    // 48×48: mostly deep blue, a band of orange, a little white
    const px = new Uint8ClampedArray(48 * 48 * 4);
    for (let i = 0; i < 48 * 48; i++) {
      const c = i < 1500 ? [20, 40, 120] : i < 2100 ? [240, 120, 20] : [250, 250, 250];
      px.set([...c, 255], i * 4);
    }
    const p = applyPhotoPalette(setBackground(prefs(), bg({ mode: 'mesh', presetId: 'peach-aura' })), px);
    expect(p.typography.background).toMatchObject({ mode: 'gradient', gradientAngle: 135, gradientFrom: '#142878' });
    expect(p.typography.background.gradientVia).toBeDefined();
    expect(p.typography.background.gradientTo).toBe('#F07814');
    expect(p.typography.background.presetId).toBeUndefined();
    expect(p.typography.ambientGradientId).toBe('theme');
  });
});

describe('colour picker rules', () => {
  it('adopts six typed digits at once, upper-cased', () => {
    expect(typedColour('#7c3aed')).toBe('#7C3AED');
    expect(typedColour('7c3aed')).toBe('#7C3AED');
    expect(typedColour('#7c3ae')).toBeNull();
    expect(typedColour('#abc')).toBeNull();
    expect(typedColour('#7c3aeg')).toBeNull();
  });

  it('normalises three-digit forms on leaving, and rejects other text', () => {
    expect(leftColour('abc')).toBe('#AABBCC');
    expect(leftColour('#ABC')).toBe('#AABBCC');
    expect(leftColour('xyz')).toBeNull();
    expect(leftColour('')).toBeNull();
  });

  it('starts from the given colour, or #EFE7D8 for anything else', () => {
    expect(pickerColour('#7c3aed')).toBe('#7C3AED');
    expect(pickerColour('rgba(0,0,0,1)')).toBe('#EFE7D8');
    expect(pickerColour(undefined)).toBe('#EFE7D8');
  });

  it('keeps its hue for greys, whites and blacks taken from outside', () => {
    expect(hsvOf('#808080', 210).h).toBe(210);
    expect(hsvOf('#000000', 30).h).toBe(30);
    expect(hsvOf('#FF0000', 210).h).toBe(0);
  });
});

describe('media', () => {
  it.each([
    [4000, 3000, MEDIA_RULES.photo.longestSide, 1280, 960],
    [3000, 4000, MEDIA_RULES.photo.longestSide, 960, 1280],
    [200, 100, MEDIA_RULES.avatar.longestSide, 200, 100],
    [1000, 1000, MEDIA_RULES.qr.longestSide, 512, 512],
    [5000, 2, MEDIA_RULES.avatar.longestSide, 256, 1],
  ])('%i × %i reduced to %i px is %i × %i', (w, h, longest, ew, eh) => {
    expect(reducedSize(w, h, longest)).toEqual({ width: ew, height: eh });
  });

  it('photo modes after an upload and at start', () => {
    expect(modeAfterUpload('polaroid')).toBe('polaroid');
    expect(modeAfterUpload('none')).toBe('top');
    expect(restoredPhotoMode('none', true)).toBe('top');
    expect(restoredPhotoMode('backdrop', true)).toBe('backdrop');
    expect(restoredPhotoMode('bogus', true)).toBe('top');
    expect(restoredPhotoMode('backdrop', false)).toBe('none');
  });

  it('failure messages fall back to the upload text', () => {
    expect(failureMessage(new Error('无法读取该图片文件'), '加载配图失败')).toBe('无法读取该图片文件');
    expect(failureMessage(new Error(''), '加载配图失败')).toBe('加载配图失败');
    expect(failureMessage(null, '上传头像失败')).toBe('上传头像失败');
  });
});

describe('panel controls', () => {
  it('font size buttons step by 0.05, rounded, within 0.75 … 1.45', () => {
    expect(stepFontScale(1.25, 1)).toBe(1.3);
    expect(stepFontScale(1.43, 1)).toBe(1.45);
    expect(stepFontScale(0.77, -1)).toBe(0.75);
    expect(stepFontScale(0.1 + 0.2 + 0.65, 1)).toBe(1);
  });

  it('ratio buttons read the first platform, the long format 长图 / 自适应', () => {
    expect(ratioHint(findRatio('3:4'))).toEqual({ title: '3:4', hint: '小红书' });
    expect(ratioHint(findRatio('16:9'))).toEqual({ title: '16:9', hint: 'X' });
    expect(ratioHint(findRatio('auto'))).toEqual({ title: '长图', hint: '自适应' });
  });

  it('the background panel opens on the mode, or mesh / solid for the theme background', () => {
    expect(initialBackgroundTab('gradient', false)).toBe('gradient');
    expect(initialBackgroundTab('theme', true)).toBe('mesh');
    expect(initialBackgroundTab('theme', false)).toBe('solid');
  });
});

describe('media storage', () => {
  const store = new Map<string, string>();
  const memory = {
    getItem: (k: string) => store.get(k) ?? null,
    setItem: (k: string, v: string) => void store.set(k, v),
    removeItem: (k: string) => void store.delete(k),
  };
  afterAll(() => {
    delete (globalThis as { localStorage?: unknown }).localStorage;
  });

  it('reads back only image data URLs and known photo modes', async () => {
    Object.assign(globalThis, { localStorage: memory });
    const { readMedia, writeMedia, readPhotoMode, writePhotoMode, MEDIA_KEYS, PHOTO_MODE_KEY } = await import('../src/shell/media/storage');
    writeMedia('photo', 'data:image/webp;base64,AAAA');
    expect(store.get(MEDIA_KEYS.photo)).toBe('"data:image/webp;base64,AAAA"');
    expect(readMedia('photo')).toBe('data:image/webp;base64,AAAA');
    writeMedia('photo', null);
    expect(store.has(MEDIA_KEYS.photo)).toBe(false);
    for (const stored of ['{not json', '42', '"https://example.com/a.png"', '"data:text/html,<b>"']) {
      store.set(MEDIA_KEYS.avatar, stored);
      expect(readMedia('avatar')).toBeNull();
    }
    writePhotoMode('polaroid');
    expect(readPhotoMode()).toBe('polaroid');
    store.set(PHOTO_MODE_KEY, '"sideways"');
    expect(readPhotoMode()).toBe('none');
  });

  it('ignores a storage that refuses writes', async () => {
    Object.assign(globalThis, {
      localStorage: { ...memory, setItem: () => { throw new Error('QuotaExceededError'); } },
    });
    const { writeMedia } = await import('../src/shell/media/storage');
    expect(() => writeMedia('qr', 'data:image/webp;base64,BBBB')).not.toThrow();
  });
});
