// The inspiration gallery: time from "换一批" until all eight thumbnails are shown (median),
// and the preview latency (text change → new preview image) while a batch draws, against
// the same latency with the gallery closed. In Debian's Chromium and in the Qt web view.
import { existsSync } from 'node:fs';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { openStudioSite } from '../page/test/harness/server.mjs';
import { withQtStudio } from './qt-studio.mjs';
import { median } from './median.mjs';

const pageRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../page');

const BATCHES = 8;
const EDITS = 10;
const fmt = (xs) => `${median(xs).toFixed(0)} ms  (min ${Math.min(...xs).toFixed(0)}, max ${Math.max(...xs).toFixed(0)}, n ${xs.length})`;

// Runs in the page (also Chromium 102): clicks by text and timing hooks, no Playwright locators.
function install() {
  const w = window;
  w.__button = (text) => [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === text || b.getAttribute('aria-label') === text);
  w.__allDrawn = () => {
    const tiles = document.querySelectorAll('.gallery-tile');
    return tiles.length === 8 && [...tiles].every((t) => t.getAttribute('data-drawn') === 'true');
  };
  /** Clicks "换一批" and answers the ms until every tile of the new batch shows its thumbnail. */
  w.__nextBatch = () =>
    new Promise((resolve) => {
      const before = [...document.querySelectorAll('.gallery-tile')].map((t) => t.getAttribute('data-look-id')).join();
      const t0 = performance.now();
      w.__button('换一批').click();
      const check = () => {
        const ids = [...document.querySelectorAll('.gallery-tile')].map((t) => t.getAttribute('data-look-id')).join();
        if (ids !== before && w.__allDrawn()) {
          requestAnimationFrame(() => resolve(performance.now() - t0));
        } else requestAnimationFrame(check);
      };
      requestAnimationFrame(check);
    });
  /** Changes the text as typing does and answers the ms until the new preview image is decoded. */
  w.__edit = (suffix) =>
    new Promise((resolve) => {
      const area = document.querySelector('textarea[aria-label="海报文字"]');
      const img = document.querySelector('.preview-image');
      const seq = img.getAttribute('data-seq');
      const t0 = performance.now();
      const observer = new MutationObserver(() => {
        const now = document.querySelector('.preview-image');
        if (now.getAttribute('data-seq') === seq) return;
        observer.disconnect();
        // the shown canvas is painted with the next frame
        requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - t0)));
      });
      observer.observe(document.body, { subtree: true, childList: true, attributes: true, attributeFilter: ['data-seq'] });
      Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set.call(area, area.value + suffix);
      area.dispatchEvent(new Event('input', { bubbles: true }));
    });
}

async function measure(page, where) {
  page.on('crash', () => console.log(`gallery in ${where}: the page crashed`));
  await page.waitForFunction(() => document.documentElement.dataset.ready === 'true' && !!document.querySelector('.preview-image'), null, { timeout: 60_000 });
  await page.evaluate(install);
  // The editor lives in the content tab; Radix tabs switch on mouse down.
  await page.evaluate(() => window.__button('内容').dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0 })));
  await page.waitForFunction(() => !!document.querySelector('textarea[aria-label="海报文字"]'));
  const idle = [];
  for (let i = 0; i < EDITS + 2; i++) {
    const ms = await page.evaluate((n) => window.__edit(`字${n}`), i);
    if (i >= 2) idle.push(ms);
    await page.waitForTimeout(200);
  }

  await page.evaluate(() => window.__button('灵感画廊').click());
  await page.waitForFunction(() => window.__allDrawn(), null, { timeout: 60_000 });
  const batches = [];
  for (let i = 0; i < BATCHES; i++) batches.push(await page.evaluate(() => window.__nextBatch()));

  // An edit 60 ms after "换一批", while the new batch draws (the edit itself redraws every tile too).
  const busy = [];
  for (let i = 0; i < EDITS; i++) {
    await page.evaluate(() => window.__button('换一批').click());
    await page.waitForTimeout(60);
    busy.push(await page.evaluate((n) => window.__edit(`画${n}`), i));
    await page.waitForFunction(() => window.__allDrawn(), null, { timeout: 60_000 });
  }
  console.log(`gallery in ${where}: all eight tiles of a batch drawn after "换一批" (median): ${fmt(batches)}`);
  console.log(`gallery in ${where}: preview latency, text change → new image, gallery closed (median): ${fmt(idle)}`);
  console.log(`gallery in ${where}: preview latency while a batch draws (median): ${fmt(busy)}  (${(median(busy) / median(idle)).toFixed(2)}× closed; includes the 85 ms debounce)`);
}

const work = await mkdtemp(path.join(tmpdir(), 'pavu-bench-gallery-'));
const site = await openStudioSite();
const { browser } = site;

try {
  {
    const context = await browser.newContext({ viewport: { width: 1220, height: 790 } });
    // The looks' web fonts: without a network the Qt web view learns at once from the
    // system's resolver that they cannot load, Chromium only when its own resolver gives up,
    // and a tile waits for that. Both fall back at once, so both draw the same.
    await context.route((url) => !['127.0.0.1', 'localhost'].includes(url.hostname), (route) => route.abort());
    const page = await context.newPage();
    await page.goto(site.url);
    await measure(page, 'Chromium');
    await context.close();
  }

  const bin = process.env.PAVU_BIN || path.resolve(pageRoot, '../build/pavu');
  if (existsSync(bin) && process.env.DISPLAY) {
    await withQtStudio(bin, path.join(work, 'home'), (page) => measure(page, 'the Qt web view'));
  } else {
    console.log(`gallery in the Qt web view: skipped (${existsSync(bin) ? 'no display' : `${bin} is not built`})`);
  }
} finally {
  await site.close();
  await rm(work, { recursive: true, force: true });
}
