// The tray under a real tray host (trayer on Xvfb), driven with the mouse and keyboard.
import { spawn, execFileSync, type ChildProcess } from 'node:child_process';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { needDisplay, openStudioWindow, startPavu, stop, tempHome, visibleWindows, waitFor, withTimeout } from './host-process';

let trayer: ChildProcess | undefined;
const home = tempHome();

beforeAll(() => {
  needDisplay();
  trayer = spawn('trayer', ['--edge', 'bottom', '--align', 'right', '--widthtype', 'request', '--height', '32', '--SetDockType', 'false'], {
    stdio: 'ignore',
  });
});

afterAll(async () => {
  if (trayer && trayer.exitCode === null) {
    const gone = new Promise((r) => trayer!.once('exit', r));
    trayer.kill();
    await gone; // later files expect no tray host
  }
  home.remove();
});

const xdo = (...args: string[]) => execFileSync('xdotool', args, { encoding: 'utf8' });

function windowsOf(pid: number): { id: string; w: number; h: number }[] {
  let ids: string[];
  try {
    ids = xdo('search', '--onlyvisible', '--pid', String(pid)).split('\n').filter(Boolean);
  } catch {
    return [];
  }
  return ids.map((id) => {
    const m = /Geometry: (\d+)x(\d+)/.exec(xdo('getwindowgeometry', id))!;
    return { id, w: Number(m[1]), h: Number(m[2]) };
  });
}

// Opens the tray icon's menu with a right click; resolves once the menu shows.
async function openTrayMenu(pid: number): Promise<void> {
  const icon = await waitFor('the tray icon', () => windowsOf(pid).find((w) => w.w <= 64 && w.h <= 64));
  const before = windowsOf(pid).length;
  // A click that lands while the studio window is still being mapped can be dropped by
  // the X server's grab hand-over; click again as a person would.
  for (let attempt = 1; ; attempt++) {
    xdo('mousemove', '--window', icon.id, '8', '8', 'click', '3');
    try {
      await waitFor('the tray menu', () => windowsOf(pid).length > before, 3000);
      return;
    } catch (e) {
      if (attempt === 3) throw e;
    }
  }
}

it('shows the studio on a left click of the tray icon, without the menu', async () => {
  const pavu = startPavu(home.dir, ['--login-start']);
  try {
    const pid = pavu.proc.pid!;
    const icon = await waitFor('the tray icon', () => windowsOf(pid).find((w) => w.w <= 64 && w.h <= 64));
    expect(visibleWindows(pid)).toEqual([]);
    // Clicked again if the first click lands while the icon is still being embedded.
    for (let attempt = 1; ; attempt++) {
      xdo('mousemove', '--window', icon.id, '8', '8', 'click', '1');
      try {
        await waitFor('the studio window', () => visibleWindows(pid).length === 1, 3000);
        break;
      } catch (e) {
        if (attempt === 3) throw e;
      }
    }
    await new Promise((r) => setTimeout(r, 500));
    expect(windowsOf(pid)).toHaveLength(2); // the icon and the studio: no menu
  } finally {
    expect(await stop(pavu)).toEqual({ code: 0, signal: null });
  }
});

it('opens the studio and the preferences from the tray after a login start; its quit item ends the program with status 0', async () => {
  const { pavu, browser, page } = await openStudioWindow(home.dir, ['--login-start']);
  try {
    const pid = pavu.proc.pid!;
    await page.evaluate(() => {
      const w = window as unknown as { __events: unknown[]; pavuRuntime: { on(n: string, h: (v: unknown) => void): () => void } };
      w.__events = [];
      w.pavuRuntime.on('open-settings', (tab) => w.__events.push([tab, document.visibilityState]));
    });
    const events = () => page.evaluate(() => (window as unknown as { __events: unknown[] }).__events);

    await openTrayMenu(pid);
    expect(visibleWindows(pid)).toEqual([]); // a login start shows only the tray icon
    xdo('key', 'Down', 'Down', 'Return'); // "打开工作室"
    await waitFor('the studio window', () => visibleWindows(pid).length === 1);
    expect(await events()).toEqual([]);

    await page.evaluate(() => (window as unknown as { pavuRuntime: { call(m: string): Promise<unknown> } }).pavuRuntime.call('Studio.HideWindow'));
    await waitFor('the window to hide', () => visibleWindows(pid).length === 0);
    await openTrayMenu(pid);
    xdo('key', 'Down', 'Down', 'Down', 'Down', 'Return'); // "偏好设置…": shows the window, then the event
    await waitFor('the studio window', () => visibleWindows(pid).length === 1);
    await expect.poll(events).toEqual([['ai', 'visible']]);

    await openTrayMenu(pid);
    xdo('key', 'Down', 'Down', 'Down', 'Down', 'Down', 'Return'); // "检查更新…" with no update waiting
    await expect.poll(events).toEqual([
      ['ai', 'visible'],
      ['about', 'visible'],
    ]);
    await browser.close().catch(() => {});

    await openTrayMenu(pid);
    xdo('key', 'Up', 'Return'); // the last item, "退出 Pavu"
    expect(await withTimeout(pavu.exited, 15_000, 'the program to quit')).toEqual({ code: 0, signal: null });
    expect(pavu.output()).not.toContain('tray: ');
  } finally {
    await stop(pavu);
  }
});
