// AI writing against the real host in browser mode (pavu --serve): a loopback
// OpenAI-compatible model service and a stand-in Claude Code on PATH answer the calls.
import { copyFileSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { chromium, type Browser, type Page } from 'playwright-core';
import { CHROMIUM_ARGS } from '../harness/server.mjs';
import { buildCardPrompt, buildModePrompt } from '../../src/ai/writing/prompts';
import { needDisplay, startPavu, stop, tempHome, waitFor, type Pavu } from './host-process';
import { modelService } from './model-service';

const TOPIC = '独立开发者做了 3 个月小工具的复盘';
const DECK_ANSWER = '```markdown\n# 三个月做出小工具\n真实复盘\n====\n## 第二页\n先验证需求\n===   \n## 结尾\n你会怎么做？\n```';

describe('AI writing', () => {
  const home = tempHome();
  const agentBin = path.join(home.dir, 'bin');
  const model = modelService();
  let pavu: Pavu;
  let url: string;
  let browser: Browser;

  beforeAll(async () => {
    needDisplay();
    const modelUrl = await model.start();
    writeFileSync(
      path.join(home.dir, 'settings.json'),
      JSON.stringify({
        activeProvider: 'custom',
        modelChosen: true,
        providers: {
          custom: { id: 'custom', name: '自定义（OpenAI 兼容）', group: 'provider', protocol: 'openai', baseUrl: modelUrl, model: 'm', models: ['m'], needsKey: true },
        },
      }),
    );
    mkdirSync(agentBin);
    copyFileSync(path.resolve(__dirname, '../fixtures/ai/claude'), path.join(agentBin, 'claude'));
    pavu = startPavu(home.dir, ['--serve'], {
      DISPLAY: '',
      HOME: home.dir,
      PATH: `${agentBin}:/usr/bin:/bin`,
      AGENT_RECORD: path.join(home.dir, 'agent-args'),
      PAVU_API_KEY_CUSTOM: 'sk-test',
      NO_PROXY: '127.0.0.1',
    });
    url = (await waitFor('the address line', () => /^Pavu studio: (http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f]{32})$/m.exec(pavu.output())))[1];
    browser = await chromium.launch({ executablePath: process.env.PAVU_CHROMIUM || '/usr/bin/chromium', args: CHROMIUM_ARGS });
  });

  afterAll(async () => {
    await browser?.close();
    if (pavu) await stop(pavu);
    await model.close();
    home.remove();
  });

  async function openStudio(): Promise<{ page: Page; errors: string[] }> {
    const page = await browser.newPage({ viewport: { width: 1280, height: 860 } });
    const errors: string[] = [];
    page.on('pageerror', (e) => errors.push(String(e)));
    await page.goto(url);
    await page.waitForFunction(() => document.documentElement.dataset.ready === 'true');
    return { page, errors };
  }

  async function openWriting(page: Page) {
    await page.getByRole('button', { name: 'AI 创作', exact: true }).click();
    const dialog = page.getByRole('dialog', { name: 'Pavu AI 创作工作台' });
    await dialog.waitFor();
    // The engine is ready once the banner is gone.
    await expect.poll(() => dialog.getByText('尚未连接可用的大模型或本机 AI CLI').count(), { timeout: 15_000 }).toBe(0);
    return dialog;
  }

  const cardTexts = (page: Page) => page.locator('[data-testid=ai-card] .ac-body').allInnerTexts();
  const toastText = (page: Page) => page.textContent('[data-testid=toast] .toast-text');

  it('turns a topic into cards, rewrites only the chosen card, and reworks the list', async () => {
    const { page, errors } = await openStudio();
    const dialog = await openWriting(page);
    await dialog.getByRole('textbox', { name: '输入主题、想法或提纲' }).fill(TOPIC);
    model.queue.push({ pieces: [DECK_ANSWER], gapMs: 0 });
    const before = model.seen.length;
    await dialog.getByRole('button', { name: '开始生成' }).click();

    await expect.poll(() => page.locator('[data-testid=ai-card]').count()).toBe(3);
    expect(await page.locator('[data-testid=ai-card] .ac-label').allInnerTexts()).toEqual(['封面 · 第 1 张', '第 2 张', '结尾 · 第 3 张']);
    expect(await cardTexts(page)).toEqual([
      expect.stringContaining('三个月做出小工具'),
      expect.stringContaining('先验证需求'),
      expect.stringContaining('你会怎么做？'),
    ]);
    const sent = model.seen[before];
    const prompt = buildModePrompt('writeXhs', TOPIC, 6, 'xiaohongshu', '');
    expect(sent.body).toMatchObject({ model: 'm', max_tokens: 3260 });
    expect(sent.body.messages).toEqual([{ role: 'system', content: prompt.system }, { role: 'user', content: prompt.user }]);
    expect(sent.auth).toBe('Bearer sk-test');
    await expect.poll(() => dialog.textContent()).toContain('共 3 张卡片');
    expect(await dialog.getByRole('button', { name: '应用 3 张卡片到画布' }).isEnabled()).toBe(true);

    // The rewrite of card 2 sees the whole deck and leaves its neighbours alone.
    model.queue.push({ pieces: ['## 第二页改写\n===\n\n\n\n先做最小验证，再谈规模'], gapMs: 0 });
    const second = page.locator('[data-testid=ai-card]').nth(1);
    await second.getByRole('button', { name: 'AI 局部改写这一张' }).click();
    await second.getByRole('button', { name: '更吸睛' }).click();
    await expect.poll(() => toastText(page)).toBe('已完成第 2 张卡片改写');
    const rewrite = model.seen[model.seen.length - 1].body;
    const expected = buildCardPrompt({ action: 'punchy', cards: ['# 三个月做出小工具\n真实复盘', '## 第二页\n先验证需求', '## 结尾\n你会怎么做？'], index: 1, tone: 'xiaohongshu', instruction: '' });
    expect(rewrite.messages[1].content).toBe(expected.user);
    expect(rewrite.max_tokens).toBe(1200);
    expect(await cardTexts(page)).toEqual([
      expect.stringContaining('三个月做出小工具'),
      expect.stringMatching(/^第二页改写\n+先做最小验证，再谈规模/),
      expect.stringContaining('你会怎么做？'),
    ]);

    // Dragging the cover onto the last card puts it last.
    await page.locator('[data-testid=ai-card]').nth(0).dragTo(page.locator('[data-testid=ai-card]').nth(2));
    await expect.poll(async () => (await cardTexts(page))[2]).toContain('三个月做出小工具');
    expect(await page.locator('[data-testid=ai-card] .ac-label').allInnerTexts()).toEqual(['封面 · 第 1 张', '第 2 张', '结尾 · 第 3 张']);
    expect((await cardTexts(page))[0]).toMatch(/^第二页改写/);
    await dialog.getByRole('button', { name: '撤销' }).click();
    await expect.poll(async () => (await cardTexts(page))[0]).toContain('三个月做出小工具');

    // A structural change and its undo, from the keyboard.
    await page.locator('[data-testid=ai-card]').nth(2).getByRole('button', { name: '合并到上一张卡片' }).click();
    await expect.poll(() => page.locator('[data-testid=ai-card]').count()).toBe(2);
    await dialog.getByText('共 2 张卡片').click();
    await page.keyboard.press('Control+z');
    await expect.poll(() => page.locator('[data-testid=ai-card]').count()).toBe(3);

    // The source view reads back into cards; the editor splits a card at the caret.
    await dialog.getByRole('button', { name: '源码' }).click();
    const source = dialog.getByRole('textbox', { name: '卡片源码' });
    await source.fill(`${await source.inputValue()}\n====\n## 加一页\n第一句。第二句`);
    expect(await dialog.getByRole('button', { name: '应用 4 张卡片到画布' }).count()).toBe(1);
    await dialog.getByRole('button', { name: '卡片编辑' }).click();
    await expect.poll(() => page.locator('[data-testid=ai-card]').count()).toBe(4);
    await page.locator('[data-testid=ai-card] .ac-body').nth(3).click();
    const editor = page.getByRole('textbox', { name: '卡片内容' });
    expect(await editor.inputValue()).toBe('## 加一页\n第一句。第二句');
    await editor.evaluate((el: HTMLTextAreaElement) => el.setSelectionRange(6, 6));
    await dialog.getByRole('button', { name: '拆页' }).click();
    await expect.poll(() => toastText(page)).toBe('已将第 4 张拆分为 2 张卡片');
    expect(await editor.inputValue()).toBe('## 加一页'); // the editor stays on the first part
    expect((await cardTexts(page)).slice(3)).toEqual(['第一句。第二句']);
    expect(errors).toEqual([]);
    await page.close();
  });

  it('abandons a cancelled generation and applies only the next answer', async () => {
    const { page } = await openStudio();
    const dialog = await openWriting(page);
    const topic = dialog.getByRole('textbox', { name: '输入主题、想法或提纲' });
    await topic.fill(TOPIC);
    model.queue.push({ pieces: ['# 不该出现的旧答案\n===\n旧'], gapMs: 4000 }, { pieces: ['# 新答案\n===\n第二张'], gapMs: 0 });
    const first = model.seen.length;
    await dialog.getByRole('button', { name: '开始生成' }).click();
    await waitFor('the first request', () => model.seen.length > first);
    await expect.poll(() => dialog.getByRole('status').textContent()).toMatch(/^正在构思封面与卡片结构… \d+\.\ds/);
    await dialog.getByRole('button', { name: '取消' }).click();
    await expect.poll(() => toastText(page)).toBe('已取消本次 AI 生成');
    expect(await topic.inputValue()).toBe(TOPIC);
    // The host drops the request too: the service sees the connection go.
    await waitFor('the first request to be abandoned', () => model.seen[first].aborted, 10_000);

    await dialog.getByRole('button', { name: '开始生成' }).click();
    await expect.poll(() => page.locator('[data-testid=ai-card]').count()).toBe(2);
    expect(await cardTexts(page)).toEqual([expect.stringContaining('新答案'), expect.stringContaining('第二张')]);
    await page.close();
  });

  it('shows a failing service\'s message and keeps what was typed', async () => {
    const { page } = await openStudio();
    const dialog = await openWriting(page);
    await dialog.getByRole('tab', { name: '长文拆多图' }).click();
    const source = dialog.getByRole('textbox', { name: '待拆分为小红书多图的长文内容' });
    await source.fill('一段需要拆分的长文。');
    model.queue.push({ pieces: [], gapMs: 0, status: 429, message: 'quota used up' });
    await dialog.getByRole('button', { name: '开始生成' }).click();
    await expect.poll(() => dialog.getByRole('alert').textContent()).toBe('请求太频繁或额度不足：quota used up');
    expect(await source.inputValue()).toBe('一段需要拆分的长文。');
    await page.close();
  });

  it('applies the cards to the canvas, and the draft backup brings the old text back', async () => {
    const { page } = await openStudio();
    await page.getByRole('tab', { name: '内容' }).click();
    const canvas = page.locator('textarea[aria-label="海报文字"]');
    await canvas.fill('# 原来的海报\n\n这段旧文字要能找回来。');
    const dialog = await openWriting(page);
    await dialog.getByRole('textbox', { name: '输入主题、想法或提纲' }).fill(TOPIC);
    model.queue.push({ pieces: [DECK_ANSWER], gapMs: 0 });
    await dialog.getByRole('button', { name: '开始生成' }).click();
    await dialog.getByRole('button', { name: '应用 3 张卡片到画布' }).click();
    await expect.poll(() => dialog.count()).toBe(0);
    await expect.poll(() => canvas.inputValue()).toBe('# 三个月做出小工具\n真实复盘\n\n===\n\n## 第二页\n先验证需求\n\n===\n\n## 结尾\n你会怎么做？');
    expect(await toastText(page)).toBe('已应用 AI 创作内容到画布');

    await page.getByRole('button', { name: /^草稿/ }).click();
    await page.locator('.draft-main', { hasText: '原来的海报' }).click();
    await expect.poll(() => canvas.inputValue()).toBe('# 原来的海报\n\n这段旧文字要能找回来。');
    await page.close();
  });

  it('carries the cards to the caption mode and writes a caption through the local agent', async () => {
    const { page } = await openStudio();
    const dialog = await openWriting(page);
    // The user picks the detected Claude Code in the dialog's engine switcher.
    await dialog.getByTestId('engine-pill').click();
    await page.getByTestId('engine-popover').getByRole('button', { name: /Claude Code/ }).first().click();
    await expect.poll(() => dialog.getByTestId('engine-pill').textContent()).toContain('Claude Code');
    await dialog.getByRole('tab', { name: '长文拆多图' }).click();
    await dialog.getByRole('tab', { name: '写小红书多图' }).click();
    await dialog.getByRole('textbox', { name: '输入主题、想法或提纲' }).fill(TOPIC);
    await dialog.getByRole('button', { name: '开始生成' }).click();
    // The stand-in answers every prompt with its caption: one card in the writing mode.
    await expect.poll(() => page.locator('[data-testid=ai-card]').count()).toBe(1);
    await page.locator('[data-testid=ai-card] .ac-body').first().click();
    await page.getByRole('textbox', { name: '卡片内容' }).fill('# 三个月做出小工具\n\n真实复盘');
    await page.keyboard.press('Escape');
    expect(await page.getByRole('textbox', { name: '卡片内容' }).count()).toBe(0);

    await dialog.getByRole('button', { name: '顺便写配文标签' }).click();
    await expect.poll(() => toastText(page)).toBe('已带入当前卡片正文，点击「开始生成」即可产出配文与标签');
    expect(await dialog.getByRole('tab', { name: '配文与标签' }).getAttribute('aria-selected')).toBe('true');
    expect(await dialog.getByRole('textbox', { name: '卡片正文（将基于它生成发帖标题与 #标签）' }).inputValue()).toBe('# 三个月做出小工具\n\n真实复盘');
    await dialog.getByRole('button', { name: '开始生成' }).click();
    const caption = dialog.getByRole('textbox', { name: '小红书配文' });
    await expect.poll(() => caption.inputValue(), { timeout: 20_000 }).toBe('【3个备选标题】\n1. 三个月做出小工具\n【推荐标签】#独立开发 #复盘');
    const args = readFileSync(path.join(home.dir, 'agent-args'), 'utf8').split('\0');
    const prompt = buildModePrompt('xhsCaption', '# 三个月做出小工具\n\n真实复盘', 6, 'xiaohongshu', '');
    expect(args[args.indexOf('-p') + 1]).toBe(prompt.user);
    expect(args[args.indexOf('--system-prompt') + 1]).toBe(prompt.system);
    await page.close();
  });
});
