// Scroll offsets kept in the working session, in the built page in Debian's Chromium: a dialog
// opens where it was scrolled, the user's own scrolling is kept, a side panel tab gets its
// offset back when first shown, and a stored offset that waits for its content never pulls the
// user back.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { openSite, openStudio, type StudioSite } from './studio-page';

const BODY = '.prefs-body:not([hidden])';
const offset = (page: Page, selector = BODY) => page.evaluate((sel) => document.querySelector(sel)?.scrollTop ?? null, selector);
const furthest = (page: Page) => page.evaluate((sel) => {
  const body = document.querySelector(sel)!;
  return body.scrollHeight - body.clientHeight;
}, BODY);
const session = (scroll: number) => ({
  pavu_session_v1: { savedAt: 1, dialog: { kind: 'prefs', tab: 'general' }, scrolls: { 'prefs:general': scroll } },
});

describe('scroll offsets in the session', () => {
  let site: StudioSite;
  beforeAll(async () => {
    site = await openSite();
  });
  afterAll(async () => {
    await site?.close();
  });

  it('opens the preferences where they were scrolled and keeps where the user scrolls to', async () => {
    const studio = await openStudio(site, { viewport: { width: 1100, height: 560 }, storage: session(240) });
    const { page } = studio;
    await expect.poll(() => offset(page)).toBe(240);
    expect(await furthest(page)).toBeGreaterThan(400);
    await page.hover(BODY);
    await page.mouse.wheel(0, 120);
    await expect.poll(() => offset(page)).toBe(360);
    // Written at the next calm moment.
    await expect.poll(() => studio.storage('pavu_session_v1'), { timeout: 5000 }).toMatchObject({ scrolls: { 'prefs:general': 360 } });
    // A dialog closed opens at its top again: its offset leaves the session.
    await page.keyboard.press('Escape');
    await page.waitForSelector('[data-testid=preferences]', { state: 'detached' });
    await expect.poll(async () => ((await studio.storage('pavu_session_v1')) as { scrolls: object }).scrolls, { timeout: 5000 }).toEqual({});
    expect(studio.errors).toEqual([]);
    await studio.close();
  });

  it('gives a side panel tab its offset back when it first shows', async () => {
    const studio = await openStudio(site, {
      viewport: { width: 1100, height: 560 },
      storage: { pavu_session_v1: { savedAt: 1, panel: 'style', scrolls: { 'side:typography': 40 } } },
    });
    const { page } = studio;
    // Longer than a shown place waits for its content.
    await page.waitForTimeout(3500);
    await page.locator('button.side-tab', { hasText: '排版' }).click();
    await expect.poll(() => offset(page, '.side-body:not([hidden])')).toBe(40);
    expect(studio.errors).toEqual([]);
    await studio.close();
  });

  it('stops waiting for a far offset as soon as the user scrolls', async () => {
    // Further than the content reaches: the page keeps trying while the user scrolls back up.
    const studio = await openStudio(site, { viewport: { width: 1100, height: 560 }, storage: session(50_000) });
    const { page } = studio;
    await page.waitForSelector(BODY);
    const end = await furthest(page);
    await expect.poll(() => offset(page)).toBe(end);
    await page.hover(BODY);
    await page.mouse.wheel(0, -150);
    await expect.poll(() => offset(page)).toBe(end - 150);
    await page.waitForTimeout(400);
    expect(await offset(page)).toBe(end - 150);
    expect(studio.errors).toEqual([]);
    await studio.close();
  });
});
