// Builds the fonts harness (with every catalogue source pointed at the test server)
// and opens it in Debian's Chromium.
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium, type BrowserContext, type Page } from 'playwright-core';
import { builtSite, CHROMIUM_ARGS } from '../harness/server.mjs';
import { startFontServer, type FontServer } from './fonts-server';

const here = path.dirname(fileURLToPath(import.meta.url));
const harnessDir = path.resolve(here, '../harness');


export interface FontsHarness {
  page: Page;
  server: FontServer;
  context: BrowserContext;
  errors: Error[];
  close(): Promise<void>;
}

export async function openFontsHarness(): Promise<FontsHarness> {
  const work = await mkdtemp(path.join(tmpdir(), 'pavu-fonts-'));
  const { build } = await import('vite');
  const localSources = path.join(harnessDir, 'font-sources.local.ts');
  const site = await builtSite('fonts', (outDir) => build({
    configFile: false,
    root: harnessDir,
    base: './',
    logLevel: 'warn',
    plugins: [{
      name: 'local-font-sources',
      enforce: 'pre',
      resolveId(source, importer) {
        if (source === './sources' && importer?.replace(/\\/g, '/').endsWith('/fonts/catalog.ts')) return localSources;
        return null;
      },
    }],
    build: { outDir, emptyOutDir: true, target: 'chrome102', rollupOptions: { input: path.join(harnessDir, 'fonts.html') } },
  }));
  const server = await startFontServer(site.dir, path.resolve(here, '../fixtures/DejaVuSansMono-Oblique.ttf'));
  const context = await chromium.launchPersistentContext(path.join(work, 'profile'), {
    executablePath: process.env.PAVU_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: CHROMIUM_ARGS,
    viewport: { width: 800, height: 600 },
  });
  const page = context.pages()[0] ?? (await context.newPage());
  const errors: Error[] = [];
  page.on('pageerror', (e) => errors.push(e));
  await page.goto(`${server.url}fonts.html`);
  await page.waitForFunction(() => window.pavuReady === true, null, { timeout: 30_000 });
  return {
    page, server, context, errors,
    async close() {
      await context.close();
      await server.close();
      await site.release();
      await rm(work, { recursive: true, force: true });
    },
  };
}
