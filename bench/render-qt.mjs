// The render benchmark inside the Qt web view: starts the program with remote debugging,
// evaluates the render harness (built as one classic script) in the studio page and
// prints the same figures as render.mjs.
import { spawn } from 'node:child_process';
import { mkdtemp, readFile, readdir, rm } from 'node:fs/promises';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { LONG, TYPICAL, report } from './render-samples.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const bin = process.env.PAVU_BIN || path.join(root, 'build', 'pavu');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const freePort = () => new Promise((resolve) => {
  const s = createServer();
  s.listen(0, '127.0.0.1', () => {
    const { port } = s.address();
    s.close(() => resolve(port));
  });
});

async function harnessScript(dir) {
  const { build } = await import(path.join(root, 'page/node_modules/vite/dist/node/index.js'));
  await build({
    configFile: false,
    root: path.join(root, 'page/test/harness'),
    logLevel: 'warn',
    build: {
      outDir: dir,
      emptyOutDir: true,
      target: 'chrome102',
      lib: { entry: path.join(root, 'page/test/harness/render.ts'), formats: ['iife'], name: 'pavuRenderHarness', fileName: () => 'render.js' },
    },
  });
  const file = (await readdir(dir)).find((f) => f.endsWith('.js'));
  return readFile(path.join(dir, file), 'utf8');
}

const work = await mkdtemp(path.join(tmpdir(), 'pavu-render-qt-'));
const port = await freePort();
const proc = spawn(bin, [], {
  env: { ...process.env, QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`, QTWEBENGINE_DISABLE_SANDBOX: '1', PAVU_HOME: path.join(work, 'home') },
  stdio: 'ignore',
});
let browser;
try {
  const script = await harnessScript(path.join(work, 'site'));
  const { chromium } = await import(path.join(root, 'page/node_modules/playwright-core/index.mjs'));
  for (let i = 0; ; i++) {
    try {
      if ((await fetch(`http://127.0.0.1:${port}/json/version`)).ok) break;
    } catch {}
    if (i > 1500) throw new Error('no DevTools endpoint from the program');
    await sleep(20);
  }
  browser = await chromium.connectOverCDP(`http://127.0.0.1:${port}`, { noDefaults: true });
  let page;
  for (let i = 0; !(page = browser.contexts().flatMap((c) => c.pages()).find((p) => p.url().startsWith('pavu://studio/'))); i++) {
    if (i > 1500) throw new Error('no studio page');
    await sleep(20);
  }
  await page.waitForFunction(() => document.readyState === 'complete');
  const version = await page.evaluate(() => navigator.userAgent.match(/Chrome\/[\d.]+/)?.[0] ?? navigator.userAgent);
  await page.evaluate(script);
  await page.waitForFunction(() => window.pavuReady === true, null, { timeout: 30_000 });
  console.log(`Qt web view (${version})`);
  await report(page);
} finally {
  await browser?.close().catch(() => {});
  proc.kill('SIGTERM');
  await Promise.race([new Promise((r) => proc.once('exit', r)), sleep(10_000).then(() => proc.kill('SIGKILL'))]);
  await rm(work, { recursive: true, force: true });
}
