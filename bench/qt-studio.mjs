// Starts the built program with its web view open to DevTools and hands the studio page
// to `run`; the program ends afterwards. For benchmarks that measure the Qt web view.
import { spawn } from 'node:child_process';
import { mkdir } from 'node:fs/promises';
import { createRequire } from 'node:module';
import { createServer } from 'node:net';

const require = createRequire(new URL('../page/package.json', import.meta.url));
const { chromium } = require('playwright-core');

const pause = () => new Promise((r) => setTimeout(r, 300));

/** A port on 127.0.0.1 that nothing listens on now. */
export const freePort = () =>
  new Promise((ok) => {
    const s = createServer().listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => ok(port));
    });
  });

export async function withQtStudio(bin, home, run) {
  const port = await freePort();
  await mkdir(home, { recursive: true });
  const proc = spawn(bin, [], {
    env: {
      ...process.env,
      PAVU_HOME: home,
      QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`,
      ...(process.getuid?.() === 0 ? { QTWEBENGINE_DISABLE_SANDBOX: '1' } : {}),
    },
    stdio: process.env.PAVU_BENCH_LOG ? 'inherit' : 'ignore',
  });
  try {
    let qt;
    for (let i = 0; i < 100 && !qt; i++) {
      qt = await chromium.connectOverCDP(`http://127.0.0.1:${port}`, { noDefaults: true }).catch(() => null);
      if (!qt) await pause();
    }
    let page;
    for (let i = 0; i < 100 && !page; i++) {
      page = qt.contexts().flatMap((c) => c.pages()).find((p) => p.url().startsWith('pavu://'));
      if (!page) await pause();
    }
    await run(page);
    await qt.close();
  } finally {
    // Ended before the caller removes its folder, which the web view writes into to the last.
    const exited = proc.exitCode !== null || proc.signalCode !== null ? Promise.resolve() : new Promise((r) => proc.once('exit', r));
    proc.kill('SIGTERM');
    await Promise.race([exited, new Promise((r) => setTimeout(r, 10_000)).then(() => proc.kill('SIGKILL'))]);
  }
}
