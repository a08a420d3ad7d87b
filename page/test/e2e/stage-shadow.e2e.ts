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
