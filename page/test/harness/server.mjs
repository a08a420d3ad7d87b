// Builds a harness page of the engine with Vite, serves it on 127.0.0.1 and opens it
// in Debian's Chromium. Plain JavaScript so the review and bench scripts run on Node
// without a TypeScript loader.
import { createServer } from 'node:http';
import { access, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.woff2': 'font/woff2',
  '.ttf': 'font/ttf',
  '.png': 'image/png',
  '.wasm': 'application/wasm',
};

export const CHROMIUM_ARGS = [
  '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
];

/** Builds test/harness/<name>.html with its script into `outDir`. */
export async function buildHarness(name, outDir) {
  const { build } = await import('vite');
  await build({
    configFile: false,
    root: here,
    base: './',
    logLevel: 'warn',
    build: {
      outDir,
      emptyOutDir: true,
      target: 'chrome102',
      rollupOptions: { input: path.join(here, `${name}.html`) },
    },
  });
}

/**
 * The folder `make` builds into with `build(dir)`. Under the end-to-end run
 * (PAVU_E2E_BUILDS set by its global setup) each site is built once and shared by every
 * test file; elsewhere each caller gets a fresh build, removed by `release`.
 */
export async function builtSite(name, make) {
  const shared = process.env.PAVU_E2E_BUILDS;
  if (shared) {
    const dir = path.join(shared, name);
    const done = path.join(shared, `${name}.done`);
    const built = await access(done).then(() => true, () => false);
    if (!built) {
      await make(dir);
      await writeFile(done, '');
    }
    return { dir, release: async () => {} };
  }
  const work = await mkdtemp(path.join(tmpdir(), `pavu-${name}-`));
  const dir = path.join(work, 'site');
  await make(dir);
  return { dir, release: () => rm(work, { recursive: true, force: true }) };
}

/** Serves a folder on 127.0.0.1 at a free port. */
export async function serveDir(dir) {
  const server = createServer(async (req, res) => {
    const rel = decodeURIComponent(new URL(req.url ?? '/', 'http://x').pathname).replace(/^\/+/, '');
    const file = path.resolve(dir, rel);
    if (!file.startsWith(path.resolve(dir) + path.sep)) {
      res.writeHead(403).end();
      return;
    }
    try {
      const body = await readFile(file);
      res.writeHead(200, { 'content-type': TYPES[path.extname(file)] ?? 'application/octet-stream' }).end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return { url: `http://127.0.0.1:${port}/`, close: () => new Promise((resolve) => server.close(resolve)) };
}

/** The studio page built with its own Vite config (shared within an end-to-end run). */
export async function builtStudio() {
  const { build } = await import('vite');
  const pageRoot = path.resolve(here, '../..');
  return builtSite('studio', (outDir) =>
    build({ root: pageRoot, configFile: path.join(pageRoot, 'vite.config.ts'), logLevel: 'warn', build: { outDir, emptyOutDir: true } }));
}

/**
 * Builds the studio page with its own Vite config into a fresh folder, serves it on
 * 127.0.0.1 and launches Chromium; `url` is the studio's address.
 */
export async function openStudioSite() {
  const { chromium } = await import('playwright-core');
  const site = await builtStudio();
  const server = await serveDir(site.dir);
  const browser = await chromium.launch({ executablePath: process.env.PAVU_CHROMIUM || '/usr/bin/chromium', args: CHROMIUM_ARGS });
  return {
    url: `${server.url}index.html`,
    browser,
    async close() {
      await browser.close();
      await server.close();
      await site.release();
    },
  };
}

/**
 * Builds and serves the harness, launches Chromium with a fresh profile and opens the
 * page; resolves once `window.pavuEngine` is ready.
 */
export async function openHarness(name = 'render', { viewport = { width: 800, height: 600 } } = {}) {
  const { chromium } = await import('playwright-core');
  const work = await mkdtemp(path.join(tmpdir(), `pavu-${name}-`));
  const site = await builtSite(name, (outDir) => buildHarness(name, outDir));
  const server = await serveDir(site.dir);
  const context = await chromium.launchPersistentContext(path.join(work, 'profile'), {
    executablePath: process.env.PAVU_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: CHROMIUM_ARGS,
    viewport,
  });
  const page = context.pages()[0] ?? (await context.newPage());
  const errors = [];
  page.on('pageerror', (e) => errors.push(e));
  await page.goto(`${server.url}${name}.html`);
  await page.waitForFunction(() => window.pavuReady === true, null, { timeout: 30_000 });
  return {
    page,
    errors,
    async close() {
      await context.close();
      await server.close();
      await site.release();
      await rm(work, { recursive: true, force: true });
    },
  };
}
