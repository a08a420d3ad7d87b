// Exports in browser mode: the ZIP of a deck, and where images go with and without a desktop.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { crc32 as nodeCrc32 } from 'node:zlib';
import { afterEach, describe, expect, it } from 'vitest';
import { ClipboardRefused, type BrowserSide } from '../src/shell/export/browser-side';
import { announceSaved, copyPng, saveImageFile, startImageFolder, type ImageFile } from '../src/shell/export/outputs';
import { crc32, storedZip } from '../src/shell/export/zip';
import { toast } from '../src/shell/frame/toast';
import { readZip } from './harness/zip-read';

const bytes = (...values: number[]) => Uint8Array.from(values);
const PNG = bytes(0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 1, 2, 3);
const noise = (n: number, seed: number) => Uint8Array.from({ length: n }, (_, i) => (i * 31 + seed * 17 + (i >> 3)) & 0xff);

describe('stored ZIP', () => {
  const files = [
    { name: '01-封面-夏日.png', bytes: PNG },
    { name: '02-第二部分.png', bytes: noise(70_000, 2) },
    { name: '03.png', bytes: new Uint8Array(0) },
  ];

  it('round-trips names (UTF-8, flagged), bytes and CRC-32', () => {
    const entries = readZip(Buffer.from(storedZip(files, new Date(2025, 2, 9, 14, 30, 12))));
    expect(entries.map((e) => e.name)).toEqual(files.map((f) => f.name));
    for (const [i, e] of entries.entries()) {
      expect(e.flags & 0x0800).toBe(0x0800);
      expect(Buffer.compare(e.bytes, Buffer.from(files[i].bytes))).toBe(0);
      expect(e.crc).toBe(nodeCrc32(files[i].bytes));
    }
  });

  it('is accepted by unzip, with the names and the date it was made', () => {
    const dir = mkdtempSync(join(tmpdir(), 'pavu-zip-'));
    try {
      const file = join(dir, 'deck.zip');
      writeFileSync(file, storedZip(files, new Date(2025, 2, 9, 14, 30, 12)));
      expect(execFileSync('unzip', ['-t', file], { encoding: 'utf8' })).toMatch(/No errors detected/);
      const listing = execFileSync('unzip', ['-Z', '-T', file], { encoding: 'utf8' });
      for (const f of files) expect(listing).toContain(f.name);
      expect(listing).toContain('20250309.143012');
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });

  it('computes the standard CRC-32', () => {
    expect(crc32(new TextEncoder().encode('123456789'))).toBe(0xcbf43926);
    expect(crc32(new Uint8Array(0))).toBe(0);
    const big = noise(100_003, 7);
    expect(crc32(big)).toBe(nodeCrc32(big));
  });

  it('writes an empty archive as just the end record', () => {
    const zip = storedZip([]);
    expect(zip.length).toBe(22);
    expect(readZip(Buffer.from(zip))).toEqual([]);
  });
});

type Call = { method: string; args: unknown[] };

/** A host runtime that records calls; `browser` marks the one browser mode serves. */
function useHost(browser: boolean, answers: Record<string, () => unknown> = {}): Call[] {
  const calls: Call[] = [];
  (globalThis as { pavuRuntime?: unknown }).pavuRuntime = {
    ...(browser ? { browser: true } : {}),
    on: () => () => {},
    async call(full: string, args: unknown[]) {
      const method = full.replace('Studio.', '');
      calls.push({ method, args });
      return answers[method]?.();
    },
  };
  return calls;
}

function recordingBrowser() {
  const downloads: { name: string; bytes: Uint8Array; type: string }[] = [];
  const copies: Uint8Array[] = [];
  const side: BrowserSide = {
    download: (name, b, type) => void downloads.push({ name, bytes: b, type }),
    copyPng: async (png) => void copies.push(await png),
  };
  return { side, downloads, copies };
}

const b64 = (b: Uint8Array) => Buffer.from(b).toString('base64');

/** Hands the files over one after another, as a deck export does, and finishes. */
async function sendDeck(folder: ReturnType<typeof startImageFolder>, files: ImageFile[]) {
  for (const f of files) await folder.add(f);
  return folder.finish();
}
const fail = (message: string) => () => {
  throw new Error(message);
};

afterEach(() => {
  delete (globalThis as { pavuRuntime?: unknown }).pavuRuntime;
  toast.dismiss();
});

describe('saving in browser mode', () => {
  const file = { name: '夏日-2025-03-09.png', bytes: PNG };

  it.each([
    { direct: false, host: [] as string[], hostError: undefined },
    { direct: true, host: ['SaveImage'], hostError: undefined },
  ])('downloads the image; direct saving $direct also writes on the host', async ({ direct, host, hostError }) => {
    const calls = useHost(true, { SaveImage: () => '/srv/exports/夏日-2025-03-09.png' });
    const browser = recordingBrowser();
    const saved = await saveImageFile(file, 'image/png', direct, undefined, browser.side);
    expect(browser.downloads).toEqual([{ name: file.name, bytes: PNG, type: 'image/png' }]);
    expect(calls.map((c) => c.method)).toEqual(host);
    if (direct) expect(calls[0].args).toEqual([file.name, b64(PNG)]);
    expect(saved).toEqual({ name: file.name, downloaded: true, hostError });
  });

  it('keeps the download when the host cannot write its copy, and says why', async () => {
    useHost(true, { SaveImage: fail('没有工作室窗口，无法打开对话框') });
    const browser = recordingBrowser();
    const saved = await saveImageFile(file, 'image/png', true, undefined, browser.side);
    expect(browser.downloads).toHaveLength(1);
    expect(saved?.hostError).toBe('没有工作室窗口，无法打开对话框');
    announceSaved(saved!, `已下载 ${saved!.name}`);
    expect(toast.get()).toMatchObject({ tone: 'error', text: '已下载 夏日-2025-03-09.png；写入默认导出目录失败：没有工作室窗口，无法打开对话框' });
    expect(toast.get()?.actionLabel).toBeUndefined();
  });

  const deck = [
    { name: '01-封面-夏日.jpg', bytes: noise(500, 1) },
    { name: '02-第二部分.jpg', bytes: noise(700, 2) },
    { name: '03-最后一句.jpg', bytes: noise(900, 3) },
  ];

  it.each([
    { direct: false, host: [] as Call[] },
    {
      direct: true,
      host: [
        { method: 'SaveFolderBegin', args: ['夏日-3张-2025-03-09'] },
        ...deck.map((f, i) => ({ method: 'SaveFolderAdd', args: ['up-1', i, f.name, b64(f.bytes)] })),
        { method: 'SaveFolderFinish', args: ['up-1'] },
      ],
    },
  ])('downloads a deck as one ZIP named after its folder; direct saving $direct also sends it card by card to the host', async ({ direct, host }) => {
    const calls = useHost(true, { SaveFolderBegin: () => 'up-1', SaveFolderFinish: () => '/srv/exports/夏日-3张-2025-03-09' });
    const browser = recordingBrowser();
    const saved = await sendDeck(startImageFolder('夏日-3张-2025-03-09', direct, undefined, browser.side), deck);
    expect(saved).toEqual({ name: '夏日-3张-2025-03-09.zip', downloaded: true, hostError: undefined });
    expect(browser.downloads.map((d) => [d.name, d.type])).toEqual([['夏日-3张-2025-03-09.zip', 'application/zip']]);
    const entries = readZip(Buffer.from(browser.downloads[0].bytes));
    expect(entries.map((e) => [e.name, b64(e.bytes)])).toEqual(deck.map((f) => [f.name, b64(f.bytes)]));
    expect(calls).toEqual(host);
  });

  it('keeps the deck download when the host cannot write a card, drops its copy and says why', async () => {
    let added = 0;
    const calls = useHost(true, {
      SaveFolderBegin: () => 'up-1',
      SaveFolderAdd: () => (++added === 2 ? fail('磁盘已满')() : undefined),
    });
    const browser = recordingBrowser();
    const saved = await sendDeck(startImageFolder('夏日-3张-2025-03-09', true, undefined, browser.side), deck);
    expect(browser.downloads).toHaveLength(1);
    expect(saved?.hostError).toBe('磁盘已满');
    expect(calls.map((c) => c.method)).toEqual(['SaveFolderBegin', 'SaveFolderAdd', 'SaveFolderAdd', 'SaveFolderAdd', 'SaveFolderCancel']);
  });

  it('copies to the browser clipboard, never through the host', async () => {
    const calls = useHost(true);
    const browser = recordingBrowser();
    await copyPng(Promise.resolve(PNG), browser.side);
    expect(browser.copies).toEqual([PNG]);
    expect(calls).toEqual([]);
  });
});

describe('saving beside the desktop', () => {
  it.each([
    { answer: '/home/u/Downloads/a.png', saved: { name: 'a.png', downloaded: false } },
    { answer: '', saved: null },
  ])('lets the host write an image and leaves the browser alone (host answers "$answer")', async ({ answer, saved }) => {
    const calls = useHost(false, { SaveImage: () => answer });
    const browser = recordingBrowser();
    const one = await saveImageFile({ name: 'a.png', bytes: PNG }, 'image/png', true, undefined, browser.side);
    expect(browser.downloads).toEqual([]);
    expect(calls.map((c) => c.method)).toEqual(['SaveImage']);
    expect(one === null ? null : { name: one.name, downloaded: one.downloaded }).toEqual(saved);
    if (one) {
      announceSaved(one, `已保存 ${one.name}`);
      expect(toast.get()).toMatchObject({ tone: 'success', text: '已保存 a.png', actionLabel: '在访达中显示' });
      toast.get()!.onAction!();
      await Promise.resolve();
      expect(calls.at(-1)).toEqual({ method: 'Reveal', args: ['/home/u/Downloads/a.png'] });
    }
  });

  it.each([
    { destination: '/home/u/chosen', begin: ['deck', '/home/u/chosen'] },
    { destination: undefined, begin: ['deck'] },
  ])('sends a deck card by card into the place chosen beforehand ($destination), else into the export folder', async ({ destination, begin }) => {
    const path = `${destination ?? '/home/u/Downloads'}/deck`;
    const calls = useHost(false, { SaveFolderBegin: () => 'up-1', SaveFolderFinish: () => path });
    const browser = recordingBrowser();
    const saved = await sendDeck(startImageFolder('deck', false, destination, browser.side), [
      { name: '01.png', bytes: PNG },
      { name: '02.png', bytes: PNG },
    ]);
    expect(browser.downloads).toEqual([]);
    expect(calls).toEqual([
      { method: 'SaveFolderBegin', args: begin },
      { method: 'SaveFolderAdd', args: ['up-1', 0, '01.png', b64(PNG)] },
      { method: 'SaveFolderAdd', args: ['up-1', 1, '02.png', b64(PNG)] },
      { method: 'SaveFolderFinish', args: ['up-1'] },
    ]);
    expect({ name: saved.name, downloaded: saved.downloaded }).toEqual({ name: 'deck', downloaded: false });
    saved.reveal!();
    await Promise.resolve();
    expect(calls.at(-1)).toEqual({ method: 'Reveal', args: [path] });
  });

  it('fails a deck whose card the host cannot write, and a cancelled deck asks the host to drop it', async () => {
    const calls = useHost(false, { SaveFolderBegin: () => 'up-1', SaveFolderAdd: fail('磁盘已满') });
    const folder = startImageFolder('deck', false);
    await expect(folder.add({ name: '01.png', bytes: PNG })).rejects.toThrow('磁盘已满');
    folder.cancel();
    await new Promise((r) => setTimeout(r));
    expect(calls.map((c) => c.method)).toEqual(['SaveFolderBegin', 'SaveFolderAdd', 'SaveFolderCancel']);
  });

  it('copies through the host; a refusal carries the host message, an encoding failure is its own', async () => {
    const calls = useHost(false, { CopyImage: fail('invalid PNG') });
    const browser = recordingBrowser();
    const refused = await copyPng(Promise.resolve(PNG), browser.side).catch((e) => e);
    expect(refused).toBeInstanceOf(ClipboardRefused);
    expect(refused.message).toBe('invalid PNG');
    expect(calls).toEqual([{ method: 'CopyImage', args: [b64(PNG)] }]);
    const broken = await copyPng(Promise.reject(new Error('PNG encoding failed')), browser.side).catch((e) => e);
    expect(broken).not.toBeInstanceOf(ClipboardRefused);
    expect(broken.message).toBe('PNG encoding failed');
    expect(browser.copies).toEqual([]);
  });
});
