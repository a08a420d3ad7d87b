// The preferences of the real program in its window under Xvfb: online updates from a
// loopback feed made by the release tool, and the global shortcut recorded in the page.
// Runs the program's update twin (build/pavu-update-e2e, built by tools/test.sh) from a
// program folder of its own, since an update replaces that folder's contents.
import { execFileSync, spawn } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { chmodSync, copyFileSync, existsSync, mkdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { createServer, request, type Server } from 'node:http';
import { dirname, join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import {
  needDisplay, openStudioWindow, pavuBin, startPavu, stop, studioCall, tempHome, visibleWindows, waitFor, withTimeout, type Pavu,
} from './host-process';

const feedConfig = join(dirname(pavuBin), 'update-e2e', 'feed.json');
type FeedConfig = { program: string; feed: string; port: number; key: string; release: string };

const shots = process.env.PAVU_SHOTS;
async function shot(page: Page, name: string) {
  if (!shots) return;
  mkdirSync(shots, { recursive: true });
  await page.screenshot({ path: join(shots, `${name}.png`) });
}

const NOTES = '## v0.6.0\n### 新功能\n- **全局快捷键**：支持 `Ctrl+Shift+K` 等组合\n- 更快的导出\n修复若干问题。';

// The feed: 404 until published; the package stops halfway until `finish`.
class Feed {
  server!: Server;
  published = false;
  held = 0;
  size = 0;
  private release: () => void = () => {};
  private holding = new Promise<void>((r) => (this.release = r));

  constructor(private dir: string, private port: number) {}

  start() {
    this.server = createServer(async (req, res) => {
      const name = (req.url ?? '/').slice(1);
      const file = join(this.dir, name);
      if (!this.published || name.includes('/') || !existsSync(file)) {
        res.writeHead(404).end();
        return;
      }
      const body = readFileSync(file);
      res.writeHead(200, { 'Content-Length': body.length });
      if (!name.endsWith('.tar.gz')) {
        res.end(body);
        return;
      }
      // The host reports at most every 150 ms: a lone byte after a pause is reported
      // for sure, so the bar stops at exactly `held` bytes.
      res.write(body.subarray(0, this.held - 1));
      await new Promise((r) => setTimeout(r, 400));
      res.write(body.subarray(this.held - 1, this.held));
      await this.holding;
      res.end(body.subarray(this.held));
    });
    return new Promise<void>((ok, fail) => {
      this.server.once('error', fail);
      this.server.listen(this.port, '127.0.0.1', () => ok());
    });
  }

  finish() {
    this.release();
  }
}

// Browser mode of the shipped program: another X client that holds Ctrl+Alt+P.
async function otherClient(home: string) {
  const other = startPavu(home, ['--serve']);
  const line = await waitFor('the address line', () => /Pavu studio: http:\/\/127\.0\.0\.1:(\d+)\/\?token=([0-9a-f]{32})/.exec(other.output()));
  const call = (method: string) =>
    new Promise<{ result?: unknown; error?: string }>((ok, fail) => {
      const req = request(
        { host: '127.0.0.1', port: Number(line[1]), path: '/api/call', method: 'POST', headers: { Authorization: `Bearer ${line[2]}` } },
        (res) => {
          let text = '';
          res.on('data', (d) => (text += d));
          res.on('end', () => ok(JSON.parse(text)));
        },
      );
      req.on('error', fail);
      req.end(JSON.stringify({ method: `Studio.${method}`, args: [] }));
    });
  return { other, call };
}

function xclipPrimary(text: string) {
  const p = spawn('xclip', ['-selection', 'primary'], { stdio: ['pipe', 'ignore', 'ignore'] });
  p.stdin.end(text);
  return waitFor('xclip to own PRIMARY', () =>
    execFileSync('xclip', ['-o', '-selection', 'primary'], { timeout: 5000, stdio: ['ignore', 'pipe', 'ignore'] }).toString() === text);
}

describe('preferences in the real program', () => {
  const home = tempHome();
  const programDir = join(home.dir, 'app');
  const data = join(home.dir, 'data');
  let config: FeedConfig;
  let feed: Feed;
  let pavu: Pavu;
  let browser: Browser;
  let page: Page;

  const inPage = <T>(fn: () => T) => page.evaluate(fn);
  const click = (selector: string) => page.click(selector, { force: true });
  // Visibility checks need Element.checkVisibility, which Chromium 102 lacks.
  const present = (selector: string, timeout = 10_000) =>
    page.waitForFunction((s) => !!document.querySelector(s), selector, { timeout });
  const gone = (selector: string) => page.waitForFunction((s) => !document.querySelector(s), selector);
  const textOf = (selector: string) => page.evaluate((s) => document.querySelector<HTMLElement>(s)?.innerText.trim() ?? null, selector);
  const toast = () => textOf('[data-testid=toast] .toast-text');
  const openTab = async (tab: string) => {
    if (!(await page.$('[data-testid=preferences]'))) await click('button[aria-label="偏好设置"]');
    await click(`.prefs-tab[data-tab=${tab}]`);
    await present(`.prefs-tab[data-tab=${tab}][data-state=active]`);
  };
  const closePrefs = async () => {
    await page.keyboard.press('Escape');
    await gone('[data-testid=preferences]');
  };
  // A press of the global shortcut while another application is in front (here: none,
  // the studio hidden) delivers its selection to the page, which shows the studio again.
  const captures = async (keys: string, text: string) => {
    await xclipPrimary(text);
    expect(await studioCall(page, 'Studio.HideWindow')).toEqual({ result: null });
    await waitFor('the window to hide', () => visibleWindows(pavu.proc.pid!).length === 0);
    execFileSync('xdotool', ['key', keys]);
    await expect.poll(toast, { timeout: 10_000 }).toBe('已用选中的文字生成海报');
    await expect.poll(() => inPage(() => JSON.parse(localStorage.getItem('tessaro_draft_latest') ?? '{}').input?.text)).toBe(text);
    await waitFor('the studio to show again', () => visibleWindows(pavu.proc.pid!).length === 1);
  };

  beforeAll(async () => {
    needDisplay();
    if (!existsSync(feedConfig)) throw new Error(`${feedConfig} is missing: run \`cmake --build build --target pavu-update-e2e\``);
    config = JSON.parse(readFileSync(feedConfig, 'utf8'));
    if (!existsSync(config.program)) throw new Error(`${config.program} is missing: run \`cmake --build build --target pavu-update-e2e\``);

    // The release: a program that notes how it was started, and some weight to download.
    const next = join(home.dir, 'next');
    mkdirSync(next);
    writeFileSync(join(next, 'pavu'), '#!/bin/sh\necho "started $*" > "$(dirname "$0")/relaunched"\n', { mode: 0o755 });
    writeFileSync(join(next, 'payload.bin'), randomBytes(3 * 1024 * 1024));
    const out = join(home.dir, 'feed');
    execFileSync(config.release, [
      '--app', next, '--version', '0.6.0', '--key', config.key, '--out', out,
      '--base-url', `http://127.0.0.1:${config.port}/`, '--notes', NOTES, '--date', '2026-12-01T09:30:00+08:00',
    ]);
    feed = new Feed(out, config.port);
    feed.size = statSync(join(out, 'pavu-0.6.0-windows-amd64.tar.gz')).size;
    feed.held = Math.floor(feed.size / 2);
    await feed.start();

    mkdirSync(programDir);
    copyFileSync(config.program, join(programDir, 'pavu'));
    chmodSync(join(programDir, 'pavu'), 0o755);
    mkdirSync(data);
    // No background check: every check in these tests is the user's.
    writeFileSync(join(data, 'settings.json'), JSON.stringify({ autoCheckUpdate: false }));

    ({ pavu, browser, page } = await openStudioWindow(data, [], {}, join(programDir, 'pavu')));
    await page.waitForFunction(() => document.documentElement.dataset.ready === 'true');
  });

  afterAll(async () => {
    await browser?.close().catch(() => {});
    if (pavu) await stop(pavu);
    await new Promise((r) => feed?.server?.close(r));
    home.remove();
  });

  it('a failing check shows the host message, and the manual download link when the build names one', async () => {
    const info = (await studioCall(page, 'Studio.AppInfo')).result as { downloadPage?: string };
    expect(info).toMatchObject({ version: '0.5.1', updaterEnabled: true });
    await openTab('about');
    await click('.up-actions button');
    await present('[data-testid=update-state][data-phase=error]');
    const message = (await studioCall(page, 'Studio.CheckUpdate')).error!;
    expect(message).toMatch(/404/);
    expect(await textOf('.up-error span')).toBe(`检查更新失败：${message}`);
    expect(await toast()).toBe(`检查更新失败：${message}`);
    if (info.downloadPage) {
      expect(await page.getAttribute('.up-error button', 'title')).toBe(info.downloadPage);
      expect(await textOf('.up-error button')).toBe('前往官网手动下载');
    } else {
      expect(await page.locator('.up-error button').count()).toBe(0);
    }
    await shot(page, 'host-about-error');
  });

  it('checks, downloads with progress, gets ready, and stays ready when that version is skipped', async () => {
    feed.published = true;
    await openTab('about');
    await click('.up-actions button');
    await present('[data-testid=update-state][data-phase=available]');
    expect(await toast()).toBe('发现新版本 v0.6.0，可在设置中立即更新');
    expect(await inPage(() => [...document.querySelectorAll('[data-testid=release-notes] > *')].map((e) => (e as HTMLElement).innerText))).toEqual([
      '新功能', '全局快捷键：支持 Ctrl+Shift+K 等组合', '更快的导出', '修复若干问题。',
    ]);
    expect(await textOf('[data-testid=update-pill]')).toBe('发现 v0.6.0');
    expect(await page.$('.prefs-tab[data-tab=about] [aria-label=有新版本]')).not.toBeNull();
    await shot(page, 'host-about-available');

    await click('.up-actions .btn-primary'); // 下载并更新到 v0.6.0
    const percent = Math.floor((feed.held * 100) / feed.size);
    const mb = (n: number) => `${(n / 1024 / 1024).toFixed(1)} MB`;
    await expect.poll(() => textOf('[data-testid=update-amount]'), { timeout: 15_000 }).toBe(`${mb(feed.held)} / ${mb(feed.size)}`);
    expect(await textOf('.up-state .up-line')).toBe('正在下载并校验更新包…');
    expect(await textOf('[data-testid=update-pill]')).toBe(`更新中 ${percent}%`);
    expect(await textOf('.up-actions button')).toBe(`下载中 ${percent}%`);
    expect(await page.getAttribute('.up-bar-fill', 'style')).toBe(`width: ${percent}%;`);
    await shot(page, 'host-about-downloading');

    feed.finish();
    await present('[data-testid=update-state][data-phase=ready]', 20_000);
    expect(await textOf('.up-state .up-line')).toBe('✓ v0.6.0 已静默下载并完成签名校验；点击立即重启，或下次退出 Pavu 时自动完成升级。');
    expect(await textOf('.up-actions button')).toBe('立即重启完成更新');
    expect(await textOf('[data-testid=update-pill]')).toBe('重启更新 v0.6.0');
    expect(await toast()).toBe('新版本下载并校验完成，点击重启即可生效');
    expect(existsSync(join(programDir, 'payload.bin'))).toBe(true);

    // The ready version skipped (as the tray or another window may): the view stays ready.
    expect(await studioCall(page, 'Studio.SkipUpdateVersion', ['0.6.0'])).toEqual({ result: null });
    await expect.poll(() => JSON.parse(readFileSync(join(data, 'settings.json'), 'utf8')).skippedVersion).toBe('0.6.0');
    // the settings event of the skip has reached the page, and the view is still ready
    await expect.poll(() => studioCall(page, 'Studio.GetSettings').then((r) => (r.result as { skippedVersion?: string }).skippedVersion)).toBe('0.6.0');
    expect(await page.$('[data-testid=update-state][data-phase=ready]')).not.toBeNull();
    await shot(page, 'host-about-ready');

    await closePrefs();
    await click('[data-testid=update-pill]');
    await present('[data-testid=update-popover]');
    expect(await textOf('.up-pop-head')).toMatch(/^Pavu v0\.6\.0\s*已就绪$/);
    expect(await textOf('.up-pop-date')).toBe('发布于 2026-12-01');
    await shot(page, 'host-popover-ready');
    await page.keyboard.press('Escape');
    await gone('[data-testid=update-popover]');
  });

  it('records Ctrl+Shift+K as CmdOrCtrl+Shift+K, and the real shortcut moves to it', async () => {
    await openTab('shortcuts');
    expect(await textOf('[data-testid=global-shortcut]')).toBe('⌥⌘P');
    await click('[data-testid=global-shortcut]');
    expect(await textOf('[data-testid=global-shortcut]')).toBe('请按下新组合…');
    await page.keyboard.press('Shift+P');
    expect(await textOf('[data-testid=shortcut-error]')).toBe('全局划词快捷键需要至少包含一个修饰键（如 ⌘ / ⌥ / ⌃）');
    await page.keyboard.press('Control+Shift+K');
    await expect.poll(() => textOf('[data-testid=global-shortcut]')).toBe('⇧⌘K');
    await expect.poll(toast).toBe('全局划词快捷键已更新');
    expect(await page.$('[data-testid=shortcut-error]')).toBeNull();
    expect((await studioCall(page, 'Studio.Status')).result).toMatchObject({ shortcut: 'CmdOrCtrl+Shift+K', shortcutError: '' });
    expect(JSON.parse(readFileSync(join(data, 'settings.json'), 'utf8')).shortcut).toBe('CmdOrCtrl+Shift+K');
    await shot(page, 'host-shortcuts');
    await closePrefs();
    expect(await textOf('.shortcut-chip kbd')).toBe('⇧⌘K');

    await captures('ctrl+shift+k', '新快捷键抓到的文字');

    // While recording, the current shortcut's own keys reach the page instead of capturing.
    const [win] = visibleWindows(pavu.proc.pid!);
    execFileSync('xdotool', ['windowfocus', '--sync', win]);
    await openTab('shortcuts');
    await click('[data-testid=global-shortcut]');
    await expect.poll(() => textOf('[data-testid=global-shortcut]')).toBe('请按下新组合…');
    await new Promise((r) => setTimeout(r, 300)); // the pause reaches the host
    execFileSync('xdotool', ['key', 'ctrl+shift+k']);
    await expect.poll(() => textOf('[data-testid=global-shortcut]')).toBe('⇧⌘K');
    await expect.poll(toast).toBe('全局划词快捷键已更新');
    expect((await studioCall(page, 'Studio.Status')).result).toMatchObject({ shortcut: 'CmdOrCtrl+Shift+K', shortcutError: '' });
    await closePrefs();
    await captures('ctrl+shift+k', '录制后快捷键依然有效');
  });

  it('keeps the old shortcut working when another X client holds the new one, and shows the host error', async () => {
    // The shipped program in browser mode takes Ctrl+Alt+P, which this one just let go.
    const otherHome = tempHome();
    const { other, call } = await otherClient(otherHome.dir);
    try {
      await waitFor('the other client to hold Ctrl+Alt+P', async () => ((await call('Status')).result as { shortcutError?: string })?.shortcutError === '');
      await openTab('shortcuts');
      await click('[data-testid=global-shortcut]');
      await page.keyboard.press('Control+Alt+P');
      await present('[data-testid=shortcut-error]');
      const status = (await studioCall(page, 'Studio.Status')).result as { shortcut: string; shortcutError: string };
      expect(status.shortcut).toBe('CmdOrCtrl+Shift+K');
      expect(status.shortcutError).toMatch(/已被其他程序占用/);
      expect(await textOf('[data-testid=shortcut-error]')).toBe(status.shortcutError);
      expect(await textOf('[data-testid=global-shortcut]')).toBe('⇧⌘K');
      await shot(page, 'host-shortcuts-error');
      await closePrefs();
      await captures('ctrl+shift+k', '旧快捷键依然有效');
    } finally {
      await stop(other);
      otherHome.remove();
    }
  });

  it('shows each tab in the window', async () => {
    for (const tab of ['ai', 'shortcuts', 'general', 'about']) {
      await openTab(tab);
      expect(await textOf('.prefs-title')).toBe({ ai: 'AI 模型', shortcuts: '快捷键', general: '通用设置', about: '关于与支持' }[tab]);
      await shot(page, `host-tab-${tab}`);
    }
  });

  it('relaunches into the installed version', async () => {
    await openTab('about');
    await click('.up-actions .btn-primary'); // 立即重启完成更新
    expect(await withTimeout(pavu.exited, 20_000, 'the program to quit')).toEqual({ code: 0, signal: null });
    await waitFor('the new version to start', () => existsSync(join(programDir, 'relaunched')));
    expect(readFileSync(join(programDir, 'relaunched'), 'utf8')).toBe('started \n');
  });
});
