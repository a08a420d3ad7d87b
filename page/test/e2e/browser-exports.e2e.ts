// Browser mode of the real program (pavu --serve, no display) in Debian's Chromium: exports
// reach the person at the browser as downloads and on the browser's clipboard, and the
// controls that only work beside the host's desktop are gone.
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { crc32 } from 'node:zlib';
import { chromium, type Browser, type BrowserContext, type Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { CHROMIUM_ARGS } from '../harness/server.mjs';
import { readZip } from '../harness/zip-read';
import { pavuBin, reloadWithStorage, startPavu, stop, studioCall, tempHome, waitFor, type Pavu } from './host-process';
import { imageSize, pdfFacts, psnr, rasterisePdf } from './pdf-check';

const THREE = '# 夏日\n\n===\n\n## 第二部分\n\n内容\n\n===\n\n最后一句。后面';
const PNG_SIGNATURE = '89504e470d0a1a0a';
const today = () => {
  const d = new Date();
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
};
/** Width and height from a PNG's header. */
const pngSize = (png: Buffer) => [png.readUInt32BE(16), png.readUInt32BE(20)];

const shots = process.env.PAVU_SHOTS;
async function shot(page: Page, name: string) {
  if (!shots) return;
  mkdirSync(shots, { recursive: true });
  await page.screenshot({ path: join(shots, `${name}.png`) });
}

describe('exports in browser mode', () => {
  const home = tempHome();
  const exportDir = join(home.dir, 'exports');
  let pavu: Pavu;
  let browser: Browser;
  let context: BrowserContext;
  let page: Page;
  let savedCard: Buffer;
  let statusAnswered: Promise<unknown>;
  let deckCards: Buffer[] = [];

  const toast = () => page.textContent('[data-testid=toast] .toast-text');
  const download = async (button: string) => {
    const [file] = await Promise.all([page.waitForEvent('download', { timeout: 30_000 }), page.getByRole('button', { name: button, exact: true }).click()]);
    return { name: file.suggestedFilename(), bytes: readFileSync((await file.path())!) };
  };
  const openTab = async (tab: string) => {
    if ((await page.locator('[data-testid=preferences]').count()) === 0) await page.getByRole('button', { name: '偏好设置' }).click();
    await page.click(`.prefs-tab[data-tab=${tab}]`);
    await page.waitForSelector(`.prefs-tab[data-tab=${tab}][data-state=active]`);
  };

  beforeAll(async () => {
    if (!existsSync(pavuBin)) throw new Error(`${pavuBin} is missing: run \`make build\``);
    writeFileSync(join(home.dir, 'settings.json'), JSON.stringify({ exportDir, autoSaveToDefault: false, lastSeenVersion: '0.5.1' }));
    pavu = startPavu(home.dir, ['--serve'], { DISPLAY: '', WAYLAND_DISPLAY: '' });
    const line = await waitFor('the address line', () => /^Pavu studio: (http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f]{32})$/m.exec(pavu.output()));
    const url = new URL(line[1]);
    browser = await chromium.launch({ executablePath: process.env.PAVU_CHROMIUM || '/usr/bin/chromium', args: CHROMIUM_ARGS });
    context = await browser.newContext({ acceptDownloads: true, viewport: { width: 1280, height: 800 } });
    await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: url.origin });
    page = await context.newPage();
    await page.goto(url.href);
    // the page's own status answer is what decides the banner
    statusAnswered = page.waitForResponse((r) => r.url().endsWith('/api/call') && /Studio\.Status/.test(r.request().postData() ?? ''));
    await reloadWithStorage(page, {
      tessaro_draft_latest: { id: 'compose-autosave', createdAt: 1, input: { text: THREE, attribution: '', kicker: '' } },
      tessaro_prefs_v2: { typography: { exportFormat: 'png', exportScale: 1 } },
    });
    await page.waitForSelector('button:has-text("全部 3 张"):not([disabled])', { timeout: 30_000 });
  });

  afterAll(async () => {
    await browser?.close();
    if (pavu) expect(await stop(pavu)).toEqual({ code: 0, signal: null });
    home.remove();
  });

  it('shows no shortcut banner, chip or desktop controls, and explains them in the preferences', async () => {
    // the host cannot register the shortcut without a display: a desktop studio would show the banner
    const status = await studioCall(page, 'Studio.Status');
    expect((status.result as { shortcutError: string }).shortcutError).not.toBe('');
    await statusAnswered;
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    await shot(page, 'browser-mode-studio');
    expect(await page.locator('[data-testid=capture-banner]').count()).toBe(0);
    expect(await page.locator('.shortcut-chip').count()).toBe(0);
    expect(await page.getByRole('button', { name: '隐藏到菜单栏' }).count()).toBe(0);

    await openTab('general');
    await shot(page, 'browser-mode-general');
    const general = await page.textContent('[data-testid=preferences]');
    expect(general).toContain('浏览器模式');
    expect(general).toContain(exportDir);
    for (const gone of ['开机自动启动 Pavu', '导出完成后自动在访达中显示', '选择文件夹', '辅助功能划词权限']) expect(general).not.toContain(gone);
    expect(await page.getByRole('button', { name: '打开', exact: true }).count()).toBe(0);

    await openTab('shortcuts');
    await shot(page, 'browser-mode-shortcuts');
    expect(await page.locator('[data-testid=global-shortcut]').count()).toBe(0);
    expect(await page.textContent('[data-testid=preferences]')).toContain('浏览器模式下不能在这里录制');
    await page.keyboard.press('Escape');
    await page.waitForSelector('[data-testid=preferences]', { state: 'detached' });
  });

  it('downloads the current card as a PNG with the studio name, leaving the export folder alone', async () => {
    const file = await download('下载 PNG');
    expect(file.name).toBe(`夏日-01-封面-${today()}.png`);
    expect(file.bytes.subarray(0, 8).toString('hex')).toBe(PNG_SIGNATURE);
    savedCard = file.bytes;
    await expect.poll(toast).toBe(`已下载 ${file.name}`);
    expect(await page.locator('[data-testid=toast] .toast-action').count()).toBe(0);
    expect(existsSync(exportDir) ? readdirSync(exportDir) : []).toEqual([]);
  });

  it('downloads the deck as one ZIP of the card files, and with direct saving the host writes the folder too', async () => {
    await openTab('general');
    await page.getByRole('switch', { name: '直接保存到默认位置' }).click();
    await expect.poll(async () => JSON.parse(readFileSync(join(home.dir, 'settings.json'), 'utf8')).autoSaveToDefault).toBe(true);
    await page.keyboard.press('Escape');
    await page.waitForSelector('[data-testid=preferences]', { state: 'detached' });

    const file = await download('全部 3 张');
    const folder = `夏日-3张-${today()}`;
    expect(file.name).toBe(`${folder}.zip`);
    const entries = readZip(file.bytes);
    expect(entries.map((e) => e.name)).toEqual(['01-封面-夏日.png', '02-第二部分.png', '03-最后一句.png']);
    for (const e of entries) {
      expect(e.crc).toBe(crc32(e.bytes));
      expect(e.bytes.subarray(0, 8).toString('hex')).toBe(PNG_SIGNATURE);
      expect(pngSize(e.bytes)).toEqual(pngSize(savedCard));
    }
    await expect.poll(toast, { timeout: 20_000 }).toBe(`已下载 3 张组图：${folder}.zip`);
    await shot(page, 'browser-mode-deck-downloaded');
    const written = join(exportDir, folder);
    expect(readdirSync(written).sort()).toEqual(entries.map((e) => e.name));
    for (const e of entries) expect(readFileSync(join(written, e.name)).equals(e.bytes)).toBe(true);
    deckCards = entries.map((e) => e.bytes);
  });

  it('downloads the deck as one PDF whose pages are the cards, and the host keeps its copy', async () => {
    await page.getByRole('button', { name: '更多导出方式' }).click();
    const [file] = await Promise.all([page.waitForEvent('download', { timeout: 30_000 }), page.getByRole('button', { name: '下载 PDF' }).click()]);
    const name = `夏日-3张-${today()}.pdf`;
    expect(file.suggestedFilename()).toBe(name);
    await expect.poll(toast, { timeout: 20_000 }).toBe(`已下载 PDF：${name}`);
    const pdf = (await file.path())!;
    expect(pdfFacts(pdf)).toEqual({ title: '夏日', pages: 3, sizes: Array(3).fill([1080, 1440]) });
    expect(readFileSync(join(exportDir, name)).equals(readFileSync(pdf))).toBe(true);
    const dir = mkdtempSync(join(tmpdir(), 'pavu-cards-'));
    // a point of the page is a card unit: the cards' pixels per unit give the resolution
    const pages = rasterisePdf(pdf, (72 * pngSize(deckCards[0])[0]) / 1080);
    try {
      expect(pages.files).toHaveLength(deckCards.length);
      for (const [i, page] of pages.files.entries()) {
        const card = join(dir, `${i}.png`);
        writeFileSync(card, deckCards[i]);
        expect(imageSize(page)).toEqual(imageSize(card));
        expect(psnr(page, card)).toBeGreaterThanOrEqual(35);
      }
    } finally {
      pages.remove();
      rmSync(dir, { recursive: true, force: true });
    }
  }, 120_000); // pages rasterised at twice the cards' size

  it("copies the card onto the browser's clipboard, and says so when the browser refuses", async () => {
    await page.getByRole('button', { name: '复制', exact: true }).click();
    await expect.poll(toast).toBe('已复制高清海报到剪贴板，可直接粘贴到小红书 / X / 微信');
    const copied = await page.evaluate(async () => {
      const [item] = await navigator.clipboard.read();
      const blob = await item.getType('image/png');
      return { types: item.types, bytes: Array.from(new Uint8Array(await blob.arrayBuffer())) };
    });
    expect(copied.types).toContain('image/png');
    const png = Buffer.from(copied.bytes);
    expect(png.subarray(0, 8).toString('hex')).toBe(PNG_SIGNATURE);
    expect(pngSize(png)).toEqual(pngSize(savedCard));

    await page.evaluate(() => {
      Object.defineProperty(navigator.clipboard, 'write', { value: () => Promise.reject(new DOMException('Write permission denied.', 'NotAllowedError')) });
    });
    await page.getByRole('button', { name: '复制', exact: true }).click();
    await expect.poll(toast).toBe('复制失败：浏览器拒绝了剪贴板写入，请允许本页使用剪贴板，或改用下载');
  });
});
