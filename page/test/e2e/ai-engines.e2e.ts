// AI engines against the real program: stand-in agent tools first on PATH, a loopback
// OpenAI-compatible service and a private Secret Service. Browser mode drives the AI
// tab in Debian's Chromium; the desktop window is screenshotted at two sizes.
import { execFileSync } from 'node:child_process';
import { chmodSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createServer, type IncomingMessage, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { chromium, type Browser, type Page } from 'playwright-core';
import { CHROMIUM_ARGS } from '../harness/server.mjs';
import { needDisplay, openStudioWindow, startPavu, stop, tempHome, visibleWindows, waitFor, type Pavu } from './host-process';
import { startSecretService, type SecretService } from './secret-service';

const GOOD_KEY = 'sk-good-7f3a9c1e5b';
const BAD_KEY = 'sk-bad-0d4e8a2f6c';
const PLANTED_KEY = 'sk-planted-93b1d2';

/** Claude Code logged in, Codex installed without a login. */
function standIns(home: string): string {
  const bin = path.join(home, 'stand-in-bin');
  mkdirSync(bin, { recursive: true });
  const tool = (name: string, body: string) => {
    writeFileSync(path.join(bin, name), `#!/bin/sh\n${body}\n`);
    chmodSync(path.join(bin, name), 0o755);
  };
  tool('claude', [
    'case "$1" in',
    '  --version) echo "2.0.14 (Claude Code)" ;;',
    '  auth) echo \'{"loggedIn": true}\' ;;',
    '  -p) echo \'{"type":"result","is_error":false,"result":"pong"}\' ;;',
    'esac',
  ].join('\n'));
  tool('codex', '[ "$1" = "--version" ] && echo "codex-cli 0.46.0"');
  return bin;
}

/** The environment of a program that sees only the stand-ins and the private keyring. */
function hostEnv(home: string, secrets: SecretService | null): Record<string, string> {
  const env: Record<string, string> = { ...(secrets?.env ?? {}), PATH: `${standIns(home)}:${process.env.PATH}`, HOME: home };
  for (const name of Object.keys(process.env)) if (/API_KEY|^CODEX_HOME$/.test(name)) env[name] = '';
  return env;
}

interface Seen {
  path: string;
  auth: string;
  body: string;
}

/** An OpenAI-compatible service that knows one key; /empty/v1 lists no models. */
function fakeService(): Promise<{ server: Server; url: string; seen: Seen[] }> {
  const seen: Seen[] = [];
  const server = createServer((req: IncomingMessage, res) => {
    let body = '';
    req.on('data', (d) => (body += d));
    req.on('end', () => {
      const auth = req.headers.authorization ?? '';
      seen.push({ path: req.url ?? '', auth, body });
      const send = (status: number, value: unknown) => {
        res.writeHead(status, { 'Content-Type': 'application/json' });
        res.end(JSON.stringify(value));
      };
      if (auth !== `Bearer ${GOOD_KEY}`) return send(401, { error: { message: 'Incorrect API key provided' } });
      if (req.url === '/v1/models') return send(200, { data: [{ id: 'fake-small' }, { id: 'fake-large' }] });
      if (req.url === '/empty/v1/models') return send(200, { data: [] });
      if (req.url?.endsWith('/chat/completions')) return send(200, { choices: [{ message: { content: 'pong' } }] });
      send(404, { error: { message: 'no such path' } });
    });
  });
  return new Promise((ok) =>
    server.listen(0, '127.0.0.1', () => ok({ server, url: `http://127.0.0.1:${(server.address() as AddressInfo).port}`, seen })),
  );
}

const settingsFile = (home: string) => JSON.parse(readFileSync(path.join(home, 'settings.json'), 'utf8'));

describe('AI engines in browser mode', () => {
  const home = tempHome();
  let secrets: SecretService;
  let service: Awaited<ReturnType<typeof fakeService>>;
  let pavu: Pavu;
  let browser: Browser;
  let page: Page;

  const toast = () => page.textContent('[data-testid=toast] .toast-text');
  const row = (name: string) => page.locator('.ai-list .ai-row', { hasText: name });
  const result = () => page.textContent('[data-testid=ai-result]');

  beforeAll(async () => {
    needDisplay();
    secrets = await startSecretService(path.join(home.dir, 'keyring'));
    service = await fakeService();
    // A key someone wrote into a provider record by hand never survives the page's saves.
    writeFileSync(path.join(home.dir, 'settings.json'), JSON.stringify({ providers: { deepseek: { model: 'deepseek-reasoner', apiKey: PLANTED_KEY } } }));
    pavu = startPavu(home.dir, ['--serve'], { DISPLAY: '', ...hostEnv(home.dir, secrets) });
    const url = (await waitFor('the address line', () => /^Pavu studio: (http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f]{32})$/m.exec(pavu.output())))[1];
    browser = await chromium.launch({ executablePath: process.env.PAVU_CHROMIUM || '/usr/bin/chromium', args: CHROMIUM_ARGS });
    page = await browser.newPage({ viewport: { width: 1220, height: 790 } });
    await page.goto(url);
    await page.waitForFunction(() => document.documentElement.dataset.ready === 'true');
  });

  afterAll(async () => {
    await browser?.close();
    if (pavu) await stop(pavu);
    service?.server.close();
    secrets?.stop();
    home.remove();
  });

  it('picks the logged-in agent on first start and shows both agents with their login states', async () => {
    const saved = await waitFor('the auto-picked engine', () => {
      const s = settingsFile(home.dir);
      return s.autoPicked ? s : null;
    });
    expect([saved.activeProvider, saved.autoPicked, saved.modelChosen]).toEqual(['cli-claude', 'cli-claude', undefined]);
    expect(Object.keys(saved.providers)).toHaveLength(22);
    expect(saved.providers['cli-codex']).toMatchObject({ protocol: 'cli', baseUrl: 'local', needsKey: false });
    expect(saved.providers.deepseek).toMatchObject({ model: 'deepseek-reasoner', needsKey: true });
    expect(JSON.stringify(saved)).not.toContain(PLANTED_KEY);

    await page.getByRole('button', { name: '偏好设置' }).click();
    await expect.poll(() => page.textContent('[data-testid=current-engine]')).toBe('Claude Code');
    expect(await page.textContent('.ai-current')).toContain('已自动接入本机 AI');
    expect(await row('Claude Code').textContent()).toBe('Claude Code默认');
    expect(await row('Codex').textContent()).toBe('Codex需要登录');
    expect(await page.getAttribute('[data-testid=agent-detail]', 'data-id')).toBe('cli-claude');
    expect(await page.locator('[data-testid=login-box]').count()).toBe(0);

    await row('Codex').click();
    expect(await page.textContent('[data-testid=login-box] code')).toBe('codex login');
    await page.locator('[data-testid=login-box] button').click();
    await expect.poll(() => page.textContent('[data-testid=login-box] button')).toBe('已复制');
    await row('Claude Code').click();
    await page.getByRole('button', { name: '试一下（Ping）' }).click();
    await expect.poll(result, { timeout: 15_000 }).toMatch(/^可用 ✓ pong \(\d+\.\ds\)$/);
  });

  it('keeps a typed key in the credential store only, tests with it, fetches models and removes it', async () => {
    await row('自定义（OpenAI 兼容）').click();
    await page.fill('input[aria-label="接口地址（Base URL）"]', `${service.url}/v1`);
    await page.fill('input[aria-label="模型名称"]', 'fake-large');
    await page.locator('input[aria-label="模型名称"]').blur();
    await expect.poll(() => settingsFile(home.dir).providers.custom).toMatchObject({ baseUrl: `${service.url}/v1`, model: 'fake-large' });

    // A typed key is stored first, then tested; the service refuses this one.
    await page.fill('[data-testid=key-input]', BAD_KEY);
    await page.getByRole('button', { name: '测试连接' }).click();
    await expect.poll(result, { timeout: 15_000 }).toBe('API Key 无效或无权限：Incorrect API key provided');
    expect(await page.inputValue('[data-testid=key-input]')).toBe('');
    expect(secrets.lookup('apikey:custom')).toBe(BAD_KEY);
    expect(service.seen.at(-1)).toMatchObject({ path: '/v1/chat/completions', auth: `Bearer ${BAD_KEY}` });

    await page.fill('[data-testid=key-input]', GOOD_KEY);
    await page.getByRole('button', { name: '保存', exact: true }).click();
    await expect.poll(() => page.inputValue('[data-testid=key-input]')).toBe('');
    expect(await toast()).toBe('API Key 已加密存入系统钥匙串');
    expect(await page.getAttribute('[data-testid=key-input]', 'placeholder')).toBe('已存入钥匙串，输入新 Key 可覆盖');
    expect(secrets.lookup('apikey:custom')).toBe(GOOD_KEY);

    await page.getByRole('button', { name: '测试连接' }).click();
    await expect.poll(result, { timeout: 15_000 }).toMatch(/^连接成功 ✓ pong \(\d+\.\ds\)$/);

    await page.getByRole('button', { name: '拉取在线模型列表' }).click();
    await expect.poll(() => page.locator('[data-testid=model-chips] .chip').allTextContents()).toEqual(['fake-large', 'fake-small']);
    await page.locator('[data-testid=model-chips] .chip', { hasText: 'fake-small' }).click();
    await expect.poll(() => settingsFile(home.dir).providers.custom?.model).toBe('fake-small');

    // Neither key is anywhere but in the credential store.
    const file = readFileSync(path.join(home.dir, 'settings.json'), 'utf8');
    const webStorage = await page.evaluate(() => JSON.stringify([{ ...localStorage }, { ...sessionStorage }]));
    for (const key of [GOOD_KEY, BAD_KEY]) {
      expect(file).not.toContain(key);
      expect(webStorage).not.toContain(key);
      expect(pavu.output()).not.toContain(key);
    }

    // An endpoint without models keeps the typed model.
    await page.fill('input[aria-label="接口地址（Base URL）"]', `${service.url}/empty/v1`);
    await page.getByRole('button', { name: '拉取在线模型列表' }).click();
    await expect.poll(result).toBe('接口未返回模型列表，请手动填写模型名');
    expect(await page.inputValue('input[aria-label="模型名称"]')).toBe('fake-small');

    // The protocol is saved at once and the next test speaks it.
    await page.getByRole('radio', { name: 'Anthropic Messages' }).click();
    await expect.poll(() => settingsFile(home.dir).providers.custom?.protocol).toBe('anthropic');
    await page.getByRole('button', { name: '测试连接' }).click();
    await expect.poll(result, { timeout: 15_000 }).toBe('API Key 无效或无权限：Incorrect API key provided');
    expect(service.seen.at(-1)).toMatchObject({ path: '/empty/v1/messages', auth: '' });

    // An address without a scheme is refused with the reason and kept in the field.
    await page.fill('input[aria-label="接口地址（Base URL）"]', '127.0.0.1:9/v1');
    await page.locator('input[aria-label="接口地址（Base URL）"]').blur();
    expect(await result()).toBe('接口地址需为以 http:// 或 https:// 开头的完整网址');
    expect(await page.inputValue('input[aria-label="接口地址（Base URL）"]')).toBe('127.0.0.1:9/v1');
    expect(settingsFile(home.dir).providers.custom.baseUrl).toBe(`${service.url}/empty/v1`);

    await page.getByRole('button', { name: '从钥匙串清除 Key' }).click();
    await expect.poll(toast).toBe('已从钥匙串移除 API Key');
    await expect.poll(() => page.getByRole('button', { name: '从钥匙串清除 Key' }).count()).toBe(0);
    expect(secrets.lookup('apikey:custom')).toBeNull();
  });

  it('sets a service as the default and switches engines from the switcher', async () => {
    await page.getByRole('button', { name: '设为默认' }).click();
    await expect.poll(toast).toBe('已将「自定义（OpenAI 兼容）」设为默认 AI 引擎');
    await expect.poll(() => page.textContent('[data-testid=current-engine]')).toBe('自定义（OpenAI 兼容） · fake-small');
    expect(await page.textContent('.ai-current')).not.toContain('已自动接入本机 AI');
    // The toast comes before the host has written the file.
    await expect.poll(() => settingsFile(home.dir)).toMatchObject({ activeProvider: 'custom', modelChosen: true, autoPicked: 'cli-claude' });

    await page.keyboard.press('Escape');
    await page.getByRole('button', { name: 'AI 创作' }).click();
    await page.getByTestId('engine-pill').click();
    const popover = page.getByTestId('engine-popover');
    // The custom service suggests no models of its own, so there is nothing to switch between.
    expect(await popover.locator('.engine-section').allTextContents()).toEqual(['本机 Agent（零配置）', '已配置 API / 本地服务']);
    // No local service is running, so none is listed; the custom one is active but has no key now.
    expect(await popover.locator('section:nth-child(2) .engine-name').allTextContents()).toEqual(['自定义（OpenAI 兼容）']);
    expect(await popover.locator('.engine-row', { hasText: 'Codex' }).textContent()).toBe('Codex需登录');
    await page.screenshot({ path: path.resolve(__dirname, '../../../build/review/ai-engine-switcher.png') });
    await popover.locator('.engine-row', { hasText: 'Claude Code' }).click();
    await expect.poll(toast).toBe('已切换 AI 引擎：Claude Code');
    await expect.poll(() => page.textContent('[data-testid=engine-pill]')).toBe('Claude Code');
    expect(await page.getAttribute('[data-testid=engine-pill]', 'data-ready')).toBe('true');
    await expect.poll(() => settingsFile(home.dir)).toMatchObject({ activeProvider: 'cli-claude', modelChosen: true });
    expect(settingsFile(home.dir).activeModel).toBeUndefined();

    await page.getByTestId('engine-pill').click();
    expect(await popover.locator('.engine-section').last().textContent()).toBe('切换模型（Claude Code）');
    await popover.locator('.engine-chips .chip', { hasText: 'opus' }).click();
    await expect.poll(toast).toBe('已切换 AI 引擎：Claude Code · opus');
    await expect.poll(() => page.textContent('[data-testid=engine-pill]')).toBe('Claude Code · opus');
    await expect.poll(() => settingsFile(home.dir)).toMatchObject({ activeProvider: 'cli-claude', activeModel: 'opus' });
    expect(settingsFile(home.dir).providers['cli-claude'].model).toBe('opus');
  });

  it('finds a login made after start when asked to rescan', async () => {
    mkdirSync(path.join(home.dir, '.codex'), { recursive: true });
    writeFileSync(path.join(home.dir, '.codex', 'auth.json'), '{}');
    await page.keyboard.press('Escape');
    await page.getByRole('button', { name: '偏好设置' }).click();
    expect(await row('Codex').textContent()).toBe('Codex需要登录');
    await page.getByRole('button', { name: '重新扫描本机 CLI 工具' }).click();
    await expect.poll(() => row('Codex').textContent()).toBe('Codex可用');
    expect(await row('Claude Code').textContent()).toBe('Claude Code默认');
  });
});

describe('AI tab in the desktop window', () => {
  it('fits the window at 1220 × 790 and 760 × 560', async () => {
    needDisplay();
    const home = tempHome();
    const { pavu, browser, page } = await openStudioWindow(home.dir, [], hostEnv(home.dir, null));
    const out = path.resolve(__dirname, '../../../build/review');
    mkdirSync(out, { recursive: true });
    try {
      await page.waitForFunction(() => document.documentElement.dataset.ready === 'true');
      await page.click('button[aria-label="偏好设置"]', { force: true });
      await page.waitForFunction(() => document.querySelector('[data-testid=current-engine]')?.textContent === 'Claude Code');
      const id = await waitFor('the studio window', () => visibleWindows(pavu.proc.pid!)[0]);
      // Chromium 102 has no role locators: rows are picked by their id.
      const views = [
        { name: 'agent', open: 'cli-codex', ready: '[data-testid=login-box]' },
        { name: 'provider', open: 'deepseek', ready: '[data-testid=key-input]' },
        { name: 'more', open: 'magpie', ready: '.ai-advanced-body' },
      ];
      for (const [w, h] of [[1220, 790], [760, 560]]) {
        execFileSync('xdotool', ['windowsize', id, String(w), String(h)]);
        await page.waitForFunction(([ww, hh]) => innerWidth === ww && innerHeight === hh, [w, h]);
        for (const view of views) {
          if (view.name === 'more' && !(await page.$('.ai-more-list'))) await page.click('.ai-more', { force: true });
          await page.click(`.ai-row[data-id="${view.open}"]`, { force: true });
          await page.waitForFunction((sel) => !!document.querySelector(sel), view.ready);
          await new Promise((r) => setTimeout(r, 200));
          // Nothing of the tab runs out sideways: every column fits its box.
          const overflow = await page.evaluate(() =>
            ['.ai-tab', '.ai-list', '.ai-detail', '[data-testid=preferences]'].map((sel) => {
              const el = document.querySelector(sel)!;
              return el.scrollWidth - el.clientWidth;
            }),
          );
          expect(overflow, `${view.name} at ${w}x${h}`).toEqual([0, 0, 0, 0]);
          writeFileSync(path.join(out, `ai-settings-${view.name}-${w}x${h}.png`), await page.screenshot());
        }
      }
      await browser.close().catch(() => {});
    } finally {
      await stop(pavu);
      home.remove();
    }
  });
});
