// The frameless studio window under a real window manager (openbox): the header moves it,
// its edges and corners resize it down to 760 × 560, a double-click in the header
// maximises and restores it, and the maximised state survives a restart.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import {
  needDisplay,
  openStudioWindow,
  pointer,
  startPavu,
  startWindowManager,
  stop,
  tempHome,
  visibleWindows,
  waitFor,
  windowGeometry,
  type Geometry,
  type Pavu,
} from './host-process';

const SCREEN = { width: 1600, height: 1000 }; // the test display (tools/test-env.sh)

describe('studio window under a window manager', () => {
  const home = tempHome();
  let stopWm: () => Promise<void>;
  let pavu: Pavu;
  let browser: Browser;
  let page: Page;
  let win: string;

  async function launch() {
    ({ pavu, browser, page } = await openStudioWindow(home.dir));
    await waitFor('the page to boot', async () => (await page.textContent('[data-testid=version]')) === 'v0.5.1');
    win = await waitFor('the studio window', () => visibleWindows(pavu.proc.pid!)[0]);
  }

  async function quit() {
    await browser.close().catch(() => {});
    expect(await stop(pavu)).toEqual({ code: 0, signal: null });
  }

  const geometry = () => windowGeometry(win);
  const settled = (what: string, want: (g: Geometry) => boolean) =>
    waitFor(what, () => {
      const g = geometry();
      return want(g) && g;
    }, 5_000);

  // The centre of an element of the page, on the screen.
  async function onScreen(selector: string): Promise<[number, number]> {
    const r = await page.evaluate((s) => {
      const b = document.querySelector(s)!.getBoundingClientRect();
      return { x: b.left + b.width / 2, y: b.top + b.height / 2 };
    }, selector);
    const g = geometry();
    return [Math.round(g.x + r.x), Math.round(g.y + r.y)];
  }

  // Press at `from`, travel in steps to `to`, release: the window manager sees it all.
  function drag(from: [number, number], to: [number, number]) {
    const steps = [0.25, 0.5, 0.75, 1].flatMap((t) => [
      'mousemove',
      Math.round(from[0] + (to[0] - from[0]) * t),
      Math.round(from[1] + (to[1] - from[1]) * t),
      'sleep',
      0.1,
    ]);
    pointer('mousemove', ...from, 'sleep', 0.2, 'mousedown', 1, 'sleep', 0.2, ...steps, 'sleep', 0.2, 'mouseup', 1, 'sleep', 0.2);
  }

  const doubleClick = (at: [number, number]) => pointer('mousemove', ...at, 'sleep', 0.2, 'click', '--repeat', 2, '--delay', 80, 1);
  const maximised = (g: Geometry) => g.x === 0 && g.y === 0 && g.width === SCREEN.width && g.height === SCREEN.height;

  beforeAll(async () => {
    needDisplay();
    stopWm = await startWindowManager(home.dir);
    // new windows go under the pointer: earlier files may have left it at an edge
    pointer('mousemove', SCREEN.width / 2, SCREEN.height / 2);
    await launch();
  });

  afterAll(async () => {
    await browser?.close().catch(() => {});
    if (pavu) await stop(pavu);
    await stopWm?.();
    home.remove();
  });

  it('comes back exactly where the window manager first put it after a hide', async () => {
    const start = geometry();
    await page.evaluate(() => (window as unknown as { pavuRuntime: { call(m: string): Promise<unknown> } }).pavuRuntime.call('Studio.HideWindow'));
    await waitFor('the window to hide', () => visibleWindows(pavu.proc.pid!).length === 0);
    // openbox here places new windows under the pointer: one placed anew would follow it
    pointer('mousemove', 1500, 950);
    const second = startPavu(home.dir); // hands over to the running studio, which shows itself
    expect(await second.exited).toEqual({ code: 0, signal: null });
    await waitFor('the window to show again', () => visibleWindows(pavu.proc.pid!).length === 1);
    await new Promise((r) => setTimeout(r, 500)); // let the window manager place it
    expect(geometry()).toEqual(start);
  });

  it('opens at its size and moves with the header, which takes the pointer only after some travel', async () => {
    const start = geometry();
    expect(start).toMatchObject({ width: 1220, height: 790 });
    const from = await onScreen('.header-look');
    drag(from, [from[0] + 150, from[1] + 90]);
    // The move begins once the pointer has left its first quarter step, at the latest.
    const moved = await settled('the window to move', (g) => g.y > start.y + 40);
    expect(moved.width).toBe(start.width);
    expect(moved.height).toBe(start.height);
    expect(moved.x).toBeGreaterThan(start.x + 60);
    expect(moved.y).toBeGreaterThan(start.y + 40);
    // The page has the pointer back: a click on a header button opens its menu.
    pointer('mousemove', ...(await onScreen('[aria-label="更多"]')), 'sleep', 0.2, 'click', 1);
    await expect.poll(() => page.evaluate(() => !!document.querySelector('.menu'))).toBe(true);
    pointer('key', 'Escape');
    await expect.poll(() => page.evaluate(() => !!document.querySelector('.menu'))).toBe(false);
  });

  it('resizes from the right edge and the bottom-right corner, never below 760 × 560', async () => {
    let g = geometry();
    drag([g.x + g.width - 2, g.y + Math.round(g.height / 2)], [g.x + g.width + 58, g.y + Math.round(g.height / 2) + 40]);
    const wider = await settled('a wider window', (n) => n.width !== g.width);
    expect(wider).toEqual({ ...g, width: g.width + 60 });
    // The page follows the window.
    await expect.poll(() => page.evaluate(() => innerWidth)).toBe(g.width + 60);

    g = wider;
    drag([g.x + g.width - 2, g.y + g.height - 2], [g.x + g.width - 202, g.y + g.height - 62]);
    const smaller = await settled('a smaller window', (n) => n.height !== g.height);
    expect(smaller).toEqual({ ...g, width: g.width - 200, height: g.height - 60 });

    g = smaller;
    drag([g.x + g.width - 2, g.y + g.height - 2], [g.x + 20, g.y + 20]);
    const least = await settled('the least size', (n) => n.width === 760);
    expect(least).toEqual({ ...g, width: 760, height: 560 });
  });

  it('resizes from the left and top edges through the grips over the page', async () => {
    const g = geometry();
    drag([g.x + 1, g.y + 300], [g.x - 99, g.y + 300]);
    const wider = await settled('a window wider to the left', (n) => n.width !== g.width);
    expect(wider).toEqual({ ...g, x: g.x - 100, width: g.width + 100 });
    drag([wider.x + 400, wider.y + 1], [wider.x + 400, wider.y - 49]);
    const taller = await settled('a window taller to the top', (n) => n.height !== wider.height);
    expect(taller).toEqual({ ...wider, y: wider.y - 50, height: wider.height + 50 });
  });

  it('maximises on a double-click in the empty header and restores on the next, not on its buttons', async () => {
    const normal = geometry();
    doubleClick(await onScreen('[aria-label="更多"]')); // a button: opens and closes its menu
    await new Promise((r) => setTimeout(r, 600));
    expect(geometry()).toEqual(normal);
    pointer('key', 'Escape');

    doubleClick(await onScreen('.header-spacer'));
    await settled('the window to fill the screen', maximised);
    await expect.poll(() => page.evaluate(() => [innerWidth, innerHeight])).toEqual([SCREEN.width, SCREEN.height]);
    // Maximised, the edges belong to the page: no grip resizes it.
    drag([SCREEN.width - 2, 500], [SCREEN.width - 200, 500]);
    expect(geometry()).toSatisfy(maximised);

    doubleClick(await onScreen('.header-spacer'));
    expect(await settled('the window to come back', (g) => !maximised(g))).toEqual(normal);
  });

  it('comes back maximised after a restart, and restores to the size it had', async () => {
    const normal = geometry();
    doubleClick(await onScreen('.header-spacer'));
    await settled('the window to fill the screen', maximised);
    await quit();
    const saved = JSON.parse(readFileSync(join(home.dir, 'window-state.json'), 'utf8')).studio;
    expect(saved).toEqual({ ...normal, maximized: true });

    await launch();
    await settled('the window to open maximised', maximised);
    doubleClick(await onScreen('.header-spacer'));
    expect(await settled('the window to come back', (g) => !maximised(g))).toEqual(normal);
  });
});
