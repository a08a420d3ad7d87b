// The real program in its window under Xvfb: the page reaches the host, the window hides
// instead of closing, a second start hands over, navigation stays on the page.
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import {
  connectStudio,
  needDisplay,
  openStudioWindow,
  startPavu,
  stop,
  studioCall,
  tempHome,
  visibleWindows,
  waitFor,
  withTimeout,
  type Pavu,
} from './host-process';

describe('studio window', () => {
  const home = tempHome();
  let pavu: Pavu;
  let browser: Browser;
  let page: Page;
  let port: number;

  beforeAll(async () => {
    needDisplay();
    ({ pavu, port, browser, page } = await openStudioWindow(home.dir, [], { PAVU_RELEASE_AFTER_MS: '1500' }));
  });

  afterAll(async () => {
    await browser?.close().catch(() => {});
    if (pavu) expect(await stop(pavu)).toEqual({ code: 0, signal: null });
    home.remove();
  });

  it('boots the page, which calls AppInfo through the runtime', async () => {
    await expect.poll(() => page.textContent('[data-testid=version]')).toBe('v0.5.1');
    const info = await studioCall(page, 'Studio.AppInfo');
    expect(info.result).toMatchObject({ version: '0.5.1', platform: 'linux', openAtLogin: false, updaterEnabled: false });
    expect(await studioCall(page, 'Studio.Nope', [1])).toEqual({ error: 'method Studio.Nope is not bound' });
    expect(await waitFor('a visible window', () => visibleWindows(pavu.proc.pid!).length === 1)).toBe(true);
    expect(pavu.output()).toContain('tray: '); // no tray host here: logged, and the program carries on
  });

  it('stores settings through SaveSettings and delivers a failure as its message only', async () => {
    const saved = await studioCall(page, 'Studio.SaveSettings', [{ shortcut: 'Ctrl+Shift+K', dockMode: 'Dock', exportDir: ' /x ' }]);
    expect(saved.result).toEqual({
      shortcut: 'Ctrl+Shift+K',
      dockMode: 'auto',
      autoCheckUpdate: true,
      autoDownloadUpdate: true,
      exportDir: '/x',
    });
    expect(readFileSync(join(home.dir, 'settings.json'), 'utf8')).toBe(JSON.stringify(saved.result, null, 2));
    expect((await studioCall(page, 'Studio.GetSettings')).result).toEqual(saved.result);
    expect(await studioCall(page, 'Studio.SaveSettings', ['nope'])).toEqual({ error: 'argument 1 must be a settings object' });
  });

  it('keeps navigation on the page and refuses inline scripts', async () => {
    await page.evaluate(() => {
      location.href = 'https://example.invalid/';
    });
    await new Promise((r) => setTimeout(r, 500));
    expect(page.url()).toBe('pavu://studio/');
    const ran = await page.evaluate(() => {
      const s = document.createElement('script');
      s.textContent = 'window.__inline = 1';
      document.head.appendChild(s);
      return (window as unknown as { __inline?: number }).__inline ?? null;
    });
    expect(ran).toBeNull();
  });

  it('lets the page write text to the system clipboard (recipe codes are shared that way)', async () => {
    const code = `TESSARO:v1:${Date.now()}`;
    expect(await page.evaluate((c) => navigator.clipboard.writeText(c).then(() => 'ok', (e: Error) => e.name), code)).toBe('ok');
    expect(await waitFor('the clipboard text', () => (clipboardText() === code ? code : undefined))).toBe(code);
  });

  it('hides on close, keeps the page, and shows again on a second start', async () => {
    const pid = pavu.proc.pid!;
    await page.evaluate(() => ((window as unknown as { __kept: string }).__kept = 'state'));
    await page.evaluate(() => window.close()); // the same path as the system close
    await waitFor('the window to hide', () => visibleWindows(pid).length === 0);
    expect(pavu.running()).toBe(true);
    const state = JSON.parse(readFileSync(join(home.dir, 'window-state.json'), 'utf8'));
    expect(state.studio).toMatchObject({ width: 1220, height: 790, maximized: false });

    const before = readdirSync(home.dir).sort();
    const second = startPavu(home.dir);
    expect(await withTimeout(second.exited, 15_000, 'the second start to end')).toEqual({ code: 0, signal: null });
    expect(readdirSync(home.dir).sort()).toEqual(before);
    await waitFor('the window to show again', () => visibleWindows(pid).length === 1);
    expect(await page.evaluate(() => (window as unknown as { __kept?: string }).__kept)).toBe('state');

    expect(await studioCall(page, 'Studio.HideWindow')).toEqual({ result: null });
    await waitFor('the window to hide', () => visibleWindows(pid).length === 0);
    expect(pavu.running()).toBe(true);
  });

  // A DevTools client keeps the page visible, so the test lets go of it while the window is hidden.
  it('gives the shown card back while hidden and draws it again when seen', async () => {
    expect(visibleWindows(pavu.proc.pid!)).toHaveLength(0); // hidden by the test before
    await page.evaluate(() => {
      const w = window as unknown as { __shown: number[] };
      w.__shown = [];
      setInterval(() => w.__shown.push((document.querySelector('canvas.preview-source') as HTMLCanvasElement | null)?.width ?? 0), 1000);
    });
    await browser.close();
    // Nothing can be watched while no client is attached: past the shortened delay, with room for a busy machine.
    await new Promise((r) => setTimeout(r, 5_000));
    ({ browser, page } = await connectStudio(port));
    const shown = await page.evaluate(() => (window as unknown as { __shown: number[] }).__shown);
    expect(shown[0]).toBe(2160);
    expect(shown).toContain(0);
    await expect.poll(() => page.evaluate(() => (document.querySelector('canvas.preview-source') as HTMLCanvasElement | null)?.width), { timeout: 10_000 }).toBe(2160);
  });
});

// Xvfb has only Mesa's CPU rasteriser. Composing the window with it kept a core busy while
// anything moved on the page; the software scene graph copies the engine's frames instead.
describe('window composition on a software OpenGL', () => {
  /** CPU ms the program's OpenGL rasteriser threads spend while a large element spins for 1.5 s. */
  async function rasteriserWhileSpinning(env: Record<string, string>): Promise<number> {
    const home = tempHome();
    const { pavu, browser, page } = await openStudioWindow(home.dir, [], env);
    try {
      await page.waitForFunction(() => document.documentElement.dataset.ready === 'true');
      const busy = () => rasteriserMs(pavu.proc.pid!);
      const before = busy();
      await page.evaluate(() => {
        const el = document.createElement('div');
        el.className = 'spin';
        el.style.cssText = 'position:fixed;left:100px;top:100px;width:400px;height:400px;background:linear-gradient(#c33,#33c);z-index:9';
        document.body.append(el);
      });
      await new Promise((r) => setTimeout(r, 1500));
      return busy() - before;
    } finally {
      await browser.close().catch(() => {});
      await stop(pavu);
      home.remove();
    }
  }

  it('leaves the rasteriser idle, unless the user asks for OpenGL', async () => {
    needDisplay();
    const asked = await rasteriserWhileSpinning({ QT_QUICK_BACKEND: 'opengl' });
    expect(asked, 'the rasteriser composes every frame when asked to').toBeGreaterThan(150);
    expect(await rasteriserWhileSpinning({})).toBeLessThan(asked / 5);
  });
});

describe('login start', () => {
  it('stays in the tray, and the page still boots and keeps its storage across starts', async () => {
    needDisplay();
    const home = tempHome();
    let pavu: Pavu | undefined;
    try {
      for (const round of [1, 2]) {
        const started = await openStudioWindow(home.dir, ['--login-start']);
        pavu = started.pavu;
        const { browser, page } = started;
        await expect.poll(() => page.textContent('[data-testid=version]')).toBe('v0.5.1');
        expect(visibleWindows(pavu.proc.pid!)).toEqual([]);
        const stored = await page.evaluate((r) => {
          const before = localStorage.getItem('pavu_e2e_probe');
          localStorage.setItem('pavu_e2e_probe', `round ${r}`);
          return before;
        }, round);
        expect(stored).toBe(round === 1 ? null : 'round 1');
        await browser.close().catch(() => {});
        expect(await stop(pavu)).toEqual({ code: 0, signal: null });
      }
    } finally {
      // A failed round must not leave a studio holding the display's global shortcut.
      if (pavu?.running()) await stop(pavu);
      home.remove();
    }
  });
});

/** CPU ms of a process's Mesa llvmpipe threads so far. */
function rasteriserMs(pid: number): number {
  const tick = 10; // USER_HZ on Linux
  let ticks = 0;
  for (const tid of readdirSync(`/proc/${pid}/task`)) {
    let stat: string;
    try {
      stat = readFileSync(`/proc/${pid}/task/${tid}/stat`, 'utf8');
    } catch {
      continue; // a thread that ended since the listing
    }
    if (!stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')')).startsWith('llvmpipe')) continue;
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    ticks += Number(fields[11]) + Number(fields[12]);
  }
  return ticks * tick;
}

function clipboardText(): string {
  try {
    return execFileSync('xclip', ['-o', '-selection', 'clipboard'], { encoding: 'utf8', timeout: 2000 });
  } catch {
    return '';
  }
}

// Gone, or a zombie that nobody reaps (a detached process's parent is the system's).
function ended(pid: number): boolean {
  if (!existsSync(`/proc/${pid}`)) return true;
  try {
    return / Z /.test(readFileSync(`/proc/${pid}/stat`, 'utf8').replace(/^.*\)/, ''));
  } catch {
    return true;
  }
}

describe('relaunch', () => {
  it('ends the program with status 0 and starts it again', async () => {
    needDisplay();
    const home = tempHome();
    const { pavu, browser, page } = await openStudioWindow(home.dir);
    let next = 0;
    try {
      // The program may be gone before the answer travels back over DevTools.
      await page.evaluate(() => {
        void (window as unknown as { pavuRuntime: { call(m: string): Promise<unknown> } }).pavuRuntime.call('Studio.RelaunchApp');
      });
      await browser.close().catch(() => {});
      expect(await withTimeout(pavu.exited, 15_000, 'the old program to end')).toEqual({ code: 0, signal: null });
      // The new program holds the single-instance lock (its first line is the holder's id).
      next = await waitFor('the new program', () => {
        const id = Number(readFileSync(join(home.dir, 'instance.lock'), 'utf8').split('\n')[0]);
        return id && id !== pavu.proc.pid ? id : undefined;
      });
      await waitFor('the new studio window', () => visibleWindows(next).length === 1);
    } finally {
      if (next) process.kill(next, 'SIGTERM');
      await stop(pavu);
      if (next) await waitFor('the new program to end', () => ended(next), 15_000);
      home.remove();
    }
  });
});
