// A new look reaches the screen before the export canvas: first a card drawn at about the size
// of the stage, then the export-size card, which a further change cancels.
import { describe, expect, it } from 'vitest';
import { studioPerTest, type Studio } from './studio-page';
import { exportReady, previewPsnr, THIN_STROKES } from './preview-fidelity';

const studios = studioPerTest();
let studio: Studio | undefined;

const SIX = [THIN_STROKES, ...Array.from({ length: 5 }, (_, i) => `## 第 ${i + 2} 张\n\n一天多出一小时。`)].join('\n\n===\n\n');

/** Records the width of every new card canvas put on screen. */
function watchCards(s: Studio) {
  return s.page.evaluate(() => {
    const w = window as unknown as { __cards: { source: number; seq: number }[] };
    w.__cards = [];
    // The card on screen now is no new one.
    let seen = document.querySelector<HTMLCanvasElement>('.preview-image')?.dataset.seq;
    new MutationObserver(() => {
      const view = document.querySelector<HTMLCanvasElement>('.preview-image');
      const source = document.querySelector<HTMLCanvasElement>('.preview-source');
      if (!view || !source || view.dataset.drawn !== view.dataset.seq || view.dataset.seq === seen) return;
      seen = view.dataset.seq;
      w.__cards.push({ source: source.width, seq: Number(seen) });
    }).observe(document.body, { subtree: true, childList: true, attributes: true, attributeFilter: ['data-drawn'] });
  });
}
const cards = (s: Studio) => s.page.evaluate(() => (window as unknown as { __cards: { source: number }[] }).__cards.map((c) => c.source));
const viewWidth = (s: Studio) => s.page.$eval('.preview-image', (c) => (c as HTMLCanvasElement).width);

async function openDeck() {
  studio = await studios.open({
    storage: {
      tessaro_draft_latest: { id: 'compose-autosave', createdAt: 1, input: { text: SIX, attribution: '', kicker: '' } },
      tessaro_prefs_v2: { themeId: 'gallery', fontId: 'noto-serif-sc', ratioId: '3:4' },
    },
  });
  await exportReady(studio.page);
  await watchCards(studio);
  return studio;
}

const themeButtons = (s: Studio) => s.page.$$eval('[data-theme-id]', (b) => b.map((e) => (e as HTMLElement).dataset.themeId!).filter((id) => id !== 'gallery'));

describe('a new look on screen', () => {
  it('shows a card of about the shown size first, in the same place, then the export card, faithful as before', async () => {
    const s = await openDeck();
    const box = () => s.page.$eval('.preview-image', (c) => c.getBoundingClientRect().toJSON() as DOMRect);
    const before = await box();
    const [theme] = await themeButtons(s);
    await s.page.evaluate((id) => {
      const w = window as unknown as { __firstBox?: DOMRect };
      const watch = new MutationObserver(() => {
        watch.disconnect();
        w.__firstBox = document.querySelector('.preview-image')!.getBoundingClientRect().toJSON() as DOMRect;
      });
      watch.observe(document.querySelector('.preview-slot')!, { subtree: true, attributes: true, attributeFilter: ['data-drawn'] });
      document.querySelector<HTMLElement>(`[data-theme-id="${id}"]`)!.click();
    }, theme);
    await exportReady(s.page);
    const [first, last] = await cards(s);
    expect(first).toBeGreaterThanOrEqual(await viewWidth(s));
    expect(first).toBeLessThan(2160);
    expect(last).toBe(2160);
    expect(await cards(s)).toHaveLength(2);
    expect(await s.page.evaluate(() => (window as unknown as { __firstBox: DOMRect }).__firstBox)).toEqual(before);
    expect(await box()).toEqual(before);
    expect(await previewPsnr(s.page)).toBeGreaterThanOrEqual(35);
  });

  it('drops the export card of a look replaced before it was drawn', async () => {
    const s = await openDeck();
    const [first, second] = await themeButtons(s);
    // The second look is chosen as soon as the first one's screen card is shown.
    await s.page.evaluate(([a, b]) => {
      const stop = new MutationObserver(() => {
        stop.disconnect();
        document.querySelector<HTMLElement>(`[data-theme-id="${b}"]`)!.click();
      });
      stop.observe(document.querySelector('.preview-slot')!, { subtree: true, attributes: true, attributeFilter: ['data-drawn'] });
      document.querySelector<HTMLElement>(`[data-theme-id="${a}"]`)!.click();
    }, [first, second]);
    await exportReady(s.page);
    const [screen] = await cards(s);
    expect(screen).toBeLessThan(2160);
    expect(await cards(s)).toEqual([screen, screen, 2160]);
    expect(await s.page.$eval('[data-theme-id][aria-pressed=true]', (e) => (e as HTMLElement).dataset.themeId)).toBe(second);
  });
});
