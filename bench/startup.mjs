// Cold start of build/pavu (fresh per-user folder each run) until the page shows the
// version it got from the host and until the first rendered card is on screen, memory of
// the whole process tree a moment later, and (once) 60 s after the window was hidden, past the
// page's discard delay; then how soon a second start shows the window and the live card again.
// Baseline in the same run: browser mode (no web view) until its first answered call.
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { median } from './median.mjs';
import { freePort } from './qt-studio.mjs';

const root = resolve(import.meta.dirname, '..');
const { chromium } = createRequire(join(root, 'page', 'package.json'))('playwright-core');
const bin = process.env.PAVU_BIN || join(root, 'build', 'pavu');
const runs = Number(process.env.BENCH_RUNS || 5);

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The process and all its descendants.
function tree(pid) {
  const parent = new Map();
  for (const d of readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const stat = readFileSync(`/proc/${d}/stat`, 'utf8');
      parent.set(Number(d), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch {}
  }
  const out = [pid];
  for (let i = 0; i < out.length; i++) for (const [c, p] of parent) if (p === out[i]) out.push(c);
  return out;
}

function memoryMiB(pid) {
  let rss = 0;
  let pss = 0;
  const pids = tree(pid);
  for (const p of pids) {
    try {
      rss += Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${p}/status`, 'utf8'))?.[1] ?? 0);
      pss += Number(/^Pss:\s+(\d+)/m.exec(readFileSync(`/proc/${p}/smaps_rollup`, 'utf8'))?.[1] ?? 0);
    } catch {}
  }
  return { rss: rss / 1024, pss: pss / 1024, processes: pids.length };
}

// PSS and USS of the tree, and the PSS share of the software GL libraries (llvmpipe).
const SOFTWARE_GL = /llvm|swrast|gallium|dri\.so|mesa/i;
function memoryDetail(pid) {
  let pss = 0;
  let uss = 0;
  let gl = 0;
  for (const p of tree(pid)) {
    try {
      const rollup = readFileSync(`/proc/${p}/smaps_rollup`, 'utf8');
      const kb = (name) => Number(new RegExp(`^${name}:\\s+(\\d+)`, 'm').exec(rollup)?.[1] ?? 0);
      pss += kb('Pss');
      uss += kb('Private_Clean') + kb('Private_Dirty');
      let path = '';
      for (const line of readFileSync(`/proc/${p}/smaps`, 'utf8').split('\n')) {
        const head = /^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \S+\s*(.*)$/.exec(line);
        if (head) path = head[1];
        else if (line.startsWith('Pss:') && SOFTWARE_GL.test(path)) gl += Number(/\d+/.exec(line)[0]);
      }
    } catch {}
  }
  return { pss: pss / 1024, uss: uss / 1024, gl: gl / 1024 };
}

function renderers(pid) {
  return tree(pid).filter((p) => {
    try {
      return readFileSync(`/proc/${p}/cmdline`, 'utf8').includes('--type=renderer');
    } catch {
      return false;
    }
  });
}

function windowShown(pid) {
  try {
    const ids = execFileSync('xdotool', ['search', '--onlyvisible', '--pid', String(pid)], { encoding: 'utf8' }).split('\n').filter(Boolean);
    return ids.some((id) => Number(/Geometry: (\d+)x/.exec(execFileSync('xdotool', ['getwindowgeometry', id], { encoding: 'utf8' }))?.[1]) >= 700);
  } catch {
    return false;
  }
}

// The wall-clock time of the frame that first showed a card, as the page marked it: polling
// the screen over DevTools would add its own delay.
async function firstCardAt(page) {
  const at = await page.waitForFunction(
    () => {
      const m = performance.getEntriesByName('pavu first card')[0];
      return m ? performance.timeOrigin + m.startTime : 0;
    },
    null,
    { polling: 20, timeout: 60_000 },
  );
  return at.jsonValue();
}

function start(args, env) {
  const home = mkdtempSync(join(tmpdir(), 'pavu-bench-'));
  const t0 = performance.now();
  const wall0 = Date.now();
  const proc = spawn(bin, args, { env: { ...process.env, PAVU_HOME: home, ...env }, stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '';
  proc.stdout.on('data', (d) => (out += d));
  proc.stderr.on('data', () => {});
  const exited = new Promise((r) => proc.once('exit', r));
  const end = async () => {
    proc.kill('SIGTERM');
    await Promise.race([exited, sleep(10_000).then(() => proc.kill('SIGKILL'))]);
    rmSync(home, { recursive: true, force: true });
  };
  return { proc, t0, wall0, home, output: () => out, end };
}

async function windowRun(hidden = false) {
  const port = await freePort();
  // The hidden run discards the page after 20 s instead of the default 5 minutes.
  const p = start([], { QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`, ...(hidden ? { PAVU_DISCARD_AFTER_MS: '20000' } : {}) });
  let browser;
  try {
    for (;;) {
      try {
        if ((await fetch(`http://127.0.0.1:${port}/json/version`)).ok) break;
      } catch {}
      await sleep(20);
    }
    browser = await chromium.connectOverCDP(`http://127.0.0.1:${port}`, { noDefaults: true });
    let page;
    while (!(page = browser.contexts().flatMap((c) => c.pages()).find((x) => x.url().startsWith('pavu://studio/')))) await sleep(20);
    await page.waitForFunction(() => document.querySelector('[data-testid=version]')?.textContent === 'v0.5.1', null, {
      polling: 20,
      timeout: 60_000,
    });
    const ready = performance.now() - p.t0;
    const card = (await firstCardAt(page)) - p.wall0;
    await sleep(2000);
    const shown = { ready, card, ...memoryMiB(p.proc.pid) };
    if (!hidden) return shown;
    // A DevTools client keeps the page visible: let go of it as the window hides.
    await page.evaluate(() => void setTimeout(() => window.pavuRuntime.call('Studio.HideWindow', []), 300));
    await browser.close();
    browser = undefined;
    await sleep(60_000);
    const discarded = renderers(p.proc.pid).length === 0;
    const away = memoryDetail(p.proc.pid);
    // A second start hands over and ends; the first shows its window with the page's picture.
    const t1 = performance.now();
    const wall1 = Date.now();
    const second = spawn(bin, [], { env: { ...process.env, PAVU_HOME: p.home }, stdio: 'ignore' });
    let handedOver = 0;
    second.once('exit', () => (handedOver = performance.now()));
    while (!windowShown(p.proc.pid)) await sleep(5);
    const visible = performance.now();
    while (!handedOver) await sleep(5);
    browser = await chromium.connectOverCDP(`http://127.0.0.1:${port}`, { noDefaults: true });
    let live;
    while (!(live = browser.contexts().flatMap((c) => c.pages()).find((x) => x.url().startsWith('pavu://studio/')))) await sleep(10);
    const again = (await firstCardAt(live)) - wall1 + t1;
    return {
      ...shown, hiddenPss: away.pss, hiddenUss: away.uss, hiddenGl: away.gl, discarded,
      secondStart: handedOver - t1, windowAgain: visible - Math.min(handedOver, visible), windowFromStart: visible - t1, cardAgain: again - t1,
    };
  } finally {
    await browser?.close().catch(() => {});
    await p.end();
  }
}

async function serveRun() {
  const p = start(['--serve'], { DISPLAY: '' });
  try {
    let m;
    while (!(m = /Pavu studio: (\S+)/.exec(p.output()))) await sleep(5);
    const url = new URL(m[1]);
    const res = await fetch(new URL('/api/call', url), {
      method: 'POST',
      headers: { Authorization: `Bearer ${url.searchParams.get('token')}` },
      body: JSON.stringify({ method: 'Studio.AppInfo', args: [] }),
    });
    await res.json();
    const ready = performance.now() - p.t0;
    await sleep(1000);
    return { ready, ...memoryMiB(p.proc.pid) };
  } finally {
    await p.end();
  }
}

const win = [];
const serve = [];
for (let i = 0; i < runs; i++) {
  serve.push(await serveRun());
  win.push(await windowRun(i === 0 && !process.env.BENCH_NO_HIDE));
}
const row = (name, xs) => {
  const ready = median(xs.map((x) => x.ready));
  const rss = median(xs.map((x) => x.rss));
  const pss = median(xs.map((x) => x.pss));
  console.log(
    `${name.padEnd(34)} ready ${ready.toFixed(0).padStart(6)} ms   RSS ${rss.toFixed(1).padStart(7)} MiB   PSS ${pss
      .toFixed(1)
      .padStart(7)} MiB   processes ${xs[0].processes}`,
  );
  return { ready, rss, pss };
};
console.log(`startup: median of ${runs} cold starts (fresh per-user folder each)`);
const base = row('browser mode, first answered call', serve);
const w = row('window, page shows the version', win);
const card = median(win.map((x) => x.card));
console.log(`${'window, first rendered card on screen'.padEnd(34)} ready ${card.toFixed(0).padStart(6)} ms   (${(card / base.ready).toFixed(1)}x browser mode)`);
if (win[0].hiddenPss !== undefined) {
  const h = win[0];
  console.log(`window PSS shown ${h.pss.toFixed(1)} MiB, 60 s after hiding ${h.hiddenPss.toFixed(1)} MiB (one run)`);
  console.log(
    `window after discard: PSS ${h.hiddenPss.toFixed(1)} MiB, USS ${h.hiddenUss.toFixed(1)} MiB` +
      ` (software GL share of PSS ${h.hiddenGl.toFixed(1)} MiB, without it ${(h.hiddenPss - h.hiddenGl).toFixed(1)} MiB;` +
      ` renderer ${h.discarded ? 'ended' : 'still running'})`,
  );
  console.log(
    `shown again after discard: window ${h.windowAgain.toFixed(0)} ms, card ${h.cardAgain.toFixed(0)} ms` +
      ` (${(h.cardAgain / card).toFixed(2)}x cold start's first card; window counted from the hand-over,` +
      ` ${h.windowFromStart.toFixed(0)} ms from the second start, which itself took ${h.secondStart.toFixed(0)} ms)`,
  );
}
console.log(
  `ratio window / browser mode: start ${(w.ready / base.ready).toFixed(1)}x, RSS ${(w.rss / base.rss).toFixed(1)}x, PSS ${(w.pss / base.pss).toFixed(1)}x`,
);
