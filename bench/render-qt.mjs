// The render benchmark inside the Qt web view: starts the program with remote debugging,
// evaluates the render harness (built as one classic script) in the studio page and
// prints the same figures as render.mjs.
import { mkdtemp, readFile, readdir, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { withQtStudio } from './qt-studio.mjs';
import { report } from './render-samples.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const bin = process.env.PAVU_BIN || path.join(root, 'build', 'pavu');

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
try {
  const script = await harnessScript(path.join(work, 'site'));
  await withQtStudio(bin, path.join(work, 'home'), async (page) => {
    await page.waitForFunction(() => document.readyState === 'complete');
    const version = await page.evaluate(() => navigator.userAgent.match(/Chrome\/[\d.]+/)?.[0] ?? navigator.userAgent);
    await page.evaluate(script);
    await page.waitForFunction(() => window.pavuReady === true, null, { timeout: 30_000 });
    console.log(`Qt web view (${version})`);
    // The studio's own encoding worker, as the program embeds it.
    const worker = (await readdir(path.join(root, 'page/dist/assets'))).find((f) => /^encode-worker.*\.js$/.test(f));
    await report(page, worker && `pavu://studio/assets/${worker}`);
  });
} finally {
  await rm(work, { recursive: true, force: true });
}
