// The studio page against the real host in browser mode (pavu --serve): host facts at
// start and an export written to disk by the host.
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { chromium, type Browser } from 'playwright-core';
import { CHROMIUM_ARGS } from '../harness/server.mjs';
import { needDisplay, startPavu, stop, tempHome, waitFor, type Pavu } from './host-process';

type Runtime = { call(method: string, args: unknown[]): Promise<unknown> };

describe('studio in browser mode', () => {
  const home = tempHome();
  const out = mkdtempSync(path.join(tmpdir(), 'pavu-studio-out-'));
  let pavu: Pavu;
  let url: string;
  let browser: Browser;

  beforeAll(async () => {
    needDisplay();
    pavu = startPavu(home.dir, ['--serve'], { DISPLAY: '' });
    url = (await waitFor('the address line', () => /^Pavu studio: (http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f]{32})$/m.exec(pavu.output())))[1];
    browser = await chromium.launch({ executablePath: process.env.PAVU_CHROMIUM || '/usr/bin/chromium', args: CHROMIUM_ARGS });
  });

  afterAll(async () => {
    await browser?.close();
    if (pavu) await stop(pavu);
    home.remove();
  });

  it('starts from the host and saves the poster through it', async () => {
    const page = await browser.newPage({ viewport: { width: 1220, height: 790 } });
    const errors: string[] = [];
    page.on('pageerror', (e) => errors.push(String(e)));
    await page.goto(url);
    await page.waitForFunction(() => document.documentElement.dataset.ready === 'true');
    expect(await page.textContent('[data-testid=version]')).toBe('v0.5.1');

    // Exports go straight into a folder of the test. The page's own start-up save (the
    // version greeting) must land first, or it would put its older copy back.
    await expect
      .poll(() => page.evaluate(async () => {
        const rt = (window as unknown as { pavuRuntime: Runtime }).pavuRuntime;
        return ((await rt.call('Studio.GetSettings', [])) as Record<string, unknown>).lastSeenVersion;
      }), { timeout: 20_000 })
      .toBe('0.5.1');
    await page.evaluate(async (dir) => {
      const rt = (window as unknown as { pavuRuntime: Runtime }).pavuRuntime;
      const settings = (await rt.call('Studio.GetSettings', [])) as Record<string, unknown>;
      await rt.call('Studio.SaveSettings', [{ ...settings, exportDir: dir, autoSaveToDefault: true }]);
    }, out);
    // The page reads the settings when it starts: with direct saving on, a download is also
    // written into the host's export folder.
    await page.reload();
    await page.waitForFunction(() => document.documentElement.dataset.ready === 'true');

    await page.getByRole('tab', { name: '内容' }).click();
    await page.fill('textarea[aria-label="海报文字"]', '# 主机导出\n\n这张海报由宿主写入磁盘。');
    await page.waitForSelector('button:has-text("下载 PNG"):not([disabled])', { timeout: 20_000 });
    const download = page.waitForEvent('download');
    await page.getByRole('button', { name: '下载 PNG' }).click();
    expect((await download).suggestedFilename()).toMatch(/^主机导出-\d{4}-\d{2}-\d{2}\.png$/);
    const file = await waitFor('the saved file', () => readdirSync(out).find((f) => f.startsWith('主机导出-') && f.endsWith('.png')));
    expect(file).toMatch(/^主机导出-\d{4}-\d{2}-\d{2}\.png$/);
    expect(readFileSync(path.join(out, file)).subarray(0, 8).toString('hex')).toBe('89504e470d0a1a0a');
    await expect.poll(() => page.textContent('[data-testid=toast] .toast-text')).toBe(`已下载 ${file}`);
    expect(existsSync(path.join(out, file))).toBe(true);

    // A deck: one ZIP for the browser, and the host's folder written card by card, whole.
    await page.fill('textarea[aria-label="海报文字"]', '# 主机组图\n\n===\n\n第二张\n\n===\n\n第三张');
    await page.waitForSelector('button:has-text("全部 3 张"):not([disabled])', { timeout: 20_000 });
    const zip = page.waitForEvent('download');
    await page.getByRole('button', { name: '全部 3 张' }).click();
    expect((await zip).suggestedFilename()).toMatch(/^主机组图-3张-\d{4}-\d{2}-\d{2}\.zip$/);
    const folder = await waitFor('the saved folder', () => readdirSync(out).find((f) => f.startsWith('主机组图-3张-')));
    expect(readdirSync(path.join(out, folder))).toEqual(['01-封面-主机组图.png', '02-第二张.png', '03-第三张.png']);
    expect(readdirSync(out).filter((f) => f.startsWith('.'))).toEqual([]); // no staging left

    // A deck whose place was chosen beforehand goes there, card by card; a place that is no
    // local absolute folder is refused before anything is written.
    const chosen = path.join(mkdtempSync(path.join(tmpdir(), 'pavu-chosen-')), 'not-yet-made');
    const answers = await page.evaluate(async (place) => {
      const rt = (window as unknown as { pavuRuntime: Runtime }).pavuRuntime;
      const refused = await rt.call('Studio.SaveFolderBegin', ['别处', 'relative/place']).then(String, (e: Error) => e.message);
      const id = await rt.call('Studio.SaveFolderBegin', ['选好的', place]);
      await rt.call('Studio.SaveFolderAdd', [id, 0, '01.png', 'iVBORw0KGgo=']);
      return { refused, path: await rt.call('Studio.SaveFolderFinish', [id]) };
    }, chosen);
    expect(answers).toEqual({ refused: '导出位置必须是本机文件夹的完整路径：relative/place', path: path.join(chosen, '选好的') });
    expect(readdirSync(chosen)).toEqual(['选好的']);
    expect(readFileSync(path.join(chosen, '选好的', '01.png')).subarray(0, 8).toString('hex')).toBe('89504e470d0a1a0a');
    rmSync(path.dirname(chosen), { recursive: true, force: true });
    expect(errors).toEqual([]);
  });
});
