// The preferences dialog and the update pill of the built page in Debian's Chromium,
// against a stand-in host that records every call.
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { openSite, openStudio, type StudioSite } from './studio-page';
import { proxyErrorInView, shot } from './preferences-page';

const text = (page: Page, selector: string) => page.locator(selector).first().innerText();
const openTab = async (page: Page, tab: string) => {
  if (!(await page.locator('[data-testid=preferences]').count())) await page.getByRole('button', { name: '偏好设置' }).first().click();
  await page.click(`.prefs-tab[data-tab=${tab}]`);
};
const closePrefs = async (page: Page) => {
  await page.keyboard.press('Escape');
  await page.waitForSelector('[data-testid=preferences]', { state: 'detached' });
};

describe('preferences dialog', () => {
  let site: StudioSite;
  beforeAll(async () => {
    site = await openSite();
  });
  afterAll(async () => {
    await site?.close();
  });

  it('opens on the named tab, closes on Esc, outside clicks and its button, and keeps studio keys off meanwhile', async () => {
    const studio = await openStudio(site, { answers: { Status: { result: { shortcut: 'Alt+CmdOrCtrl+P', shortcutError: '', trusted: false } } } });
    const { page } = studio;
    for (const [tab, shown] of [['about', '关于与支持'], ['x', 'AI 模型'], ['general', '通用设置']]) {
      await studio.emit('open-settings', tab);
      await expect.poll(() => text(page, '.prefs-title')).toBe(shown);
      await shot(page, `page-${tab}`);
      if (tab === 'x') {
        await page.keyboard.press('Control+S'); // the dispatcher is off: no export
        await page.mouse.click(5, 400); // outside the panel
        await page.waitForSelector('[data-testid=preferences]', { state: 'detached' });
      } else if (tab === 'about') {
        await closePrefs(page);
      } else {
        await page.getByRole('button', { name: '关闭设置' }).click();
        await page.waitForSelector('[data-testid=preferences]', { state: 'detached' });
      }
    }
    expect(await studio.calls('SaveImage')).toEqual([]);
    // Closed, the same key exports.
    await page.waitForSelector('button:has-text("下载 PNG"):not([disabled])', { timeout: 20_000 });
    await page.keyboard.press('Control+S');
    await expect.poll(async () => (await studio.calls('SaveImage')).length).toBe(1);
    expect(studio.errors).toEqual([]);
    await studio.close();
  });

  it('records in-studio shortcuts: occupied, reserved, unbound and reset', async () => {
    const studio = await openStudio(site);
    const { page } = studio;
    await openTab(page, 'shortcuts');
    const row = (id: string) => page.locator(`.pf-key-row[data-action=${id}]`);
    const record = async (id: string, keys: string) => {
      await row(id).locator('.pf-recorder').click();
      await expect.poll(() => row(id).locator('.pf-recorder').innerText()).toBe('请按键…');
      await page.keyboard.press(keys);
    };

    await record('random', 'Control+Shift+C');
    await expect.poll(() => text(page, '[data-testid=shortcut-notice]')).toBe('Ctrl+Shift+C 已被「复制当前海报」占用\n改给这里用');
    await shot(page, 'page-shortcuts-occupied');
    await page.getByRole('button', { name: '改给这里用' }).click();
    await expect.poll(() => row('random').locator('.pf-recorder').innerText()).toBe('Ctrl+Shift+C');
    expect(await row('copy').locator('.pf-recorder').innerText()).toBe('未绑定');
    expect(await page.locator('[data-testid=shortcut-notice]').count()).toBe(0);

    await record('random', 'Control+W');
    await expect.poll(() => text(page, '[data-testid=shortcut-notice]')).toBe('Ctrl+W 为系统保留快捷键，不能占用');
    await page.getByRole('button', { name: '忽略提示' }).click();
    expect(await page.locator('[data-testid=shortcut-notice]').count()).toBe(0);

    // Esc ends a recording without closing the dialog; Backspace unbinds.
    await record('nextTheme', 'Escape');
    expect(await row('nextTheme').locator('.pf-recorder').innerText()).toBe(']');
    expect(await page.locator('[data-testid=preferences]').count()).toBe(1);
    await record('lookbook', 'Backspace');
    await expect.poll(() => row('lookbook').locator('.pf-recorder').innerText()).toBe('未绑定');
    expect(await studio.storage('pavu_studio_shortcuts_v1')).toEqual({ random: ['Mod+Shift+C'], copy: [], lookbook: [] });

    // The global recorder: a letter with Shift only is refused and recording goes on.
    await page.locator('[data-testid=global-shortcut]').click();
    await page.keyboard.press('Shift+P');
    expect(await text(page, '[data-testid=shortcut-error]')).toBe('全局划词快捷键需要至少包含一个修饰键（如 ⌘ / ⌥ / ⌃）');
    expect(await text(page, '[data-testid=global-shortcut]')).toBe('请按下新组合…');
    await page.keyboard.press('Escape');
    expect(await text(page, '[data-testid=global-shortcut]')).toBe('⌥⌘P');
    expect(await studio.calls('SetShortcut')).toEqual([]);

    await page.getByRole('button', { name: '恢复随机搭配灵感默认快捷键' }).click();
    expect(await row('random').locator('.pf-recorder').innerText()).toBe('R');
    await page.getByRole('button', { name: '全部恢复默认' }).click();
    expect(await text(page, '[data-testid=toast] .toast-text')).toBe('已恢复工作室内全部默认快捷键');
    expect(await studio.storage('pavu_studio_shortcuts_v1')).toEqual({});
    await record('lookbook', 'Delete');
    await closePrefs(page);
    await page.getByRole('button', { name: '更多', exact: true }).click();
    await expect.poll(() => text(page, '.cheat')).toContain('打开灵感画廊\n未设置');
    expect(studio.errors).toEqual([]);
    await studio.close();
  });

  // The host's test parses the same table: what the recorder makes, the host takes.
  const recordedKeys: { press: string; accelerator: string }[] = JSON.parse(
    readFileSync(path.join(__dirname, '../../../host/tests/data/capture/recorded_keys.json'), 'utf8'),
  );

  it('records the global shortcut in the host key names and offers the default only for other keys', async () => {
    const held = { shortcut: 'CmdOrCtrl+Alt+P', shortcutError: '', trusted: true };
    const studio = await openStudio(site, { answers: { Status: { result: held }, SetShortcut: { result: held } } });
    const { page } = studio;
    await openTab(page, 'shortcuts');
    // The default keys written another way are the default.
    await expect.poll(() => text(page, '[data-testid=global-shortcut]')).toBe('⌥⌘P');
    expect(await page.locator('.pf-shortcut-line button').count()).toBe(1);

    const recorder = page.locator('[data-testid=global-shortcut]');
    const made: string[] = [];
    for (const { press } of recordedKeys) {
      await recorder.click();
      await expect.poll(() => recorder.innerText()).toBe('请按下新组合…');
      await page.keyboard.press(press);
      await expect.poll(async () => (await studio.calls('SetShortcut')).length).toBe(made.length + 1);
      made.push((await studio.calls('SetShortcut')).at(-1)!.args[0] as string);
    }
    expect(made).toEqual(recordedKeys.map((r) => r.accelerator));
    // The host lets go of the current shortcut for each recording and takes it back after.
    const pauses = async () => (await studio.calls('PauseShortcut')).map((c) => c.args[0]);
    await expect.poll(pauses).toEqual(recordedKeys.flatMap(() => [true, false]));

    // A key the host has no name for is refused and recording goes on; Esc clears every message.
    await recorder.click();
    await page.keyboard.press('Control+Alt+Pause');
    expect(await text(page, '[data-testid=shortcut-error]')).toBe('不支持用「Pause」作全局划词快捷键');
    await page.keyboard.press('Shift+P');
    expect(await text(page, '[data-testid=shortcut-error]')).toBe('全局划词快捷键需要至少包含一个修饰键（如 ⌘ / ⌥ / ⌃）');
    expect(await recorder.innerText()).toBe('请按下新组合…');
    await page.keyboard.press('Escape');
    await expect.poll(() => recorder.innerText()).toBe('⌥⌘P');
    expect(await page.locator('[data-testid=shortcut-error]').count()).toBe(0);
    expect((await studio.calls('SetShortcut')).length).toBe(recordedKeys.length);
    await expect.poll(async () => (await pauses()).slice(-2)).toEqual([true, false]);

    // Rows with short and long combos: one recorder width, reset icons in one column.
    await page.locator('.pf-key-row[data-action=random] .pf-recorder').click();
    await page.keyboard.press('Control+Shift+F5');
    await page.locator('.pf-key-row[data-action=prevTheme] .pf-recorder').click();
    await page.keyboard.press('P');
    await expect.poll(() => page.locator('.pf-key-row .icon-btn').count()).toBe(2);
    const boxes = await page.evaluate(() =>
      [...document.querySelectorAll('.pf-key-row')].map((row) => ({
        recorder: row.querySelector('.pf-recorder')!.getBoundingClientRect().width,
        reset: row.querySelector('.icon-btn')?.getBoundingClientRect().left ?? null,
      })),
    );
    expect(new Set(boxes.map((b) => b.recorder)).size).toBe(1);
    expect(new Set(boxes.map((b) => b.reset).filter((x) => x !== null)).size).toBe(1);
    await shot(page, 'page-shortcuts-aligned');
    // Closing the dialog mid-recording takes the shortcut back too.
    const before = (await pauses()).length;
    await recorder.click();
    await expect.poll(async () => (await pauses()).length).toBe(before + 1);
    await page.getByRole('button', { name: '关闭设置' }).click();
    await expect.poll(async () => (await pauses()).slice(before)).toEqual([true, false]);
    expect(studio.errors).toEqual([]);
    await studio.close();
  });

  it('validates and saves the proxy, the export folder and the switches through the host', async () => {
    const studio = await openStudio(site, {
      answers: {
        ChooseExportDir: { result: '/home/u/海报' },
        AppInfo: { result: { version: '0.5.1', openAtLogin: false, updaterEnabled: true, platform: 'darwin', defaultExportDir: '/home/u/Downloads' } },
        SetOpenAtLogin: { result: true },
      },
    });
    const { page } = studio;
    await openTab(page, 'general');
    const saved = async () => (await studio.calls('SaveSettings')).map((c) => c.args[0] as Record<string, unknown>).at(-1);

    const proxy = page.getByLabel('网络代理地址');
    await proxy.fill('127.0.0.1:7890');
    await page.getByRole('button', { name: '保存', exact: true }).click();
    expect(await text(page, '[data-testid=proxy-error]')).toMatch(/^代理地址格式应为 协议:\/\/\[用户名:密码@\]主机:端口/);
    expect(await proxyErrorInView(page)).toBe(true);
    await shot(page, 'page-general-proxy-error');
    const before = (await studio.calls('SaveSettings')).length;
    await proxy.fill('  socks5://127.0.0.1:1080 ');
    await page.getByRole('button', { name: '保存', exact: true }).click();
    await expect.poll(saved).toMatchObject({ proxy: 'socks5://127.0.0.1:1080' });
    for (const value of ['http://proxy.example.com:8080/', 'http://127.0.0.1']) {
      await proxy.fill(value);
      await page.getByRole('button', { name: '保存', exact: true }).click();
      await expect.poll(saved).toMatchObject({ proxy: value });
    }
    expect((await studio.calls('SaveSettings')).length).toBe(before + 3);
    await expect.poll(() => text(page, '[data-testid=toast] .toast-text')).toBe('网络代理已保存');
    await proxy.fill('');
    await page.getByRole('button', { name: '保存', exact: true }).click();
    await expect.poll(saved).toMatchObject({ proxy: '' });
    // the answer reaches the page after the settings are stored
    await expect.poll(() => text(page, '[data-testid=toast] .toast-text')).toBe('已切换为跟随系统代理');

    expect(await text(page, '[data-testid=export-dir]')).toBe('/home/u/Downloads');
    await page.getByRole('button', { name: '选择文件夹' }).click();
    await expect.poll(() => text(page, '[data-testid=export-dir]')).toBe('/home/u/海报');
    expect(await saved()).toMatchObject({ exportDir: '/home/u/海报' });
    await page.getByRole('button', { name: '打开', exact: true }).click();
    await expect.poll(async () => (await studio.calls('OpenFolder')).map((c) => c.args)).toEqual([['/home/u/海报']]);
    await page.getByRole('button', { name: '恢复默认' }).click();
    await expect.poll(() => text(page, '[data-testid=export-dir]')).toBe('/home/u/Downloads');

    // Dock modes only on Apple systems; automatic download follows automatic checks.
    await page.getByRole('button', { name: '始终显示' }).click();
    await expect.poll(saved).toMatchObject({ dockMode: 'always' });
    await page.getByRole('switch', { name: '自动后台检查更新' }).click();
    await expect.poll(saved).toMatchObject({ autoCheckUpdate: false, dockMode: 'always' });
    expect(await page.getByRole('switch', { name: '静默自动下载更新' }).isDisabled()).toBe(true);
    await page.getByRole('switch', { name: '开机自动启动 Pavu' }).click();
    await expect.poll(() => page.getByRole('switch', { name: '开机自动启动 Pavu' }).getAttribute('aria-checked')).toBe('true');
    expect(await studio.calls('SetOpenAtLogin')).toEqual([{ method: 'SetOpenAtLogin', args: [true] }]);
    await page.getByRole('button', { name: 'WEBP' }).click();
    await expect.poll(() => page.locator('.header .btn-primary').innerText()).toContain('WEBP');
    // One name for the format here and on the header's button.
    await page.getByRole('button', { name: 'JPEG', exact: true }).click();
    await expect.poll(() => page.locator('.header .btn-primary').innerText()).toContain('下载 JPEG');
    expect(await text(page, '.pf-tab')).toContain('JPEG / WEBP 体积更小');
    await shot(page, 'page-general-darwin');
    expect(studio.errors).toEqual([]);
    await studio.close();
  });

  it('opens the links the build names from the about tab, and reports a browser that does not start', async () => {
    const info = {
      version: '0.5.1', openAtLogin: false, updaterEnabled: true, platform: 'windows', defaultExportDir: '/home/u/Downloads',
      downloadPage: 'https://pavu.example/download',
      makerLinks: [{ label: '项目主页', url: 'https://pavu.example/' }, { label: '问题反馈', url: 'https://pavu.example/issues' }],
    };
    const studio = await openStudio(site, {
      answers: {
        AppInfo: { result: info },
        CheckUpdate: { error: '更新清单签名不符' },
        OpenExternal: { error: '系统无法打开「https://pavu.example/issues」：xdg-open 退出码 3' },
      },
    });
    const { page } = studio;
    await openTab(page, 'about');
    for (const name of ['自动后台检查新版本', '静默自动下载更新（退出或重启时生效）'])
      expect(await page.getByRole('switch', { name }).isDisabled()).toBe(false);
    expect(await text(page, '[data-testid=maker-links]')).toBe('项目主页\n问题反馈');
    await shot(page, 'page-about');
    await page.getByRole('button', { name: '检查更新' }).click();
    await expect.poll(() => text(page, '.up-error span')).toBe('检查更新失败：更新清单签名不符');
    await page.getByRole('button', { name: '前往官网手动下载' }).click();
    await page.getByRole('button', { name: '问题反馈' }).click();
    await expect.poll(async () => (await studio.calls('OpenExternal')).map((c) => c.args[0])).toEqual([
      'https://pavu.example/download', 'https://pavu.example/issues',
    ]);
    await expect.poll(() => text(page, '[data-testid=toast] .toast-text')).toBe('系统无法打开「https://pavu.example/issues」：xdg-open 退出码 3');
    expect(studio.errors).toEqual([]);
    await studio.close();
  });

  it('follows the update cycle in the pill, its popover and the about tab', async () => {
    const studio = await openStudio(site, {
      answers: {
        CheckUpdate: { result: { enabled: false, available: false, currentVersion: '0.5.1' } },
        SkipUpdateVersion: { result: null },
      },
    });
    const { page } = studio;
    await openTab(page, 'about');
    await page.getByRole('button', { name: '检查更新' }).click();
    await expect.poll(() => text(page, '[data-testid=toast] .toast-text')).toBe('开发预览版未启用自动更新，正式签名安装包支持一键在线更新');
    expect(await page.getAttribute('[data-testid=update-state]', 'data-phase')).toBe('idle');
    // Updating is off in this build: its switches are too, with the reason.
    for (const name of ['自动后台检查新版本', '静默自动下载更新（退出或重启时生效）'])
      expect(await page.getByRole('switch', { name }).isDisabled()).toBe(true);
    expect(await text(page, '.pf-tab')).toContain('此版本未启用在线更新（开发预览版）');
    expect(await page.locator('[data-testid=maker-links]').count()).toBe(0);
    expect(await page.locator('[data-testid=about-support] figure').count()).toBe(2);
    await closePrefs(page);

    const offer = { enabled: true, currentVersion: '0.5.1', latestVersion: '0.6.0', notes: '', date: '2026-12-01' };
    await studio.emit('update-state', { ...offer, phase: 'available' });
    const pill = page.locator('[data-testid=update-pill]');
    await expect.poll(() => pill.innerText()).toBe('发现 v0.6.0');
    expect(await pill.getAttribute('title')).toBe('发现新版本 Pavu v0.6.0');
    await pill.click();
    expect(await text(page, '[data-testid=update-popover]')).toContain('本次更新包含体验优化与稳定性提升。');
    await page.getByRole('button', { name: '稍后' }).click();
    await expect.poll(() => pill.count()).toBe(0);

    // The download begins: the pill is back with its new face.
    await studio.emit('update-state', { ...offer, phase: 'downloading', percent: 3, downloaded: 3000, total: 100_000 });
    await expect.poll(() => pill.innerText()).toBe('更新中 3%');
    await pill.click();
    expect(await page.locator('[data-testid=update-popover] .up-bar-fill').getAttribute('style')).toBe('width: 5%;');
    expect(await text(page, '[data-testid=update-popover] [data-testid=update-amount]')).toBe('2.9 KB / 97.7 KB');
    await shot(page, 'page-popover-downloading');
    await page.getByRole('button', { name: '后台继续下载' }).click();
    await openTab(page, 'about');
    expect(await page.locator('[data-testid=update-state] .up-bar-fill').getAttribute('style')).toBe('width: 4%;');
    expect(await page.getByRole('button', { name: '下载中 3%' }).isDisabled()).toBe(true);
    await studio.emit('update-progress', { phase: 'error', percent: 0, downloaded: 0, total: 0, error: '签名不符' });
    await expect.poll(() => text(page, '.up-error span')).toBe('安装更新失败：签名不符');
    // This build names no download page: no link that would open a made-up address.
    expect(await page.locator('.up-error button').count()).toBe(0);

    await studio.emit('update-state', { ...offer, phase: 'available' });
    await page.getByRole('button', { name: '跳过此版本' }).click();
    await expect.poll(() => page.getAttribute('[data-testid=update-state]', 'data-phase')).toBe('idle');
    expect(await studio.calls('SkipUpdateVersion')).toEqual([{ method: 'SkipUpdateVersion', args: ['0.6.0'] }]);
    expect(await text(page, '[data-testid=toast] .toast-text')).toBe('已跳过 v0.6.0，后续新版本会再提醒');
    expect(await pill.count()).toBe(0);
    expect(await page.locator('.prefs-tab-dot').count()).toBe(0);
    expect(studio.errors).toEqual([]);
    await studio.close();
  });
});
