// Starts the real program (build/pavu) for end-to-end tests and drives its window through
// the web view's DevTools endpoint.
import { spawn, execFileSync, type ChildProcess } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { chromium, type Browser, type Page } from 'playwright-core';
import { CHROMIUM_ARGS } from '../harness/server.mjs';

// `make test` builds the program first; PAVU_BIN points elsewhere while developing.
export const pavuBin = process.env.PAVU_BIN || resolve(__dirname, '../../../build/pavu');

export type Exit = { code: number | null; signal: NodeJS.Signals | null };

export type Pavu = {
  proc: ChildProcess;
  exited: Promise<Exit>;
  output: () => string;
  running: () => boolean;
};

export function tempHome(): { dir: string; remove: () => void } {
  const dir = mkdtempSync(join(tmpdir(), 'pavu-e2e-'));
  return { dir, remove: () => rmSync(dir, { recursive: true, force: true }) };
}

export function freePort(): Promise<number> {
  return new Promise((ok, fail) => {
    const s = createServer();
    s.once('error', fail);
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address() as { port: number };
      s.close(() => ok(port));
    });
  });
}

export function needDisplay(): void {
  if (!process.env.DISPLAY) throw new Error('these tests need an X display: run them through `make test`');
  if (!existsSync(pavuBin)) throw new Error(`${pavuBin} is missing: run \`make build\``);
}

export function startPavu(home: string, args: string[] = [], env: Record<string, string> = {}, bin = pavuBin): Pavu {
  const proc = spawn(bin, args, {
    env: {
      ...process.env,
      PAVU_HOME: home,
      ...(process.getuid?.() === 0 ? { QTWEBENGINE_DISABLE_SANDBOX: '1' } : {}),
      ...env,
    },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let out = '';
  proc.stdout!.on('data', (d) => (out += d));
  proc.stderr!.on('data', (d) => (out += d));
  let done = false;
  const exited = new Promise<Exit>((ok, fail) => {
    proc.once('error', (e) => {
      done = true;
      fail(e);
    });
    proc.once('exit', (code, signal) => {
      done = true;
      ok({ code, signal });
    });
  });
  return { proc, exited, output: () => out, running: () => !done };
}

export async function waitFor<T>(
  what: string,
  probe: () => T | undefined | null | false | Promise<T | undefined | null | false>,
  timeoutMs = 20_000,
): Promise<T> {
  const end = Date.now() + timeoutMs;
  let last: unknown;
  for (;;) {
    try {
      const v = await probe();
      if (v) return v;
    } catch (e) {
      last = e;
    }
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}${last ? `: ${last}` : ''}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

export function withTimeout<T>(p: Promise<T>, ms: number, what: string): Promise<T> {
  return Promise.race([p, new Promise<T>((_, fail) => setTimeout(() => fail(new Error(`timed out: ${what}`)), ms))]);
}

// The program in browser mode (pavu --serve) with its studio open and ready in Debian's
// Chromium; the program is stopped again when the page cannot be opened.
export async function serveStudio(
  home: string,
  env: Record<string, string>,
  viewport: { width: number; height: number },
): Promise<{ pavu: Pavu; browser: Browser; page: Page }> {
  const pavu = startPavu(home, ['--serve'], env);
  let browser: Browser | undefined;
  try {
    const url = (await waitFor('the address line', () => /^Pavu studio: (http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f]{32})$/m.exec(pavu.output())))[1];
    browser = await chromium.launch({ executablePath: process.env.PAVU_CHROMIUM || '/usr/bin/chromium', args: CHROMIUM_ARGS });
    const page = await browser.newPage({ viewport });
    await page.goto(url);
    await page.waitForFunction(() => document.documentElement.dataset.ready === 'true');
    return { pavu, browser, page };
  } catch (e) {
    await browser?.close();
    await stop(pavu);
    throw e;
  }
}

// The studio page of a program started with QTWEBENGINE_REMOTE_DEBUGGING on `port`.
export async function connectStudio(port: number): Promise<{ browser: Browser; page: Page }> {
  await waitFor('the DevTools endpoint', async () => (await fetch(`http://127.0.0.1:${port}/json/version`)).ok);
  const browser = await chromium.connectOverCDP(`http://127.0.0.1:${port}`, { noDefaults: true } as never);
  const page = await waitFor('the studio page', () =>
    browser
      .contexts()
      .flatMap((c) => c.pages())
      .find((p) => p.url().startsWith('pavu://studio/')),
  );
  // Timed polling: a window that was never shown (a login start) runs no animation frames.
  await page.waitForFunction(() => document.readyState === 'complete' && 'pavuRuntime' in window, undefined, { polling: 100 });
  return { browser, page };
}

// The real program with its DevTools endpoint on a free port, and its studio page over that
// endpoint (`port` connects again); the program is stopped again when the page is not found.
export async function openStudioWindow(
  home: string,
  args: string[] = [],
  env: Record<string, string> = {},
  bin = pavuBin,
): Promise<{ pavu: Pavu; port: number; browser: Browser; page: Page }> {
  const port = await freePort();
  const pavu = startPavu(home, args, { ...env, QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}` }, bin);
  try {
    return { pavu, port, ...(await connectStudio(port)) };
  } catch (e) {
    await stop(pavu);
    throw e;
  }
}

// Visible top-level windows of a process, by X window id.
export function visibleWindows(pid: number): string[] {
  try {
    return execFileSync('xdotool', ['search', '--onlyvisible', '--pid', String(pid)], {
      encoding: 'utf8',
    })
      .split('\n')
      .filter(Boolean)
      .filter((id) => {
        const geo = execFileSync('xdotool', ['getwindowgeometry', id], { encoding: 'utf8' });
        const m = /Geometry: (\d+)x(\d+)/.exec(geo);
        return m !== null && Number(m[1]) >= 700; // the studio window, not the tray icon
      });
  } catch {
    return []; // xdotool exits 1 when nothing matches
  }
}

export async function stop(p: Pavu): Promise<Exit> {
  if (p.running()) p.proc.kill('SIGTERM');
  const exit = await Promise.race([p.exited, new Promise<null>((r) => setTimeout(() => r(null), 10_000))]);
  if (exit) return exit;
  p.proc.kill('SIGKILL');
  return p.exited;
}

type Runtime = { call(method: string, args?: unknown[]): Promise<unknown> };
// Calls a Studio method through the page's runtime; a failure comes back as { error }.
/**
 * Gives the next page loaded in `page` these web-storage values (stored as JSON), on top of
 * what is there or, with `clear`, alone. They are written after the old page has gone and
 * before the new one's scripts run, so the working session a studio keeps as it goes away
 * cannot outdate them.
 */
export async function seedNextLoad(page: Page, items: Record<string, unknown>, { clear = false } = {}): Promise<void> {
  const once = `pavu-seeded-${Math.random()}`;
  await page.addInitScript(([values, key, all]) => {
    if (sessionStorage.getItem(key)) return;
    sessionStorage.setItem(key, '1');
    if (all) localStorage.clear();
    else localStorage.removeItem('pavu_session_v1');
    for (const [k, v] of Object.entries(values)) localStorage.setItem(k, JSON.stringify(v));
  }, [items, once, clear] as const);
}

/** Reloads the page with these web-storage values as its saved state (see `seedNextLoad`). */
export async function reloadWithStorage(page: Page, items: Record<string, unknown>): Promise<void> {
  await seedNextLoad(page, items);
  await page.reload();
}

export function studioCall(page: Page, method: string, args: unknown[] = []): Promise<{ result?: unknown; error?: string }> {
  return page.evaluate(
    ([m, a]) =>
      (window as unknown as { pavuRuntime: Runtime }).pavuRuntime
        .call(m, a)
        .then((result) => ({ result }))
        .catch((e: Error) => ({ error: e.message })),
    [method, args] as const,
  );
}

// Openbox on the test display for the tests that need a window manager (move, resize,
// maximise), with screen-edge resistance off so pointer travel maps to pixels, and new
// windows placed under the pointer so a window placed anew shows it. Other files
// run without one, so each caller stops it again.
export async function startWindowManager(dir: string): Promise<() => Promise<void>> {
  const config = join(dir, 'openbox-rc.xml');
  writeFileSync(
    config,
    '<openbox_config xmlns="http://openbox.org/3.4/rc"><resistance><strength>0</strength>' +
      '<screen_edge_strength>0</screen_edge_strength></resistance><placement><policy>UnderMouse</policy></placement></openbox_config>\n',
  );
  const wm = spawn('openbox', ['--sm-disable', '--config-file', config], { stdio: 'ignore' });
  const gone = new Promise<void>((ok) => wm.once('exit', () => ok()));
  await waitFor('openbox to manage the display', () =>
    /window id # 0x/.test(execFileSync('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], { encoding: 'utf8' })),
  );
  return async () => {
    wm.kill('SIGTERM');
    await withTimeout(gone, 10_000, 'openbox to end');
  };
}

export type Geometry = { x: number; y: number; width: number; height: number };

// A window's place on the screen (inside any frame the window manager adds).
export function windowGeometry(id: string): Geometry {
  const info = execFileSync('xwininfo', ['-id', id], { encoding: 'utf8' });
  const num = (label: string) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(info)![1]);
  return { x: num('Absolute upper-left X'), y: num('Absolute upper-left Y'), width: num('Width'), height: num('Height') };
}

// Real pointer input through XTEST, as xdotool commands ("mousemove", "100", "200", ...).
export function pointer(...commands: (string | number)[]): void {
  execFileSync('xdotool', commands.map(String));
}
