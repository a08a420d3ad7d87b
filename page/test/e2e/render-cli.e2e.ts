// `pavu render`: the real program renders deck texts into files, read back and decoded
// in a real Chromium.
import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, readFileSync, statSync, utimesSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { chromium, type Browser, type Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { encodeRecipeCode, normalizePrefs, recipeFromPrefs } from '../../src/engine/index';
import { dateStamp } from '../../src/shell/export/titles';
import { CHROMIUM_ARGS } from '../harness/server.mjs';
import { needDisplay, openStudioWindow, pavuBin, stop, tempHome } from './host-process';
import { imageSize, pdfFacts, psnr, rasterisePdf } from './pdf-check';

type Run = { code: number | null; stdout: string; stderr: string; signal?: NodeJS.Signals | null };

let home: ReturnType<typeof tempHome>;
let browser: Browser;
let page: Page;

function render(
  args: string[],
  stdin?: string,
  started?: (proc: ChildProcess) => void,
  env: Record<string, string> = {},
): Promise<Run> {
  const proc = spawn(pavuBin, ['render', ...args], {
    cwd: home.dir,
    env: {
      ...process.env,
      PAVU_HOME: join(home.dir, 'app'),
      ...(process.getuid?.() === 0 ? { QTWEBENGINE_DISABLE_SANDBOX: '1' } : {}),
      ...env,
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
    proc.once('close', (code, signal) => ok(signal ? { code, stdout, stderr, signal } : { code, stdout, stderr }));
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

/** The copies of the studio's storage that runs made in the temporary folder `temp`. */
const storageCopies = (temp: string) => readdirSync(temp).filter((n) => n.startsWith('pavu-render-'));

/** Twelve cards, long enough at scale 3 to stop a run half way. */
function writeLongDeck(): void {
  const card = (n: number) => `## 第 ${n} 张\n\n好的文字从来不是一次写成的。**第二稿才开始真正的写作**。`;
  writeFileSync(join(home.dir, 'long.md'), Array.from({ length: 12 }, (_, i) => card(i + 1)).join('\n\n===\n\n'));
}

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

  it('writes a deck as one PDF: a page per card at its size, each the card it rasterises to', async () => {
    writeFileSync(join(home.dir, 'deck.md'), THREE_CARDS);
    const images = await render(['deck.md', '--out', 'pdf-cards', '--scale', '2', '--format', 'png', '--json']);
    expect(images.code).toBe(0);
    const cards = (JSON.parse(images.stdout) as { files: { path: string }[] }).files.map((f) => f.path);

    const run = await render(['deck.md', '--out', 'pdf', '--scale', '2', '--format', 'pdf', '--json']);
    expect(run.stderr).toBe('');
    expect(run.code).toBe(0);
    const doc = JSON.parse(run.stdout) as { folder: string | null; files: { path: string; bytes: number; pages: { width: number; height: number; truncated: boolean; lines: unknown[] }[] }[] };
    const path = join(home.dir, 'pdf', `周末读书会-3张-${today()}.pdf`);
    expect(doc.folder).toBeNull();
    expect(doc.files.map((f) => f.path)).toEqual([path]);
    expect(doc.files[0].bytes).toBe(statSync(path).size);
    expect(doc.files[0].pages.map((p) => [p.width, p.height, p.truncated])).toEqual(Array(3).fill([2160, 2880, false]));
    expect(doc.files[0].pages.every((p) => p.lines.length > 0)).toBe(true);
    expect(readdirSync(join(home.dir, 'pdf'))).toEqual([`周末读书会-3张-${today()}.pdf`]);

    expect(pdfFacts(path)).toEqual({ title: '周末读书会', pages: 3, sizes: Array(3).fill([1080, 1440]) });
    // 144 dpi: a point of the page is a card unit, two pixels at scale 2
    const pages = rasterisePdf(path, 144);
    try {
      expect(pages.files).toHaveLength(3);
      for (const [i, file] of pages.files.entries()) {
        expect(imageSize(file)).toEqual([2160, 2880]);
        expect(psnr(file, cards[i])).toBeGreaterThanOrEqual(35);
      }
      // pages in deck order: a page is much further from another card than from its own
      expect(psnr(pages.files[0], cards[1])).toBeLessThan(30);
    } finally {
      pages.remove();
    }

    // a second run never replaces the first file
    const again = await render(['deck.md', '--out', 'pdf', '--scale', '1', '--format', 'pdf']);
    expect(again.stdout).toBe(`${join(home.dir, 'pdf', `周末读书会-3张-${today()}-2.pdf`)}\n`);
    expect(pdfFacts(join(home.dir, 'pdf', `周末读书会-3张-${today()}-2.pdf`)).sizes).toEqual(Array(3).fill([1080, 1440]));
  }, 150_000); // three runs and rasterised pages at scale 2

  it('warns on standard error for each cut card, and reports every line it drew', async () => {
    const long = Array.from({ length: 8 }, (_, i) => `第${i + 1}段：晚上19:30–21:30是我最专注的时间，雅思从6.5提到7.5，用 \`Toggl Track\` 记录每一段时间。`).join('\n\n');
    writeFileSync(join(home.dir, 'cut.md'), `${long}\n\n===\n\n短短一句。`);
    const run = await render(['cut.md', '--out', 'cut', '--ratio', '16:9', '--theme', 'gallery', '--scale', '1', '--json']);
    expect(run.code).toBe(0);
    const doc = JSON.parse(run.stdout) as {
      files: { path: string; truncated: boolean; fontSize: number; lines: { role: string; block: number | null; text: string; x: number; y: number; w: number; h: number }[] }[];
    };
    const [cut, short] = doc.files;
    expect(cut.truncated).toBe(true);
    expect(short.truncated).toBe(false);
    expect(run.stderr.trim().split('\n')).toEqual([
      `pavu render: warning: ${cut.path}: the text does not fit the card and was cut (……)`,
    ]);
    const body = cut.lines.filter((l) => l.role === 'paragraph');
    expect(cut.fontSize).toBeGreaterThan(20);
    expect(body.length).toBeGreaterThan(3);
    // the last line drawn says the text goes on; the blocks run in order
    expect(body[body.length - 1].text.endsWith('……')).toBe(true);
    expect(body.map((l) => l.block)).toEqual([...body.map((l) => l.block)].sort((a, b) => a! - b!));
    for (const l of body) {
      expect(l.x).toBeGreaterThanOrEqual(0);
      expect(l.x + l.w).toBeLessThanOrEqual(1600);
      // no time, decimal or code span is cut between lines
      for (const piece of ['19:', '6.', '7.', 'Toggl']) {
        if (l.text.includes(piece)) expect(l.text).toMatch(/19:30–21:30|6\.5|7\.5|Toggl Track/);
      }
    }
    expect(short.lines.map((l) => [l.role, l.block, l.text])).toEqual([['page number', null, '02 / 02'], ['paragraph', 0, '短短一句。']]);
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
    // The WebP encoder keeps the card: against the same card as lossless PNG.
    const png = await render(['-', '--out', 'lossless', '--recipe', recipe, '--ratio', '1:1', '--scale', '1', '--format', 'png'], '一句话的海报。');
    expect(png.code).toBe(0);
    expect(psnr(path, png.stdout.trim())).toBeGreaterThanOrEqual(40);
  });

  it('uses the studio\'s stored style, and runs beside a running studio', async () => {
    const appHome = join(home.dir, 'app');
    const startStudio = () => openStudioWindow(appHome);
    const first = await startStudio();
    try {
      // the studio stores its style once it is ready: ours goes in after that
      await first.page.waitForFunction(() => localStorage.getItem('tessaro_prefs_v2') !== null);
      await first.page.evaluate((prefs) => localStorage.setItem('tessaro_prefs_v2', prefs), JSON.stringify(
        normalizePrefs({ themeId: 'gallery', ratioId: '16:9', typography: { exportScale: 1, exportFormat: 'png' } }),
      ));
    } finally {
      await first.browser.close();
      await stop(first.pavu); // local storage reaches the disk when the studio ends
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
      expect(second.pavu.running()).toBe(true);
    } finally {
      await second.browser.close();
      await stop(second.pavu);
    }
  });

  it.each(['SIGINT', 'SIGTERM', 'SIGHUP', 'SIGQUIT'] as const)('leaves nothing behind when stopped by %s while writing', async (signal) => {
    writeLongDeck();
    const out = join(home.dir, `interrupted-${signal}`);
    const temp = join(home.dir, `tmp-${signal}`);
    mkdirSync(temp);
    const run = await render(['long.md', '--out', out, '--scale', '3'], undefined, (proc) => {
      // the first card is being staged: the run is half way
      const poll = setInterval(() => {
        if (existsSync(out) && readdirSync(out).some((n) => readdirSync(join(out, n)).length > 0)) {
          clearInterval(poll);
          proc.kill(signal);
        }
      }, 20);
      proc.once('close', () => clearInterval(poll));
    }, { TMPDIR: temp });
    expect(run).toEqual({ code: 1, stdout: '', stderr: 'pavu render: interrupted; nothing was written\n' });
    expect(readdirSync(out)).toEqual([]);
    expect(storageCopies(temp)).toEqual([]);
  });

  it('sweeps what a killed run left once it is a day old and its run is gone', async () => {
    writeLongDeck();
    const out = join(home.dir, 'killed');
    const temp = join(home.dir, 'tmp-killed');
    mkdirSync(temp);
    const run = await render(['long.md', '--out', out, '--scale', '3'], undefined, (proc) => {
      const poll = setInterval(() => {
        if (existsSync(out) && readdirSync(out).some((n) => readdirSync(join(out, n)).length > 0)) {
          clearInterval(poll);
          proc.kill('SIGKILL');
        }
      }, 20);
      proc.once('close', () => clearInterval(poll));
    }, { TMPDIR: temp });
    expect(run.signal).toBe('SIGKILL');
    const staged = readdirSync(out);
    const copies = storageCopies(temp);
    expect(staged).toEqual([expect.stringMatching(/^\.pavu-staging-\d+-/)]);
    expect(copies).toEqual([expect.stringMatching(/^pavu-render-\d+-/)]);
    // Beside them: a day-old folder whose run still goes (this test's own process), and a fresh one.
    const alive = `.pavu-staging-${process.pid}-00000000`;
    const fresh = '.pavu-staging-999999999-00000000';
    mkdirSync(join(out, alive));
    mkdirSync(join(out, fresh));
    const dayOld = new Date(Date.now() - 25 * 3600 * 1000);
    for (const p of [join(out, staged[0]), join(temp, copies[0]), join(out, alive)]) utimesSync(p, dayOld, dayOld);

    writeFileSync(join(home.dir, 'one.md'), '一张卡片');
    const next = await render(['one.md', '--out', out], undefined, undefined, { TMPDIR: temp });
    expect(next.code).toBe(0);
    expect(readdirSync(out).sort()).toEqual([alive, fresh, `一张卡片-${today()}.png`].sort());
    expect(storageCopies(temp)).toEqual([]);
  });

  it('shows control characters from a code or an option instead of sending them to the terminal', async () => {
    writeFileSync(join(home.dir, 'deck.md'), THREE_CARDS);
    mkdirSync(join(home.dir, 'escapes'), { recursive: true });
    const font = 'x\u001b[2J\u001b]0;owned\u0007\u009b31m';
    const run = await render(['deck.md', '--out', 'escapes', '--font', font]);
    expect(run.code).toBe(2);
    expect(run.stderr).toContain('pavu render: unknown font "x\\x1b[2J\\x1b]0;owned\\x07\\u009b31m"; valid fonts: ');
    expect(run.stderr).not.toMatch(/[\u0000-\u0009\u000b-\u001f\u007f-\u009f]/);
    // In a recipe code such a font id is no font id at all.
    const code = `TESSARO:v1:${Buffer.from(JSON.stringify({ themeId: 'gallery', fontId: font, ratioId: '3:4' })).toString('base64')}`;
    const coded = await render(['deck.md', '--out', 'escapes', '--recipe', code]);
    expect(coded).toMatchObject({ code: 2, stderr: 'pavu render: 配方码格式无效，请确认以 TESSARO:v1: 开头\n' });
    expect(readdirSync(join(home.dir, 'escapes'))).toEqual([]);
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
    [['huge.md'], 2, /^pavu render: huge.md is larger than 5 MB: split it into smaller decks\n$/, 'stderr'],
    [['deck.md', '--out', 'a-file/below'], 1, /^pavu render: 无法创建文件夹 .*a-file\/below/, 'stderr'],
    [['deck.md', '--theme', 'sepia'], 2, /^pavu render: unknown theme "sepia"; valid themes: gallery, swiss, .*klein.*\n$/, 'stderr'],
    [['deck.md', '--scale', '4'], 2, /^pavu render: unknown scale "4"; valid scales: 1, 2, 3\n$/, 'stderr'],
    [['deck.md', '--recipe', 'TESSARO:v2:e30='], 2, /^pavu render: 配方码格式无效，请确认以 TESSARO:v1: 开头\n$/, 'stderr'],
  ] as const)('pavu render %j ends with status %i and says why', async (args, status, message, stream) => {
    mkdirSync(join(home.dir, 'errors'), { recursive: true });
    writeFileSync(join(home.dir, 'deck.md'), THREE_CARDS);
    writeFileSync(join(home.dir, 'latin1.txt'), Buffer.from([0x63, 0x61, 0x66, 0xe9, 0x0a]));
    writeFileSync(join(home.dir, 'blank.md'), ' \n\n');
    writeFileSync(join(home.dir, 'huge.md'), '# 很长\n\n' + '好的文字从来不是一次写成的。'.repeat(130_000));
    writeFileSync(join(home.dir, 'a-file'), 'not a folder');
    const run = await render([...((args as readonly string[]).includes('--out') ? [] : ['--out', 'errors']), ...args]);
    expect(run.code).toBe(status);
    expect(run[stream]).toMatch(message);
    if (status !== 0) expect(run.stdout).toBe('');
    // a refused run writes nothing
    expect(readdirSync(join(home.dir, 'errors'))).toEqual([]);
  });
});
