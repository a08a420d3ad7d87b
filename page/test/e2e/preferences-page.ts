// What the preferences dialog tests share, with the stand-in host or the real one.
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import type { Page } from 'playwright-core';

// PAVU_SHOTS=folder keeps screenshots for a look.
const shots = process.env.PAVU_SHOTS;
export async function shot(page: Page, name: string) {
  if (!shots) return;
  mkdirSync(shots, { recursive: true });
  await page.screenshot({ path: path.join(shots, `${name}.png`) });
}

/** Whether the whole proxy message is inside the visible part of the scrolling tab. */
export function proxyErrorInView(page: Page): Promise<boolean> {
  return page.locator('[data-testid=proxy-error]').evaluate((e) => {
    let box = e.parentElement;
    while (box && !(box.scrollHeight > box.clientHeight && /auto|scroll/.test(getComputedStyle(box).overflowY))) box = box.parentElement;
    const shown = box!.getBoundingClientRect();
    const line = e.getBoundingClientRect();
    return line.top >= shown.top && line.bottom <= shown.bottom;
  });
}
