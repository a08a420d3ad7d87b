// The proxy field of the real program in browser mode, in Debian's Chromium: a proxy
// password goes to the credential store only, shows as ••••, survives an edit of the port,
// and is refused with a message beside the field when there is no credential store.
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { chromium, type Browser, type Page } from 'playwright-core';
import { CHROMIUM_ARGS } from '../harness/server.mjs';
import { needDisplay, startPavu, stop, tempHome, waitFor, type Pavu } from './host-process';
import { startSecretService, type SecretService } from './secret-service';
import { proxyErrorInView, shot } from './preferences-page';

const settingsText = (home: string) => {
  const file = path.join(home, 'settings.json');
  return existsSync(file) ? readFileSync(file, 'utf8') : '';
};

async function serve(home: string, env: Record<string, string>): Promise<Pavu & { url: string }> {
  const pavu = startPavu(home, ['--serve'], { DISPLAY: '', HOME: home, ...env });
  const url = (await waitFor('the address line', () => /^Pavu studio: (http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f]{32})$/m.exec(pavu.output())))[1];
  return { ...pavu, url };
}

async function openGeneral(browser: Browser, url: string): Promise<Page> {
  const page = await browser.newPage({ viewport: { width: 1220, height: 790 } });
  await page.goto(url);
  await page.waitForFunction(() => document.documentElement.dataset.ready === 'true');
  await page.getByRole('button', { name: '偏好设置' }).first().click();
  await page.click('.prefs-tab[data-tab=general]');
  return page;
}

describe('proxy with a password', () => {
  const home = tempHome();
  let browser: Browser;
  const started: Pavu[] = [];
  let secrets: SecretService | undefined;

  beforeAll(async () => {
    needDisplay();
    browser = await chromium.launch({ executablePath: process.env.PAVU_CHROMIUM || '/usr/bin/chromium', args: CHROMIUM_ARGS });
  });

  afterAll(async () => {
    await browser?.close();
    for (const p of started) await stop(p);
    secrets?.stop();
    home.remove();
  });

  it('keeps the password in the credential store, shows it masked, and keeps it when only the port changes', async () => {
    const dir = path.join(home.dir, 'with-store');
    mkdirSync(dir);
    secrets = await startSecretService(path.join(dir, 'keyring'));
    const pavu = await serve(dir, secrets.env);
    started.push(pavu);
    let page = await openGeneral(browser, pavu.url);
    const field = () => page.getByLabel('网络代理地址');
    const save = async (value: string) => {
      await field().fill(value);
      await page.getByRole('button', { name: '保存', exact: true }).click();
    };
    const fileProxy = () => JSON.parse(settingsText(dir) || '{}').proxy;

    await save('http://user:s3cret@127.0.0.1:7890');
    await expect.poll(() => field().inputValue()).toBe('http://user:••••@127.0.0.1:7890');
    expect(await page.textContent('[data-testid=toast] .toast-text')).toBe('网络代理已保存');
    expect(await page.locator('[data-testid=proxy-error]').count()).toBe(0);
    expect(fileProxy()).toBe('http://user@127.0.0.1:7890');
    expect(settingsText(dir)).not.toContain('s3cret');
    expect(secrets.lookup('proxy:password')).toBe('s3cret');
    await shot(page, 'proxy-masked');

    // A new page reads the masked form from the host; editing only the port keeps the password.
    await page.close();
    page = await openGeneral(browser, pavu.url);
    await expect.poll(() => field().inputValue()).toBe('http://user:••••@127.0.0.1:7890');
    await save('http://user:••••@127.0.0.1:7891');
    await expect.poll(fileProxy).toBe('http://user@127.0.0.1:7891');
    expect(secrets.lookup('proxy:password')).toBe('s3cret');
    // Other settings saved meanwhile keep it too.
    await page.getByRole('switch', { name: '直接保存到默认位置' }).click();
    await expect.poll(() => JSON.parse(settingsText(dir)).autoSaveToDefault).toBe(true);
    expect(secrets.lookup('proxy:password')).toBe('s3cret');
    expect(fileProxy()).toBe('http://user@127.0.0.1:7891');

    // The forms without a password are taken as they are, and forget the stored one.
    for (const value of ['http://proxy.example.com:8080/', 'http://127.0.0.1']) {
      await save(value);
      await expect.poll(fileProxy).toBe(value);
      expect(await field().inputValue()).toBe(value);
    }
    expect(secrets.lookup('proxy:password')).toBeNull();
    await page.close();
  });

  it('moves a password written into settings.json by hand into the credential store at start', async () => {
    const dir = path.join(home.dir, 'by-hand');
    mkdirSync(dir);
    const handWritten = { proxy: 'http://user:h4nd@127.0.0.1:7890', exportDir: path.join(dir, 'out'), futureOption: [1, '二'] };
    writeFileSync(path.join(dir, 'settings.json'), JSON.stringify(handWritten));
    const store = await startSecretService(path.join(dir, 'keyring'));
    try {
      const pavu = await serve(dir, store.env);
      started.push(pavu);
      await expect.poll(() => store.lookup('proxy:password'), { timeout: 15_000 }).toBe('h4nd');
      await expect.poll(() => settingsText(dir)).not.toContain('h4nd');
      expect(JSON.parse(settingsText(dir))).toEqual({ ...handWritten, proxy: 'http://user@127.0.0.1:7890' });
      const page = await openGeneral(browser, pavu.url);
      await expect.poll(() => page.getByLabel('网络代理地址').inputValue()).toBe('http://user:••••@127.0.0.1:7890');
      await page.close();
    } finally {
      store.stop();
    }
  });

  it('refuses a password beside the field when there is no credential store, and keeps what was typed', async () => {
    const dir = path.join(home.dir, 'no-store');
    mkdirSync(dir);
    const pavu = await serve(dir, { DBUS_SESSION_BUS_ADDRESS: `unix:path=${path.join(dir, 'no-bus')}` });
    started.push(pavu);
    const page = await openGeneral(browser, pavu.url);
    const field = page.getByLabel('网络代理地址');
    await field.fill('http://user:s3cret@127.0.0.1:7890');
    await page.getByRole('button', { name: '保存', exact: true }).click();
    await expect.poll(() => page.locator('[data-testid=proxy-error]').textContent()).toMatch(/^代理密码无法保存到系统凭据存储/);
    await expect.poll(() => proxyErrorInView(page)).toBe(true);
    expect(await field.inputValue()).toBe('http://user:s3cret@127.0.0.1:7890');
    expect(await page.locator('[data-testid=toast]', { hasText: '网络代理已保存' }).count()).toBe(0);
    expect(settingsText(dir)).not.toContain('s3cret');
    await shot(page, 'proxy-no-store');

    // Without a password the same proxy saves.
    await field.fill('http://127.0.0.1:7890');
    await page.getByRole('button', { name: '保存', exact: true }).click();
    await expect.poll(() => JSON.parse(settingsText(dir) || '{}').proxy).toBe('http://127.0.0.1:7890');
    expect(await page.locator('[data-testid=proxy-error]').count()).toBe(0);
    await page.close();
  });
});
