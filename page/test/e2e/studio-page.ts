// The built studio page in Debian's Chromium, with a stand-in host runtime that records
// every Studio call and lets a test push host events.
import type { BrowserContext, Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, expect } from 'vitest';
import { openStudioSite } from '../harness/server.mjs';

/** The page built into a temporary folder, served on 127.0.0.1, and a Chromium. */
export type StudioSite = Awaited<ReturnType<typeof openStudioSite>>;
export const openSite = openStudioSite;

export interface HostCall {
  method: string;
  args: unknown[];
}

export interface StudioOptions {
  /** Local storage as the page finds it on its first load. */
  storage?: Record<string, unknown>;
  /** Answers by method name ("Studio." left out); `delay` in ms. Others use the defaults below. */
  /** A method's answer; a list answers call after call, its last entry from then on. */
  answers?: Record<string, HostAnswer | HostAnswer[]>;
  /** No runtime object at all, as in a plain browser. */
  noRuntime?: boolean;
  /** Makes every canvas text draw throw with this message. */
  breakRender?: string;
  /** A delivery pending before the page loads. */
  pending?: unknown;
  /** Every worker the page starts fails to load, as where a browser refuses them. */
  brokenWorkers?: boolean;
  viewport?: { width: number; height: number };
}

export interface Studio {
  page: Page;
  context: BrowserContext;
  errors: string[];
  calls(method?: string): Promise<HostCall[]>;
  emit(event: string, payload: unknown): Promise<void>;
  /** Queues a delivery for the next Take. */
  deliver(delivery: unknown): Promise<void>;
  storage(key: string): Promise<unknown>;
  /** The deck folders finished on the stand-in host, with the files added to each in order. */
  savedFolders(): Promise<{ name: string; files: { name: string; data: string }[] }[]>;
  /** The preview's render number once the next image is shown. */
  previewSeq(): Promise<number>;
  close(): Promise<void>;
}

type HostAnswer = { result?: unknown; error?: string; delay?: number };

function fakeHost(options: {
  answers: StudioOptions['answers'];
  noRuntime: boolean;
  storage: Record<string, unknown>;
  breakRender: string;
  pending: unknown;
  brokenWorkers: boolean;
}) {
  const w = window as unknown as Record<string, unknown>;
  if (!localStorage.getItem('__seeded')) {
    for (const [k, v] of Object.entries(options.storage)) localStorage.setItem(k, JSON.stringify(v));
    localStorage.setItem('__seeded', '1');
  }
  if (options.breakRender) {
    CanvasRenderingContext2D.prototype.fillText = () => {
      throw new Error(options.breakRender);
    };
  }
  if (options.brokenWorkers) {
    const failing = URL.createObjectURL(new Blob(['throw new Error("workers are refused here")'], { type: 'text/javascript' }));
    window.Worker = class extends Worker {
      constructor() {
        super(failing);
      }
    };
  }
  if (options.noRuntime) return;
  const calls: { method: string; args: unknown[] }[] = [];
  const deliveries: unknown[] = options.pending ? [options.pending] : [];
  const handlers: Record<string, Set<(p: unknown) => void>> = {};
  const deckPlaces: Record<string, string> = {};
  const defaults: Record<string, unknown> = {
    AppInfo: { version: '0.5.1', openAtLogin: false, updaterEnabled: false, platform: 'windows', defaultExportDir: '/home/u/Downloads' },
    GetSettings: { shortcut: 'Alt+CmdOrCtrl+P', dockMode: 'auto', providers: {}, lastSeenVersion: '0.5.1' },
    GetUpdateStatus: { enabled: false, phase: 'idle', currentVersion: '0.5.1' },
    Status: { shortcut: 'Alt+CmdOrCtrl+P', shortcutError: '', trusted: true },
    HasAPIKeys: {},
    DetectAgents: [],
    CopyImage: null,
  };
  w.__calls = calls;
  w.__deliveries = deliveries;
  w.__emit = (name: string, payload: unknown) => handlers[name]?.forEach((h) => h(payload));
  w.pavuRuntime = {
    call(full: string, args: unknown[]) {
      const method = full.replace(/^Studio\./, '');
      calls.push({ method, args });
      const given = options.answers?.[method];
      const answer = Array.isArray(given) ? given[Math.min(calls.filter((c) => c.method === method).length, given.length) - 1] : given;
      const settle = (): unknown => {
        if (answer?.error !== undefined) throw new Error(answer.error);
        if (answer && 'result' in answer) return answer.result;
        if (method === 'Take') return deliveries.shift() ?? null;
        if (method === 'SaveImage') return `/home/u/Downloads/${args[0]}`;
        if (method === 'PickDeckFolder') return '/home/u/Downloads';
        if (method === 'PickSaveFile') return `/home/u/Downloads/${args[0]}`;
        // A deck arrives card by card: begin (its folder name is the id here, its place the
        // chosen one or the export folder), add…, finish.
        if (method === 'SaveFolderBegin') return (deckPlaces[args[0] as string] = (args[1] as string | undefined) ?? '/home/u/Downloads') && args[0];
        if (method === 'SaveFolderAdd' || method === 'SaveFolderCancel') return null;
        if (method === 'SaveFolderFinish') return `${deckPlaces[args[0] as string]}/${args[0]}`;
        if (method === 'SaveSettings') return args[0];
        if (method in defaults) return defaults[method];
        throw new Error(`method Studio.${method} is not bound`);
      };
      return new Promise((resolve, reject) =>
        setTimeout(() => {
          try {
            resolve(settle());
          } catch (e) {
            reject(e);
          }
        }, answer?.delay ?? 0),
      );
    },
    on(name: string, h: (p: unknown) => void) {
      (handlers[name] ??= new Set()).add(h);
      return () => handlers[name].delete(h);
    },
  };
}

export async function openStudio(site: StudioSite, options: StudioOptions = {}): Promise<Studio> {
  const context = await site.browser.newContext({ viewport: options.viewport ?? { width: 1220, height: 790 } });
  await context.addInitScript(fakeHost, {
    answers: options.answers ?? {},
    noRuntime: !!options.noRuntime,
    storage: options.storage ?? {},
    breakRender: options.breakRender ?? '',
    pending: options.pending ?? null,
    brokenWorkers: !!options.brokenWorkers,
  });
  const page = await context.newPage();
  const errors: string[] = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(site.url);
  await page.waitForFunction(() => document.documentElement.dataset.ready === 'true' || !!document.querySelector('.error-screen'));
  return {
    page,
    context,
    errors,
    calls: (method) =>
      page.evaluate((m) => {
        const all = ((window as unknown as { __calls?: HostCall[] }).__calls ?? []).map((c) => ({ method: c.method, args: c.args }));
        return m ? all.filter((c) => c.method === m) : all;
      }, method),
    emit: (event, payload) => page.evaluate(([e, p]) => (window as unknown as { __emit(e: string, p: unknown): void }).__emit(e, p), [event, payload] as const),
    deliver: (delivery) => page.evaluate((d) => void (window as unknown as { __deliveries: unknown[] }).__deliveries.push(d), delivery),
    storage: (key) => page.evaluate((k) => {
      const v = localStorage.getItem(k);
      return v === null ? null : JSON.parse(v);
    }, key),
    async savedFolders() {
      const calls = await page.evaluate(() => ((window as unknown as { __calls?: HostCall[] }).__calls ?? []).map((c) => ({ method: c.method, args: c.args })));
      return calls
        .filter((c) => c.method === 'SaveFolderFinish')
        .map(({ args: [id] }) => ({
          name: id as string,
          files: calls.filter((c) => c.method === 'SaveFolderAdd' && c.args[0] === id).map((c) => ({ name: c.args[2] as string, data: c.args[3] as string })),
        }));
    },
    async previewSeq() {
      await page.waitForSelector('.preview-image');
      return Number(await page.getAttribute('.preview-image', 'data-seq'));
    },
    close: () => context.close(),
  };
}

/**
 * One built site for the file, and a studio page per test: `open` opens it, and after the test
 * it must have raised no page error and is closed.
 */
export function studioPerTest(): { site: () => StudioSite; open: (options?: StudioOptions) => Promise<Studio> } {
  let site: StudioSite | undefined;
  let studio: Studio | undefined;
  beforeAll(async () => {
    site = await openSite();
  });
  afterAll(async () => {
    await site?.close();
  });
  afterEach(async () => {
    const shown = studio;
    studio = undefined;
    if (!shown) return;
    await shown.close();
    expect(shown.errors).toEqual([]);
  });
  return {
    site: () => site!,
    open: async (options) => (studio = await openStudio(site!, options)),
  };
}

/** The first bytes of a Base64 text, as hex. */
export function signature(base64: string, bytes = 12): string {
  return Buffer.from(base64.slice(0, 24), 'base64').subarray(0, bytes).toString('hex');
}
