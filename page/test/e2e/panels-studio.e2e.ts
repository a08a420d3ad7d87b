// The panels inside the built studio page: every edit reaches the rendered preview and
// the header's undo takes it back. The page runs without a host (the bridge falls back).
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { chromium, type BrowserContext, type Page } from 'playwright-core';
import { builtStudio, CHROMIUM_ARGS, serveDir } from '../harness/server.mjs';
import { FONTS } from '../../src/engine/fonts/catalog';
import { STYLESHEET_TIMEOUT_MS } from '../../src/engine/fonts/loader';
import { GROUP_MS } from '../../src/shell/storage/style-history';
import { seedNextLoad } from './host-process';

const here = path.dirname(fileURLToPath(import.meta.url));
const fixtures = path.resolve(here, '../fixtures');
let work: string;
let site: { dir: string; release(): Promise<void> };
let server: { url: string; close(): Promise<void> };
let context: BrowserContext;
let page: Page;
const errors: Error[] = [];

beforeAll(async () => {
  work = await mkdtemp(path.join(tmpdir(), 'pavu-panels-studio-'));
  site = await builtStudio();
  server = await serveDir(site.dir);
  context = await chromium.launchPersistentContext(path.join(work, 'profile'), {
    executablePath: process.env.PAVU_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: CHROMIUM_ARGS,
    viewport: { width: 760, height: 560 },
  });
  // no font network in tests: web fonts fail at once and the preview uses its fallback
  await context.route(/^https?:\/\/(?!127\.0\.0\.1)/, (route) => route.abort());
  // time flows as usual; the tests jump past the undo grouping and font timeouts instead of waiting them out
  await context.clock.install();
  page = context.pages()[0] ?? (await context.newPage());
  page.on('pageerror', (e) => errors.push(e));
});

afterAll(async () => {
  expect(errors.map(String)).toEqual([]);
  await context?.close();
  await server?.close();
  await site?.release();
  if (work) await rm(work, { recursive: true, force: true });
});

async function open() {
  await page.goto(server.url + 'index.html');
  await page.getByRole('img', { name: '海报预览' }).waitFor({ timeout: 45_000 });
}

beforeEach(async () => {
  await seedNextLoad(page, {}, { clear: true });
  await open();
});

/** RGBA of the preview image at pixel coordinates (the preview has the export's 2× size). */
const pixel = (x: number, y: number) =>
  page.evaluate(([px, py]) => {
    const img = document.querySelector<HTMLCanvasElement>('.preview-source')!;
    const c = document.createElement('canvas');
    c.width = img.width;
    c.height = img.height;
    const ctx = c.getContext('2d')!;
    ctx.drawImage(img, 0, 0);
    return Array.from(ctx.getImageData(px, py, 1, 1).data);
  }, [x, y] as const);
const countColour = (hex: string, tol: number, r: { x: number; y: number; w: number; h: number }) =>
  page.evaluate(([h, t, reg]) => {
    const img = document.querySelector<HTMLCanvasElement>('.preview-source')!;
    const c = document.createElement('canvas');
    c.width = img.width;
    c.height = img.height;
    const ctx = c.getContext('2d')!;
    ctx.drawImage(img, 0, 0);
    const d = ctx.getImageData(reg.x, reg.y, reg.w, reg.h).data;
    const n = parseInt(h.slice(1), 16);
    const rgb = [(n >> 16) & 255, (n >> 8) & 255, n & 255];
    let count = 0;
    for (let i = 0; i < d.length; i += 4) if (rgb.every((v, k) => Math.abs(d[i + k] - v) <= t)) count++;
    return count;
  }, [hex, tol, r] as const);
const near = (rgba: number[], hex: string, tol: number) => {
  const n = parseInt(hex.slice(1), 16);
  return [(n >> 16) & 255, (n >> 8) & 255, n & 255].every((c, i) => Math.abs(rgba[i] - c) <= tol);
};
const becomes = (check: (rgba: number[]) => boolean, x = 12, y = 12) =>
  expect.poll(async () => check(await pixel(x, y)), { timeout: 8000 }).toBe(true);
const undo = () => page.getByRole('button', { name: '撤销样式更改' }).click();
const tab = (name: string) => page.getByRole('tab', { name, exact: true }).click();
const section = (title: string) => page.getByRole('button', { name: new RegExp(`^${title}`) }).click();
const toastText = () => page.getByTestId('toast').textContent();
const settle = () => page.clock.fastForward(GROUP_MS + 50); // the next edit is its own undo step

describe('style panels in the studio', { timeout: 120_000 }, () => {
  it('a theme, then one undo', async () => {
    await becomes((p) => near(p, '#F7F6F2', 12));
    await page.getByRole('button', { name: '灵感小票', exact: true }).click();
    await becomes((p) => near(p, '#23252A', 14));
    await undo();
    await becomes((p) => near(p, '#F7F6F2', 12));
  });

  it('a scene, a custom solid and a gradient end point, each undone in one step', async () => {
    await section('背景配色');
    await page.getByRole('tab', { name: '设计' }).click();
    await page.getByRole('button', { name: '日蚀光环' }).click();
    await becomes((p) => p[0] + p[1] + p[2] < 120);
    await undo();
    await becomes((p) => near(p, '#F7F6F2', 12));

    await page.getByRole('tab', { name: '纯色' }).click();
    await page.getByRole('button', { name: /自定义纯色/ }).click();
    await becomes((p) => near(p, '#EFE7D8', 6));
    await settle();
    await page.getByLabel('十六进制颜色').fill('#1d4ed8');
    await becomes((p) => near(p, '#1D4ED8', 6));
    await undo();
    await becomes((p) => near(p, '#EFE7D8', 6));

    await page.getByRole('tab', { name: '渐变' }).click();
    await page.getByRole('button', { name: '深海幽蓝' }).click();
    const [W, H] = [2160, 2880];
    await becomes((p) => near(p, '#2C5364', 24), W - 8, H - 8);
    await settle();
    await page.getByRole('button', { name: /终点/ }).click();
    await page.getByLabel('十六进制颜色').fill('#ff2200');
    await becomes((p) => p[0] > 200 && p[2] < 60, W - 8, H - 8);
    await undo();
    await becomes((p) => near(p, '#2C5364', 24), W - 8, H - 8);
  });
});

describe('content panels in the studio', { timeout: 120_000 }, () => {
  it('a photo is placed on the card; a PDF is refused with its message', async () => {
    await tab('内容');
    await section('配图与氛围取色');
    await page.getByTestId('file-上传配图').setInputFiles({ name: 'paper.pdf', mimeType: 'application/pdf', buffer: Buffer.from('%PDF-1.4') });
    await expect.poll(toastText).toContain('请选择图片文件（PNG / JPG / WebP）');

    const png = await page.evaluate(() => {
      const c = document.createElement('canvas');
      c.width = 1600;
      c.height = 1200;
      const ctx = c.getContext('2d')!;
      ctx.fillStyle = '#0B6E4F';
      ctx.fillRect(0, 0, 1600, 1200);
      return c.toDataURL('image/png').split(',')[1];
    });
    await page.getByTestId('file-上传配图').setInputFiles({ name: 'green.png', mimeType: 'image/png', buffer: Buffer.from(png, 'base64') });
    await expect.poll(toastText, { timeout: 10_000 }).toContain('已加载配图');
    // the magazine top photo fills the upper part of the card
    await expect.poll(() => countColour('#0B6E4F', 10, { x: 0, y: 0, w: 2160, h: 1400 }), { timeout: 8000 }).toBeGreaterThan(100_000);
    await page.getByRole('button', { name: '氛围底', exact: true }).click();
    await expect.poll(() => countColour('#0B6E4F', 10, { x: 0, y: 0, w: 2160, h: 1400 }), { timeout: 8000 }).toBeLessThan(1000);

    // every mode draws a different card
    const signature = () =>
      page.evaluate(() => {
        const img = document.querySelector<HTMLCanvasElement>('.preview-source')!;
        const c = document.createElement('canvas');
        c.width = 54;
        c.height = 72;
        const ctx = c.getContext('2d')!;
        ctx.drawImage(img, 0, 0, 54, 72);
        return Array.from(ctx.getImageData(0, 0, 54, 72).data).join(',');
      });
    const seen = new Set<string>();
    for (const mode of ['不显示', '杂志顶图', '拍立得', '氛围底', '电影字幕']) {
      await page.getByRole('button', { name: mode, exact: true }).click();
      await expect.poll(async () => seen.has(await signature()), { timeout: 8000 }).toBe(false);
      await page.waitForTimeout(300);
      seen.add(await signature());
    }

    // the photo's colour becomes the stage's gradient
    await page.getByRole('button', { name: '不显示', exact: true }).click();
    await page.getByRole('button', { name: /提取渐变配色/ }).click();
    await expect.poll(toastText).toContain('已从配图提取氛围渐变配色');
    await becomes((p) => near(p, '#0B6E4F', 16));
  });

  it('puts the QR block on the last card only', async () => {
    await tab('内容');
    await page.getByLabel('海报文字').fill('第一张\n\n===\n\n第二张\n\n===\n\n第三张');
    await section('底部二维码');
    await page.getByRole('switch', { name: '在海报底部显示二维码' }).click();
    await page.getByLabel('二维码内容').fill('https://example.com/pavu');
    const corner = { x: 1560, y: 2320, w: 600, h: 560 };
    const modules = () => countColour('#141413', 24, corner);
    await page.getByRole('button', { name: '切换到第 3 张' }).click();
    await expect.poll(modules, { timeout: 8000 }).toBeGreaterThan(3000);
    await page.getByRole('button', { name: '切换到第 1 张' }).click();
    await expect.poll(modules, { timeout: 8000 }).toBe(0);
  });
});

describe('font tab in the studio', { timeout: 120_000 }, () => {
  it('an imported font becomes the deck font and is still there after a reload', async () => {
    await tab('字体');
    const bytes = await readFile(path.join(here, '../fixtures/DejaVuSansMono-Oblique.ttf'));
    await page.getByTestId('file-导入').setInputFiles({ name: 'DejaVuSansMono-Oblique.ttf', mimeType: 'font/ttf', buffer: bytes });
    await expect.poll(toastText).toContain('已导入本地字体「DejaVuSansMono-Oblique」');
    const row = page.locator('.pv-font-main', { hasText: 'DejaVuSansMono-Oblique' });
    await expect.poll(() => row.getAttribute('aria-pressed')).toBe('true');
    await expect.poll(() => page.getByText('字体：DejaVuSansMono-Oblique').count(), { timeout: 8000 }).toBe(1);

    await open();
    await tab('字体');
    await expect.poll(() => row.getAttribute('aria-pressed'), { timeout: 8000 }).toBe('true');
    expect(await row.textContent()).toContain('本地');
  });
});

describe('the side panel and keys as a new user meets them', { timeout: 120_000 }, () => {
  const position = () => page.getByTestId('card-position').textContent();

  it('keeps the arrow keys for a focused slider or tab list instead of switching cards', async () => {
    await tab('内容');
    await page.fill('textarea[aria-label="海报文字"]', '甲\n\n===\n\n乙\n\n===\n\n丙');
    await page.getByRole('button', { name: '切换到第 2 张' }).click();
    await expect.poll(position).toContain('2');
    const at = await position();
    await tab('排版');
    const slider = page.getByRole('slider', { name: '行高倍率' });
    const before = await slider.getAttribute('aria-valuenow');
    await slider.focus();
    await page.keyboard.press('ArrowRight');
    // the slider took the key
    await expect.poll(() => slider.getAttribute('aria-valuenow')).not.toBe(before);
    expect(await position()).toBe(at);
    await page.getByRole('tab', { name: '排版' }).focus();
    await page.keyboard.press('ArrowLeft');
    // the tab list moved its own focus
    await expect.poll(() => page.evaluate(() => document.activeElement?.textContent)).toBe('内容');
    expect(await position()).toBe(at);
  });

  it('keeps filters, open sections and toggles across tab switches, and a collapsed photo section stays closed', async () => {
    await page.getByRole('button', { name: /^全部 \(/ }).first().click();
    await section('背景配色');
    await tab('内容');
    await page.locator('button.fmt', { hasText: '更多' }).click();
    await section('配图与氛围取色');
    const png = await page.evaluate(() => {
      const c = document.createElement('canvas');
      c.width = c.height = 64;
      c.getContext('2d')!.fillRect(0, 0, 64, 64);
      return c.toDataURL('image/png').split(',')[1];
    });
    await page.getByTestId('file-上传配图').setInputFiles({ name: 'black.png', mimeType: 'image/png', buffer: Buffer.from(png, 'base64') });
    await expect.poll(toastText, { timeout: 10_000 }).toContain('已加载配图');
    await section('配图与氛围取色'); // the user collapses it
    await tab('版式');
    await tab('内容');
    const expanded = (name: RegExp) => page.getByRole('button', { name }).first().getAttribute('aria-expanded');
    expect(await expanded(/^配图与氛围取色/)).toBe('false');
    expect(await page.locator('button.fmt', { hasText: '更多' }).getAttribute('aria-expanded')).toBe('true');
    await tab('版式');
    expect(await page.getByRole('button', { name: /^全部 \(/ }).first().getAttribute('aria-pressed')).toBe('true');
    expect(await expanded(/^背景配色/)).toBe('true');
  });

  it('names the file buttons by their visible text', async () => {
    await tab('内容');
    await section('配图与氛围取色');
    expect(await page.getByRole('button', { name: '上传配图（或直接拖入 / Cmd+V 粘贴）', exact: true }).count()).toBe(1);
  });

  it('drops the loading mark of a web font left for an imported one', async () => {
    // web fonts' requests never answer
    await page.route(/^https?:\/\/(?!127\.0\.0\.1)/, () => {});
    try {
      await tab('字体');
      await page.getByTestId('file-导入').setInputFiles(path.resolve(fixtures, 'DejaVuSansMono-Oblique.ttf'));
      const imported = page.locator('.pv-font-main', { hasText: 'DejaVuSansMono-Oblique' }).last();
      await imported.waitFor({ timeout: 10_000 });
      // a catalogue web font that is not installed on the test machine
      const web = FONTS.find((f) => f.id === 'moon-stars-kai')!;
      await page.getByRole('button', { name: /^全部 \(/ }).click();
      await page.locator(`.pv-font-main[data-font-id="${web.id}"]`).click();
      await expect.poll(() => page.getByTestId('statusbar').textContent()).toContain('正在加载');
      await imported.click();
      await page.clock.fastForward(STYLESHEET_TIMEOUT_MS + 500); // past the abandoned font's stylesheet timeout
      await expect.poll(() => page.getByTestId('statusbar').textContent()).not.toContain('正在加载');
      expect(await page.locator('.pv-font-state .pv-spinner').count()).toBe(0);
    } finally {
      await page.unrouteAll({ behavior: 'ignoreErrors' });
    }
  });
});
