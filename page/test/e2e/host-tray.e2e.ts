// The tray under a real tray host (trayer on Xvfb), driven with the mouse and keyboard.
import { spawn, execFileSync, type ChildProcess } from 'node:child_process';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { needDisplay, startPavu, stop, tempHome, visibleWindows, waitFor, withTimeout } from './host-process';

let trayer: ChildProcess | undefined;
const home = tempHome();

beforeAll(() => {
  needDisplay();
  trayer = spawn('trayer', ['--edge', 'bottom', '--align', 'right', '--widthtype', 'request', '--height', '32', '--SetDockType', 'false'], {
    stdio: 'ignore',
  });
});

afterAll(() => {
  trayer?.kill();
  home.remove();
});

const xdo = (...args: string[]) => execFileSync('xdotool', args, { encoding: 'utf8' });

function windowsOf(pid: number): { id: string; w: number; h: number }[] {
  let ids: string[];
  try {
    ids = xdo('search', '--onlyvisible', '--pid', String(pid), '--name', '^Pavu$').split('\n').filter(Boolean);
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
  xdo('mousemove', '--window', icon.id, '8', '8', 'click', '3');
  await waitFor('the tray menu', () => windowsOf(pid).length > before);
}

it('opens the studio from the tray after a login start, and its quit item ends the program with status 0', async () => {
  const pavu = startPavu(home.dir, ['--login-start']);
  try {
    const pid = pavu.proc.pid!;
    await openTrayMenu(pid);
    expect(visibleWindows(pid)).toEqual([]); // a login start shows only the tray icon
    xdo('key', 'Down', 'Down', 'Return'); // "打开工作室"
    await waitFor('the studio window', () => visibleWindows(pid).length === 1);

    await openTrayMenu(pid);
    xdo('key', 'Up', 'Return'); // the last item, "退出 Pavu"
    expect(await withTimeout(pavu.exited, 15_000, 'the program to quit')).toEqual({ code: 0, signal: null });
    expect(pavu.output()).not.toContain('tray: ');
  } finally {
    await stop(pavu);
  }
});
