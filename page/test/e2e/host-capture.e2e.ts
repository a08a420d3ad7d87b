// The global shortcut, the clipboard and web links of the real program on an X display:
// xclip owns the PRIMARY selection as another application would, xdotool presses the
// shortcut. Browser mode keeps the studio window out of the way (no window takes focus).
import { execFileSync, spawn } from 'node:child_process';
import { request, get, type IncomingMessage } from 'node:http';
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { needDisplay, startPavu, stop, tempHome, waitFor, type Pavu } from './host-process';

const fixtures = resolve(__dirname, '../../../host/tests/data/export');

function xclipIn(selection: string, text: string): void {
  const p = spawn('xclip', ['-selection', selection], { stdio: ['pipe', 'ignore', 'ignore'] });
  p.stdin.end(text); // xclip keeps serving the selection in the background
}

const xclipOut = (...args: string[]) =>
  execFileSync('xclip', ['-o', ...args], { timeout: 5000, stdio: ['ignore', 'pipe', 'ignore'] });

describe('capture and clipboard in the real program', () => {
  const home = tempHome();
  let pavu: Pavu;
  let port = 0;
  let token = '';
  let events = '';
  let stream: IncomingMessage | undefined;
  // Until host/app installs the capture and export modules their methods are unbound.

  const call = (method: string, args: unknown[] = []) =>
    new Promise<{ result?: unknown; error?: string }>((ok, fail) => {
      const body = JSON.stringify({ method: `Studio.${method}`, args });
      const req = request(
        { host: '127.0.0.1', port, path: '/api/call', method: 'POST', headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${token}` } },
        (res) => {
          let text = '';
          res.on('data', (d) => (text += d));
          res.on('end', () => ok(JSON.parse(text)));
        },
      );
      req.on('error', fail);
      req.end(body);
    });

  beforeAll(async () => {
    needDisplay();
    pavu = startPavu(home.dir, ['--serve']);
    const line = await waitFor('the address line', () => /^Pavu studio: http:\/\/127\.0\.0\.1:(\d+)\/\?token=([0-9a-f]{32})$/m.exec(pavu.output()));
    port = Number(line[1]);
    token = line[2];
    stream = await new Promise<IncomingMessage>((ok) => get(`http://127.0.0.1:${port}/api/events?token=${token}`, ok));
    stream.on('data', (d) => (events += d));
  });

  afterAll(async () => {
    stream?.destroy();
    if (pavu) expect(await stop(pavu)).toEqual({ code: 0, signal: null });
    home.remove();
  });

  it('registers the default shortcut, whose press delivers the text selected in another X client', async () => {
    expect((await call('Status')).result).toEqual({ shortcut: 'Alt+CmdOrCtrl+P', shortcutError: '', trusted: true });
    const selected = '在另一个程序里选中的文字\n第二行';
    xclipIn('primary', selected);
    // An earlier test's xclip may still serve PRIMARY: wait for this text, not any text.
    await waitFor('xclip to own PRIMARY', () => xclipOut('-selection', 'primary').toString() === selected);

    execFileSync('xdotool', ['key', 'ctrl+alt+p']);
    await waitFor('the captured event', () => /event: captured\ndata: 1\n/.test(events));
    const taken = (await call('Take')).result as { seq: number; notice: string; capture: { text: string; html: string } };
    expect(taken.seq).toBe(1);
    expect(taken.notice).toBe('');
    expect(taken.capture.text).toBe('在另一个程序里选中的文字\n第二行');
    expect(taken.capture.html).toBe('');
    expect((await call('Take')).result ?? null).toBeNull();

    // The same keys written differently are refused; the old shortcut stays.
    const again = await call('SetShortcut', ['ctrl+alt+p']);
    expect(again.error).toContain('已被 Pavu 占用');
    expect((await call('Status')).result).toMatchObject({ shortcut: 'Alt+CmdOrCtrl+P', shortcutError: again.error });
  });

  it('puts only PNG images on the clipboard', async () => {
    xclipIn('clipboard', '原来的剪贴板');
    await waitFor('xclip to own CLIPBOARD', () => xclipOut('-selection', 'clipboard').toString() === '原来的剪贴板');

    const jpeg = await call('CopyImage', [readFileSync(`${fixtures}/card.jpg`).toString('base64')]);
    expect(jpeg.error).toMatch(/^图片不是有效的 PNG：/);
    expect(xclipOut('-selection', 'clipboard').toString()).toBe('原来的剪贴板');

    const png = readFileSync(`${fixtures}/card.png`);
    expect(await call('CopyImage', [png.toString('base64')])).toEqual({ result: null });
    const back = xclipOut('-selection', 'clipboard', '-t', 'image/png');
    expect(back.subarray(0, 8)).toEqual(Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]));
    expect(back.readUInt32BE(16)).toBe(64); // IHDR width
    expect(back.readUInt32BE(20)).toBe(48);
  });

  it('opens only http and https links', async () => {
    for (const url of ['file:///etc/passwd', 'mailto:someone@example.com', '']) {
      expect((await call('OpenExternal', [url])).error).toBe('仅支持打开 http/https 链接');
    }
  });
});
