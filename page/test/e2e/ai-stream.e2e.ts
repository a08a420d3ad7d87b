// A streamed answer against the real host in browser mode (pavu --serve): a loopback
// OpenAI-compatible service sends its answer slowly as server-sent events. Codex is
// installed without a login and the DeepSeek key comes from the environment, so the
// engine that works is the one chosen.
import { chmodSync, mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { needDisplay, serveStudio, stop, tempHome, type Pavu } from './host-process';
import { modelService } from './model-service';

const standInBin = (home: string) => path.join(home, 'stand-in-bin');

function standIn(home: string, name: string, body: string) {
  mkdirSync(standInBin(home), { recursive: true });
  writeFileSync(path.join(standInBin(home), name), `#!/bin/sh\n${body}\n`);
  chmodSync(path.join(standInBin(home), name), 0o755);
}

const DECK = ['# 三个月做出', '小工具\n真实复盘', '\n\n===\n\n## 第二页\n', '先验证**需求**', '\n\n===\n\n## 结尾\n你会怎么做？'];

describe('AI answers stream into the writing dialog', () => {
  const home = tempHome();
  const service = modelService();
  let pavu: Pavu;
  let browser: Browser;
  let page: Page;

  const streamCards = () => page.locator('[data-testid=ai-stream-card]').count();
  const cardTexts = () => page.locator('[data-testid=ai-card] .ac-body').allInnerTexts();
  const dialog = () => page.getByRole('dialog', { name: 'Pavu AI 创作工作台' });
  const generate = () => dialog().locator('.aw-body').getByRole('button', { name: /^(开始生成|重新生成)$/ }).first().click();

  beforeAll(async () => {
    needDisplay();
    const base = await service.start();
    // The DeepSeek record points at the loopback service; nothing is chosen.
    writeFileSync(path.join(home.dir, 'settings.json'), JSON.stringify({ providers: { deepseek: { baseUrl: base } } }));
    // Codex installed but never logged in: there is no auth.json in its home.
    standIn(home.dir, 'codex', '[ "$1" = "--version" ] && echo "codex-cli 0.46.0"\nexit 1');
    const env: Record<string, string> = { DISPLAY: '', HOME: home.dir, PATH: `${standInBin(home.dir)}:/usr/bin:/bin`, NO_PROXY: '127.0.0.1' };
    for (const name of Object.keys(process.env)) if (/API_KEY|^CODEX_HOME$/.test(name)) env[name] = '';
    env.DEEPSEEK_API_KEY = 'sk-from-env';
    ({ pavu, browser, page } = await serveStudio(home.dir, env, { width: 1280, height: 860 }));
  });

  afterAll(async () => {
    await browser?.close();
    if (pavu) await stop(pavu);
    await service.close();
    home.remove();
  });

  it('chooses the environment key over a Codex that is not logged in', async () => {
    await page.getByRole('button', { name: 'AI 创作', exact: true }).click();
    await dialog().waitFor();
    const pill = page.locator('[data-testid=engine-pill]');
    // Detection has run once Codex is listed in the switcher, with its missing login.
    await pill.click();
    await expect.poll(() => page.locator('.engine-popover').textContent(), { timeout: 15_000 }).toContain('需登录');
    await page.keyboard.press('Escape');
    expect(await pill.getAttribute('data-ready')).toBe('true');
    expect(await pill.textContent()).toContain('DeepSeek · deepseek-chat');
    expect(await dialog().getByText('尚未连接可用的大模型或本机 AI CLI').count()).toBe(0);
  });

  it('shows the first card before the answer ends, and ends with the cards of the whole answer', async () => {
    await dialog().getByRole('textbox', { name: '输入主题、想法或提纲' }).fill('独立开发者的复盘');
    service.queue.push({ pieces: DECK, gapMs: 400 });
    const asked = service.seen.length;
    await generate();
    await expect.poll(streamCards, { timeout: 5000, interval: 50 }).toBeGreaterThan(0);
    await expect.poll(streamCards, { timeout: 5000, interval: 50 }).toBeGreaterThan(1);
    mkdirSync(path.resolve(__dirname, '../../../build/review'), { recursive: true });
    await page.screenshot({ path: path.resolve(__dirname, '../../../build/review/ai-streaming-cards.png') });
    const seenNow = service.seen[asked];
    expect(seenNow.stream).toBe(true);
    expect(seenNow.finished).toBe(false);
    await expect.poll(() => page.locator('[data-testid=ai-card]').count(), { timeout: 10_000 }).toBe(3);
    expect(await streamCards()).toBe(0);
    const streamed = await cardTexts();

    // The same answer from a service that refuses to stream gives the same cards.
    service.queue.push({ pieces: DECK, gapMs: 0, refuseStream: true });
    const before = service.seen.length;
    await generate();
    await expect.poll(() => service.seen.length - before, { timeout: 10_000 }).toBe(2);
    await expect.poll(() => dialog().getByText(/耗时/).count()).toBeGreaterThan(0);
    await expect.poll(cardTexts).toEqual(streamed);
    expect(service.seen.slice(before).map((s) => s.stream)).toEqual([true, false]);
    expect(streamed[0]).toContain('三个月做出小工具');
    expect(streamed[1]).toContain('先验证需求');
  });

  it('cancelling mid-stream stops the answer and keeps the input and the cards', async () => {
    const input = dialog().getByRole('textbox', { name: '输入主题、想法或提纲' });
    const expand = dialog().getByRole('button', { name: '展开修改' });
    if (await expand.count()) await expand.click();
    await input.fill('另一个主题');
    const cardsBefore = await cardTexts();
    service.queue.push({ pieces: ['# 新的封面', '\n\n===\n\n第二张', '\n\n===\n\n第三张', '尾巴'], gapMs: 500 });
    const asked = service.seen.length;
    await generate();
    await expect.poll(streamCards, { timeout: 5000, interval: 50 }).toBeGreaterThan(0);
    await dialog().locator('.aw-body').getByRole('button', { name: '取消' }).click();
    await expect.poll(() => service.seen[asked]?.aborted, { timeout: 3000 }).toBe(true);
    expect(await streamCards()).toBe(0);
    expect(await cardTexts()).toEqual(cardsBefore);
    if (await expand.count()) await expand.click();
    expect(await input.inputValue()).toBe('另一个主题');
  });

  it('an agent whose call fails for its login turns amber at once and offers 重新检测', async () => {
    // Kimi Code is installed and looks logged in, but every call says it is not: after a
    // rescan it is the ready agent, ahead of the key.
    standIn(home.dir, 'kimi', '[ "$1" = "--version" ] && echo "kimi 1.2.0" && exit 0\necho "Error: not logged in, run kimi login" >&2\nexit 1');
    mkdirSync(path.join(home.dir, '.kimi'), { recursive: true });
    writeFileSync(path.join(home.dir, '.kimi', 'credentials'), '{}');
    const pill = page.locator('[data-testid=engine-pill]');
    await pill.click();
    await page.getByRole('button', { name: '前往设置管理 Key 与更多模型…' }).click();
    await page.getByRole('button', { name: '重新扫描本机 CLI 工具' }).click();
    const kimiRow = page.locator('.ai-list .ai-row', { hasText: 'Kimi Code' });
    await expect.poll(() => kimiRow.textContent(), { timeout: 15_000 }).toContain('默认');
    await kimiRow.click();
    await page.getByRole('button', { name: '试一下（Ping）' }).click();
    await expect.poll(() => page.textContent('[data-testid=ai-result]'), { timeout: 15_000 }).toContain('Kimi Code 需要先登录');
    // Amber at once, and the working key takes over without a new detection.
    expect(await kimiRow.textContent()).toContain('需要登录');
    expect(await page.locator('[data-testid=login-box]').count()).toBe(1);
    expect(await page.locator('.ai-current').textContent()).toContain('DeepSeek · deepseek-chat');
    expect(await page.locator('[data-testid=agent-recheck]').textContent()).toBe('重新检测');

    // The DeepSeek key is the environment's: named so, and not offered for removal.
    await page.locator('.ai-list .ai-row', { hasText: 'DeepSeek' }).click();
    await expect.poll(() => page.textContent('[data-testid=key-source]')).toBe('来自环境变量 DEEPSEEK_API_KEY');
    expect(await page.getByRole('button', { name: '从钥匙串清除 Key' }).count()).toBe(0);
    expect(await page.getAttribute('[data-testid=key-input]', 'placeholder')).toBe('环境变量的 Key 优先，此处保存的作后备');
  });
});
