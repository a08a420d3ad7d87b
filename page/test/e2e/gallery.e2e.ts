// The inspiration gallery, the one-step changers and saved recipes in Debian's Chromium
// against the real program in browser mode (pavu --serve).
import { tmpdir } from 'node:os';
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { chromium, type Browser, type BrowserContext, type Page } from 'playwright-core';
import { CHROMIUM_ARGS } from '../harness/server.mjs';
import { needDisplay, seedNextLoad, startPavu, stop, tempHome, waitFor, type Pavu } from './host-process';

const PREFS_KEY = 'tessaro_prefs_v2';
const RECIPES_KEY = 'tessaro_saved_looks_v1';
// PAVU_SHOTS=folder keeps screenshots for a look.
const shotPath = (name: string) => path.join(process.env.PAVU_SHOTS || tmpdir(), `gallery-${name}.png`);

type StoredPrefs = { themeId: string; fontId: string; ratioId: string; typography: Record<string, unknown> };
type StoredRecipe = Record<string, unknown> & { id: string; name: string; createdAt: number };

describe('inspiration gallery and saved recipes', () => {
  const home = tempHome();
  let pavu: Pavu;
  let url: string;
  let browser: Browser;
  let context: BrowserContext;
  let page: Page;

  const stored = <T>(key: string) => page.evaluate((k) => JSON.parse(localStorage.getItem(k) ?? 'null'), key) as Promise<T>;
  const toast = () => page.textContent('[data-testid=toast] .toast-text');
  const tileIds = () => page.$$eval('.gallery-tile', (tiles) => tiles.map((t) => t.getAttribute('data-look-id')));
  const grid = () => page.$eval('.gallery-grid', (g) => ({ shown: Number(g.getAttribute('data-batch')), kept: Number(g.getAttribute('data-batches')) }));
  const openGallery = async () => {
    await page.getByRole('button', { name: '灵感画廊' }).click();
    await page.waitForSelector('[data-testid=gallery] .gallery-tile');
  };
  const closeGallery = async () => {
    await page.getByRole('button', { name: '关闭灵感画廊' }).click();
    await page.waitForSelector('[data-testid=gallery]', { state: 'detached' });
  };
  // Batch buttons are pressed from inside the page: while thumbnails draw, every outside round trip waits for a tile.
  const press = (label: string) =>
    page.evaluate((l) => {
      const button = [...document.querySelectorAll('[data-testid=gallery] button')].find((b) => b.textContent?.trim() === l);
      if (!button) throw new Error(`no button ${l}`);
      (button as HTMLButtonElement).click();
    }, label);
  const nextBatch = async () => {
    const before = await tileIds();
    await press('换一批');
    await page.waitForFunction((b) => [...document.querySelectorAll('.gallery-tile')].map((t) => t.getAttribute('data-look-id')).join() !== b, before.join());
  };
  /** A fresh page: local storage as given, page-life state (gallery, pairing position) new. */
  const load = async (storage: Record<string, unknown> = {}) => {
    await seedNextLoad(page, storage, { clear: true });
    await page.reload();
    await page.waitForFunction(() => document.documentElement.dataset.ready === 'true');
  };
  const chooseRatio = async (label: string) => {
    await page.getByRole('tab', { name: '版式' }).click();
    await page.locator(`button[aria-label^="${label}"]`).click();
    await expect.poll(async () => (await stored<StoredPrefs>(PREFS_KEY)).ratioId).toBe(label.split(' ')[0]);
  };

  beforeAll(async () => {
    needDisplay();
    pavu = startPavu(home.dir, ['--serve'], { DISPLAY: '' });
    url = (await waitFor('the address line', () => /^Pavu studio: (http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f]{32})$/m.exec(pavu.output())))[1];
    browser = await chromium.launch({ executablePath: process.env.PAVU_CHROMIUM || '/usr/bin/chromium', args: CHROMIUM_ARGS });
    context = await browser.newContext({ viewport: { width: 1280, height: 860 } });
    await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: new URL(url).origin });
    page = await context.newPage();
    await page.goto(url);
    await page.waitForFunction(() => document.documentElement.dataset.ready === 'true');
  });

  afterAll(async () => {
    await browser?.close();
    if (pavu) await stop(pavu);
    home.remove();
  });

  it('keeps its batches while closed, keeps ten at most, and restarts on a filter change', async () => {
    const errors: string[] = [];
    page.on('pageerror', (e) => errors.push(String(e)));
    await load();
    await openGallery();
    const curated = await tileIds();
    expect(curated).toHaveLength(8);
    expect(curated[0]).toBe('curated-magazine-editorial');
    expect(await page.getByRole('button', { name: '上一批' }).count()).toBe(0);
    // Every tile of the first batch is drawn on the user's text.
    await page.waitForFunction(() => document.querySelectorAll('.gallery-tile[data-drawn=true]').length === 8, null, { timeout: 30_000 });
    // Drawn at the width each tile shows, in device pixels: no pixels drawn only to be thrown away.
    const widths = await page.$$eval('.gallery-thumb canvas', (shown) =>
      shown.map((c) => ({ drawn: (c as HTMLCanvasElement).width, shown: Math.ceil(c.parentElement!.clientWidth * devicePixelRatio) })));
    expect(widths).toHaveLength(8);
    for (const w of widths) expect(w.drawn).toBe(Math.min(w.shown, 640));
    expect(widths[0].drawn).toBeLessThan(640);

    const batches = [curated];
    for (let i = 0; i < 3; i++) {
      await nextBatch();
      batches.push(await tileIds());
    }
    expect(new Set(batches.map((b) => b.join())).size).toBe(4);
    expect(batches[3].every((id) => id?.startsWith('lb-'))).toBe(true);

    await closeGallery();
    await openGallery();
    expect(await tileIds()).toEqual(batches[3]);
    expect(await grid()).toEqual({ shown: 3, kept: 4 });
    await press('上一批');
    await expect.poll(tileIds).toEqual(batches[2]);

    // R and Space ask for the next batch too, from the batch shown (the later one is dropped).
    await page.keyboard.press('r');
    await expect.poll(grid).toEqual({ shown: 3, kept: 4 });
    expect(await tileIds()).not.toEqual(batches[3]);
    await page.keyboard.press('Space');
    await expect.poll(grid).toEqual({ shown: 4, kept: 5 });

    // Ten presses: the last nine batches before the newest survive, and "上一批" stops at the oldest.
    const seen: (string | null)[][] = [];
    for (let i = 0; i < 10; i++) {
      await nextBatch();
      seen.push(await tileIds());
    }
    expect(await grid()).toEqual({ shown: 9, kept: 10 });
    for (let i = 0; i < 9; i++) await press('上一批');
    await expect.poll(grid).toEqual({ shown: 0, kept: 10 });
    expect(await page.getByRole('button', { name: '上一批' }).count()).toBe(0);
    expect(await tileIds()).toEqual(seen[0]);

    // A filter drops every batch and starts again from the curated looks of that mood.
    await page.getByRole('button', { name: '暗夜质感' }).click();
    await expect.poll(grid).toEqual({ shown: 0, kept: 1 });
    const dark = await tileIds();
    expect(dark.slice(0, 3)).toEqual(['curated-keynote-spotlight', 'curated-acid-neon-zine', 'curated-museum-gold']);
    expect(new Set(dark).size).toBe(8);
    await closeGallery();
    expect(errors).toEqual([]);
  });

  it('pages forward with 下一批 keeping every batch, and Space presses the focused chip or tile', async () => {
    await load();
    await openGallery();
    const batches = [await tileIds()];
    for (let i = 0; i < 2; i++) {
      await nextBatch();
      batches.push(await tileIds());
    }
    expect(await page.getByRole('button', { name: '下一批' }).count()).toBe(0);
    await press('上一批');
    await press('上一批');
    await expect.poll(grid).toEqual({ shown: 0, kept: 3 });
    await press('下一批');
    await expect.poll(grid).toEqual({ shown: 1, kept: 3 });
    expect(await tileIds()).toEqual(batches[1]);
    await press('下一批');
    await expect.poll(grid).toEqual({ shown: 2, kept: 3 });
    expect(await tileIds()).toEqual(batches[2]);
    expect(await page.getByRole('button', { name: '下一批' }).count()).toBe(0);

    // Space on a focused control presses it and leaves the batches alone.
    await press('上一批');
    await expect.poll(grid).toEqual({ shown: 1, kept: 3 });
    const chip = page.getByRole('button', { name: '书报复古' });
    await chip.focus();
    await page.keyboard.press('Space');
    await expect.poll(() => chip.getAttribute('aria-pressed')).toBe('true');
    expect(await grid()).toEqual({ shown: 0, kept: 1 });
    const tile = page.locator('.gallery-tile').first().getByRole('button', { name: /^选用「/ });
    const title = /^选用「(.*)」$/.exec((await tile.getAttribute('aria-label'))!)![1];
    await tile.focus();
    await page.keyboard.press('Space');
    await page.waitForSelector('[data-testid=gallery]', { state: 'detached' });
    await expect.poll(toast).toBe(`已应用方案「${title}」`);
  });

  it('draws every tile as a miniature of the card its look makes', async () => {
    await load();
    await openGallery();
    await page.waitForFunction(() => document.querySelectorAll('.gallery-tile[data-drawn=true]').length === 8, null, { timeout: 30_000 });
    // Mean difference per channel between two images brought down to 54 px wide, cropped to the shorter.
    const differences = (lookId: string) =>
      page.evaluate((id) => {
        const small = (source: HTMLCanvasElement) => {
          const w = source.width;
          const h = source.height;
          const c = document.createElement('canvas');
          c.width = 54;
          c.height = Math.round((h * 54) / w);
          const g = c.getContext('2d')!;
          g.imageSmoothingQuality = 'high';
          g.drawImage(source, 0, 0, c.width, c.height);
          return g.getImageData(0, 0, c.width, c.height);
        };
        const preview = small(document.querySelector<HTMLCanvasElement>('.preview-image')!);
        return [...document.querySelectorAll<HTMLCanvasElement>('.gallery-tile canvas')].map((tile) => {
          const shown = small(tile);
          let sum = 0;
          let n = 0;
          for (let i = 0; i < Math.min(shown.data.length, preview.data.length); i += 4) {
            for (let k = 0; k < 3; k++) sum += Math.abs(shown.data[i + k] - preview.data[i + k]);
            n += 3;
          }
          return { id: tile.closest('.gallery-tile')!.getAttribute('data-look-id'), own: tile.closest('.gallery-tile')!.getAttribute('data-look-id') === id, difference: sum / n };
        });
      }, lookId);
    const ids = await tileIds();
    for (const index of [0, 5]) {
      const tile = page.locator('.gallery-tile').nth(index);
      const title = (await tile.locator('.gallery-look-title').textContent())!;
      const seq = await page.getAttribute('.preview-image', 'data-seq');
      await tile.locator('.gallery-thumb').click();
      await expect.poll(toast).toBe(`已应用方案「${title}」`);
      await page.waitForFunction((s) => document.querySelector('.preview-image')?.getAttribute('data-seq') !== s, seq);
      // The applied look changes the studio's inputs, so every tile is drawn again.
      await openGallery();
      expect(await tileIds()).toEqual(ids);
      await page.waitForFunction(() => document.querySelectorAll('.gallery-tile[data-drawn=true]').length === 8, null, { timeout: 30_000 });
      const all = await differences(ids[index]!);
      const own = all.find((d) => d.own)!;
      const others = all.filter((d) => !d.own).map((d) => d.difference);
      expect(own.difference, JSON.stringify(all)).toBeLessThan(6);
      expect(Math.min(...others), JSON.stringify(all)).toBeGreaterThan(own.difference * 2);
    }
    await closeGallery();
  });

  it('applies a look without changing the ratio, and a recipe with its ratio', async () => {
    await load();
    await chooseRatio('1:1 方图');
    await openGallery();
    await page.getByRole('button', { name: '选用「单向历 · 美术馆水磨」' }).click();
    await page.waitForSelector('[data-testid=gallery]', { state: 'detached' });
    await expect.poll(toast).toBe('已应用方案「单向历 · 美术馆水磨」');
    const afterLook = await stored<StoredPrefs>(PREFS_KEY);
    expect(afterLook).toMatchObject({ themeId: 'calendar', fontId: 'lxgw-wenkai', ratioId: '1:1' });
    expect(afterLook.typography).toMatchObject({ paperStack: true, highlightStyle: 'underline', background: { mode: 'scene', presetId: 'ceramic-terrazzo' } });

    // Saved from the style panel under a name, then applied again after the ratio changed.
    await page.getByRole('button', { name: '收藏当前配方' }).click();
    await page.getByPlaceholder('配方名称（默认：单向历）').fill('单向历方图');
    await page.keyboard.press('Enter');
    await expect.poll(toast).toBe('已收藏配方「单向历方图」');
    const recipe = page.locator('.recipe', { hasText: '单向历方图' });
    expect(await recipe.getAttribute('aria-current')).toBe('true');
    expect(await recipe.locator('.recipe-meta').textContent()).toBe('单向历 · 霞鹜文楷 · 1:1');
    expect(await page.getByPlaceholder(/配方名称/).count()).toBe(0);

    await chooseRatio('16:9 横图');
    await page.getByRole('tab', { name: '版式' }).click();
    await page.getByRole('button', { name: '我的配方 (1)' }).click();
    await page.locator('.recipe-main', { hasText: '单向历方图' }).click();
    await expect.poll(toast).toBe('已应用我的配方「单向历方图」');
    expect(await stored<StoredPrefs>(PREFS_KEY)).toMatchObject({ themeId: 'calendar', ratioId: '1:1' });
  });

  it('shares a recipe code through the clipboard and imports it back; a bad code keeps the field', async () => {
    const first: StoredRecipe = {
      id: 'm0-abcdef', name: '晨读', createdAt: 1_700_000_000_000, themeId: 'washi', fontId: 'zhuque-fangsong', ratioId: '4:5',
      background: { mode: 'solid', presetId: 'sage-leaf', solidColor: '#EFE7D8', gradientFrom: '#FDE2D4', gradientTo: '#E4D4F8', gradientAngle: 135 },
      highlightStyle: 'underline', lightOverlay: 'dappled', paddingPreset: 'airy', align: 'center', dropCap: true, accentOverride: '#AA3311',
      inkOverride: '', decorMarkStyle: 'bar', cardSurface: 'theme', cardElevation: 'deep', verticalAlign: 'top', slideNumberStyle: 'dots',
      paperTexture: 'linen', cardRadius: 'sharp', framePresentation: 'flat', paperStack: false, bookmarkRibbon: true, watermarkGlyph: true,
    };
    await load({ [RECIPES_KEY]: [first] });
    await page.getByRole('tab', { name: '版式' }).click();
    await page.getByRole('button', { name: '我的配方 (1)' }).click();
    const share = page.locator('.recipe', { hasText: '晨读' }).locator('.recipe-share');
    await share.click();
    await expect.poll(toast).toBe('已复制「晨读」配方码，发给朋友即可一键导入');
    expect(await share.textContent()).toBe('已复制');
    await expect.poll(() => share.textContent(), { timeout: 3000 }).toBe('复制分享码');
    const code = await page.evaluate(() => navigator.clipboard.readText());
    expect(code.startsWith('TESSARO:v1:')).toBe(true);

    await page.getByRole('button', { name: '删除配方 晨读' }).click();
    expect(await page.textContent('[data-testid=saved-recipes]')).toContain('还没有收藏个人配方');
    expect(await stored<StoredRecipe[]>(RECIPES_KEY)).toEqual([]);

    // A code with the wrong prefix: its message, and the field and form stay as they were.
    await page.getByRole('button', { name: '导入配方码' }).click();
    const field = page.getByPlaceholder('粘贴 TESSARO:v1:... 配方码');
    const bad = code.replace('TESSARO:v1:', 'TESSARO:v2:');
    await field.fill(bad);
    await page.getByRole('button', { name: '导入', exact: true }).click();
    await expect.poll(toast).toBe('配方码格式无效，请确认以 TESSARO:v1: 开头');
    expect(await field.inputValue()).toBe(bad);
    expect(await stored<StoredRecipe[]>(RECIPES_KEY)).toEqual([]);

    await field.fill(`  ${code}  `);
    await page.keyboard.press('Enter');
    await expect.poll(toast).toBe('已导入并应用配方「晨读」');
    expect(await field.count()).toBe(0);
    const [imported] = await stored<StoredRecipe[]>(RECIPES_KEY);
    const { id, createdAt, ...fields } = imported;
    const { id: _oldId, createdAt: _oldAt, ...original } = first;
    expect(fields).toEqual(original);
    expect(id).not.toBe(first.id);
    expect(createdAt).toBeGreaterThan(first.createdAt);
    expect(await stored<StoredPrefs>(PREFS_KEY)).toMatchObject({ themeId: 'washi', fontId: 'zhuque-fangsong', ratioId: '4:5' });
    expect(await page.locator('.recipe.on').textContent()).toContain('晨读');
  });

  const code = (fields: Record<string, unknown>) => `TESSARO:v1:${Buffer.from(JSON.stringify(fields)).toString('base64')}`;
  const longName = '周末市集手作海报第二季春日限定版本'; // 18 characters
  const bauhaus: StoredRecipe = {
    id: 'm1-bauhau', name: longName, createdAt: 1_700_000_100_000, themeId: 'swiss-poster', fontId: 'lxgw-wenkai', ratioId: '16:9',
    background: { mode: 'theme' },
  };
  const custom: StoredRecipe = {
    id: 'm2-custom', name: '我的字体', createdAt: 1_700_000_000_000, themeId: 'washi', fontId: 'my-own-font', ratioId: '4:5',
    background: { mode: 'theme' },
  };
  const openRecipes = async (count: number) => {
    await page.getByRole('tab', { name: '版式' }).click();
    await page.getByRole('button', { name: `我的配方 (${count})` }).click();
  };

  it('shows names and details whole, says what is wrong with a code, and keeps one recipe per name and style', async () => {
    await load({ [RECIPES_KEY]: [bauhaus, custom] });
    await openRecipes(2);
    const row = page.locator('.recipe', { hasText: longName });
    expect(await row.locator('.recipe-name-text').textContent()).toBe(longName);
    expect(await row.locator('.recipe-meta').textContent()).toBe('包豪斯海报 · 霞鹜文楷 · 16:9');
    // Nothing of either line is cut off.
    for (const part of ['.recipe-name-text', '.recipe-meta']) {
      expect(await row.locator(part).evaluate((e) => [e.scrollWidth <= e.clientWidth, e.scrollHeight <= e.clientHeight + 1])).toEqual([true, true]);
    }
    expect(await row.locator('.recipe-main').getAttribute('title')).toBe(`${longName}\n包豪斯海报 · 霞鹜文楷 · 16:9`);
    await page.locator('[data-testid=saved-recipes]').screenshot({ path: shotPath('recipes-list') });

    // A recipe whose font is missing says so.
    await page.locator('.recipe-main', { hasText: '我的字体' }).click();
    await expect.poll(toast).toBe('已应用我的配方「我的字体」，但它的字体「my-own-font」未安装，暂以默认字体显示');

    // Each bad code gets its own reason; the field keeps it.
    await page.getByRole('button', { name: '导入配方码' }).click();
    const field = page.getByPlaceholder('粘贴 TESSARO:v1:... 配方码');
    const good = { name: '夜读', themeId: 'washi', fontId: 'lxgw-wenkai', ratioId: '3:4', background: { mode: 'theme' } };
    for (const [text, message] of [
      ['晨读 TESSARO:v1:abc', '配方码格式无效，请确认以 TESSARO:v1: 开头'],
      ['TESSARO:v1:eyJuYW1lIjoi', '配方码已损坏或不完整，请重新复制完整的配方码'],
      [code({ ...good, themeId: 'neon-2099' }), '配方码中的版式「neon-2099」无法识别，可能来自更新的版本'],
      [code({ ...good, ratioId: '7:2' }), '配方码中的画幅「7:2」无法识别，可能来自更新的版本'],
    ]) {
      await field.fill(text);
      await page.getByRole('button', { name: '导入', exact: true }).click();
      await expect.poll(toast).toBe(message);
      expect(await field.inputValue()).toBe(text);
    }
    // The same style twice: applied, not saved again.
    await field.fill(code({ ...bauhaus, name: '别的名字' }));
    await page.keyboard.press('Enter');
    await expect.poll(toast).toBe(`相同风格的配方已收藏为「${longName}」，已为你应用`);
    expect(await stored<StoredRecipe[]>(RECIPES_KEY)).toHaveLength(2);
    expect(await page.locator('.recipe.on').textContent()).toContain(longName);

    // The mark goes when the change that applied it is undone, and with any later style change.
    await page.waitForTimeout(500); // changes closer than 450 ms are undone as one
    await page.getByRole('button', { name: '撤销样式更改' }).click();
    await expect.poll(async () => (await stored<StoredPrefs>(PREFS_KEY)).themeId).toBe('washi');
    expect(await page.locator('.recipe.on').count()).toBe(0);
    await page.locator('.recipe-main', { hasText: longName }).click();
    await expect.poll(() => page.locator('.recipe.on').count()).toBe(1);
    await chooseRatio('1:1 方图');
    await expect.poll(() => page.locator('.recipe.on').count()).toBe(0);

    // Saving the style on screen again says where it is; a name in use asks before replacing.
    await page.locator('.recipe-main', { hasText: '我的字体' }).click();
    await page.getByRole('button', { name: '收藏当前配方' }).click();
    await page.keyboard.press('Enter');
    await expect.poll(toast).toBe('当前风格已收藏为「我的字体」');
    await page.keyboard.press(']');
    await page.getByRole('button', { name: '收藏当前配方' }).click();
    await page.getByPlaceholder(/配方名称/).fill('我的字体');
    await page.keyboard.press('Enter');
    await expect.poll(() => page.locator('[data-testid=recipe-replace]').textContent()).toBe('已有名为「我的字体」的配方，替换它吗？替换');
    expect(await stored<StoredRecipe[]>(RECIPES_KEY)).toHaveLength(2);
    await page.getByRole('button', { name: '替换', exact: true }).click();
    await expect.poll(toast).toBe('已收藏配方「我的字体」');
    const after = await stored<StoredRecipe[]>(RECIPES_KEY);
    expect(after.map((r) => r.name)).toEqual(['我的字体', longName]);
    expect(after[0].themeId).not.toBe('washi');

    // Delete, then take it back from the toast.
    await page.getByRole('button', { name: `删除配方 ${longName}` }).click();
    await expect.poll(toast).toBe(`已删除配方「${longName}」`);
    expect(await stored<StoredRecipe[]>(RECIPES_KEY)).toHaveLength(1);
    await page.locator('[data-testid=toast]').getByRole('button', { name: '撤销' }).click();
    await expect.poll(async () => (await stored<StoredRecipe[]>(RECIPES_KEY)).map((r) => r.name)).toEqual(['我的字体', longName]);
    expect(await page.locator('.recipe').count()).toBe(2);
  });

  it('exports every recipe as one text and imports it back; a refused clipboard shows the codes to copy', async () => {
    await load({ [RECIPES_KEY]: [bauhaus, custom] });
    await openRecipes(2);
    await page.getByRole('button', { name: '导出全部配方码' }).click();
    await expect.poll(toast).toBe('已复制全部 2 个配方码，可整段粘贴到「导入配方码」');
    const text = await page.evaluate(() => navigator.clipboard.readText());
    expect(text.split('\n')).toHaveLength(2);

    await load();
    await openRecipes(0);
    await page.getByRole('button', { name: '导入配方码' }).click();
    await page.getByPlaceholder('粘贴 TESSARO:v1:... 配方码').fill(`${text}\n\nnot a code\n`);
    await page.keyboard.press('Enter');
    await expect.poll(toast).toBe('已导入 2 个配方（1 行无法识别）');
    expect((await stored<StoredRecipe[]>(RECIPES_KEY)).map((r) => r.name)).toEqual([longName, '我的字体']);
    await page.getByRole('button', { name: '导入配方码' }).click();
    await page.getByPlaceholder('粘贴 TESSARO:v1:... 配方码').fill(text);
    await page.keyboard.press('Enter');
    await expect.poll(toast).toBe('已导入 0 个配方（2 个已收藏过）');
    expect(await stored<StoredRecipe[]>(RECIPES_KEY)).toHaveLength(2);

    // The clipboard refuses: no "已复制", the code in a field instead.
    await page.evaluate(() => {
      navigator.clipboard.writeText = () => Promise.reject(new DOMException('denied', 'NotAllowedError'));
    });
    const row = page.locator('.recipe', { hasText: '我的字体' });
    await row.locator('.recipe-share').click();
    await expect.poll(toast).toBe('当前页面限制剪贴板写入，请手动复制下方的配方码');
    expect(await row.locator('.recipe-share').textContent()).toBe('复制分享码');
    const manual = row.locator('[data-testid=recipe-manual-copy] textarea');
    expect(await manual.inputValue()).toBe(text.split('\n')[0]);
    expect(await manual.evaluate((e: HTMLTextAreaElement) => e.value.slice(e.selectionStart, e.selectionEnd) === e.value)).toBe(true);
    await page.locator('[data-testid=saved-recipes]').screenshot({ path: shotPath('recipes-manual-copy') });
    await page.getByRole('button', { name: '导出全部配方码' }).click();
    await expect.poll(() => page.locator('[data-testid=recipe-manual-copy] textarea').first().inputValue()).toBe(text);
  });

  it('drops the oldest recipe when a 25th is saved, and names an unnamed one after the theme', async () => {
    const base = { themeId: 'gallery', fontId: 'lxgw-wenkai', ratioId: '3:4', background: { mode: 'theme' } };
    const many = Array.from({ length: 24 }, (_, i) => ({ ...base, id: `r${i}-aaaaaa`, name: `配方 ${i}`, createdAt: 1000 + i }));
    await load({ [RECIPES_KEY]: many, [PREFS_KEY]: { themeId: 'swiss' } });
    await page.getByRole('tab', { name: '版式' }).click();
    await page.getByRole('button', { name: '收藏当前配方' }).click();
    await page.getByRole('button', { name: '保存' }).click();
    await expect.poll(toast).toBe('已收藏配方「瑞士网格」');
    const list = await stored<StoredRecipe[]>(RECIPES_KEY);
    expect(list).toHaveLength(24);
    expect(list[0]).toMatchObject({ name: '瑞士网格', themeId: 'swiss' });
    expect(list.map((r) => r.id)).not.toContain('r0-aaaaaa');
    expect(list[23].id).toBe('r1-aaaaaa');
    expect(await page.locator('.recipe').count()).toBe(24);
  });

  it('applies the inspiration pairings in order with R and the dice, and steps themes with the brackets', async () => {
    await load();
    const steps: [() => Promise<void>, string, string, Record<string, unknown>][] = [
      [() => page.keyboard.press('r'), 'calendar', '已切换灵感搭配：单向历 × 霞鹜文楷', { mode: 'solid', presetId: 'warm-oat' }],
      [() => page.keyboard.press('r'), 'ticket', '已切换灵感搭配：文艺票根 × 京华老宋体', { mode: 'mesh', presetId: 'warm-parchment' }],
      [() => page.getByRole('button', { name: '随机灵感' }).click(), 'placard', '已切换灵感搭配：美术馆展签 × 思源宋体', { mode: 'gradient', presetId: 'minimal-silver' }],
    ];
    for (const [press, themeId, message, background] of steps) {
      await press();
      await expect.poll(toast).toBe(message);
      const prefs = await stored<StoredPrefs>(PREFS_KEY);
      expect(prefs.themeId).toBe(themeId);
      expect(prefs.typography.background).toMatchObject(background);
    }
    await page.keyboard.press(']');
    await expect.poll(async () => (await stored<StoredPrefs>(PREFS_KEY)).themeId).not.toBe('placard');
    const next = (await stored<StoredPrefs>(PREFS_KEY)).themeId;
    expect(await toast()).toMatch(/^已切换版式：/);
    await page.keyboard.press('[');
    await expect.poll(async () => (await stored<StoredPrefs>(PREFS_KEY)).themeId).toBe('placard');
    expect(next).not.toBe('placard');
    expect((await stored<StoredPrefs>(PREFS_KEY)).typography.background).toMatchObject({ mode: 'theme' });
  });
});
