// The preferences dialog and the update pill of the built page in Debian's Chromium,
// against a stand-in host that records every call.
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { openSite, openStudio, type Studio, type StudioSite } from './studio-page';

// PAVU_SHOTS=folder keeps screenshots for a look.
const shots = process.env.PAVU_SHOTS;
async function shot(page: Page, name: string) {
  if (!shots) return;
  mkdirSync(shots, { recursive: true });
  await page.screenshot({ path: path.join(shots, `${name}.png`) });
}

const text = (page: Page, selector: string) => page.locator(selector).first().innerText();
const openTab = async (page: Page, tab: string) => {
  if (!(await page.locator('[data-testid=preferences]').count())) await page.getByRole('button', { name: '偏好设置' }).first().click();
  await page.click(`.prefs-tab[data-tab=${tab}]`);
};
const closePrefs = async (page: Page) => {
  await page.keyboard.press('Escape');
  await page.waitForSelector('[data-testid=preferences]', { state: 'detached' });
};

describe('preferences dialog', () => {
  let site: StudioSite;
  beforeAll(async () => {
    site = await openSite();
  });
  afterAll(async () => {
    await site?.close();
  });

  it('shows every tab', async () => {
    const studio = await openStudio(site, { answers: { Status: { result: { shortcut: 'Alt+CmdOrCtrl+P', shortcutError: '', trusted: false } } } });
    const { page } = studio;
    for (const tab of ['ai', 'shortcuts', 'general', 'about']) {
      await openTab(page, tab);
      await shot(page, `page-${tab}`);
    }
    await studio.close();
  });
});
