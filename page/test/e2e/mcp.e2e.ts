// `pavu mcp`: the official MCP client starts the real program and renders cards through it.
import { existsSync, mkdirSync, readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import type { JSONRPCMessage } from '@modelcontextprotocol/sdk/types.js';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { dateStamp } from '../../src/shell/export/titles';
import { needDisplay, pavuBin, tempHome } from './host-process';

type CardFile = { path: string; width: number; height: number; bytes: number; truncated: boolean; fontSize: number };
type Rendered = { folder: string | null; files: CardFile[]; warnings: string[] };
type Content = { type: string; text?: string; data?: string; mimeType?: string }[];

const THREE_CARDS = '# 周末读书会\n\n第一张：开场。\n\n===\n\n## 第二章\n\n这是 ==重点== 内容。\n\n===\n\n最后一张，谢谢。\n';

let home: ReturnType<typeof tempHome>;
let client: Client;
let transport: StdioClientTransport;
const received: JSONRPCMessage[] = [];
const transportErrors: Error[] = [];
let stderr = '';

/** Width and height of a PNG file, from its signature and header chunk. */
function pngSize(path: string): { width: number; height: number } {
  const b = readFileSync(path);
  expect(b.subarray(0, 8).toString('hex')).toBe('89504e470d0a1a0a');
  expect(b.subarray(12, 16).toString('latin1')).toBe('IHDR');
  return { width: b.readUInt32BE(16), height: b.readUInt32BE(20) };
}

/** Width and height of a JPEG, from its first start-of-frame segment. */
function jpegSize(b: Buffer): { width: number; height: number } {
  expect(b.subarray(0, 2).toString('hex')).toBe('ffd8');
  for (let i = 2; i + 9 < b.length; ) {
    const marker = b[i + 1];
    if (marker >= 0xc0 && marker <= 0xc3) return { width: b.readUInt16BE(i + 7), height: b.readUInt16BE(i + 5) };
    i += 2 + b.readUInt16BE(i + 2);
  }
  throw new Error('no frame header');
}

/** Every entry under `dir`, hidden ones too, as relative paths. */
function tree(dir: string): string[] {
  if (!existsSync(dir)) return [];
  return readdirSync(dir, { recursive: true, encoding: 'utf8' }).sort();
}

beforeAll(async () => {
  needDisplay();
  home = tempHome();
  transport = new StdioClientTransport({
    command: pavuBin,
    args: ['mcp'],
    cwd: home.dir,
    env: {
      ...(process.env as Record<string, string>),
      PAVU_HOME: join(home.dir, 'app'),
      ...(process.getuid?.() === 0 ? { QTWEBENGINE_DISABLE_SANDBOX: '1' } : {}),
    },
    stderr: 'pipe',
  });
  transport.stderr?.on('data', (d) => (stderr += d));
  // Every message the server sends passes here, on its way to the client.
  let deliver: ((m: JSONRPCMessage) => void) | undefined;
  Object.defineProperty(transport, 'onmessage', {
    configurable: true,
    get: () => deliver && ((m: JSONRPCMessage) => {
      received.push(m);
      deliver!(m);
    }),
    set: (h: (m: JSONRPCMessage) => void) => (deliver = h),
  });
  client = new Client({ name: 'pavu-e2e', version: '1.0.0' });
  client.onerror = (e) => transportErrors.push(e);
  await client.connect(transport);
});

afterAll(async () => {
  await client?.close();
  home?.remove();
});

describe('pavu mcp', () => {
  it('negotiates the protocol and lists its tools with their schemas', async () => {
    const init = received.find((m) => 'id' in m && 'result' in m) as unknown as { result: { protocolVersion: string } };
    expect(init.result.protocolVersion).toBe('2025-11-25');
    expect(client.getServerVersion()).toMatchObject({ name: 'pavu' });
    expect(client.getServerCapabilities()).toHaveProperty('tools');
    const { tools } = await client.listTools();
    expect(tools.map((t) => t.name).sort()).toEqual(['describe_recipe', 'list_styles', 'render_cards']);
    const render = tools.find((t) => t.name === 'render_cards')!;
    expect(render.inputSchema.required).toEqual(['text']);
    expect(Object.keys(render.inputSchema.properties ?? {})).toEqual(
      expect.arrayContaining(['text', 'autoPaging', 'theme', 'ratio', 'font', 'recipe', 'format', 'scale', 'folder']),
    );
    expect(render.outputSchema?.required).toEqual(['folder', 'files', 'warnings']);
  });

  it('renders a three-card deck into files that decode, with the layout report and a preview', async () => {
    const out = join(home.dir, 'out');
    const result = await client.callTool({ name: 'render_cards', arguments: { text: THREE_CARDS, scale: 1, format: 'png', folder: out } });
    expect(result.isError).toBeFalsy();
    const value = result.structuredContent as Rendered;
    const folder = join(out, `周末读书会-3张-${dateStamp(new Date())}`);
    expect(value.folder).toBe(folder);
    expect(value.files.map((f) => f.path)).toEqual(['01-封面-周末读书会.png', '02-第二章.png', '03-最后一张，谢谢.png'].map((n) => join(folder, n)));
    for (const f of value.files) {
      expect(f).toMatchObject({ width: 1080, height: 1440, truncated: false, bytes: statSync(f.path).size });
      expect(f.fontSize).toBeGreaterThan(20);
      expect(pngSize(f.path)).toEqual({ width: 1080, height: 1440 });
    }
    expect(tree(out)).toEqual([folder, ...value.files.map((f) => f.path)].map((p) => p.slice(out.length + 1)).sort());
    const content = result.content as Content;
    // The same report as text, for clients that read only text.
    expect(JSON.parse(content[0].text!)).toEqual(value);
    const preview = content.find((c) => c.type === 'image')!;
    expect(preview.mimeType).toBe('image/jpeg');
    expect(jpegSize(Buffer.from(preview.data!, 'base64'))).toEqual({ width: 360, height: 480 });
  });

  it('answers an unknown theme, a card that does not fit and a bad recipe with tool errors naming the way out', async () => {
    const out = join(home.dir, 'refused');
    const long = Array.from({ length: 40 }, (_, i) => `第${i + 1}段：好的文字从来不是一次写成的，第二稿才开始真正的写作。`).join('\n\n');
    const cases: [Record<string, unknown>, RegExp][] = [
      [{ text: THREE_CARDS, theme: 'sepia', folder: out }, /^unknown theme "sepia"; valid themes: gallery, swiss, .*klein/],
      [{ text: long, ratio: '16:9', scale: 1, folder: out }, /does not fit on card .*autoPaging.*allowCut/],
      [{ text: THREE_CARDS, format: 'bmp', folder: out }, /^unknown format "bmp"; valid formats: png, /],
    ];
    for (const [args, message] of cases) {
      const result = await client.callTool({ name: 'render_cards', arguments: args });
      expect(result.isError).toBe(true);
      expect((result.content as Content)[0].text).toMatch(message);
    }
    const recipe = await client.callTool({ name: 'describe_recipe', arguments: { code: 'TESSARO:v2:e30=' } });
    expect(recipe).toMatchObject({ isError: true, content: [{ type: 'text', text: '配方码格式无效，请确认以 TESSARO:v1: 开头' }] });
    // the refused calls wrote nothing
    expect(tree(out)).toEqual([]);
  });

  it('stops a long call when the client cancels it, publishes none of its files, and serves the next call', async () => {
    const out = join(home.dir, 'cancelled');
    mkdirSync(out);
    const card = (n: number) => `## 第 ${n} 张\n\n好的文字从来不是一次写成的。**第二稿才开始真正的写作**。`;
    const text = Array.from({ length: 12 }, (_, i) => card(i + 1)).join('\n\n===\n\n');
    const abort = new AbortController();
    // the first card is staged: the call is half way
    const poll = setInterval(() => {
      if (tree(out).some((p) => p.includes('/'))) abort.abort('enough');
    }, 20);
    const call = client.callTool({ name: 'render_cards', arguments: { text, scale: 3, folder: out } }, undefined, { signal: abort.signal, timeout: 120_000 });
    await expect(call).rejects.toThrow();
    clearInterval(poll);
    expect(abort.signal.aborted).toBe(true);
    // the staged files go when the server takes the cancel; nothing is ever published
    const deadline = Date.now() + 10_000;
    while (tree(out).length > 0 && Date.now() < deadline) await new Promise((r) => setTimeout(r, 50));
    expect(tree(out)).toEqual([]);

    const styles = await client.callTool({ name: 'list_styles', arguments: {} });
    const value = styles.structuredContent as { themes: { id: string }[]; formats: { id: string }[]; fonts: { id: string; offline: boolean }[] };
    expect(value.themes.map((t) => t.id)).toContain('klein');
    // LXGW WenKai is installed with the test machine's packages; 汇文明朝体 only comes from the network.
    expect(value.fonts.filter((f) => ['lxgw-wenkai', 'huiwen-mincho'].includes(f.id))).toEqual([
      expect.objectContaining({ id: 'lxgw-wenkai', offline: true }),
      expect.objectContaining({ id: 'huiwen-mincho', offline: false }),
    ]);
    expect(value.formats.map((f) => f.id)).toEqual(expect.arrayContaining(['png', 'jpeg', 'webp']));
    // no answer ever came for the cancelled call
    const answeredIds = received.filter((m) => 'id' in m).map((m) => (m as { id: unknown }).id);
    expect(new Set(answeredIds).size).toBe(answeredIds.length);
    expect(tree(out)).toEqual([]);
  });

  it('kept its protocol channel clean and said nothing on standard error', () => {
    expect(transportErrors).toEqual([]);
    expect(stderr).toBe('');
  });
});
