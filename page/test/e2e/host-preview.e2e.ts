// The card as the studio window shows it: a faithful reduction of the export canvas, so the
// thin strokes of a serif survive on screen (the Qt web view scales images coarsely).
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { needDisplay, openStudioWindow, reloadWithStorage, stop, tempHome, type Pavu } from './host-process';
import { exportReady, FAITHFUL_DB, previewPsnr, THIN_STROKES } from './preview-fidelity';

describe('preview in the studio window', () => {
  const home = tempHome();
  let pavu: Pavu;
  let browser: Browser;
  let page: Page;

  beforeAll(async () => {
    needDisplay();
    ({ pavu, browser, page } = await openStudioWindow(home.dir));
  });

  afterAll(async () => {
    await browser?.close().catch(() => {});
    if (pavu) expect(await stop(pavu)).toEqual({ code: 0, signal: null });
    home.remove();
  });

  it.each([
    ['serif', 'magazine-cover', 'noto-serif-sc'],
    ['sans', 'monolith', 'noto-sans-sc'],
  ])('shows a %s card as a faithful reduction of the export', async (_kind, themeId, fontId) => {
    await reloadWithStorage(page, {
      tessaro_draft_latest: { id: 'compose-autosave', createdAt: 1, input: { text: THIN_STROKES, attribution: '', kicker: '' } },
      tessaro_prefs_v2: { themeId, fontId, ratioId: '3:4' },
    });
    await exportReady(page);
    expect(await previewPsnr(page)).toBeGreaterThanOrEqual(FAITHFUL_DB);
  });
});
