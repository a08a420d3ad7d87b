// Save dialogs of the real program under Xvfb start in the export folder even when it does not
// exist yet (a fresh account without ~/Downloads): the folder is made before the dialog opens.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { connectStudio, freePort, needDisplay, startPavu, stop, studioCall, tempHome, waitFor, type Pavu } from './host-process';

/** Every shown window of the process, dialogs included. */
function shownWindows(pid: number): string[] {
  try {
    return execFileSync('xdotool', ['search', '--onlyvisible', '--pid', String(pid), '--name', '.'], { encoding: 'utf8' }).split('\n').filter(Boolean);
  } catch {
    return []; // none
  }
}

const PNG = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==';

describe('save dialogs without a downloads folder', () => {
  const home = tempHome();
  const account = mkdtempSync(join(tmpdir(), 'pavu-account-'));
  let pavu: Pavu;
  let browser: Browser;
  let page: Page;

  beforeAll(async () => {
    needDisplay();
    const port = await freePort();
    pavu = startPavu(home.dir, [], { HOME: account, XDG_CONFIG_HOME: join(account, '.config'), QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}` });
    ({ browser, page } = await connectStudio(port));
  });

  afterAll(async () => {
    await browser?.close().catch(() => {});
    if (pavu) expect(await stop(pavu)).toEqual({ code: 0, signal: null });
    home.remove();
    rmSync(account, { recursive: true, force: true });
  });

  it.each([
    ['Studio.SaveImage', ['海报.png', PNG]],
    ['Studio.SaveFolder', ['组图', [{ name: '01.png', data: PNG }]]],
    ['Studio.PickDeckFolder', ['组图', 1]],
    ['Studio.PickSaveFile', ['组图.pdf']],
  ])('%s opens its dialog in a ~/Downloads made for it', async (method, args) => {
    const downloads = join(account, 'Downloads');
    rmSync(downloads, { recursive: true, force: true });
    const pid = pavu.proc.pid!;
    const before = shownWindows(pid);
    let answer: unknown;
    const call = studioCall(page, method, args).then((r) => (answer = r));
    await waitFor('the save dialog', () => shownWindows(pid).some((w) => !before.includes(w)), 15_000);
    expect(existsSync(downloads)).toBe(true);
    // The dialog may show a helper window of its own first: Esc goes to every new window
    // until the call comes back cancelled. It is typed as a person would, into the focused
    // window: Esc sent to a window directly leaves Qt closing the next dialogs at once.
    await waitFor('the dialog to close', () => {
      if (answer) return true;
      for (const w of shownWindows(pid).filter((w) => !before.includes(w))) {
        try {
          execFileSync('xdotool', ['windowfocus', '--sync', w, 'key', 'Escape']);
        } catch {
          // gone in the meantime
        }
      }
      return false;
    }, 20_000);
    await call;
    expect(answer).toEqual({ result: '' }); // cancelled
  });
});
