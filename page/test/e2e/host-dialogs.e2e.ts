// Save dialogs of the real program under Xvfb start in the export folder even when it does not
// exist yet (a fresh account without ~/Downloads): the folder is made before the dialog opens.
// A file chosen in the dialog before it is made is written there afterwards without another.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { needDisplay, openStudioWindow, stop, studioCall, tempHome, waitFor, type Pavu } from './host-process';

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
    ({ pavu, browser, page } = await openStudioWindow(home.dir, [], { HOME: account, XDG_CONFIG_HOME: join(account, '.config') }));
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

  it('writes a PDF to the file chosen in the save dialog before it was made', async () => {
    const target = join(account, 'picked', 'deck.pdf');
    mkdirSync(dirname(target), { recursive: true });
    const pid = pavu.proc.pid!;
    const before = shownWindows(pid);
    const picked = studioCall(page, 'Studio.PickSaveFile', ['组图.pdf']);
    const dialog = await waitFor('the save dialog', () => shownWindows(pid).find((w) => !before.includes(w)), 15_000);
    // The file name field has the focus: the whole path replaces the proposed name.
    execFileSync('xdotool', ['windowfocus', '--sync', dialog, 'key', 'ctrl+a', 'type', '--delay', '20', target]);
    execFileSync('xdotool', ['key', 'Return']);
    expect(await picked).toEqual({ result: target });
    expect(existsSync(target)).toBe(false); // asking writes nothing

    const pdf = Buffer.from('%PDF-1.7\n%%EOF\n').toString('base64');
    expect(await studioCall(page, 'Studio.SaveImage', ['组图.pdf', pdf, target])).toEqual({ result: target });
    expect(readFileSync(target, 'utf8')).toBe('%PDF-1.7\n%%EOF\n');
    expect(shownWindows(pid).filter((w) => !before.includes(w))).toEqual([]); // no second dialog
  });
});
