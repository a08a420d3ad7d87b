// The studio page in Debian's Chromium against a stand-in host: start, preview, deck
// navigation, album, exports, capture inbox and the error screen.
import { describe, expect, it } from 'vitest';
import { studioPerTest, signature, type Studio } from './studio-page';
import { exportReady as canExport, FAITHFUL_DB, previewPsnr, THIN_STROKES } from './preview-fidelity';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { execFileSync } from 'node:child_process';
import { pdfFacts, rasterisePdf } from './pdf-check';

const studios = studioPerTest();
let studio: Studio | undefined;

const THREE = '# 夏日\n\n===\n\n## 第二部分\n\n第二张的内容\n\n===\n\n最后一句。后面';
/** The host's settings with saving straight into its export folder on. */
const DIRECT_SAVING = { GetSettings: { result: { shortcut: 'Alt+CmdOrCtrl+P', dockMode: 'auto', providers: {}, lastSeenVersion: '0.5.1', autoSaveToDefault: true } } };
const draft = (text: string) => ({ tessaro_draft_latest: { id: 'compose-autosave', createdAt: 1, input: { text, attribution: '', kicker: '' } } });
const position = (s: Studio) => s.page.textContent('[data-testid=card-position]');
// The editor lives in the content tab, which is not the first one.
async function editorText(s: Studio): Promise<string> {
  const tab = s.page.getByRole('tab', { name: '内容' });
  if ((await tab.getAttribute('aria-selected')) !== 'true') await tab.click();
  return s.page.inputValue('textarea[aria-label="海报文字"]');
}
const toastText = (s: Studio) => s.page.textContent('[data-testid=toast] .toast-text');
/** The last edit has reached the preview: its effect ran, and the card is drawn or found equal to the shown one. */
async function editHandled(s: Studio) {
  await s.page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r))));
  await canExport(s.page);
}
const today = () => {
  const d = new Date();
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
};

describe('start', () => {
  it('opens with the stored style, draft and history, and greets an upgrade', async () => {
    studio = await studios.open({
      storage: {
        ...draft('# 存档标题\n\n上次写到这里。'),
        tessaro_prefs_v2: { themeId: 'monolith', ratioId: '1:1' },
        pavu_draft_history_v1: [{ id: '1-abcd', title: '旧稿', label: 'AI 改写前备份', savedAt: 1, input: { text: '旧稿', attribution: '', kicker: '' } }],
      },
      answers: { GetSettings: { result: { shortcut: 'Alt+CmdOrCtrl+P', dockMode: 'auto', providers: {}, lastSeenVersion: '0.4.9' } } },
    });
    const { page } = studio;
    await expect.poll(() => toastText(studio!)).toBe('Pavu 已更新至 v0.5.1');
    expect(await page.textContent('[data-testid=toast] .toast-action')).toBe('查看更新日志');
    const saves = await studio.calls('SaveSettings');
    expect(saves).toHaveLength(1);
    expect(saves[0].args[0]).toMatchObject({ lastSeenVersion: '0.5.1' });
    expect(await editorText(studio)).toBe('# 存档标题\n\n上次写到这里。');
    expect(await page.getByRole('button', { name: /草稿\(1\)/ }).count()).toBe(1);
    expect(await page.textContent('.header-look')).toContain('1:1 方图');
    await expect.poll(() => page.textContent('[data-testid=statusbar]')).toContain('2160 × 2160');
    expect(await page.textContent('.shortcut-chip')).toContain('⌥⌘P');
  });

  it('saves nothing of its own over settings the host could not read', async () => {
    // An unread record looks like a first start: a version never seen, no engine chosen, a
    // ready agent. Saving that greeting or pick would wipe the stored settings.
    studio = await studios.open({
      answers: {
        GetSettings: { error: 'the host went away' },
        DetectAgents: { result: [{ kind: 'codex', name: 'Codex', login: 'ready' }] },
      },
    });
    await expect.poll(async () => (await studio!.calls('DetectAgents')).length).toBeGreaterThan(0);
    await studio.page.getByRole('button', { name: '偏好设置' }).click();
    await studio.page.waitForSelector('[data-testid=preferences]');
    expect(await studio.calls('SaveSettings')).toEqual([]);
  });

  it('puts a change made on unread settings on top of the stored record, read again before saving', async () => {
    const stored = {
      shortcut: 'Ctrl+Shift+K', dockMode: 'auto', lastSeenVersion: '0.5.1', exportDir: '/data/卡片', proxy: 'http://127.0.0.1:7890',
      providers: { mine: { id: 'mine', name: '自建服务', group: 'custom', protocol: 'openai', baseUrl: 'http://10.0.0.2/v1', models: ['m1'] } },
    };
    studio = await studios.open({ answers: { GetSettings: [{ error: 'the host went away' }, { result: stored }] } });
    const { page } = studio;
    await page.getByRole('button', { name: '偏好设置' }).click();
    await page.click('.prefs-tab[data-tab=general]');
    await page.getByRole('switch', { name: '直接保存到默认位置' }).click();
    await expect.poll(async () => (await studio!.calls('SaveSettings')).length).toBe(1);
    const saved = (await studio.calls('SaveSettings'))[0].args[0];
    expect(saved).toMatchObject({ ...stored, autoSaveToDefault: true, providers: { mine: { baseUrl: 'http://10.0.0.2/v1' } } });
  });

  it('works in a plain browser with the default text and style', async () => {
    studio = await studios.open({ noRuntime: true });
    const { page } = studio;
    expect(await editorText(studio)).toContain('# 留白的秩序');
    expect(await page.textContent('[data-testid=version]')).toBe('v0.5.1');
    expect(await page.locator('.shortcut-chip').count()).toBe(0);
    expect(await studio.previewSeq()).toBeGreaterThan(0);
    expect(await page.locator('[data-testid=toast]').count()).toBe(0);
  });

  it('shows the error screen when rendering fails', async () => {
    studio = await studios.open({ breakRender: '画布坏了' });
    const { page } = studio;
    await page.waitForSelector('.error-screen', { timeout: 15_000 });
    expect(await page.textContent('.error-screen h1')).toBe('工作室渲染遇到了一点问题');
    expect(await page.textContent('.error-message')).toBe('画布坏了');
    expect(await page.getByRole('button', { name: '重新加载' }).count()).toBe(1);
  });
});

describe('editing', () => {
  it('re-renders the preview after typing and autosaves the draft', async () => {
    studio = await studios.open();
    const { page } = studio;
    const first = await studio.previewSeq();
    await page.evaluate(() => ((window as unknown as { __before: Element | null }).__before = document.querySelector('.preview-source')));
    await page.getByRole('tab', { name: '内容' }).click();
    await page.fill('textarea[aria-label="海报文字"]', '');
    await page.type('textarea[aria-label="海报文字"]', '新写的一句话', { delay: 20 });
    await expect.poll(() => studio!.previewSeq()).toBeGreaterThan(first);
    expect(await page.evaluate(() => (window as unknown as { __before: Element | null }).__before !== document.querySelector('.preview-source'))).toBe(true);
    await expect.poll(async () => ((await studio!.storage('tessaro_draft_latest')) as { input?: { text?: string } })?.input?.text).toBe('新写的一句话');
    expect(((await studio.storage('tessaro_draft_compose-autosave')) as { id: string }).id).toBe('compose-autosave');
  });

  it('copies the very canvas it keeps for export, and leaves it alone when nothing drawn changes', async () => {
    studio = await studios.open();
    const { page } = studio;
    await page.getByRole('tab', { name: '内容' }).click();
    await page.type('textarea[aria-label="海报文字"]', '再添一句', { delay: 20 });
    await editHandled(studio);
    const seq = await studio.previewSeq();
    await page.locator('.preview-frame').dblclick();
    await expect.poll(async () => (await studio!.calls('CopyImage')).length).toBe(1);
    const [copy] = await studio.calls('CopyImage');
    const shown = await page.evaluate(() => {
      const el = document.querySelector('.preview-source');
      return el instanceof HTMLCanvasElement ? el.toDataURL('image/png').split(',')[1] : null;
    });
    expect(shown).toBe(copy.args[0]);
    // Typing a character and taking it back leaves every drawn input equal: nothing is redrawn.
    await page.keyboard.type('x');
    await page.keyboard.press('Backspace');
    await editHandled(studio);
    expect(await studio.previewSeq()).toBe(seq);
  });

  // The 3:4 card is 2160 px wide and shown near 500 px: the thin strokes of a serif must survive.
  it.each([
    ['serif', 'magazine-cover', 'noto-serif-sc'],
    ['sans', 'monolith', 'noto-sans-sc'],
  ])('shows the card as a faithful reduction of the export canvas (%s)', async (_kind, themeId, fontId) => {
    studio = await studios.open({ storage: { ...draft(THIN_STROKES), tessaro_prefs_v2: { themeId, fontId, ratioId: '3:4' } } });
    await canExport(studio.page);
    expect(await previewPsnr(studio.page)).toBeGreaterThanOrEqual(FAITHFUL_DB);
  });

  it('navigates a three-card deck by arrows and digits, but not while typing', async () => {
    studio = await studios.open({ storage: draft(THREE) });
    const { page } = studio;
    await expect.poll(() => position(studio!)).toBe('封面 · 第 1 / 3 张');
    await page.locator('body').click({ position: { x: 300, y: 300 } });
    await page.keyboard.press('ArrowRight');
    expect(await position(studio)).toBe('第 2 / 3 张');
    await page.keyboard.press('3');
    expect(await position(studio)).toBe('第 3 / 3 张');
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('4');
    expect(await position(studio)).toBe('第 3 / 3 张');
    await page.getByRole('button', { name: '切换到第 1 张' }).click();
    expect(await position(studio)).toBe('封面 · 第 1 / 3 张');
    await page.getByRole('tab', { name: '内容' }).click();
    await page.focus('textarea[aria-label="海报文字"]');
    await page.keyboard.press('Control+End');
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('2');
    // Typed keys are text; the preview shows the card that holds the caret.
    expect(await editorText(studio)).toBe(`${THREE}2`);
    await expect.poll(() => position(studio!)).toBe('第 3 / 3 张');
  });

  it('undoes and redoes the formatting buttons, tools and typing in the editor, a word at a time', async () => {
    studio = await studios.open({ storage: draft('早起一小时的好处') });
    const { page } = studio;
    const area = page.locator('textarea[aria-label="海报文字"]');
    const look = await page.textContent('.header-look');
    const selectText = (part: string) =>
      area.evaluate((el: HTMLTextAreaElement, p) => {
        el.focus();
        el.setSelectionRange(el.value.indexOf(p), el.value.indexOf(p) + p.length);
      }, part);
    expect(await editorText(studio)).toBe('早起一小时的好处');
    await selectText('早起');
    await page.getByRole('button', { name: '加粗' }).click();
    await expect.poll(() => area.inputValue()).toBe('**早起**一小时的好处');
    await area.focus();
    await page.keyboard.press('Control+z');
    expect(await area.inputValue()).toBe('早起一小时的好处');
    await page.keyboard.press('Control+Shift+z');
    expect(await area.inputValue()).toBe('**早起**一小时的好处');

    await area.evaluate((el: HTMLTextAreaElement) => el.setSelectionRange(el.value.length, el.value.length));
    await page.getByRole('toolbar', { name: '格式' }).getByRole('button', { name: '更多' }).click();
    await page.getByRole('button', { name: '插入分页 (===)' }).click();
    await expect.poll(() => area.inputValue()).toBe('**早起**一小时的好处\n\n===');
    await page.getByRole('button', { name: '点句划重点' }).click();
    await page.getByRole('button', { name: /一小时的好处/ }).click();
    await expect.poll(() => area.inputValue()).toContain('==');
    await page.keyboard.press('Control+z'); // the chip left the focus in the editor
    expect(await area.inputValue()).toBe('**早起**一小时的好处\n\n===');
    await page.keyboard.press('Control+z');
    expect(await area.inputValue()).toBe('**早起**一小时的好处');

    await page.keyboard.press('Control+End');
    await page.keyboard.type(' good morning', { delay: 30 });
    await page.keyboard.press('Control+z');
    expect(await area.inputValue()).toBe('**早起**一小时的好处 good ');
    await page.keyboard.press('Control+z');
    expect(await area.inputValue()).toBe('**早起**一小时的好处');
    // The style history is not touched by undo in the editor.
    expect(await page.textContent('.header-look')).toBe(look);
  });

  it('shows the card that holds the caret while typing and formatting', async () => {
    studio = await studios.open({ storage: draft(THREE) });
    const { page } = studio;
    await expect.poll(() => position(studio!)).toBe('封面 · 第 1 / 3 张');
    const area = page.locator('textarea[aria-label="海报文字"]');
    await editorText(studio);
    await area.evaluate((el: HTMLTextAreaElement) => {
      el.focus();
      const at = el.value.indexOf('第二张');
      el.setSelectionRange(at, at + 3);
    });
    await page.getByRole('button', { name: '高亮' }).click();
    await expect.poll(() => area.inputValue()).toContain('==第二张==');
    await expect.poll(() => position(studio!)).toBe('第 2 / 3 张');
    await page.keyboard.press('Control+End');
    await page.keyboard.type('，再补一句');
    await expect.poll(() => position(studio!)).toBe('第 3 / 3 张');
    await page.keyboard.press('Control+Home');
    await expect.poll(() => position(studio!)).toBe('封面 · 第 1 / 3 张');
  });

  it('offers to page a long single card set in small type, and pages it in one step', async () => {
    const long = '清晨的城市还没有完全醒来，街角的面包店已经亮起了灯。'.repeat(14); // about 350 characters
    studio = await studios.open({ storage: draft(long) });
    const { page } = studio;
    expect(await editorText(studio)).toBe(long);
    // In the editor's first row, not under 更多.
    expect(await page.getByRole('toolbar', { name: '格式' }).getByRole('button', { name: '插入分页 (===)' }).isVisible()).toBe(true);
    await page.getByRole('button', { name: '拆为多图组图' }).click({ timeout: 15_000 });
    await expect.poll(() => position(studio!)).toMatch(/^第 1 \/ [2-9] 张$/);
    expect(await page.getByRole('button', { name: '拆为多图组图' }).count()).toBe(0);
  });

  it('deletes a card and brings it back with 撤销删除', async () => {
    studio = await studios.open({ storage: draft(THREE) });
    const { page } = studio;
    await page.locator('body').click({ position: { x: 300, y: 300 } });
    await page.keyboard.press('3');
    await page.getByRole('button', { name: '相册总览' }).click();
    await page.getByRole('button', { name: '删除第 3 张' }).click();
    expect(await position(studio)).toBe('第 2 / 2 张');
    expect(await toastText(studio)).toBe('已删除第 3 张卡片');
    expect(await page.locator('[data-testid=album-tile]').count()).toBe(2);
    await page.click('[data-testid=toast] .toast-action');
    expect(await position(studio)).toBe('第 3 / 3 张');
    expect(await editorText(studio)).toContain('最后一句。后面');
  });

  it('reorders cards in the album overview', async () => {
    studio = await studios.open({ storage: draft(THREE) });
    const { page } = studio;
    const pictures = () => page.locator('[data-testid=album-tile] img').evaluateAll((imgs) => imgs.map((img) => img.getAttribute('src')!));
    await page.getByRole('button', { name: '相册总览' }).click();
    await expect.poll(() => page.locator('[data-testid=album-tile] img').count(), { timeout: 15_000 }).toBe(3);
    const [a, b, c] = await pictures();
    // every picture the tiles show from now on, and whether a tile ever waits for one
    await page.evaluate(() => {
      const w = window as unknown as { __seen: string[][]; __waited: boolean };
      w.__seen = [];
      w.__waited = false;
      const album = document.querySelector('[data-testid=album]')!;
      new MutationObserver(() => {
        w.__seen.push([...album.querySelectorAll('img')].map((img) => img.getAttribute('src')!));
        w.__waited ||= !!album.querySelector('.tile-wait');
      }).observe(album, { subtree: true, childList: true, attributes: true, characterData: true });
    });
    await page.locator('[data-testid=album-tile]').nth(1).getByRole('button', { name: '后移一页' }).click();
    expect(await editorText(studio)).toBe('# 夏日\n\n===\n\n最后一句。后面\n\n===\n\n## 第二部分\n\n第二张的内容');
    expect(await position(studio)).toBe('第 3 / 3 张');
    // the moved cards keep their pictures at their new places until they are drawn again
    await expect.poll(async () => (await pictures()).every((src) => ![a, b, c].includes(src)), { timeout: 15_000 }).toBe(true);
    const seen = await page.evaluate(() => (window as unknown as { __seen: string[][] }).__seen);
    expect(seen).toContainEqual([a, c, b]);
    expect(await page.evaluate(() => (window as unknown as { __waited: boolean }).__waited)).toBe(false);
    await page.locator('[data-testid=album-tile]').first().locator('.tile-thumb').click();
    expect(await page.locator('[data-testid=album]').count()).toBe(0);
    expect(await position(studio)).toBe('封面 · 第 1 / 3 张');
  });
});

describe('keys', () => {
  it('opens the gallery on G in a deck too, as its tooltip and the shortcut list say', async () => {
    studio = await studios.open({ storage: draft(THREE) });
    const { page } = studio;
    expect(await page.getByRole('button', { name: '灵感画廊' }).getAttribute('title')).toContain('G');
    await page.locator('body').click({ position: { x: 300, y: 300 } });
    await page.keyboard.press('g');
    await page.waitForSelector('[data-testid=gallery]');
    expect(await page.locator('[data-testid=album]').count()).toBe(0);
  });

  it('steps themes, undoes the style, honours rebound keys and stays quiet under a dialog', async () => {
    studio = await studios.open({ storage: { pavu_studio_shortcuts_v1: { random: ['Alt+R'], nextTheme: ['Shift+R'] } } });
    const { page } = studio;
    const look = () => page.textContent('.header-look');
    const start = await look();
    // export is possible, so only the open dialog keeps Ctrl+S from saving below
    await page.waitForSelector('button:has-text("下载"):not([disabled])', { timeout: 20_000 });
    await page.locator('body').click({ position: { x: 300, y: 300 } });
    await page.keyboard.press(']');
    expect(await look()).toBe(start);
    await page.keyboard.press('Shift+R');
    await expect.poll(() => toastText(studio!)).toMatch(/^已切换版式：/);
    expect(await look()).not.toBe(start);
    await page.keyboard.press('Control+z');
    expect(await look()).toBe(start);
    await page.keyboard.press('Control+Shift+Z');
    expect(await look()).not.toBe(start);

    await editorText(studio);
    await page.focus('textarea[aria-label="海报文字"]');
    await page.keyboard.press('Control+End');
    await page.keyboard.press('Shift+R');
    expect(await editorText(studio)).toMatch(/R$/);
    await page.keyboard.press('Alt+r');
    await expect.poll(() => toastText(studio!)).toBe('已切换灵感搭配：单向历 × 霞鹜文楷');
    await page.getByRole('button', { name: '灵感画廊' }).click();
    await page.waitForSelector('[data-testid=gallery]');
    await page.keyboard.press('Control+s');
    // Keys are handled in order: once Esc has closed the gallery, Ctrl+S has been seen too.
    await page.keyboard.press('Escape');
    await page.waitForSelector('[data-testid=gallery]', { state: 'detached' });
    expect(await studio.calls('SaveImage')).toEqual([]);
  });
});

describe('exports', () => {
  const exportReady = (s: Studio) => s.page.waitForSelector('button:has-text("复制"):not([disabled])', { timeout: 20_000 });
  /** A three-card studio whose host saves straight into its export folder, ready to export. */
  const openDirectSaving = async () => {
    const s = await studios.open({ storage: draft(THREE), answers: DIRECT_SAVING });
    await exportReady(s);
    return s;
  };

  it('copies as PNG and saves the card and the deck as JPEG with the proposed names', async () => {
    studio = await studios.open({ storage: { ...draft(THREE), tessaro_prefs_v2: { typography: { exportFormat: 'jpeg', exportScale: 1 } } } });
    const { page } = studio;
    await exportReady(studio);
    await page.getByRole('button', { name: '复制', exact: true }).click();
    await expect.poll(async () => (await studio!.calls('CopyImage')).length).toBe(1);
    const [copy] = await studio.calls('CopyImage');
    expect(signature(copy.args[0] as string, 8)).toBe('89504e470d0a1a0a');
    await expect.poll(() => toastText(studio!)).toBe('已复制高清海报到剪贴板，可直接粘贴到小红书 / X / 微信');

    await page.getByRole('button', { name: '下载 JPEG' }).click();
    await expect.poll(async () => (await studio!.calls('SaveImage')).length).toBe(1);
    const [save] = await studio.calls('SaveImage');
    expect(save.args[0]).toBe(`夏日-01-封面-${today()}.jpg`);
    expect(signature(save.args[1] as string, 3)).toBe('ffd8ff');
    await expect.poll(() => toastText(studio!)).toBe(`已保存 夏日-01-封面-${today()}.jpg`);
    await page.click('[data-testid=toast] .toast-action');
    await expect.poll(async () => (await studio!.calls('Reveal'))[0]?.args).toEqual([`/home/u/Downloads/夏日-01-封面-${today()}.jpg`]);

    await page.getByRole('button', { name: '全部 3 张' }).click();
    await expect.poll(async () => (await studio!.savedFolders()).length, { timeout: 20_000 }).toBe(1);
    const [folder] = await studio.savedFolders();
    expect(folder.name).toBe(`夏日-3张-${today()}`);
    const files = folder.files;
    expect(files.map((f) => f.name)).toEqual(['01-封面-夏日.jpg', '02-第二部分.jpg', '03-最后一句.jpg']);
    // Each card went over as it was ready, numbered in deck order.
    expect((await studio.calls('SaveFolderAdd')).map((c) => c.args[1])).toEqual([0, 1, 2]);
    for (const f of files) expect(signature(f.data, 3)).toBe('ffd8ff');
    await expect.poll(() => toastText(studio!)).toBe(`已导出 3 张组图到文件夹：夏日-3张-${today()}`);
  });

  // The cards encode in workers side by side (WebP through WebAssembly), in the page where
  // workers cannot run, or with the browser's encoder where WebAssembly cannot load: the
  // files must still be the cards, in their order, PNG pixel for pixel and the lossy formats
  // within 40 dB PSNR.
  it.each([
    ['PNG in workers', 'png', { brokenWorkers: false, wasm: 'unused' }],
    ['PNG in the page when workers cannot run', 'png', { brokenWorkers: true, wasm: 'unused' }],
    ['WebP in workers through WebAssembly', 'webp', { brokenWorkers: false, wasm: 'served' }],
    ['WebP in workers when WebAssembly cannot load', 'webp', { brokenWorkers: false, wasm: 'refused' }],
    ['WebP in the page when workers cannot run', 'webp', { brokenWorkers: true, wasm: 'unused' }],
    ['JPEG in workers', 'jpeg', { brokenWorkers: false, wasm: 'unused' }],
  ] as const)('saves a deck as %s whose files are the previewed cards', async (_, format, { brokenWorkers, wasm }) => {
    const five = ['# 五张', ...[2, 3, 4, 5].map((n) => `## 第 ${n} 张\n\n${'这一张的文字。'.repeat(n)}`)].join('\n\n===\n\n');
    studio = await studios.open({ storage: { ...draft(five), tessaro_prefs_v2: { typography: { exportFormat: format, exportScale: 1 } } }, brokenWorkers });
    const { page } = studio;
    let wasmRequests = 0;
    await studio.context.route('**/*.wasm', (route) => {
      wasmRequests++;
      return wasm === 'refused' ? route.abort() : route.continue();
    });
    await exportReady(studio);
    await page.getByRole('button', { name: '全部 5 张' }).click();
    await expect.poll(async () => (await studio!.savedFolders()).length, { timeout: 20_000 }).toBe(1);
    const [{ files }] = await studio.savedFolders();
    expect(files).toHaveLength(5);
    expect(wasmRequests > 0).toBe(wasm !== 'unused');
    for (const [i, file] of files.entries()) {
      if (i > 0) {
        const seq = await studio.previewSeq();
        await page.getByRole('button', { name: `切换到第 ${i + 1} 张` }).click();
        await page.waitForFunction((n) => Number(document.querySelector('.preview-image')?.getAttribute('data-seq')) > n, seq);
        // The card is first shown at the stage's size; the export canvas follows.
        await canExport(page);
      }
      // Differing pixels and PSNR between the file and the canvas on screen.
      const diff = await page.evaluate(async ({ data, type }) => {
        const shown = document.querySelector('canvas.preview-source') as HTMLCanvasElement;
        const bytes = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
        const bitmap = await createImageBitmap(new Blob([bytes], { type }));
        if (bitmap.width !== shown.width || bitmap.height !== shown.height) return { differing: -1, psnr: 0 };
        const decoded = document.createElement('canvas');
        decoded.width = bitmap.width;
        decoded.height = bitmap.height;
        decoded.getContext('2d')!.drawImage(bitmap, 0, 0);
        const a = decoded.getContext('2d')!.getImageData(0, 0, bitmap.width, bitmap.height).data;
        const b = shown.getContext('2d')!.getImageData(0, 0, bitmap.width, bitmap.height).data;
        let differing = 0;
        let squares = 0;
        for (let p = 0; p < a.length; p += 4) {
          if (a[p] !== b[p] || a[p + 1] !== b[p + 1] || a[p + 2] !== b[p + 2] || a[p + 3] !== b[p + 3]) differing++;
          for (let c = 0; c < 3; c++) squares += (a[p + c] - b[p + c]) ** 2;
        }
        const mse = squares / ((a.length / 4) * 3);
        return { differing, psnr: mse === 0 ? Infinity : 10 * Math.log10((255 * 255) / mse) };
      }, { data: file.data, type: `image/${format}` });
      if (format === 'png') expect({ file: file.name, differing: diff.differing }).toEqual({ file: file.name, differing: 0 });
      else expect(diff.psnr, file.name).toBeGreaterThanOrEqual(40);
    }
  });

  it('shows the deck export card by card, and a cancel writes nothing', async () => {
    const six = ['# 六张', ...[2, 3, 4, 5, 6].map((n) => `## 第 ${n} 张\n\n${'这一张的文字。'.repeat(n)}`)].join('\n\n===\n\n');
    studio = await studios.open({ storage: draft(six) });
    const { page } = studio;
    await exportReady(studio);
    // Every label the busy button shows, as a person would see them go by.
    await page.evaluate(() => {
      const w = window as unknown as { __labels: string[] };
      w.__labels = [];
      new MutationObserver(() => {
        const text = document.querySelector('.header')?.textContent ?? '';
        const label = /正在(渲染|编码) \d\/\d/.exec(text)?.[0];
        if (label && w.__labels[w.__labels.length - 1] !== label) w.__labels.push(label);
      }).observe(document.body, { subtree: true, childList: true, characterData: true });
    });
    await page.getByRole('button', { name: '全部 6 张' }).click();
    await expect.poll(async () => (await studio!.savedFolders()).length, { timeout: 40_000 }).toBe(1);
    const labels = await page.evaluate(() => (window as unknown as { __labels: string[] }).__labels);
    expect(labels.filter((l) => l.startsWith('正在渲染'))).toEqual(['1/6', '2/6', '3/6', '4/6', '5/6', '6/6'].map((n) => `正在渲染 ${n}`));
    await expect.poll(() => page.getByRole('button', { name: '全部 6 张' }).count()).toBe(1);

    // Cancelled the moment the third card is announced (the cards draw faster than a test can click).
    await page.evaluate(() => {
      new MutationObserver((_, observer) => {
        if (!document.querySelector('.header')?.textContent?.includes('正在渲染 3/6')) return;
        observer.disconnect();
        document.querySelector<HTMLButtonElement>('button[aria-label="取消导出组图"]')!.click();
      }).observe(document.body, { subtree: true, childList: true, characterData: true });
    });
    await page.getByRole('button', { name: '全部 6 张' }).click();
    await expect.poll(() => toastText(studio!)).toBe('已取消导出组图');
    await expect.poll(() => page.getByRole('button', { name: '全部 6 张' }).count()).toBe(1);
    // The cards sent before the cancel are dropped on the host; the deck is never finished.
    expect(await studio.savedFolders()).toHaveLength(1);
    const begun = await studio.calls('SaveFolderBegin');
    expect(begun).toHaveLength(2);
    // the stand-in host answers the folder name as the begun deck's id
    await expect.poll(async () => (await studio!.calls('SaveFolderCancel')).map((c) => c.args)).toEqual([[begun[1].args[0]]]);
  });

  // The folder dialog comes first: the wait for the cards happens after the choice, and a
  // cancelled dialog draws nothing.
  describe('asks where the deck goes before drawing it', () => {
    /** Records every progress label the header shows from now on. */
    const watchLabels = (s: Studio) =>
      s.page.evaluate(() => {
        const w = window as unknown as { __labels: string[] };
        w.__labels = [];
        new MutationObserver(() => {
          const label = /正在(渲染|编码) \d\/\d/.exec(document.querySelector('.header')?.textContent ?? '')?.[0];
          if (label && w.__labels[w.__labels.length - 1] !== label) w.__labels.push(label);
        }).observe(document.body, { subtree: true, childList: true, characterData: true });
      });
    const labels = (s: Studio) => s.page.evaluate(() => (window as unknown as { __labels: string[] }).__labels);

    it('renders only once the folder is chosen, and writes into it', async () => {
      studio = await studios.open({ storage: draft(THREE), answers: { PickDeckFolder: { result: '/home/u/chosen', delay: 1500 } } });
      const { page } = studio;
      await exportReady(studio);
      await watchLabels(studio);
      await page.getByRole('button', { name: '全部 3 张' }).click();
      await expect.poll(async () => (await studio!.calls('PickDeckFolder')).length).toBe(1);
      expect((await studio.calls('PickDeckFolder'))[0].args).toEqual([`夏日-3张-${today()}`, 3]);
      // the dialog is open: nothing is drawn nor begun on the host meanwhile
      await page.waitForTimeout(800);
      expect(await labels(studio)).toEqual([]);
      expect(await studio.calls('SaveFolderBegin')).toEqual([]);
      await expect.poll(async () => (await studio!.savedFolders()).length, { timeout: 20_000 }).toBe(1);
      expect((await labels(studio)).filter((l) => l.startsWith('正在渲染'))).toEqual(['正在渲染 1/3', '正在渲染 2/3', '正在渲染 3/3']);
      // The cards went card by card straight into the chosen place.
      expect((await studio.calls('SaveFolderBegin')).map((c) => c.args)).toEqual([[`夏日-3张-${today()}`, '/home/u/chosen']]);
      expect((await studio.savedFolders())[0].files).toHaveLength(3);
      await expect.poll(() => toastText(studio!)).toBe(`已导出 3 张组图到文件夹：夏日-3张-${today()}`);
      await page.click('[data-testid=toast] .toast-action');
      await expect.poll(async () => (await studio!.calls('Reveal'))[0]?.args).toEqual([`/home/u/chosen/夏日-3张-${today()}`]);
    });

    it('draws and writes nothing when the dialog is cancelled', async () => {
      studio = await studios.open({ storage: draft(THREE), answers: { PickDeckFolder: { result: '' } } });
      const { page } = studio;
      await exportReady(studio);
      await watchLabels(studio);
      await page.getByRole('button', { name: '全部 3 张' }).click();
      await expect.poll(async () => (await studio!.calls('PickDeckFolder')).length).toBe(1);
      await expect.poll(() => page.getByRole('button', { name: '全部 3 张' }).isEnabled()).toBe(true);
      await page.waitForTimeout(500);
      expect(await labels(studio)).toEqual([]);
      expect(await studio.calls('SaveFolderBegin')).toEqual([]);
      expect(await page.locator('[data-testid=toast]').count()).toBe(0);
    });

    it('asks nothing with direct saving on: the host writes into its export folder', async () => {
      studio = await openDirectSaving();
      await studio.page.getByRole('button', { name: '全部 3 张' }).click();
      await expect.poll(async () => (await studio!.savedFolders()).length, { timeout: 20_000 }).toBe(1);
      expect((await studio.calls('SaveFolderBegin')).map((c) => c.args)).toEqual([[`夏日-3张-${today()}`]]);
      expect(await studio.calls('PickDeckFolder')).toEqual([]);
    });
  });

  // The PDF's file is chosen first: the wait for the cards comes after the choice, and a
  // cancelled dialog draws and writes nothing.
  describe('asks where the PDF goes before drawing it', () => {
    const savePdf = async (s: Studio) => {
      await s.page.getByRole('button', { name: '更多导出方式' }).click();
      await s.page.getByRole('button', { name: '下载 PDF' }).click();
    };
    /** Whether the header has shown a drawing label since the export began. */
    const watchDrawing = (s: Studio) =>
      s.page.evaluate(() => {
        const w = window as unknown as { __drew: boolean };
        w.__drew = false;
        new MutationObserver(() => {
          if (document.querySelector('.header')?.textContent?.includes('正在渲染')) w.__drew = true;
        }).observe(document.body, { subtree: true, childList: true, characterData: true });
      });
    const drew = (s: Studio) => s.page.evaluate(() => (window as unknown as { __drew: boolean }).__drew);

    it('renders only once the file is chosen, and writes it there', async () => {
      studio = await studios.open({ storage: draft(THREE), answers: { PickSaveFile: { result: '/home/u/chosen/我的.pdf', delay: 1500 } } });
      await exportReady(studio);
      await watchDrawing(studio);
      await savePdf(studio);
      await expect.poll(async () => (await studio!.calls('PickSaveFile')).length).toBe(1);
      expect((await studio.calls('PickSaveFile'))[0].args).toEqual([`夏日-3张-${today()}.pdf`]);
      // the dialog is open: nothing is drawn nor written meanwhile
      await studio.page.waitForTimeout(800);
      expect(await drew(studio)).toBe(false);
      expect(await studio.calls('SaveImage')).toEqual([]);
      await expect.poll(async () => (await studio!.calls('SaveImage')).length, { timeout: 20_000 }).toBe(1);
      expect(await drew(studio)).toBe(true);
      const [save] = await studio.calls('SaveImage');
      expect([save.args[0], save.args[2]]).toEqual([`夏日-3张-${today()}.pdf`, '/home/u/chosen/我的.pdf']);
      expect(Buffer.from(save.args[1] as string, 'base64').subarray(0, 5).toString()).toBe('%PDF-');
      expect(await studio.calls('PickSaveFile')).toHaveLength(1);
    });

    it('draws and writes nothing when the dialog is cancelled', async () => {
      studio = await studios.open({ storage: draft(THREE), answers: { PickSaveFile: { result: '' } } });
      const { page } = studio;
      await exportReady(studio);
      await watchDrawing(studio);
      await savePdf(studio);
      await expect.poll(async () => (await studio!.calls('PickSaveFile')).length).toBe(1);
      await expect.poll(() => page.getByRole('button', { name: '全部 3 张' }).isEnabled()).toBe(true);
      await page.waitForTimeout(500);
      expect(await drew(studio)).toBe(false);
      expect(await studio.calls('SaveImage')).toEqual([]);
      expect(await page.locator('[data-testid=toast]').count()).toBe(0);
    });

    it('asks nothing with direct saving on: the host writes into its export folder', async () => {
      studio = await openDirectSaving();
      await savePdf(studio);
      await expect.poll(async () => (await studio!.calls('SaveImage')).length, { timeout: 20_000 }).toBe(1);
      expect((await studio.calls('SaveImage'))[0].args).toHaveLength(2);
      expect(await studio.calls('PickSaveFile')).toEqual([]);
    });
  });

  it('saves the deck as one PDF from the export menu, named after the deck folder', async () => {
    studio = await studios.open({ storage: { ...draft(THREE), tessaro_prefs_v2: { typography: { exportFormat: 'webp', exportScale: 1 } } } });
    const { page } = studio;
    await exportReady(studio);
    await page.getByRole('button', { name: '更多导出方式' }).click();
    await page.getByRole('button', { name: '下载 PDF' }).click();
    await expect.poll(async () => (await studio!.calls('SaveImage')).length, { timeout: 20_000 }).toBe(1);
    const [save] = await studio.calls('SaveImage');
    expect(save.args[0]).toBe(`夏日-3张-${today()}.pdf`);
    const file = join(mkdtempSync(join(tmpdir(), 'pavu-studio-pdf-')), 'deck.pdf');
    writeFileSync(file, Buffer.from(save.args[1] as string, 'base64'));
    expect(pdfFacts(file)).toEqual({ title: '夏日', pages: 3, sizes: Array(3).fill([1080, 1440]) });
    await expect.poll(() => toastText(studio!)).toBe(`已导出 PDF：夏日-3张-${today()}.pdf`);
    rmSync(dirname(file), { recursive: true, force: true });
  });

  it('keeps a transparent stage transparent in the PDF, not black', async () => {
    studio = await studios.open({ storage: { ...draft(THREE), tessaro_prefs_v2: { typography: { transparentCard: true, exportScale: 1 } } } });
    const { page } = studio;
    await exportReady(studio);
    await page.getByRole('button', { name: '更多导出方式' }).click();
    await page.getByRole('button', { name: '下载 PDF' }).click();
    await expect.poll(async () => (await studio!.calls('SaveImage')).length, { timeout: 20_000 }).toBe(1);
    const dir = mkdtempSync(join(tmpdir(), 'pavu-studio-pdf-'));
    const file = join(dir, 'deck.pdf');
    writeFileSync(file, Buffer.from((await studio.calls('SaveImage'))[0].args[1] as string, 'base64'));
    const pages = rasterisePdf(file, 72);
    try {
      // the stage around the card is left open: poppler shows its white paper there
      expect(execFileSync('convert', [pages.files[0], '-format', '%[pixel:p{4,4}]', 'info:'], { encoding: 'utf8' })).toMatch(/^(white|srgb\(255,255,255\)|gray\(255\))$/);
    } finally {
      pages.remove();
      rmSync(dir, { recursive: true, force: true });
    }
  });

  it('saves WebP once when the save key is pressed twice, and reports failures', async () => {
    studio = await studios.open({
      storage: { ...draft('# 周末：读书|散步\n\n正文'), tessaro_prefs_v2: { typography: { exportFormat: 'webp', exportScale: 1 } } },
      answers: { SaveImage: { result: '/tmp/x.webp', delay: 400 }, CopyImage: { error: '剪贴板不可用' } },
    });
    const { page } = studio;
    await exportReady(studio);
    await page.locator('body').click({ position: { x: 300, y: 300 } });
    await page.keyboard.press('Control+s');
    await page.keyboard.press('Control+s');
    await expect.poll(() => toastText(studio!)).toBe('已保存 x.webp');
    const saves = await studio.calls('SaveImage');
    expect(saves).toHaveLength(1);
    expect(saves[0].args[0]).toBe(`周末-读书-散步-${today()}.webp`);
    const bytes = signature(saves[0].args[1] as string, 12);
    expect(bytes.slice(0, 8)).toBe('52494646');
    expect(bytes.slice(16)).toBe('57454250');
    expect(await page.getByRole('button', { name: /^全部 \d+ 张$/ }).count()).toBe(0);
    await page.keyboard.press('Control+Shift+C');
    await expect.poll(() => toastText(studio!)).toBe('复制失败：剪贴板不可用');
  });
});

describe('capture inbox', () => {
  it('replaces the text with a captured selection and backs up the old one', async () => {
    studio = await studios.open({ storage: draft('我自己的文字') });
    const { page } = studio;
    await studio.deliver({
      seq: 1,
      capture: { text: 'plain', html: '<h1>标题</h1><p>第一段 <b>重点</b> 文字</p>', source: { app: 'Firefox', title: '好文章 - 知乎', url: 'https://z.cn/a' } },
      notice: '',
    });
    await studio.emit('captured', 1);
    await expect.poll(() => toastText(studio!)).toBe('已用选中的文字生成海报');
    expect(await editorText(studio)).toBe('# 标题\n\n第一段 **重点** 文字');
    const history = (await studio.storage('pavu_draft_history_v1')) as { label: string; input: { text: string } }[];
    expect(history[0]).toMatchObject({ label: '划词替换前备份', input: { text: '我自己的文字' } });
    await expect.poll(async () => ((await studio!.storage('tessaro_draft_latest')) as { input: { attribution: string; sourceUrl: string } }).input)
      .toMatchObject({ attribution: '好文章', sourceUrl: 'https://z.cn/a' });

    await studio.deliver({ seq: 2, capture: { text: '' }, notice: 'private' });
    await studio.emit('captured', 2);
    await expect.poll(() => toastText(studio!)).toBe('密码管理器里的内容不会被读取');
    expect(await editorText(studio)).toBe('# 标题\n\n第一段 **重点** 文字');
    expect(await page.locator('[data-testid=capture-banner]').count()).toBe(0);
  });

  it('reads clipboard HTML as browsers, Word and WeChat put it there', async () => {
    studio = await studios.open({ storage: draft('旧文字') });
    const samples: Array<[string, string]> = [
      [
        // Chrome: a whole document around the fragment, inline styles, spans and a list.
        '<html><head><meta charset="utf-8"></head><body><!--StartFragment--><h2 style="font-size:20px">三个习惯</h2>' +
          '<p style="margin:0"><span style="color:#333">每天<strong style="font-weight:700">早起</strong>一小时，</span>' +
          '<span>读书 20 页。</span></p><ol><li><p>写下<mark>三件小事</mark></p></li><li>散步</li></ol><!--EndFragment--></body></html>',
        '## 三个习惯\n\n每天 **早起** 一小时，读书 20 页。\n\n1. 写下 ==三件小事==\n\n2. 散步',
      ],
      [
        // Word: Office namespaces, conditional comments and empty <o:p> paragraphs.
        '<html xmlns:o="urn:schemas-microsoft-com:office:office"><head><style>p.MsoNormal{margin:0}</style></head><body lang=ZH-CN>' +
          '<!--StartFragment--><p class=MsoNormal><b><span lang=EN-US>Q3</span></b><span>复盘<o:p></o:p></span></p>' +
          '<p class=MsoNormal><o:p>&nbsp;</o:p></p><p class=MsoNormal><span>目标完成<span lang=EN-US>92%</span>。<o:p></o:p></span></p>' +
          '<![if !supportLists]><p class=MsoListParagraph>·&nbsp;&nbsp;下季度继续<o:p></o:p></p><![endif]><!--EndFragment--></body></html>',
        '**Q3** 复盘\n\n目标完成92%。\n\n· 下季度继续',
      ],
      [
        // WeChat articles: nested sections, line breaks inside a paragraph, a quote and a script.
        '<section style="padding:8px"><section><p>第一行<br>第二行</p></section><blockquote><p>引用的话</p></blockquote>' +
          '<script>alert(1)</script><section><p><span style="font-size:15px">结尾。</span></p></section></section>',
        '第一行\n第二行\n\n> 引用的话\n\n结尾。',
      ],
    ];
    let seq = 0;
    for (const [html, expected] of samples) {
      seq += 1;
      await studio.deliver({ seq, capture: { text: 'plain fallback', html, source: { app: 'Chrome', title: '' } }, notice: '' });
      await studio.emit('captured', seq);
      await expect.poll(() => editorText(studio!)).toBe(expected);
    }
  });

  it('applies a capture made before the page was ready, then restores the backup from the draft list', async () => {
    studio = await studios.open({
      storage: draft('窗口打开前的文字'),
      pending: { seq: 1, capture: { text: '划词带来的文字', html: '', source: { app: '备忘录', title: '' } }, notice: '' },
    });
    const { page } = studio;
    await expect.poll(() => editorText(studio!)).toBe('划词带来的文字');
    await page.getByRole('button', { name: /草稿\(1\)/ }).click();
    expect(await page.textContent('.drafts .draft-meta')).toMatch(/^划词替换前备份 · \d\d:\d\d$/);
    await page.click('.drafts .draft-main');
    expect(await editorText(studio)).toBe('窗口打开前的文字');
    expect(await toastText(studio)).toBe('已恢复草稿：窗口打开前的文字');
    const history = (await studio.storage('pavu_draft_history_v1')) as { label: string; input: { text: string } }[];
    expect(history.map((e) => [e.label, e.input.text])).toEqual([
      ['恢复草稿前备份', '划词带来的文字'],
      ['划词替换前备份', '窗口打开前的文字'],
    ]);
  });

  // A registered shortcut with an error means a refused change: the shortcut still works.
  // With nothing registered, the banner names the stored shortcut and the host's own reason.
  it.each([
    ['no shortcut could be registered', '', 'Alt+CmdOrCtrl+P', '快捷键已被其他程序占用', '快捷键 ⌥⌘P 未生效：快捷键已被其他程序占用'],
    ['the stored shortcut is unusable', '', 'Ctrl+Bogus', '无法识别的按键「Bogus」', '快捷键 ⌃Bogus 未生效：无法识别的按键「Bogus」'],
    ['a change was refused', 'CmdOrCtrl+Shift+K', 'CmdOrCtrl+Shift+K', '快捷键已被其他程序占用', null],
  ])('names a shortcut as not working only when none could be registered (%s)', async (_, shortcut, stored, shortcutError, banner) => {
    studio = await studios.open({
      answers: {
        Status: { result: { shortcut, shortcutError, trusted: true } },
        GetSettings: { result: { shortcut: stored, dockMode: 'auto', providers: {}, lastSeenVersion: '0.5.1' } },
      },
    });
    const { page } = studio;
    await expect.poll(async () => (await studio!.calls('Status')).length).toBeGreaterThan(0);
    await page.waitForTimeout(300);
    const shown = page.locator('[data-testid=capture-banner]');
    expect(await shown.count()).toBe(banner === null ? 0 : 1);
    if (banner) expect(await shown.textContent()).toBe(banner);
  });

  it('shows the banner while access is missing and asks for it', async () => {
    studio = await studios.open({
      answers: { Status: { result: { shortcut: 'Alt+CmdOrCtrl+P', shortcutError: '', trusted: false } }, GrantAccess: { result: false, delay: 200 } },
    });
    const { page } = studio;
    await expect.poll(() => page.textContent('[data-testid=capture-banner]')).toContain('按 ⌥⌘P 即可生成海报');
    await page.getByRole('button', { name: '去开启' }).click();
    await expect.poll(async () => (await studio!.calls('GrantAccess')).length).toBe(1);
    await expect.poll(async () => (await studio!.calls('Status')).length).toBeGreaterThan(1);
  });
});

describe('AI writing without an engine', () => {
  it('sends the user to the AI settings instead of generating, and keeps the topic', async () => {
    studio = await studios.open();
    const { page } = studio;
    await page.getByRole('button', { name: 'AI 创作', exact: true }).click();
    const dialog = page.getByRole('dialog', { name: 'Pavu AI 创作工作台' });
    await expect.poll(() => dialog.getByText('尚未连接可用的大模型或本机 AI CLI').count()).toBe(1);
    const start = dialog.getByRole('button', { name: '开始生成' });
    expect(await start.isEnabled()).toBe(true); // even with an empty topic
    await start.click();
    const prefs = page.getByRole('dialog', { name: 'Pavu 偏好设置' });
    await expect.poll(() => prefs.locator('[data-tab=ai]').getAttribute('aria-selected')).toBe('true');
    expect(await studio.calls('AIComplete')).toEqual([]);
    await page.keyboard.press('Escape'); // back to the writing dialog underneath
    await expect.poll(() => prefs.count()).toBe(0);

    await dialog.getByRole('textbox', { name: '输入主题、想法或提纲' }).fill('留着下次再写');
    await dialog.getByRole('button', { name: '关闭 AI 工作台' }).click();
    await expect.poll(() => dialog.count()).toBe(0);
    await page.getByRole('button', { name: 'AI 创作', exact: true }).click();
    expect(await dialog.getByRole('textbox', { name: '输入主题、想法或提纲' }).inputValue()).toBe('留着下次再写');
  });
});
