// The AI settings and writing dialogs against the real host in browser mode (pavu --serve)
// and a loopback OpenAI-compatible service that answers slowly, in a window small enough
// that a notice and a dialog's head meet. There is no key store: saving a key fails.
import { chmodSync, existsSync, mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, Locator, Page } from 'playwright-core';
import { needDisplay, serveStudio, stop, tempHome, waitFor, type Pavu } from './host-process';
import { modelService } from './model-service';

const MODELS = ['m-a', 'm-b', 'm-c'];

const DECK = ['# 封面', '\n\n===\n\n## 第二页\n先验证需求', '\n\n===\n\n## 结尾\n你会怎么做？'];

/** The program's environment: no keys, no agents, and a session bus without a key store. */
function hostEnv(home: string, keys: Record<string, string>): Record<string, string> {
  const env: Record<string, string> = { DISPLAY: '', HOME: home, PATH: '/usr/bin:/bin', NO_PROXY: '127.0.0.1', DBUS_SESSION_BUS_ADDRESS: `unix:path=${home}/no-bus` };
  for (const name of Object.keys(process.env)) if (/API_KEY|^CODEX_HOME$/.test(name)) env[name] = '';
  return { ...env, ...keys };
}

const open = (home: string, keys: Record<string, string>) => serveStudio(home, hostEnv(home, keys), { width: 1000, height: 760 });

type Box = { x: number; y: number; width: number; height: number };
const overlaps = (a: Box, b: Box) => a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
async function box(l: Locator): Promise<Box> {
  const b = await l.boundingBox();
  if (!b) throw new Error('not on screen');
  return b;
}
const review = (name: string) => {
  const dir = path.resolve(__dirname, '../../../build/review');
  mkdirSync(dir, { recursive: true });
  return path.join(dir, name);
};

describe('AI settings with nothing set up and no key store', () => {
  const home = tempHome();
  const service = modelService(MODELS);
  let pavu: Pavu;
  let browser: Browser;
  let page: Page;
  let base: string;
  const row = (id: string) => page.locator(`.ai-list .ai-row[data-id="${id}"]`);

  beforeAll(async () => {
    needDisplay();
    base = await service.start();
    ({ pavu, browser, page } = await open(home.dir, {}));
    await page.getByRole('button', { name: 'AI 创作', exact: true }).click();
    await page.locator('[data-testid=engine-pill]').click();
    await page.getByRole('button', { name: '前往设置管理 Key 与更多模型…' }).click();
    await page.locator('[data-testid=provider-detail]').waitFor();
  });

  afterAll(async () => {
    await browser?.close();
    if (pavu) await stop(pavu);
    await service.close();
    home.remove();
  });

  it('calls nothing the default until an engine is set up, and keeps the default in the short list', async () => {
    expect(await page.locator('.ai-list').textContent()).not.toContain('默认');
    expect(await page.locator('[data-testid=provider-detail] .ai-detail-head button').textContent()).toBe('设为默认');

    await page.getByRole('button', { name: /^更多服务商/ }).click();
    await row('ollama').click();
    await page.getByRole('textbox', { name: '接口地址（Base URL）' }).fill(base);
    await page.getByRole('textbox', { name: '模型名称' }).click();
    await page.getByRole('button', { name: '设为默认' }).click();
    await expect.poll(() => page.locator('[data-testid=provider-detail] .ai-detail-head button').textContent()).toBe('当前默认');
    // Another service chosen from the long list joins the short one; the default stays there.
    if ((await page.getByRole('button', { name: /^更多服务商/ }).count()) > 0) await page.getByRole('button', { name: /^更多服务商/ }).click();
    await page.locator('.ai-more-list .ai-row[data-id="xai"]').click();
    const short = page.locator('.ai-list > .ai-row');
    await expect.poll(() => short.evaluateAll((rows) => rows.map((r) => r.getAttribute('data-id')))).toContain('xai');
    expect(await short.evaluateAll((rows) => rows.map((r) => r.getAttribute('data-id')))).toContain('ollama');
    expect(await page.locator('.ai-list > .ai-row[data-id="ollama"]').textContent()).toContain('默认');
  });

  it('keeps the fetched models when one is picked, and shows a failed test across the panel', async () => {
    await page.locator('.ai-list > .ai-row[data-id="ollama"]').click();
    await page.getByRole('button', { name: '拉取在线模型列表' }).click();
    const chips = () => page.locator('[data-testid=model-chips] .chip').allInnerTexts();
    await expect.poll(chips).toEqual(expect.arrayContaining(MODELS));
    await page.locator('[data-testid=model-chips] .chip', { hasText: 'm-c' }).click();
    await expect.poll(() => page.getByRole('textbox', { name: '模型名称' }).inputValue()).toBe('m-c');
    await page.waitForTimeout(300);
    expect(await chips()).toEqual(expect.arrayContaining(MODELS));

    service.queue.push({ pieces: [], gapMs: 0, status: 500 });
    await page.getByRole('button', { name: '测试连接' }).click();
    const result = page.locator('[data-testid=ai-result].fail');
    await result.waitFor({ timeout: 15_000 });
    const panel = await box(page.locator('[data-testid=provider-detail]'));
    expect((await box(result)).width).toBeGreaterThan(panel.width * 0.95);
    await page.screenshot({ path: review('ai-settings-test-error.png') });
  });

  it('runs no test when the typed key cannot be saved, and its notice clears the close button', async () => {
    await page.locator('.ai-list .ai-row[data-id="custom"]').click();
    await page.getByRole('textbox', { name: '接口地址（Base URL）' }).fill(base);
    await page.getByRole('textbox', { name: '模型名称' }).fill('m-a');
    await page.getByRole('textbox', { name: 'API Key' }).fill('sk-never-stored');
    const asked = service.seen.length;
    service.queue.push({ pieces: ['pong'], gapMs: 0 });
    await page.getByRole('button', { name: '测试连接' }).click();
    const notice = page.locator('[data-testid=toast].toast-error');
    await notice.waitFor({ timeout: 10_000 });
    await page.waitForTimeout(500);
    expect(service.seen.length).toBe(asked);
    expect(await page.locator('[data-testid=ai-result]').count()).toBe(0);
    expect(await page.getByRole('textbox', { name: 'API Key' }).inputValue()).toBe('sk-never-stored');
    expect(overlaps(await box(notice), await box(page.getByRole('button', { name: '关闭设置' })))).toBe(false);
    await page.screenshot({ path: review('ai-settings-key-not-saved.png') });
    service.queue.length = 0;
  });
});

describe('The AI writing dialog', () => {
  const home = tempHome();
  const service = modelService(MODELS);
  let pavu: Pavu;
  let browser: Browser;
  let page: Page;

  const dialog = () => page.getByRole('dialog', { name: 'Pavu AI 创作工作台' });
  const tab = (name: string) => dialog().getByRole('tab', { name });
  const generateButton = () => dialog().locator('.aw-body').getByRole('button', { name: /^(开始生成|重新生成)$/ }).first();
  const expand = async () => {
    const more = dialog().getByRole('button', { name: '展开修改' });
    if (await more.count()) await more.click();
  };
  const cards = () => dialog().locator('[data-testid=ai-card]');
  const progress = () => dialog().locator('.aw-progress');
  const extraInput = () => dialog().getByRole('textbox', { name: '补充要求' });
  const openParams = async () => {
    if ((await extraInput().count()) === 0) await dialog().locator('.aw-params-toggle').click();
  };

  beforeAll(async () => {
    needDisplay();
    const base = await service.start();
    writeFileSync(path.join(home.dir, 'settings.json'), JSON.stringify({ providers: { deepseek: { baseUrl: base } } }));
    ({ pavu, browser, page } = await open(home.dir, { DEEPSEEK_API_KEY: 'sk-from-env' }));
    await page.getByRole('button', { name: 'AI 创作', exact: true }).click();
    await dialog().waitFor();
    await waitFor('the environment key to make the engine ready', async () => (await page.locator('[data-testid=engine-pill]').getAttribute('data-ready')) === 'true');
  });

  afterAll(async () => {
    await browser?.close();
    if (pavu) await stop(pavu);
    await service.close();
    home.remove();
  });

  it('shows a generation in its own tab with one cancel, and keeps each mode’s extra instruction', async () => {
    await dialog().getByRole('textbox', { name: '输入主题、想法或提纲' }).fill('独立开发者的复盘');
    service.queue.push({ pieces: DECK, gapMs: 0 });
    await generateButton().click();
    await expect.poll(() => cards().count(), { timeout: 10_000 }).toBe(3);

    await expand();
    await openParams();
    await extraInput().fill('面向开发者');
    service.queue.push({ pieces: ['# 新封面', ...DECK.slice(1), '\n\n===\n\n尾页'], gapMs: 700 });
    const asked = service.seen.length;
    await generateButton().click();
    await progress().waitFor();
    // One cancel, and the old cards cannot be applied while new ones are written.
    expect(await dialog().getByRole('button', { name: '取消', exact: true }).count()).toBe(1);
    expect(await dialog().getByRole('button', { name: /^应用 \d+ 张卡片到画布$/ }).isDisabled()).toBe(true);

    await tab('长文拆多图').click();
    expect(await progress().count()).toBe(0);
    expect(await dialog().locator('[data-testid=ai-stream-card]').count()).toBe(0);
    await openParams();
    expect(await extraInput().inputValue()).toBe('');
    expect(await generateButton().isDisabled()).toBe(true);

    await tab('写小红书多图').click();
    expect(await progress().count()).toBe(1);
    await expect.poll(() => cards().count(), { timeout: 10_000 }).toBe(4);
    await expand();
    await openParams();
    expect(await extraInput().inputValue()).toBe('面向开发者');
    expect(service.seen[asked].user).toContain('面向开发者');
  });

  it('leaves a notice with 查看 when a generation ends while the dialog is closed', async () => {
    await tab('润色高亮').click();
    await dialog().getByRole('textbox', { name: '待润色高亮的文本' }).fill('先做一个能用的版本，再慢慢打磨。');
    service.queue.push({ pieces: ['先做一个', '能用的版本', '\n\n===\n\n再慢慢打磨。'], gapMs: 500 });
    const asked = service.seen.length;
    await generateButton().click();
    await progress().waitFor();
    await dialog().getByRole('button', { name: '关闭 AI 工作台' }).click();
    await dialog().waitFor({ state: 'detached' });
    const notice = page.locator('[data-testid=toast]');
    await expect.poll(() => notice.textContent(), { timeout: 10_000 }).toContain('AI 已生成 2 张卡片');
    expect(service.seen[asked].user).not.toContain('面向开发者');
    await notice.getByRole('button', { name: '查看' }).click();
    await dialog().waitFor();
    expect(await tab('润色高亮').getAttribute('aria-selected')).toBe('true');
    expect(await cards().count()).toBe(2);
    expect(await cards().first().textContent()).toContain('先做一个能用的版本');

    // A failure while closed: the notice leads back to its message.
    await expand();
    service.queue.push({ pieces: [], gapMs: 1500, status: 500 });
    await generateButton().click();
    await dialog().getByRole('button', { name: '关闭 AI 工作台' }).click();
    await expect.poll(() => notice.textContent(), { timeout: 10_000 }).toContain('AI 生成失败');
    await notice.getByRole('button', { name: '查看' }).click();
    await dialog().waitFor();
    expect(await dialog().getByRole('alert').textContent()).toContain('模型服务返回错误 (500)');
    service.queue.length = 0;
  });

  it('keeps notices clear of the close button and the engine pill', async () => {
    await tab('写小红书多图').click();
    await expand();
    service.queue.push({ pieces: ['# 又一版', '\n\n===\n\n第二张', '\n\n===\n\n第三张'], gapMs: 800 });
    await generateButton().click();
    await progress().waitFor();
    await progress().getByRole('button', { name: '取消' }).click();
    const notice = page.locator('[data-testid=toast]');
    await expect.poll(() => notice.textContent()).toContain('已取消本次 AI 生成');
    const shown = await box(notice);
    expect(overlaps(shown, await box(dialog().getByRole('button', { name: '关闭 AI 工作台' })))).toBe(false);
    expect(overlaps(shown, await box(page.locator('[data-testid=engine-pill]')))).toBe(false);
    await page.screenshot({ path: review('ai-dialog-notice.png') });
    // The notice can be used over the dialog, which stays open.
    await notice.getByRole('button', { name: '关闭提示' }).click({ timeout: 3000 });
    await notice.waitFor({ state: 'detached' });
    expect(await dialog().isVisible()).toBe(true);
  });

  it('keeps the overlay of each of two rewrites running at once', async () => {
    await expect.poll(() => cards().count()).toBe(4);
    service.queue.push({ pieces: ['改写后的', '第一张'], gapMs: 900 }, { pieces: ['改写后的', '第二张'], gapMs: 900 });
    for (const index of [0, 1]) {
      await cards().nth(index).getByRole('button', { name: 'AI 局部改写这一张' }).click();
      await cards().nth(index).getByRole('group', { name: 'AI 局部改写' }).getByRole('button', { name: '换个说法' }).click();
    }
    expect(await dialog().locator('.ac-card.rewriting').count()).toBe(2);
    await expect.poll(() => dialog().locator('.ac-card.rewriting').count(), { timeout: 10_000 }).toBe(0);
    const texts = await cards().locator('.ac-body').allInnerTexts();
    expect(texts[0]).toContain('改写后的第一张');
    expect(texts[1]).toContain('改写后的第二张');
  });

  it('shows the whole key placeholder of a key from the environment', async () => {
    await page.locator('[data-testid=engine-pill]').click();
    await page.getByRole('button', { name: '前往设置管理 Key 与更多模型…' }).click();
    await page.locator('.ai-list .ai-row[data-id="deepseek"]').click();
    const input = page.getByRole('textbox', { name: 'API Key' });
    await expect.poll(() => input.getAttribute('placeholder')).toBe('环境变量的 Key 优先，此处保存的作后备');
    const room = await input.evaluate((el: HTMLInputElement) => {
      const style = getComputedStyle(el);
      const ctx = document.createElement('canvas').getContext('2d')!;
      ctx.font = style.font;
      const free = el.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
      return free - ctx.measureText(el.placeholder).width;
    });
    expect(room).toBeGreaterThanOrEqual(0);
    await page.screenshot({ path: review('ai-settings-saved-key.png') });
  });
});

describe('An agent that writes JSON lines', () => {
  const home = tempHome();
  const bin = path.join(home.dir, 'stand-in-bin');
  const done = path.join(home.dir, 'codex-done');
  let pavu: Pavu;
  let browser: Browser;
  let page: Page;

  beforeAll(async () => {
    needDisplay();
    // A logged-in Codex that writes its first card, thinks for two seconds, then the rest.
    mkdirSync(bin, { recursive: true });
    const message = (text: string) => `printf '%s\\n' '${JSON.stringify({ type: 'item.completed', item: { type: 'agent_message', text } })}'`;
    writeFileSync(
      path.join(bin, 'codex'),
      ['#!/bin/sh', '[ "$1" = "--version" ] && echo "codex-cli 0.46.0" && exit 0', message('# 第一张\n开头'), 'sleep 2', message('===\n\n## 第二张\n结尾'), `touch '${done}'`].join('\n') + '\n',
    );
    chmodSync(path.join(bin, 'codex'), 0o755);
    mkdirSync(path.join(home.dir, '.codex'));
    writeFileSync(path.join(home.dir, '.codex', 'auth.json'), '{}');
    ({ pavu, browser, page } = await open(home.dir, { PATH: `${bin}:/usr/bin:/bin` }));
  });

  afterAll(async () => {
    await browser?.close();
    if (pavu) await stop(pavu);
    home.remove();
  });

  it('shows its first card while it is still writing, then the cards of the whole answer', async () => {
    await page.getByRole('button', { name: 'AI 创作', exact: true }).click();
    const dialog = page.getByRole('dialog', { name: 'Pavu AI 创作工作台' });
    await waitFor('Codex to be the engine', async () => (await page.locator('[data-testid=engine-pill]').textContent())?.includes('Codex'));
    await dialog.getByRole('textbox', { name: '输入主题、想法或提纲' }).fill('复盘');
    await dialog.locator('.aw-body').getByRole('button', { name: '开始生成' }).click();
    await waitFor('the first streamed card', async () => (await dialog.locator('[data-testid=ai-stream-card]').count()) > 0, 10_000);
    expect(existsSync(done)).toBe(false);
    expect(await dialog.locator('[data-testid=ai-stream-card]').first().textContent()).toContain('第一张');
    await waitFor('the final cards', async () => (await dialog.locator('[data-testid=ai-card]').count()) === 2, 15_000);
    expect(existsSync(done)).toBe(true);
    const texts = await dialog.locator('[data-testid=ai-card] .ac-body').allInnerTexts();
    expect(texts[0]).toContain('第一张');
    expect(texts[1]).toContain('第二张');
  });
});
