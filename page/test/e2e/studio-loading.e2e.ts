// What the first card waits for: only the scripts the page names in its HTML. Code that only
// dialogs use arrives later; a dialog opened before its code shows that it is loading.
import type { Route } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { studioPerTest, type Studio } from './studio-page';

const studios = studioPerTest();
let studio: Studio | undefined;

/** The scripts the studio's HTML loads at once (entry and preloads). */
async function startScripts(): Promise<Set<string>> {
  const html = await (await fetch(studios.site().url)).text();
  return new Set([...html.matchAll(/(?:src|href)="\.\/(assets\/[^"]+\.js)"/g)].map((m) => m[1]));
}

/**
 * Opens the studio with every other script held back until `release()`; `held` lists those
 * asked for so far.
 */
async function withLaterScriptsHeld() {
  const start = await startScripts();
  const held: string[] = [];
  let release!: () => void;
  const released = new Promise<void>((r) => (release = r));
  const hold = async (route: Route) => {
    const asset = new URL(route.request().url()).pathname.replace(/^\//, '');
    if (start.has(asset)) return route.continue();
    held.push(asset);
    await released;
    await route.continue();
  };
  studio = await studios.open({
    storage: { tessaro_draft_latest: { id: 'compose-autosave', createdAt: 1, input: { text: '# 第一张\n\n先看到卡片。', attribution: '', kicker: '' } } },
  });
  await studio.context.route('**/assets/*.js', hold);
  await studio.page.reload();
  return { studio, held, release };
}

const dialogShown = (s: Studio, selector: string) => s.page.waitForSelector(selector, { timeout: 15_000 });

describe('start without the dialogs', () => {
  it('draws the first card while dialog code is held back, and fetches that code afterwards', async () => {
    const { studio: s, held, release } = await withLaterScriptsHeld();
    expect(await s.previewSeq()).toBeGreaterThan(0);
    // Once the card is on screen, the dialogs' code is fetched in idle time.
    await expect.poll(() => held.length, { timeout: 10_000 }).toBeGreaterThanOrEqual(3);
    release();
  });

  it.each([
    ['the gallery', 'G', '[data-testid=gallery]'],
    ['the preferences', 'Control+Comma', '[data-testid=preferences]'],
    ['the AI writing dialog', 'Control+KeyK', '[data-testid=ai-writing]'],
  ])('%s, opened by its key before its code is here, shows a loading state, then itself', async (_name, key, selector) => {
    const { studio: s, release } = await withLaterScriptsHeld();
    await s.previewSeq();
    await s.page.locator('body').press(key);
    await dialogShown(s, '[data-testid=dialog-loading]');
    expect(await s.page.textContent('[data-testid=dialog-loading]')).toContain('加载中…');
    release();
    await dialogShown(s, selector);
    expect(await s.page.locator('[data-testid=dialog-loading]').count()).toBe(0);
  });

  it('closes the loading state with Escape, and the dialog opens again later', async () => {
    const { studio: s, release } = await withLaterScriptsHeld();
    await s.previewSeq();
    await s.page.locator('body').press('G');
    await dialogShown(s, '[data-testid=dialog-loading]');
    await s.page.keyboard.press('Escape');
    await s.page.waitForSelector('[data-testid=dialog-loading]', { state: 'detached' });
    release();
    await s.page.getByRole('button', { name: '灵感画廊' }).click();
    await dialogShown(s, '[data-testid=gallery] .gallery-tile');
  });

  it('opens each dialog through its button once the code has arrived', async () => {
    studio = await studios.open();
    const { page } = studio;
    await studio.previewSeq();
    await page.getByRole('button', { name: '灵感画廊' }).click();
    await dialogShown(studio, '[data-testid=gallery] .gallery-tile');
    await page.keyboard.press('Escape');
    await page.waitForSelector('[data-testid=gallery]', { state: 'detached' });
    await page.getByRole('button', { name: '偏好设置' }).click();
    await dialogShown(studio, '[data-testid=preferences]');
  });
});
