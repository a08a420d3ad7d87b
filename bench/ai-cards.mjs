// The AI result card list: answer arrival → 20 cards painted, and the first streamed
// piece → first card painted (medians), with a stand-in host runtime that answers
// AIComplete at once or, in streaming runs, sends the answer's first piece as an
// ai-progress event well before the answer.
import { openStudioSite } from '../page/test/harness/server.mjs';
import { median } from './median.mjs';

const RUNS = 15;
const CARDS = 20;

/** Runs in the page before its own scripts: the host surface the studio needs, in memory. */
function standInHost(cards) {
  let run = 0;
  const answer = (n) =>
    Array.from({ length: cards }, (_, i) =>
      i === 0
        ? `# 第 ${n} 轮 · 二十张卡片\n把一次长对话整理成可以收藏的卡片`
        : `## 第 ${i + 1} 张的小标题\n好的文字从来不是一次写成的。**第二稿才开始真正的写作**：删掉多余的形容词，==让每一句都承担它的重量==。\n\n- 先写下来\n- 再删一半\n> 少即是多`,
    ).join('\n\n===\n\n');
  const answers = {
    GetSettings: {
      shortcut: 'Alt+CmdOrCtrl+P', dockMode: 'auto', lastSeenVersion: '0.5.1', activeProvider: 'custom', modelChosen: true,
      providers: { custom: { id: 'custom', name: '自定义（OpenAI 兼容）', group: 'provider', protocol: 'openai', baseUrl: 'http://127.0.0.1:9/v1', model: 'm', models: ['m'], needsKey: true } },
    },
    AppInfo: { version: '0.5.1', openAtLogin: false, updaterEnabled: false, platform: 'linux', defaultExportDir: '' },
    HasAPIKeys: { custom: true },
    DetectAgents: [],
    GetUpdateStatus: { enabled: false, phase: 'idle', currentVersion: '0.5.1' },
    Status: { shortcut: 'Alt+CmdOrCtrl+P', registered: true, accessibility: true },
    Take: null,
  };
  window.__arrivals = [];
  window.__firstPieces = [];
  window.__streaming = false;
  const handlers = new Map();
  const emit = (event, payload) => (handlers.get(event) ?? []).forEach((h) => h(payload));
  window.pavuRuntime = {
    async call(method, args) {
      const name = method.replace(/^Studio\./, '');
      if (name === 'AIComplete') {
        run += 1;
        const text = answer(run);
        const progressId = args?.[0]?.progressId;
        if (window.__streaming && progressId) {
          const first = text.slice(0, text.indexOf('\n\n===') + 40);
          await new Promise((ok) => setTimeout(ok, 30));
          window.__firstPieces.push({ run, at: performance.now() });
          emit('ai-progress', { id: progressId, text: first });
          await new Promise((ok) => setTimeout(ok, 400));
        }
        window.__arrivals.push({ run, at: performance.now() });
        return { text, latencyMs: 5 };
      }
      return name in answers ? answers[name] : null;
    },
    on: (event, handler) => {
      if (!handlers.has(event)) handlers.set(event, new Set());
      handlers.get(event).add(handler);
      return () => handlers.get(event).delete(handler);
    },
  };
}

const site = await openStudioSite();
const { browser } = site;
try {
  const context = await browser.newContext({ viewport: { width: 1280, height: 860 } });
  await context.addInitScript(standInHost, CARDS);
  const page = await context.newPage();
  await page.goto(site.url);
  await page.waitForFunction(() => document.documentElement.dataset.ready === 'true');
  await page.click('button[title^="AI 创作与小红书拆多图"]');
  await page.fill('#aw-input', '把一次长对话整理成 20 张卡片');
  const times = [];
  for (let run = 1; run <= RUNS + 2; run++) {
    // Watches for this run's cover and all cards, then waits for the frame that shows them.
    const shown = page.evaluate(({ run, cards }) => new Promise((done) => {
      const check = () => {
        const all = document.querySelectorAll('[data-testid=ai-card]');
        if (all.length !== cards || !all[0].textContent.includes(`第 ${run} 轮`)) return false;
        observer.disconnect();
        requestAnimationFrame(() => setTimeout(() => {
          const arrived = window.__arrivals.find((a) => a.run === run);
          done(performance.now() - arrived.at);
        }, 0));
        return true;
      };
      const observer = new MutationObserver(check);
      observer.observe(document.body, { subtree: true, childList: true, characterData: true });
    }), { run, cards: CARDS });
    await page.evaluate(() => {
      const b = [...document.querySelectorAll('.aw-dialog button')].find((x) => x.textContent === '开始生成' || x.textContent === '重新生成');
      b.click();
    });
    const ms = await shown;
    if (run > 2) times.push(ms); // the first two warm the page
  }
  console.log(`AI cards: ${CARDS}-card answer arriving → cards shown (median of ${times.length}): ${median(times).toFixed(1)} ms` +
    `  (min ${Math.min(...times).toFixed(1)}, max ${Math.max(...times).toFixed(1)})`);

  // Streaming: the first piece of the answer arriving → the first card painted.
  await page.evaluate(() => (window.__streaming = true));
  const firstCard = [];
  for (let i = 0; i < RUNS + 2; i++) {
    const shown = page.evaluate(() => new Promise((done) => {
      const seenBefore = window.__firstPieces.length;
      const check = () => {
        if (window.__firstPieces.length === seenBefore || !document.querySelector('[data-testid=ai-stream-card]')) return;
        observer.disconnect();
        requestAnimationFrame(() => setTimeout(() => done(performance.now() - window.__firstPieces.at(-1).at), 0));
      };
      const observer = new MutationObserver(check);
      observer.observe(document.body, { subtree: true, childList: true, characterData: true });
    }));
    await page.evaluate(() => {
      const b = [...document.querySelectorAll('.aw-dialog button')].find((x) => x.textContent === '开始生成' || x.textContent === '重新生成');
      b.click();
    });
    const ms = await shown;
    await page.waitForFunction(() => !document.querySelector('[data-testid=ai-stream-card]') && !!document.querySelector('[data-testid=ai-card]'));
    if (i > 1) firstCard.push(ms);
  }
  console.log(`AI cards: first streamed piece → first card painted (median of ${firstCard.length}): ${median(firstCard).toFixed(1)} ms` +
    `  (min ${Math.min(...firstCard).toFixed(1)}, max ${Math.max(...firstCard).toFixed(1)})  goal ≤ 100 ms`);
} finally {
  await site.close();
}
