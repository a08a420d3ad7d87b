// The real program under Xvfb loses nothing when its page goes away: hidden past the
// (shortened) discard delay, its renderer ends and the window comes back with the text,
// caret, undo steps and the AI writing dialog as they were; the same after the renderer is
// killed; so do the gallery's batch on screen and the scroll of the AI card list and the side
// panel; a capture made while the page is discarded reaches the editor.
import { execFileSync, spawn } from 'node:child_process';
import { readFileSync, readdirSync } from 'node:fs';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { connectStudio, needDisplay, openStudioWindow, reloadWithStorage, startPavu, stop, tempHome, visibleWindows, waitFor, withTimeout, type Pavu } from './host-process';

const RECOVERED = '工作室刚才意外重启，已恢复编辑内容';

// The program's renderer processes (Chromium's --type=renderer children).
function renderers(pid: number): number[] {
  const parent = new Map<number, number>();
  for (const d of readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const stat = readFileSync(`/proc/${d}/stat`, 'utf8');
      parent.set(Number(d), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch {
      // gone meanwhile
    }
  }
  const tree = [pid];
  for (let i = 0; i < tree.length; i++) for (const [c, p] of parent) if (p === tree[i]) tree.push(c);
  return tree.filter((p) => {
    try {
      return readFileSync(`/proc/${p}/cmdline`, 'utf8').includes('--type=renderer');
    } catch {
      return false;
    }
  });
}

type Seen = { text: string; selection: [number, number]; dialog: boolean; topic: string | null };

// Playwright's own selector waits need a newer Chromium than the window's.
const present = (page: Page, selector: string, want = true) =>
  waitFor(`${selector} ${want ? 'present' : 'gone'}`, async () => (await page.evaluate((sel) => !!document.querySelector(sel), selector)) === want, 10_000);

const seen = (page: Page): Promise<Seen> =>
  page.evaluate(() => {
    const area = document.querySelector('textarea.editor-area') as HTMLTextAreaElement;
    const topic = document.querySelector('#aw-input') as HTMLTextAreaElement | null;
    return {
      text: area.value,
      selection: [area.selectionStart, area.selectionEnd] as [number, number],
      dialog: !!document.querySelector('.aw-form'),
      topic: topic ? topic.value : null,
    };
  });

describe('a studio whose page goes away', () => {
  const home = tempHome();
  let pavu: Pavu;
  let browser: Browser | undefined;
  let page: Page;
  let port: number;

  const ready = () => page.waitForFunction(() => document.documentElement.dataset.ready === 'true', undefined, { polling: 100, timeout: 30_000 });
  const connect = async () => {
    ({ browser, page } = await connectStudio(port));
    await ready();
  };
  // A DevTools client keeps the page visible: the test lets go of it as the window hides.
  const hide = async () => {
    await page.evaluate(() => void setTimeout(() => (window as unknown as { pavuRuntime: { call(m: string): unknown } }).pavuRuntime.call('Studio.HideWindow'), 300));
    await browser!.close();
    browser = undefined;
    await waitFor('the window to hide', () => visibleWindows(pavu.proc.pid!).length === 0);
  };
  const discarded = () => waitFor('the renderer to end', () => renderers(pavu.proc.pid!).length === 0, 30_000);
  const secondStart = async () => {
    const second = startPavu(home.dir);
    expect(await withTimeout(second.exited, 15_000, 'the second start to end')).toEqual({ code: 0, signal: null });
  };

  beforeAll(async () => {
    needDisplay();
    ({ pavu, port, browser, page } = await openStudioWindow(home.dir, [], { PAVU_DISCARD_AFTER_MS: '1500' }));
    await ready();
  });

  afterAll(async () => {
    await browser?.close().catch(() => {});
    if (pavu) expect(await stop(pavu)).toEqual({ code: 0, signal: null });
    home.remove();
  });

  let expected: Seen;

  // The two ways a page goes away; each comes back connected and ready.
  const discardAndShow = async () => {
    await hide();
    await discarded();
    await secondStart();
    await waitFor('the window to show again', () => visibleWindows(pavu.proc.pid!).length === 1);
    await connect();
  };
  const killRenderer = async () => {
    await new Promise((r) => setTimeout(r, 2500)); // the calm moment that writes the session
    const [renderer] = renderers(pavu.proc.pid!);
    await browser!.close();
    browser = undefined;
    process.kill(renderer, 'SIGKILL');
    await waitFor('a new renderer', () => renderers(pavu.proc.pid!).some((p) => p !== renderer), 30_000);
    await connect();
  };
  /** What `read` answers comes back the same after a discard and after a renderer kill. */
  const survivesDiscardAndKill = async (read: () => Promise<unknown>, expected: unknown) => {
    await discardAndShow();
    await expect.poll(read, { timeout: 15_000 }).toEqual(expected);
    await killRenderer();
    await expect.poll(read, { timeout: 15_000 }).toEqual(expected);
  };

  it('comes back after a discard with text, caret, undo and the AI dialog with its typed text', async () => {
    await page.locator('button.side-tab', { hasText: '内容' }).click({ force: true });
    await present(page, 'textarea.editor-area');
    await page.click('textarea.editor-area', { force: true });
    await page.keyboard.press('Control+A');
    await page.keyboard.type('# 会话标题\n第一句话。');
    // One input after a full stop: one undo step of its own, however busy the machine.
    await page.keyboard.insertText('第二句话');
    await page.evaluate(() => (document.querySelector('textarea.editor-area') as HTMLTextAreaElement).setSelectionRange(2, 6));
    await page.evaluate(() => {
      const open = [...document.querySelectorAll('button')].find((b) => b.textContent?.trim() === 'AI 写多图');
      open!.click();
    });
    await present(page, '#aw-input');
    await page.click('#aw-input', { force: true });
    await page.keyboard.type('周末去海边');
    expected = { text: '# 会话标题\n第一句话。第二句话', selection: [2, 6], dialog: true, topic: '周末去海边' };
    expect(await seen(page)).toEqual(expected);

    const before = renderers(pavu.proc.pid!);
    expect(before.length).toBeGreaterThan(0);
    await hide();
    await discarded();
    expect(pavu.running()).toBe(true);

    await secondStart();
    await waitFor('the window to show again', () => visibleWindows(pavu.proc.pid!).length === 1);
    await connect();
    await expect.poll(() => seen(page), { timeout: 15_000 }).toEqual(expected);
    expect(renderers(pavu.proc.pid!).some((p) => !before.includes(p))).toBe(true);
    expect(await page.evaluate(() => document.body.innerText.includes('工作室刚才意外重启'))).toBe(false);

    // The editor's undo steps came back too: the last one takes back the second sentence.
    await page.keyboard.press('Escape');
    await present(page, '.aw-form', false);
    await page.click('textarea.editor-area', { force: true });
    await page.keyboard.press('Control+Z');
    await expect.poll(() => page.evaluate(() => (document.querySelector('textarea.editor-area') as HTMLTextAreaElement).value)).toBe('# 会话标题\n第一句话。');
    await page.keyboard.press('Control+Shift+Z');
    await expect.poll(() => page.evaluate(() => (document.querySelector('textarea.editor-area') as HTMLTextAreaElement).value)).toBe(expected.text);
  });

  it('reloads a renderer that was killed, restores the session and says so once', async () => {
    await page.evaluate(() => (document.querySelector('textarea.editor-area') as HTMLTextAreaElement).setSelectionRange(2, 6));
    await page.evaluate(() => {
      const open = [...document.querySelectorAll('button')].find((b) => b.textContent?.trim() === 'AI 写多图');
      open!.click();
    });
    await present(page, '#aw-input');
    await killRenderer();
    await expect.poll(() => seen(page), { timeout: 15_000 }).toEqual(expected);
    await expect.poll(() => page.evaluate(() => document.body.innerText), { timeout: 10_000 }).toContain(RECOVERED);
    // Said once: a reload that follows no crash is quiet.
    await page.reload();
    await page.waitForFunction(() => document.documentElement.dataset.ready === 'true', undefined, { polling: 100, timeout: 30_000 });
    await new Promise((r) => setTimeout(r, 1500));
    expect(await page.evaluate(() => document.body.innerText)).not.toContain(RECOVERED);
  });

  const scrolled = (page: Page) =>
    page.evaluate(() => ({
      ai: document.querySelector('.aw-body')?.scrollTop ?? null,
      side: document.querySelector('.side-body:not([hidden])')?.scrollTop ?? null,
    }));
  const galleryShown = (page: Page) =>
    page.evaluate(() => {
      const grid = document.querySelector('.gallery-grid') as HTMLElement | null;
      return grid && {
        batch: grid.dataset.batch,
        batches: grid.dataset.batches,
        looks: [...grid.querySelectorAll('.gallery-look-title')].map((t) => t.textContent),
      };
    });

  it('keeps the scroll of the AI card list and the side panel, and the gallery batch on screen', async () => {
    const cards = Array.from({ length: 14 }, (_, i) => ({ id: `c${i}`, text: `第${i + 1}张\n${'海边的风很轻，浪一层一层地退回去。'.repeat(6)}` }));
    await reloadWithStorage(page, {
      pavu_session_v1: {
        savedAt: Date.now(), text: '# 海边\n风很轻。', panel: 'style', dialog: { kind: 'ai', mode: 'splitXhs' },
        writing: { mode: 'splitXhs', topic: '', source: '', extras: {}, results: { splitXhs: { cards, caption: '', latencyMs: null, history: [] } } },
      },
    });
    await page.waitForFunction(() => document.documentElement.dataset.ready === 'true', undefined, { polling: 100, timeout: 30_000 });
    await waitFor('the card list to outgrow the dialog', () =>
      page.evaluate(() => {
        const body = document.querySelector('.aw-body');
        return !!body && body.scrollHeight > body.clientHeight + 600;
      }));
    await page.evaluate(() => {
      document.querySelector('.aw-body')!.scrollTop = 500;
      document.querySelector('.side-body:not([hidden])')!.scrollTop = 400;
    });
    const at = { ai: 500, side: 400 };
    expect(await scrolled(page)).toEqual(at);

    await survivesDiscardAndKill(() => scrolled(page), at);

    // The gallery on the second of three batches: the same looks come back, not a new draw.
    await page.keyboard.press('Escape');
    await present(page, '.aw-form', false);
    await page.click('button[title^="灵感画廊"]', { force: true });
    await present(page, '.gallery-grid');
    const press = async (label: string, batch: string, batches: string) => {
      await page.evaluate((l) => [...document.querySelectorAll<HTMLButtonElement>('.gallery button')].find((b) => b.textContent?.trim() === l)!.click(), label);
      await waitFor(`batch ${batch} of ${batches}`, async () => {
        const g = await galleryShown(page);
        return g?.batch === batch && g.batches === batches;
      });
    };
    await press('换一批', '1', '2');
    await press('换一批', '2', '3');
    await press('上一批', '1', '3');
    const shown = await galleryShown(page);
    expect(shown!.looks).toHaveLength(8);

    await survivesDiscardAndKill(() => galleryShown(page), shown);
    await page.keyboard.press('Escape');
    await present(page, '.dialog-overlay', false);
    // Back to the editor for the capture that follows; a tab takes over as it gains focus.
    await page.evaluate(() => [...document.querySelectorAll<HTMLButtonElement>('button.side-tab')].find((b) => b.textContent === '内容')!.focus());
    await present(page, 'textarea.editor-area');
  });

  it('delivers a capture made while the page is discarded', async () => {
    await hide();
    await discarded();
    const selected = '丢弃期间选中的文字';
    const xclip = spawn('xclip', ['-selection', 'primary'], { stdio: ['pipe', 'ignore', 'ignore'] });
    xclip.stdin.end(selected);
    await waitFor('xclip to own PRIMARY', () => execFileSync('xclip', ['-o', '-selection', 'primary'], { timeout: 5000 }).toString() === selected);
    execFileSync('xdotool', ['key', 'ctrl+alt+p']);
    await waitFor('the window to show again', () => visibleWindows(pavu.proc.pid!).length === 1);
    await connect();
    await expect.poll(() => page.evaluate(() => (document.querySelector('textarea.editor-area') as HTMLTextAreaElement).value), { timeout: 15_000 }).toBe(selected);
  });
});
