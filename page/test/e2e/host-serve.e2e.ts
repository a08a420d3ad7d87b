// Browser mode (pavu --serve) without a display, opened in Debian's Chromium.
import { writeFileSync } from 'node:fs';
import { request } from 'node:http';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { chromium, type Browser } from 'playwright-core';
import { needDisplay, startPavu, stop, tempHome, waitFor, withTimeout, type Pavu } from './host-process';

const CHROMIUM_ARGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

function raw(port: number, path: string, headers: Record<string, string>, body?: string) {
  return new Promise<{ status: number; body: string }>((ok, fail) => {
    const req = request({ host: '127.0.0.1', port, path, method: body === undefined ? 'GET' : 'POST', headers }, (res) => {
      let text = '';
      res.on('data', (d) => (text += d));
      res.on('end', () => ok({ status: res.statusCode ?? 0, body: text }));
    });
    req.on('error', fail);
    req.end(body);
  });
}

describe('browser mode', () => {
  const home = tempHome();
  let pavu: Pavu;
  let url: URL;
  let browser: Browser;

  beforeAll(async () => {
    needDisplay(); // checks the program; browser mode itself runs without a display
    pavu = startPavu(home.dir, ['--serve'], { DISPLAY: '' });
    const line = await waitFor('the address line', () => /^Pavu studio: (http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f]{32})$/m.exec(pavu.output()));
    url = new URL(line[1]);
    browser = await chromium.launch({ executablePath: process.env.PAVU_CHROMIUM || '/usr/bin/chromium', args: CHROMIUM_ARGS });
  });

  afterAll(async () => {
    await browser?.close();
    if (pavu) expect(await stop(pavu)).toEqual({ code: 0, signal: null });
    home.remove();
  });

  it('serves the page, whose runtime calls the host with the token', async () => {
    const page = await browser.newPage();
    await page.goto(url.href);
    await expect.poll(() => page.textContent('[data-testid=version]')).toBe('v0.5.1');
    const outcome = await page.evaluate(async () => {
      const rt = (window as unknown as { pavuRuntime: { call(m: string, a: unknown[]): Promise<unknown> } }).pavuRuntime;
      const info = await rt.call('Studio.AppInfo', []);
      const failure = await rt.call('Studio.Nope', []).catch((e: Error) => e.message);
      return { info, failure };
    });
    expect(outcome.info).toMatchObject({ version: '0.5.1', platform: 'linux' });
    expect(outcome.failure).toBe('method Studio.Nope is not bound');
    await page.close();
  });

  it('refuses calls without the token and requests for a foreign host', async () => {
    const port = Number(url.port);
    const token = url.searchParams.get('token')!;
    const body = JSON.stringify({ method: 'Studio.AppInfo', args: [] });
    const json = { 'Content-Type': 'application/json' };
    expect((await raw(port, '/api/call', json, body)).status).toBe(401);
    expect((await raw(port, '/api/call', { ...json, Authorization: 'Bearer ' + 'f'.repeat(32) }, body)).status).toBe(401);
    expect((await raw(port, `/api/events?token=${'0'.repeat(32)}`, {})).status).toBe(401);
    const good = await raw(port, '/api/call', { ...json, Authorization: `Bearer ${token}` }, body);
    expect(good.status).toBe(200);
    expect(JSON.parse(good.body).result.version).toBe('0.5.1');
    const foreign = await raw(port, '/api/call', { ...json, Authorization: `Bearer ${token}`, Host: `evil.example:${port}` }, body);
    expect(foreign.status).toBe(403);
    expect((await raw(port, '/', { Host: `localhost.evil:${port}` })).status).toBe(403);
  });
});

describe('a per-user folder that cannot be created', () => {
  it('is reported and the program ends with status 1, holding no lock elsewhere', async () => {
    needDisplay();
    const home = tempHome();
    try {
      writeFileSync(join(home.dir, 'afile'), 'a file, not a folder');
      const folder = join(home.dir, 'afile', 'sub');
      const pavu = startPavu(folder, ['--serve'], { DISPLAY: '' });
      expect(await withTimeout(pavu.exited, 30_000, 'the refused start')).toEqual({ code: 1, signal: null });
      expect(pavu.output()).toContain(`Pavu cannot start: cannot create ${folder}: Not a directory\n`);
      expect(pavu.output()).not.toContain('Pavu studio:');
    } finally {
      home.remove();
    }
  });
});
