// Preview latency (last keystroke → the new card on screen, median) against its goal of
// 1.5 × (debounce + that card's render time), and the time to export a 12-card deck at
// scale 2 as PNG against the bare render + encode time of the same cards, in Debian's
// Chromium; beside it the same deck through `pavu render` (a cold start of the off-screen
// web view every run) and through `pavu mcp` (the page kept between calls), and the preview
// and the deck export written by the real host in the Qt web view. Ratios are measured
// within one run.
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { createRequire } from 'node:module';
import { mkdtemp, readdir, rm, stat, writeFile, mkdir } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { openHarness, openStudioSite } from '../page/test/harness/server.mjs';
import { withQtStudio } from './qt-studio.mjs';
import { median } from './median.mjs';

const pageRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../page');

const KEYSTROKES = 15;
const DEBOUNCE_MS = 85;
const RENDER_MEASURE = 'pavu preview render';
const CARD = (n) => `## 第 ${n} 张\n\n好的文字从来不是一次写成的。第一稿只是把心里的东西搬到纸上，**第二稿才开始真正的写作**：删掉多余的形容词，==让每一句都承担它的重量==。`;
const DECK = ['# 十二张卡片的长文', ...Array.from({ length: 11 }, (_, i) => CARD(i + 2))].join('\n\n===\n\n');

/** Presses a key in the editor again and again; answers the times until the new card is
 *  painted, and the render times of those cards. */
async function previewLatency(page) {
  await page.waitForFunction(() => !!document.querySelector('.preview-image'), null, { timeout: 60_000 });
  // Chromium 102 in the Qt window: Playwright's visibility checks need newer DOM features.
  await page.evaluate(() => {
    const tab = [...document.querySelectorAll('[role=tab]')].find((t) => t.textContent === '内容');
    tab?.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0 }));
  });
  await page.waitForFunction(() => !!document.querySelector('textarea[aria-label="海报文字"]'));
  await page.evaluate((measure) => {
    const area = document.querySelector('textarea[aria-label="海报文字"]');
    area.focus();
    area.setSelectionRange(area.value.length, area.value.length);
    const w = window;
    w.__lastKey = 0;
    w.__shown = [];
    w.__renders = [];
    window.addEventListener('keydown', () => (w.__lastKey = performance.now()), true);
    new PerformanceObserver((list) => w.__renders.push(...list.getEntries().filter((e) => e.name === measure).map((e) => e.duration)))
      .observe({ entryTypes: ['measure'] });
    // A new canvas is put on screen (or the shown one renumbered); the next frame paints it.
    const isCard = (n) => n instanceof Element && n.classList.contains('preview-image');
    new MutationObserver((records) => {
      if (!records.some((r) => (r.type === 'attributes' ? isCard(r.target) : [...r.addedNodes].some(isCard)))) return;
      const key = w.__lastKey;
      requestAnimationFrame(() => setTimeout(() => w.__shown.push(performance.now() - key)));
    }).observe(document.body, { subtree: true, childList: true, attributes: true, attributeFilter: ['data-seq'] });
  }, RENDER_MEASURE);
  const latencies = [];
  for (let i = 0; i < KEYSTROKES + 2; i++) {
    const before = await page.evaluate(() => window.__shown.length);
    await page.keyboard.press('KeyA');
    await page.waitForFunction((n) => window.__shown.length > n, before, { timeout: 10_000 });
    const ms = await page.evaluate(() => window.__shown[window.__shown.length - 1]);
    if (i >= 2) latencies.push(ms); // the first two warm the page
    await page.waitForTimeout(150);
  }
  const renders = await page.evaluate(() => window.__renders.slice(2));
  return { latencies, renders };
}

const SIX = DECK.split('\n\n===\n\n').slice(0, 6).join('\n\n===\n\n');

/** Click → the new card painted, in ms: plain DOM, as the Qt window runs Chromium 102. */
function clickToPaint(page, selector) {
  return page.evaluate(
    (sel) =>
      new Promise((resolve) => {
        const before = document.querySelector('.preview-image')?.dataset.seq;
        const t0 = performance.now();
        document.querySelector(sel).click();
        const check = () => {
          if (document.querySelector('.preview-image')?.dataset.seq !== before) requestAnimationFrame(() => resolve(performance.now() - t0));
          else requestAnimationFrame(check);
        };
        requestAnimationFrame(check);
      }),
    selector,
  );
}

/** A six-card deck: theme changes, then font changes with the font already loaded; click → the new card painted. */
async function styleLatency(page) {
  await page.evaluate((deck) => {
    localStorage.setItem('tessaro_draft_latest', JSON.stringify({ id: 'compose-autosave', createdAt: 1, input: { text: deck, attribution: '', kicker: '' } }));
    localStorage.removeItem('tessaro_prefs_v2');
  }, SIX);
  await page.reload();
  await page.waitForFunction(() => !!document.querySelector('.preview-image') && !!document.querySelector('[data-theme-id]'), null, { timeout: 60_000 });
  const settle = () => page.waitForTimeout(1500); // the album and lists catch up between clicks
  // Two of the themes the picker shows first.
  const pair = await page.evaluate(() => [...document.querySelectorAll('[data-theme-id]')].slice(1, 3).map((e) => e.dataset.themeId));
  const themes = [];
  for (let i = 0; i < 7; i++) {
    themes.push(await clickToPaint(page, `[data-theme-id="${pair[i % 2]}"]`));
    await settle();
  }
  // Font changes between two fonts installed on the machine; the first click of each loads it.
  await page.evaluate(() => {
    const tab = [...document.querySelectorAll('[role=tab]')].find((t) => t.textContent === '字体');
    tab?.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0 }));
  });
  await page.waitForFunction(() => !!document.querySelector('[data-font-id="smiley-sans"]'));
  const fonts = [];
  for (let i = 0; i < 8; i++) {
    fonts.push(await clickToPaint(page, `[data-font-id="${['smiley-sans', 'lxgw-wenkai'][i % 2]}"]`));
    await settle();
  }
  return { themes: themes.slice(1), fonts: fonts.slice(2) };
}

function reportStyle(where, { themes, fonts }) {
  const line = (what, ms) => console.log(`${what} on a six-card deck in ${where}, click → new card painted (median of ${ms.length}): ${median(ms).toFixed(0)} ms` +
    `  (min ${Math.min(...ms).toFixed(0)}, max ${Math.max(...ms).toFixed(0)}; goal ≤ 300 ms)`);
  line('theme change', themes);
  line('font change (font cached)', fonts);
}

function report(where, { latencies, renders }) {
  const goal = 1.5 * (DEBOUNCE_MS + median(renders));
  console.log(`preview latency in ${where}, last keystroke → new card painted (median of ${latencies.length}): ${median(latencies).toFixed(1)} ms` +
    `  (min ${Math.min(...latencies).toFixed(1)}, max ${Math.max(...latencies).toFixed(1)}; includes the ${DEBOUNCE_MS} ms debounce)`);
  console.log(`  render of that card at its export scale (median): ${median(renders).toFixed(1)} ms;` +
    ` goal 1.5 × (${DEBOUNCE_MS} + render) = ${goal.toFixed(1)} ms; latency / goal = ${(median(latencies) / goal).toFixed(2)}`);
}

/** Bare render + PNG encode time of the deck's cards at scale 2, one after another, in the render harness. */
async function bareDeckTime() {
  const h = await openHarness('render');
  try {
    const cards = DECK.split(/\n\n===\n\n/);
    const once = async (text) => {
      const sample = { themeId: 'gallery', ratioId: '3:4', text, scale: 2 };
      const render = await h.page.evaluate((s) => window.pavuEngine.benchRender(s, 3), sample);
      await h.page.evaluate((s) => window.pavuEngine.render(s), sample); // the card encoded next
      const encode = await h.page.evaluate(() => window.pavuEngine.benchEncode('image/png', 3));
      return render + encode;
    };
    await once(cards[0]); // warm fonts and the JIT
    let sum = 0;
    for (const text of cards) sum += await once(text);
    return sum;
  } finally {
    await h.close();
  }
}

/** Clicks "全部 12 张" three times once the deck's fonts are ready; answers the median ms
 *  from the click to the success toast. Plain DOM calls: the Qt window runs Chromium 102. */
async function deckExport(page, dir) {
  const exportButton = () => [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === '全部 12 张' && !b.disabled);
  await page.waitForFunction(exportButton, null, { timeout: 60_000 });
  const runs = [];
  for (let i = 0; i < 3; i++) {
    await rm(dir, { recursive: true, force: true });
    runs.push(
      await page.evaluate(
        (find) =>
          new Promise((resolve) => {
            const t0 = performance.now();
            new Function(`return (${find})`)()().click();
            const check = () => {
              const toast = document.querySelector('[data-testid=toast]');
              if (toast?.textContent?.includes('已导出 12 张')) {
                toast.querySelector('.toast-close')?.click();
                resolve(performance.now() - t0);
              } else requestAnimationFrame(check);
            };
            requestAnimationFrame(check);
          }),
        exportButton.toString(),
      ),
    );
  }
  return median(runs);
}

/** Files and bytes written into `dir`'s only folder. */
async function written(dir) {
  const folder = (await readdir(dir))[0];
  const files = await readdir(path.join(dir, folder));
  let bytes = 0;
  for (const f of files) bytes += (await stat(path.join(dir, folder, f))).size;
  return { files: files.length, mb: (bytes / 1e6).toFixed(1) };
}

const cardsPerSecond = (cards, ms) => (cards / (ms / 1000)).toFixed(2);
const bin = process.env.PAVU_BIN || path.resolve(pageRoot, '../build/pavu');
const sandbox = process.getuid?.() === 0 ? { QTWEBENGINE_DISABLE_SANDBOX: '1' } : {};
let exportMs = NaN;

/** Runs `pavu render` in a fresh home; answers its standard output. */
function runRender(args) {
  return new Promise((ok, fail) => {
    const proc = spawn(bin, ['render', ...args], { env: { ...process.env, PAVU_HOME: path.join(work, 'cli-home'), ...sandbox }, stdio: ['ignore', 'pipe', 'inherit'] });
    let out = '';
    proc.stdout.on('data', (d) => (out += d));
    proc.once('error', fail);
    proc.once('close', (code) => (code === 0 ? ok(out) : fail(new Error(`pavu render ended with ${code}`))));
  });
}

let mcpMs = NaN;

/** Median ms of `render_cards` for the deck at scale 2 as PNG in one `pavu mcp` conversation,
 *  after a first call that warms the page (not counted). */
async function mcpDeckTime() {
  const sdk = createRequire(path.join(pageRoot, 'package.json'));
  const { Client } = sdk('@modelcontextprotocol/sdk/client/index.js');
  const { StdioClientTransport } = sdk('@modelcontextprotocol/sdk/client/stdio.js');
  const client = new Client({ name: 'pavu-bench', version: '1' });
  await client.connect(new StdioClientTransport({
    command: bin, args: ['mcp'], stderr: 'inherit',
    env: { ...process.env, PAVU_HOME: path.join(work, 'mcp-home'), ...sandbox },
  }));
  try {
    const runs = [];
    for (let i = 0; i < 4; i++) {
      const t0 = performance.now();
      const result = await client.callTool({ name: 'render_cards', arguments: { text: DECK, scale: 2, format: 'png', folder: path.join(work, 'mcp') } });
      if (result.isError) throw new Error(result.content[0].text);
      if (i > 0) runs.push(performance.now() - t0);
    }
    return median(runs);
  } finally {
    await client.close();
  }
}

const work = await mkdtemp(path.join(tmpdir(), 'pavu-bench-studio-'));
const out = path.join(work, 'exports');
const site = await openStudioSite();
const { browser } = site;

try {
  // ---- preview latency
  {
    const context = await browser.newContext({ viewport: { width: 1220, height: 790 } });
    const page = await context.newPage();
    await page.goto(site.url);
    report('Chromium', await previewLatency(page));
    reportStyle('Chromium', await styleLatency(page));
    await context.close();
  }

  // ---- export of a 12-card deck at scale 2 as PNG
  {
    const context = await browser.newContext({ viewport: { width: 1220, height: 790 } });
    await context.exposeBinding('__writeFolder', async (_src, name, files) => {
      const dir = path.join(out, name);
      await mkdir(dir, { recursive: true });
      for (const f of files) await writeFile(path.join(dir, f.name), Buffer.from(f.data, 'base64'));
      return dir;
    });
    await context.addInitScript((deck) => {
      localStorage.setItem('tessaro_draft_latest', JSON.stringify({ id: 'compose-autosave', createdAt: 1, input: { text: deck, attribution: '', kicker: '' } }));
      localStorage.setItem('tessaro_prefs_v2', JSON.stringify({ typography: { exportFormat: 'png', exportScale: 2 } }));
      // The stand-in host keeps the folder in the page; it is written out after the timing,
      // as handing megabytes to the bench through DevTools is no cost the studio has.
      window.pavuRuntime = {
        call: (method, args) => {
          if (method === 'Studio.PickDeckFolder') return Promise.resolve('/exports');
          if (method === 'Studio.SaveFolderBegin') return Promise.resolve((window.__lastFolder = [args[0], []]) && args[0]);
          if (method === 'Studio.SaveFolderAdd') return Promise.resolve(void window.__lastFolder[1].push({ name: args[2], data: args[3] }));
          if (method === 'Studio.SaveFolderFinish') return Promise.resolve(`/exports/${args[0]}`);
          return Promise.reject(new Error(`method ${method} is not bound`));
        },
        on: () => () => {},
      };
    }, DECK);
    const page = await context.newPage();
    await page.goto(site.url);
    exportMs = await deckExport(page, out);
    await page.evaluate(() => window.__writeFolder(...window.__lastFolder));
    const { files, mb } = await written(out);
    console.log(`export of a 12-card deck at scale 2 as PNG in Chromium, stand-in host (median of 3): ${exportMs.toFixed(0)} ms` +
      `  (${files} files, ${mb} MB written; ${(exportMs / files).toFixed(0)} ms per card; ${cardsPerSecond(files, exportMs)} cards/s)`);
    const bare = await bareDeckTime();
    console.log(`  bare render + encode of the same cards one after another: ${bare.toFixed(0)} ms; export / bare = ${(exportMs / bare).toFixed(2)} (goal ≤ 1.1)`);
    await context.close();
  }

  // ---- the same deck on the command line
  if (existsSync(bin)) {
    const deckFile = path.join(work, 'deck.md');
    await writeFile(deckFile, DECK);
    const runs = [];
    let cards = 0;
    for (let i = 0; i < 3; i++) {
      const t0 = Date.now();
      const doc = JSON.parse(await runRender([deckFile, '--out', path.join(work, 'cli'), '--scale', '2', '--format', 'png', '--json']));
      runs.push(Date.now() - t0);
      cards = doc.files.length;
    }
    const ms = median(runs);
    console.log(`pavu render of the same deck (median of ${runs.length}, start-up included): ${ms} ms, ${cardsPerSecond(cards, ms)} cards/s` +
      `  (studio export above: ${cardsPerSecond(12, exportMs)} cards/s; ratio ${(exportMs / ms).toFixed(2)}×)`);
  } else {
    console.log(`pavu render: skipped (${bin} is not built)`);
  }

  // ---- the same deck through `pavu mcp`: one conversation, the page started once
  if (existsSync(bin)) {
    mcpMs = await mcpDeckTime();
    console.log(`render_cards of the same deck through pavu mcp, after the first call (median of 3): ${mcpMs.toFixed(0)} ms, ` +
      `${cardsPerSecond(12, mcpMs)} cards/s  (${(mcpMs / exportMs).toFixed(2)}× the studio's export in Chromium; goal ≤ 1.2)`);
  }

  // ---- the same in the Qt web view of the program, when it is built: the preview, then the
  // deck export written by the real host into its export folder
  if (existsSync(bin) && process.env.DISPLAY) {
    const home = path.join(work, 'home');
    const qtOut = path.join(work, 'qt-exports');
    await mkdir(home, { recursive: true });
    await writeFile(path.join(home, 'settings.json'), JSON.stringify({ exportDir: qtOut, autoSaveToDefault: true, lastSeenVersion: '0.5.1' }));
    await withQtStudio(bin, home, async (page) => {
      report('the Qt web view', await previewLatency(page));
      reportStyle('the Qt web view', await styleLatency(page));
      // Seeded as the reloaded page starts: the working session the old page saves on its
      // way out is newer than any draft written before the reload, and would win.
      await page.addInitScript((deck) => {
        if (sessionStorage.getItem('bench-seeded')) return;
        sessionStorage.setItem('bench-seeded', '1');
        localStorage.removeItem('pavu_session_v1');
        localStorage.setItem('tessaro_draft_latest', JSON.stringify({ id: 'compose-autosave', createdAt: 1, input: { text: deck, attribution: '', kicker: '' } }));
        localStorage.setItem('tessaro_prefs_v2', JSON.stringify({ typography: { exportFormat: 'png', exportScale: 2 } }));
      }, DECK);
      await page.reload();
      const ms = await deckExport(page, qtOut);
      const { files, mb } = await written(qtOut);
      console.log(`export of the same deck in the Qt window, written by the host (median of 3): ${ms.toFixed(0)} ms` +
        `  (${files} files, ${mb} MB; ${cardsPerSecond(files, ms)} cards/s; ${(ms / exportMs).toFixed(2)}× Chromium's export)`);
      if (mcpMs) console.log(`  render_cards through pavu mcp / this export: ${(mcpMs / ms).toFixed(2)} (goal ≤ 1.2)`);
    });
  } else {
    console.log(`the Qt web view: skipped (${existsSync(bin) ? 'no display' : `${bin} is not built`})`);
  }
} finally {
  await site.close();
  await rm(work, { recursive: true, force: true });
}
