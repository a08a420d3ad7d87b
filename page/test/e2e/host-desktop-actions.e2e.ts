// The real program under Xvfb with a system opener that fails: "打开" in the preferences,
// the file manager offered after a save and the links all say so instead of doing nothing.
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { needDisplay, openStudioWindow, stop, studioCall, tempHome, waitFor, type Pavu } from './host-process';

describe('desktop actions with a failing opener', () => {
  const home = tempHome();
  const bin = join(home.dir, 'bin');
  const exports = join(home.dir, 'exports');
  const asked = join(home.dir, 'opener-asked.txt');
  let pavu: Pavu;
  let browser: Browser;
  let page: Page;

  const toastText = () => page.evaluate(() => document.querySelector('[data-testid=toast] .toast-text')?.textContent ?? '');
  const clickButton = (scope: string, label: string) =>
    page.evaluate(([s, l]) => {
      const b = [...document.querySelectorAll<HTMLButtonElement>(`${s} button`)].find((e) => e.textContent?.trim() === l);
      if (!b) throw new Error(`no button ${l} in ${s}`);
      b.click();
    }, [scope, label] as const);

  beforeAll(async () => {
    needDisplay();
    // xdg-open as on a desktop where nothing can open the target.
    mkdirSync(bin);
    writeFileSync(join(bin, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$1" >> '${asked}'\necho "xdg-open: no method available for opening '$1'" >&2\nexit 3\n`);
    chmodSync(join(bin, 'xdg-open'), 0o755);
    writeFileSync(join(home.dir, 'settings.json'), JSON.stringify({ exportDir: exports, autoSaveToDefault: true, lastSeenVersion: '0.5.1' }));
    ({ pavu, browser, page } = await openStudioWindow(home.dir, [], { PATH: `${bin}:${process.env.PATH}` }));
    await page.waitForFunction(() => document.documentElement.dataset.ready === 'true', undefined, { polling: 100 });
  });

  afterAll(async () => {
    await browser?.close().catch(() => {});
    if (pavu) await stop(pavu);
    home.remove();
  });

  it('"打开" in the preferences reports the opener failure in a toast', async () => {
    await page.click('button[aria-label="偏好设置"]', { force: true });
    await page.click('.prefs-tab[data-tab=general]', { force: true });
    await clickButton('.pf-folder', '打开');
    await waitFor('the error toast', async () => (await toastText()).startsWith('无法打开导出目录：'), 15_000);
    expect(await toastText()).toBe(
      `无法打开导出目录：系统无法打开「${exports}」：xdg-open 退出码 3（xdg-open: no method available for opening '${exports}'）`,
    );
    expect(existsSync(exports)).toBe(true);
    expect(readFileSync(asked, 'utf8')).toBe(`${exports}\n`);
    await page.keyboard.press('Escape');
  });

  it('showing a saved image in the file manager reports the failure, and the call answers it', async () => {
    // Chromium 102 has no Element.checkVisibility: the DOM is driven directly.
    const press = (selector: string) =>
      page.evaluate((sel) => {
        const b = document.querySelector<HTMLButtonElement>(sel);
        b?.click();
        return !!b;
      }, selector);
    await waitFor('the download button', () => press('.header .btn-primary:not([disabled])'), 20_000);
    await waitFor('the saved toast with its action', () => page.evaluate(() => !!document.querySelector('[data-testid=toast] .toast-action')), 20_000);
    const saved = await toastText();
    expect(saved).toMatch(/^已保存/);
    await press('[data-testid=toast] .toast-action');
    // the action closes the saved toast first: the error is the next toast with a text
    const error = await waitFor('the reveal error', async () => {
      const text = await toastText();
      return text !== '' && text !== saved && text;
    }, 15_000);
    expect(error).toMatch(/^无法在文件管理器中显示：系统无法打开「.+」：xdg-open 退出码 3/);
    expect(readFileSync(asked, 'utf8').trim().split('\n').at(-1)).toBe(exports);

    const link = await studioCall(page, 'Studio.OpenExternal', ['https://example.com/']);
    expect(link.error).toBe("系统无法打开「https://example.com/」：xdg-open 退出码 3（xdg-open: no method available for opening 'https://example.com/'）");
  });
});
