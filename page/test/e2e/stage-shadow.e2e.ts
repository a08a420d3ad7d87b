// Cached card shadows against the canvas's own shadows in a real Chromium.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { openHarness } from '../harness/server.mjs';
import type { ShadowCase, ShadowComparison } from '../harness/render';

let page: Page;
let close: () => Promise<void>;

beforeAll(async () => {
  ({ page, close } = await openHarness('render'));
});

afterAll(async () => {
  await close?.();
});

const compare = (c: ShadowCase): Promise<ShadowComparison> => page.evaluate((x) => window.pavuEngine.compareShadow(x), c);

const card = { x: 56, y: 56, w: 968, h: 1328, radius: 18 };
const soft = { colour: 'rgba(22,20,26,0.12)', blur: 54, offsetY: 22 };

describe('cached shadows', () => {
  it.each<[string, ShadowCase]>([
    ['soft card shadow at scale 1', { scale: 1, rect: card, fill: '#FFFFFF', ...soft }],
    ['soft card shadow at scale 2', { scale: 2, rect: card, fill: '#FFFFFF', ...soft }],
    ['deep dark shadow under a translucent card', { scale: 2, rect: { ...card, radius: 30 }, fill: 'rgba(20,23,34,0.86)', colour: 'rgba(0,0,0,0.68)', blur: 80, offsetY: 34 }],
    ['close shadow of a card off the pixel grid', { scale: 1, rect: { x: 40.5, y: 33.25, w: 700, h: 500, radius: 12 }, fill: '#FDFBF7', colour: 'rgba(22,20,26,0.06)', blur: 12, offsetY: 4 }],
    ['speech bubble whose tail hangs below the card', { scale: 2, rect: { x: 56, y: 56, w: 968, h: 1302, radius: 30 }, tail: true, fill: '#FFFFFF', colour: 'rgba(22,20,26,0.06)', blur: 12, offsetY: 4 }],
  ])('%s matches the canvas shadow', async (_, c) => {
    const r = await compare(c);
    expect(r.pieces).toBeGreaterThan(1);
    expect(r.shaded).toBeGreaterThan(1000);
    expect(r.maxDiff).toBeLessThanOrEqual(3);
  });
});

interface ShadowReach {
  cardHeight: number;
  /** How far below the card's bottom edge the ground is visibly darkened. */
  below: number;
}

// Scans down the card's middle column to where the ground is back within 3 levels.
const shadowReach = (themeId: string, scale: 1 | 2): Promise<ShadowReach> => page.evaluate(({ themeId, scale }) => {
  const e = window.pavuEngine;
  const { logicalHeight } = e.render({ themeId, scale });
  const card = e.colourBox('#FFFFFF', 0)!;
  const ground = e.pixel(4, 4);
  const bottom = card.y + card.h;
  let y = bottom;
  while (y < logicalHeight - 1 && e.pixel(card.x + card.w / 2, y).some((v, i) => Math.abs(v - ground[i]) > 3)) y++;
  return { cardHeight: card.h, below: y - bottom };
}, { themeId, scale });

describe('card shadows in card units', () => {
  it.each(['gallery', 'chat'])('%s shadow reaches as far below the card at export scale 2 as at 1', async (themeId) => {
    const one = await shadowReach(themeId, 1);
    const two = await shadowReach(themeId, 2);
    expect(one.below).toBeGreaterThan(8);
    expect(Math.abs(two.below / two.cardHeight - one.below / one.cardHeight)).toBeLessThan(0.004);
  });

  it.each([1, 2] as const)('chat bubble tail joins the bubble solidly at scale %i', async (scale) => {
    await page.evaluate((s) => window.pavuEngine.render({ themeId: 'chat', scale: s }), scale);
    // The bubble (x 56, bottom 1358) and its tail overlap between y 1356 and 1358.
    const join = await page.evaluate(() => [window.pavuEngine.pixel(125, 1357), window.pavuEngine.pixel(140, 1356.5)]);
    for (const p of join) expect(p.slice(0, 3)).toEqual([255, 255, 255]);
  });
});
