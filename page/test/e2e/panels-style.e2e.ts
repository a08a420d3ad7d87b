// The style and content panels in a real Chromium, driving the card they restyle.
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { openHarness } from '../harness/server.mjs';
import { GROUP_MS } from '../../src/shell/storage/style-history';
import { seedNextLoad } from './host-process';

const here = path.dirname(fileURLToPath(import.meta.url));
let page: Page;
let close: () => Promise<void>;
let errors: Error[];

beforeAll(async () => {
  ({ page, close, errors } = await openHarness('panels', { viewport: { width: 760, height: 560 } }));
  // time flows as usual (each test reloads the page); the tests jump past the undo grouping instead of waiting it out
  await page.context().clock.install();
});

afterAll(async () => {
  expect(errors.map(String)).toEqual([]);
  await close?.();
});

async function fresh(query = '') {
  await seedNextLoad(page, {}, { clear: true });
  await page.goto(page.url().replace(/\?.*$/, '') + query);
  await page.waitForFunction(() => window.pavuReady === true);
}

beforeEach(() => fresh());

const pixel = (x: number, y: number) => page.evaluate(([px, py]) => window.pavuPanels.pixel(px, py), [x, y] as const);
const prefs = () => page.evaluate(() => window.pavuPanels.prefs());
const lastToast = () => page.evaluate(() => window.pavuPanels.toasts().at(-1));
const undo = () => page.evaluate(() => window.pavuPanels.undo());
const near = (rgba: number[], hex: string, tol = 10) => {
  const n = parseInt(hex.slice(1), 16);
  return [(n >> 16) & 255, (n >> 8) & 255, n & 255].every((c, i) => Math.abs(rgba[i] - c) <= tol);
};
const tab = (name: string) => page.getByRole('tab', { name, exact: true }).click();
const section = (title: string) => page.getByRole('button', { name: new RegExp(`^${title}`) }).click();
const hexField = () => page.getByLabel('十六进制颜色');
/** Waits until the card's corner pixel (stage background) satisfies the check. */
const cornerBecomes = (check: (rgba: number[]) => boolean, x = 6, y = 6) =>
  expect.poll(async () => check(await pixel(x, y)), { timeout: 3000 }).toBe(true);

async function pngOf(width: number, height: number): Promise<Buffer> {
  const base64 = await page.evaluate(([w, h]) => {
    const c = document.createElement('canvas');
    c.width = w;
    c.height = h;
    const ctx = c.getContext('2d')!;
    const g = ctx.createLinearGradient(0, 0, w, h);
    g.addColorStop(0, '#1E3A8A');
    g.addColorStop(0.7, '#1E3A8A');
    g.addColorStop(1, '#F97316');
    ctx.fillStyle = g;
    ctx.fillRect(0, 0, w, h);
    return c.toDataURL('image/png').split(',')[1];
  }, [width, height] as const);
  return Buffer.from(base64, 'base64');
}

describe('style tab', { timeout: 120_000 }, () => {
  it('choosing a theme repaints the card, one undo brings the old one back', async () => {
    const before = await pixel(6, 6);
    expect(near(before, '#F7F6F2', 12)).toBe(true);
    await page.getByRole('button', { name: '灵感小票', exact: true }).click();
    await cornerBecomes((p) => near(p, '#23252A', 14));
    const p = await prefs();
    expect(p.themeId).toBe('receipt-memo');
    expect(p.recentThemes[0]).toBe('receipt-memo');
    await expect.poll(() => page.getByRole('button', { name: /^近期 \(1\)/ }).count()).toBe(1);
    await undo();
    await cornerBecomes((px) => near(px, '#F7F6F2', 12));
  });

  it('a background scene repaints the stage and is undone in one step', async () => {
    await section('背景配色');
    await page.getByRole('tab', { name: '设计' }).click();
    await page.getByRole('button', { name: '日蚀光环' }).click();
    await cornerBecomes((p) => p[0] + p[1] + p[2] < 120);
    expect((await prefs()).typography.background).toMatchObject({ mode: 'scene', presetId: 'sun-halo' });
    const status = () => page.getByRole('button', { name: /^背景配色/ }).textContent();
    // the status names the preset under the pointer, then the chosen background
    await expect.poll(status).toContain('日蚀光环 · 黑金日珥');
    await page.mouse.move(1, 1);
    await expect.poll(status).toContain('设计 · 日蚀光环');
    await undo();
    await cornerBecomes((p) => near(p, '#F7F6F2', 12));
  });

  it('a custom solid colour from the picker: hex field, square and strip', async () => {
    await section('背景配色');
    await page.getByRole('tab', { name: '纯色' }).click();
    await page.getByRole('button', { name: /自定义纯色/ }).click();
    // opening the custom row switches to the custom solid at once
    await cornerBecomes((p) => near(p, '#EFE7D8', 6));
    // later than the history's 450 ms grouping, so the colour is an undo step of its own
    await page.clock.fastForward(GROUP_MS + 50);
    await hexField().fill('#1d4ed8');
    await cornerBecomes((p) => near(p, '#1D4ED8', 6));
    expect((await prefs()).typography.background).toMatchObject({ mode: 'solid', solidColor: '#1D4ED8' });
    expect((await prefs()).typography.background.presetId).toBeUndefined();
    await undo();
    await cornerBecomes((p) => near(p, '#EFE7D8', 6));

    // leaving the field: three digits expand, other text is dropped
    await hexField().fill('abc');
    await hexField().blur();
    await expect.poll(async () => (await prefs()).typography.background.solidColor).toBe('#AABBCC');
    await hexField().fill('xyz');
    await hexField().blur();
    await expect.poll(() => hexField().inputValue()).toBe('#AABBCC');

    // hue strip at its left end (red), then the square's top-right corner: pure red
    const strip = (await page.getByTestId('picker-hue').boundingBox())!;
    await page.mouse.move(strip.x + strip.width / 2, strip.y + strip.height / 2);
    await page.mouse.down();
    await page.mouse.move(strip.x - 20, strip.y + strip.height / 2, { steps: 3 });
    await page.mouse.up();
    const square = (await page.getByTestId('picker-sv').boundingBox())!;
    await page.mouse.move(square.x + square.width / 2, square.y + square.height / 2);
    await page.mouse.down();
    await page.mouse.move(square.x + square.width + 30, square.y - 30, { steps: 4 });
    await page.mouse.up();
    await expect.poll(async () => (await prefs()).typography.background.solidColor).toBe('#FF0000');
    await page.getByRole('button', { name: '收起取色器' }).click();
    expect(await hexField().count()).toBe(0);
  });

  it('a gradient end point repaints its corner and drops the preset’s middle colour', async () => {
    await section('背景配色');
    await page.getByRole('tab', { name: '渐变' }).click();
    await page.getByRole('button', { name: '深海幽蓝' }).click();
    const W = 1080;
    const H = 1440;
    await cornerBecomes((p) => near(p, '#2C5364', 24), W - 4, H - 4);
    await page.clock.fastForward(GROUP_MS + 50);
    await page.getByRole('button', { name: /终点/ }).click();
    await hexField().fill('#ff2200');
    await cornerBecomes((p) => p[0] > 200 && p[2] < 60, W - 4, H - 4);
    const bg = (await prefs()).typography.background;
    expect(bg).toMatchObject({ mode: 'gradient', gradientFrom: '#0F2027', gradientTo: '#FF2200' });
    expect(bg.gradientVia).toBeUndefined();
    await undo();
    await cornerBecomes((p) => near(p, '#2C5364', 24), W - 4, H - 4);
    // choosing a theme afterwards returns to the theme's background and closes the picker
    await page.getByRole('button', { name: /终点/ }).click();
    await page.getByRole('button', { name: '大刊封面', exact: true }).click();
    expect(await hexField().count()).toBe(0);
    expect((await prefs()).typography.background.mode).toBe('theme');
    expect(await page.getByRole('tab', { name: '渐变' }).getAttribute('aria-selected')).toBe('true');
  });

  it('the decoration mark and the publishing switch follow each other', async () => {
    await section('光影与质感精修');
    await page.getByRole('button', { name: '不显示', exact: true }).click();
    await tab('排版');
    await section('出版级细节');
    const sw = page.getByRole('switch', { name: '显示装饰引号 / 线框细节' });
    expect(await sw.getAttribute('aria-checked')).toBe('false');
    await sw.click();
    expect((await prefs()).typography.decorMarkStyle).toBe('theme');
  });
});

describe('surface-only choices and resets', { timeout: 120_000 }, () => {
  it('a theme without a card surface hides the card choices and disables the tilt', async () => {
    await section('背景配色');
    await section('光影与质感精修');
    expect(await page.getByRole('group', { name: '内卡材质' }).count()).toBe(1);
    expect(await page.getByRole('button', { name: '纸页叠层' }).count()).toBe(1);
    await page.getByRole('button', { name: /^全部 \(32\)/ }).click();
    await page.getByRole('button', { name: '瑞士网格', exact: true }).click();
    for (const name of ['内卡材质', '卡片圆角', '卡片阴影']) expect(await page.getByRole('group', { name }).count()).toBe(0);
    expect(await page.getByRole('button', { name: '纸页叠层' }).count()).toBe(0);
    expect(await page.getByRole('button', { name: '丝带书签' }).count()).toBe(0);
    expect(await page.getByRole('button', { name: '巨字淡影' }).count()).toBe(1);
    expect(await page.getByRole('button', { name: '微倾展示' }).isDisabled()).toBe(true);
    await tab('排版');
    await section('导出设置');
    expect(await page.getByRole('switch', { name: '透明背景导出悬浮卡片（适配 PPT）' }).count()).toBe(0);
  });

  it('the typography reset also resets the export format and the background', async () => {
    await section('背景配色');
    await page.getByRole('tab', { name: '流光' }).click();
    await page.getByRole('button', { name: '苍蓝冰川' }).click();
    await tab('排版');
    await section('导出设置');
    await page.getByRole('button', { name: 'WebP 轻量' }).click();
    await page.getByRole('button', { name: '恢复默认' }).click();
    const t = (await prefs()).typography;
    expect(t.exportFormat).toBe('png');
    expect(t.background.mode).toBe('theme');
    expect(t.ambientGradientId).toBe('theme');
  });
});

describe('content panels', { timeout: 120_000 }, () => {
  it('refuses a PDF with its message and keeps the photo slot empty', async () => {
    await tab('内容');
    await section('配图与氛围取色');
    await page.getByTestId('file-上传配图').setInputFiles({ name: 'paper.pdf', mimeType: 'application/pdf', buffer: Buffer.from('%PDF-1.4\n%%EOF') });
    await expect.poll(lastToast).toEqual({ text: '请选择图片文件（PNG / JPG / WebP）', tone: 'error' });
    expect(await page.evaluate(() => window.pavuPanels.mediaSize('photo'))).toBeNull();
  });

  it('an image file that does not decode is reported as unreadable', async () => {
    await tab('内容');
    await section('配图与氛围取色');
    await page.getByTestId('file-上传配图').setInputFiles({ name: 'broken.png', mimeType: 'image/png', buffer: Buffer.from('not really a png') });
    await expect.poll(lastToast, { timeout: 10_000 }).toEqual({ text: '无法读取该图片文件', tone: 'error' });
  });

  it('a pasted image becomes the photo, except while a text field has the focus', async () => {
    await tab('内容');
    const paste = (onText: boolean) =>
      page.evaluate(async (intoText) => {
        const c = document.createElement('canvas');
        c.width = 40;
        c.height = 30;
        c.getContext('2d')!.fillRect(0, 0, 40, 30);
        const blob = await new Promise<Blob>((resolve) => c.toBlob((b) => resolve(b!), 'image/png'));
        const data = new DataTransfer();
        data.items.add(new File([blob], 'clip.png', { type: 'image/png' }));
        const target = intoText ? document.querySelector('textarea')! : document.body;
        if (intoText) target.focus();
        else (document.activeElement as HTMLElement | null)?.blur();
        const event = new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true });
        target.dispatchEvent(event);
        return event.defaultPrevented;
      }, onText);
    expect(await paste(true)).toBe(false);
    await page.clock.fastForward(GROUP_MS + 50);
    expect(await page.evaluate(() => window.pavuPanels.mediaSize('photo'))).toBeNull();
    expect(await paste(false)).toBe(true);
    await expect.poll(() => page.evaluate(() => window.pavuPanels.mediaSize('photo')), { timeout: 10_000 }).toMatchObject({ width: 40, height: 30 });
  });

  it('a photo upload is reduced, shown in every mode, and gives a palette', async () => {
    await tab('内容');
    await section('配图与氛围取色');
    const photo = await pngOf(4000, 3000);
    await page.getByTestId('file-上传配图').setInputFiles({ name: 'big.png', mimeType: 'image/png', buffer: photo });
    await expect.poll(lastToast, { timeout: 15_000 }).toEqual({ text: '已加载配图，可在「内容 → 配图与氛围取色」切换样式', tone: 'success' });
    expect(await page.evaluate(() => window.pavuPanels.mediaSize('photo'))).toEqual({ width: 1280, height: 960, type: 'image/webp' });
    // the upload opened the section in the top mode
    expect(await page.getByRole('button', { name: '杂志顶图', exact: true }).getAttribute('aria-pressed')).toBe('true');

    // the card sampled on a 40 px grid
    const signature = () => page.evaluate(() => {
      const { width, height } = window.pavuPanels.card();
      const samples: string[] = [];
      for (let y = 6; y < height; y += 40) for (let x = 6; x < width; x += 40) samples.push(window.pavuPanels.pixel(x, y).slice(0, 3).join(','));
      return samples.join(' ');
    });
    const seen = new Set<string>();
    for (const label of ['不显示', '杂志顶图', '拍立得', '氛围底', '电影字幕']) {
      await page.getByRole('button', { name: label, exact: true }).click();
      await expect.poll(async () => seen.has(await signature())).toBe(false);
      seen.add(await signature());
    }
    expect(seen.size).toBe(5);
    expect(await page.evaluate(() => localStorage.getItem('tessaro_media_photo_mode_v1'))).toBe('"cinema-sub"');

    await page.getByRole('button', { name: '不显示', exact: true }).click();
    await page.getByRole('button', { name: /提取渐变配色/ }).click();
    await expect.poll(lastToast).toEqual({ text: '已从配图提取氛围渐变配色', tone: 'success' });
    const bg = (await prefs()).typography.background;
    expect(bg).toMatchObject({ mode: 'gradient', gradientAngle: 135 });
    expect(near(await pixel(6, 6), bg.gradientFrom, 40)).toBe(true);
    expect(bg.gradientFrom).not.toBe(bg.gradientTo);

    // a stored photo with mode none comes back on top after a restart
    await page.reload();
    await page.waitForFunction(() => window.pavuReady === true);
    await tab('内容');
    await section('配图与氛围取色');
    expect(await page.getByRole('button', { name: '杂志顶图', exact: true }).getAttribute('aria-pressed')).toBe('true');
    await page.getByRole('button', { name: '移除配图' }).click();
    expect(await page.evaluate(() => localStorage.getItem('tessaro_media_photo_v1'))).toBeNull();
  });

  it('shows the QR block on the last card only', async () => {
    await page.evaluate(() => window.pavuPanels.setText('第一张\n\n===\n\n第二张\n\n===\n\n第三张'));
    await tab('内容');
    await section('底部二维码');
    await page.getByRole('switch', { name: '在海报底部显示二维码' }).click();
    await page.getByLabel('二维码内容').fill('https://example.com/pavu');
    await expect.poll(() => page.getByTestId('scan-hint').textContent()).toBe('极易扫描（24B）');
    const corner = { x: 780, y: 1160, w: 300, h: 280 };
    const modules = (index: number) =>
      page.evaluate(([i, r]) => {
        window.pavuPanels.selectCard(i);
        return new Promise<number>((resolve) => setTimeout(() => resolve(window.pavuPanels.countColour('#141413', 24, r)), 50));
      }, [index, corner] as const);
    expect(await page.evaluate(() => window.pavuPanels.card().total)).toBe(3);
    expect(await modules(0)).toBe(0);
    expect(await modules(1)).toBe(0);
    expect(await modules(2)).toBeGreaterThan(800);
  });

  it('a failed QR image upload still turns the block on in image mode', async () => {
    await tab('内容');
    await section('底部二维码');
    await page.getByRole('switch', { name: '在海报底部显示二维码' }).click();
    await page.getByRole('button', { name: '上传现成二维码图' }).click();
    await page.getByRole('switch', { name: '在海报底部显示二维码' }).click();
    expect((await prefs()).qrCode.enabled).toBe(false);
    // the upload button sits in the hidden part: use the section's stored chooser by enabling again
    await page.getByRole('switch', { name: '在海报底部显示二维码' }).click();
    await page.getByTestId('file-上传二维码图').setInputFiles({ name: 'x.pdf', mimeType: 'application/pdf', buffer: Buffer.from('%PDF') });
    await expect.poll(lastToast).toEqual({ text: '请选择图片文件（PNG / JPG / WebP）', tone: 'error' });
    expect((await prefs()).qrCode).toMatchObject({ enabled: true, mode: 'image' });
    await expect.poll(() => page.getByRole('button', { name: /^底部二维码/ }).textContent()).toContain('待上传');
  });

  it('fills in the captured page link only when there is one', async () => {
    await tab('内容');
    await section('底部二维码');
    await page.getByRole('switch', { name: '在海报底部显示二维码' }).click();
    expect(await page.getByRole('button', { name: /填入当前网页链接/ }).count()).toBe(0);
    await fresh('?tab=content&source=' + encodeURIComponent('https://example.com/post/1'));
    await section('底部二维码');
    await page.getByRole('switch', { name: '在海报底部显示二维码' }).click();
    await page.getByRole('button', { name: /填入当前网页链接/ }).click();
    expect((await prefs()).qrCode).toMatchObject({ content: 'https://example.com/post/1', caption: '扫码读原文' });
  });
});

describe('font tab', { timeout: 120_000 }, () => {
  it('an imported font becomes the deck font and survives a reload; removing it falls back', async () => {
    await tab('字体');
    const bytes = await readFile(path.join(here, '../fixtures/DejaVuSansMono-Oblique.ttf'));
    await page.getByTestId('file-导入').setInputFiles({ name: 'DejaVuSansMono-Oblique.ttf', mimeType: 'font/ttf', buffer: bytes });
    await expect.poll(lastToast).toEqual({ text: '已导入本地字体「DejaVuSansMono-Oblique」', tone: 'success' });
    const id = (await prefs()).fontId;
    expect(id).toMatch(/^custom-/);
    await expect.poll(() => page.locator(`[data-font-id="${id}"]`).getAttribute('aria-pressed')).toBe('true');

    await page.reload();
    await page.waitForFunction(() => window.pavuReady === true);
    await tab('字体');
    expect((await prefs()).fontId).toBe(id);
    const row = page.locator(`[data-font-id="${id}"]`);
    expect(await row.getAttribute('aria-pressed')).toBe('true');
    expect(await row.textContent()).toContain('本地');
    expect(await page.getByRole('button', { name: '本地导入' }).count()).toBe(1);

    await page.getByRole('button', { name: '移除此本地字体' }).click();
    await expect.poll(lastToast).toEqual({ text: '已移除本地字体', tone: 'info' });
    expect((await prefs()).fontId).toBe('lxgw-wenkai');
    expect(await row.count()).toBe(0);
  });

  it('a bad font file is refused with the import message', async () => {
    await tab('字体');
    await page.getByTestId('file-导入').setInputFiles({ name: 'broken.ttf', mimeType: 'font/ttf', buffer: Buffer.from('not a font at all') });
    await expect.poll(async () => (await lastToast())?.tone).toBe('error');
    expect((await prefs()).fontId).toBe('lxgw-wenkai');
  });

  it('size buttons stop at the bounds; the typography slider shows 1.45 at its end', async () => {
    await tab('字体');
    await page.getByRole('button', { name: '醒目 130%' }).click();
    for (let i = 0; i < 3; i++) await page.getByRole('button', { name: '增大字号' }).click();
    expect((await prefs()).typography.fontScale).toBe(1.45);
    expect(await page.getByRole('button', { name: '增大字号' }).isDisabled()).toBe(true);
    await tab('排版');
    const thumb = page.getByRole('slider', { name: '字号缩放' });
    expect(await thumb.getAttribute('aria-valuenow')).toBe('1.35');
    expect((await prefs()).typography.fontScale).toBe(1.45);
  });
});
