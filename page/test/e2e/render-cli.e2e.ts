// `pavu render`: the real program renders deck texts into files, read back and decoded
// in a real Chromium.
import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { chromium, type Browser, type Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { encodeRecipeCode, normalizePrefs, recipeFromPrefs } from '../../src/engine/index';
import { dateStamp } from '../../src/shell/export/titles';
import { CHROMIUM_ARGS } from '../harness/server.mjs';
import { connectStudio, freePort, needDisplay, pavuBin, startPavu, stop, tempHome } from './host-process';

type Run = { code: number | null; stdout: string; stderr: string };

let home: ReturnType<typeof tempHome>;
let browser: Browser;
let page: Page;

function render(args: string[], stdin?: string, started?: (proc: ChildProcess) => void): Promise<Run> {
  const proc = spawn(pavuBin, ['render', ...args], {
    cwd: home.dir,
    env: {
      ...process.env,
      PAVU_HOME: join(home.dir, 'app'),
      ...(process.getuid?.() === 0 ? { QTWEBENGINE_DISABLE_SANDBOX: '1' } : {}),
    },
    stdio: ['pipe', 'pipe', 'pipe'],
  });
  started?.(proc);
  let stdout = '';
  let stderr = '';
  proc.stdout.on('data', (d) => (stdout += d));
  proc.stderr.on('data', (d) => (stderr += d));
  proc.stdin.end(stdin ?? '');
  return new Promise((ok, fail) => {
    proc.once('error', fail);
    proc.once('close', (code) => ok({ code, stdout, stderr }));
  });
}

/** Size and the colour at (x, y) of an image file, decoded by Chromium. */
async function decode(path: string, x = 4, y = 4): Promise<{ width: number; height: number; pixel: number[] }> {
  const base64 = readFileSync(path).toString('base64');
  return page.evaluate(
    async ([data, px, py]) => {
      const bitmap = await createImageBitmap(await (await fetch(`data:application/octet-stream;base64,${data}`)).blob());
      const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
      const ctx = canvas.getContext('2d')!;
      ctx.drawImage(bitmap, 0, 0);
      return { width: bitmap.width, height: bitmap.height, pixel: Array.from(ctx.getImageData(px, py, 1, 1).data.slice(0, 3)) };
    },
    [base64, x, y] as const,
  );
}

const THREE_CARDS = '# 周末读书会\n\n第一张：开场。\n\n===\n\n## 第二章\n\n这是 ==重点== 内容。\n\n===\n\n最后一张，谢谢。\n';
const today = () => dateStamp(new Date());

beforeAll(async () => {
  needDisplay();
  home = tempHome();
  browser = await chromium.launch({ executablePath: process.env.PAVU_CHROMIUM || '/usr/bin/chromium', args: CHROMIUM_ARGS });
  page = await browser.newPage();
});

afterAll(async () => {
  await browser?.close();
  home?.remove();
});

describe('pavu render', () => {
  it('writes a three-card deck into a new numbered folder, and tells what it wrote as JSON', async () => {
    writeFileSync(join(home.dir, 'deck.md'), THREE_CARDS);
    const out = join(home.dir, 'out');
    const first = await render(['deck.md', '--out', 'out', '--scale', '1', '--json']);
    expect(first.stderr).toBe('');
    expect(first.code).toBe(0);
    const doc = JSON.parse(first.stdout) as {
      folder: string;
      files: { path: string; width: number; height: number; bytes: number; truncated: boolean }[];
    };
    expect(doc.folder).toBe(join(out, `周末读书会-3张-${today()}`));
    expect(doc.files.map((f) => f.path)).toEqual(
      ['01-封面-周末读书会.png', '02-第二章.png', '03-最后一张，谢谢.png'].map((n) => join(doc.folder, n)),
    );
    for (const f of doc.files) {
      expect(f).toMatchObject({ width: 1080, height: 1440, truncated: false, bytes: statSync(f.path).size });
      expect(await decode(f.path)).toMatchObject({ width: 1080, height: 1440 });
    }
    // nothing else: no staging folder left behind
    expect(readdirSync(out)).toEqual([`周末读书会-3张-${today()}`]);

    // a second run never touches the first folder; plain output is one path per line
    const second = await render(['deck.md', '--out', 'out', '--scale', '1']);
    expect(second.code).toBe(0);
    const folder2 = join(out, `周末读书会-3张-${today()}-2`);
    expect(second.stdout.trim().split('\n')).toEqual(doc.files.map((f) => f.path.replace(doc.folder, folder2)));
    expect(readdirSync(out).sort()).toEqual([`周末读书会-3张-${today()}`, `周末读书会-3张-${today()}-2`]);
  });

  it('reads standard input, applies a recipe code, and lets an option override it', async () => {
    // a friend's recipe, with a font imported on their machine only
    const recipe = encodeRecipeCode(recipeFromPrefs(normalizePrefs({ themeId: 'klein', fontId: 'custom-gone', ratioId: '16:9' }), '克莱因'));
    const run = await render(['-', '--out', 'single', '--recipe', recipe, '--ratio', '1:1', '--scale', '1', '--format', 'webp'], '一句话的海报。');
    expect(run.stderr).toBe('pavu render: warning: font "custom-gone" is not available; drawn in "霞鹜文楷" (lxgw-wenkai)\n');
    expect(run.code).toBe(0);
    const path = join(home.dir, 'single', `一句话的海报-${today()}.webp`);
    expect(run.stdout).toBe(`${path}\n`);
    const image = await decode(path);
    // the ratio from the option, the theme from the recipe (Klein blue #002FA7 at the edge)
    expect(image).toMatchObject({ width: 1080, height: 1080 });
    const [r, g, b] = image.pixel;
    expect(b).toBeGreaterThan(120);
    expect(r + g).toBeLessThan(120);
  });

  it('uses the studio\'s stored style, and runs beside a running studio', async () => {
    const appHome = join(home.dir, 'app');
    const startStudio = async () => {
      const port = await freePort();
      const studio = startPavu(appHome, [], { QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}` });
      return { studio, ...(await connectStudio(port)) };
    };
    const first = await startStudio();
    try {
      // the studio stores its style once it is ready: ours goes in after that
      await first.page.waitForFunction(() => localStorage.getItem('tessaro_prefs_v2') !== null);
      await first.page.evaluate((prefs) => localStorage.setItem('tessaro_prefs_v2', prefs), JSON.stringify(
        normalizePrefs({ themeId: 'gallery', ratioId: '16:9', typography: { exportScale: 1, exportFormat: 'png' } }),
      ));
    } finally {
      await first.browser.close();
      await stop(first.studio); // local storage reaches the disk when the studio ends
    }
    // the studio running again holds its storage open meanwhile
    const second = await startStudio();
    try {
      const run = await render(['--out', 'stored'], '存下的风格');
      expect(run.stderr).toBe('');
      expect(run.code).toBe(0);
      const path = join(home.dir, 'stored', `存下的风格-${today()}.png`);
      expect(run.stdout).toBe(`${path}\n`);
      expect(await decode(path)).toMatchObject({ width: 1600, height: 900 });
      expect(second.studio.running()).toBe(true);
    } finally {
      await second.browser.close();
      await stop(second.studio);
    }
  });

  it('leaves nothing behind when interrupted while writing', async () => {
    const card = (n: number) => `## 第 ${n} 张\n\n好的文字从来不是一次写成的。**第二稿才开始真正的写作**。`;
    writeFileSync(join(home.dir, 'long.md'), Array.from({ length: 12 }, (_, i) => card(i + 1)).join('\n\n===\n\n'));
    const out = join(home.dir, 'interrupted');
    const run = await render(['long.md', '--out', out, '--scale', '3'], undefined, (proc) => {
      // the first card is being staged: the run is half way
      const poll = setInterval(() => {
        if (existsSync(out) && readdirSync(out).some((n) => readdirSync(join(out, n)).length > 0)) {
          clearInterval(poll);
          proc.kill('SIGINT');
        }
      }, 20);
      proc.once('close', () => clearInterval(poll));
    });
    expect(run).toEqual({ code: 1, stdout: '', stderr: 'pavu render: interrupted; nothing was written\n' });
    expect(readdirSync(out)).toEqual([]);
  });

  it.each([
    [['--help'], 0, /^Usage: pavu render \[FILE\|-\] \[options\]/m, 'stdout'],
    [['deck.md', '--colour', 'red'], 2, /^pavu render: unknown option --colour\n\(see pavu render --help\)\n$/, 'stderr'],
    [['deck.md', '--theme'], 2, /^pavu render: --theme needs a value\n/, 'stderr'],
    [['deck.md', 'other.md'], 2, /^pavu render: only one FILE can be rendered, not also "other.md"\n/, 'stderr'],
    [['deck.md', '--scale', 'big'], 2, /^pavu render: --scale needs a whole number, not "big"\n/, 'stderr'],
    [['missing.md'], 2, /^pavu render: cannot read missing.md: No such file or directory\n$/, 'stderr'],
    [['latin1.txt'], 2, /^pavu render: latin1.txt is not UTF-8 text\n$/, 'stderr'],
    [['blank.md'], 2, /^pavu render: nothing to render: blank.md is empty\n$/, 'stderr'],
    [['deck.md', '--out', 'a-file/below'], 1, /^pavu render: 无法创建文件夹 .*a-file\/below/, 'stderr'],
    [['deck.md', '--theme', 'sepia'], 2, /^pavu render: unknown theme "sepia"; valid themes: gallery, swiss, .*klein.*\n$/, 'stderr'],
    [['deck.md', '--scale', '4'], 2, /^pavu render: unknown scale "4"; valid scales: 1, 2, 3\n$/, 'stderr'],
    [['deck.md', '--recipe', 'TESSARO:v2:e30='], 2, /^pavu render: 配方码格式无效，请确认以 TESSARO:v1: 开头\n$/, 'stderr'],
  ] as const)('pavu render %j ends with status %i and says why', async (args, status, message, stream) => {
    mkdirSync(join(home.dir, 'errors'), { recursive: true });
    writeFileSync(join(home.dir, 'deck.md'), THREE_CARDS);
    writeFileSync(join(home.dir, 'latin1.txt'), Buffer.from([0x63, 0x61, 0x66, 0xe9, 0x0a]));
    writeFileSync(join(home.dir, 'blank.md'), ' \n\n');
    writeFileSync(join(home.dir, 'a-file'), 'not a folder');
    const run = await render([...((args as readonly string[]).includes('--out') ? [] : ['--out', 'errors']), ...args]);
    expect(run.code).toBe(status);
    expect(run[stream]).toMatch(message);
    if (status !== 0) expect(run.stdout).toBe('');
    // a refused run writes nothing
    expect(readdirSync(join(home.dir, 'errors'))).toEqual([]);
  });
});
