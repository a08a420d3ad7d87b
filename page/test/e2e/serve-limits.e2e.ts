// Browser mode (pavu --serve) against a local program without the token: request heads
// that never end, slow and idle connections, and call bodies that are costly to read. The
// page's own calls must keep working, and the program must stay small.
import { request } from 'node:http';
import { connect, type Socket } from 'node:net';
import { readFileSync } from 'node:fs';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { needDisplay, startPavu, stop, tempHome, waitFor, type Pavu } from './host-process';

// The most memory the program has held so far, in MB.
function peakMemoryMB(pid: number): number {
  const m = /VmHWM:\s+(\d+) kB/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'));
  return m ? Number(m[1]) / 1024 : NaN;
}

function open(port: number): Promise<Socket> {
  return new Promise((ok, fail) => {
    const s = connect(port, '127.0.0.1', () => ok(s));
    s.on('error', fail);
  });
}

// Writes `head`, then `filler` again and again until `limit` bytes went out or the server
// closed the connection; how much went out, and whether the server closed it.
async function sendUntilClosed(port: number, head: string, filler: Buffer, limit: number) {
  const s = await open(port);
  let closed = false;
  s.removeAllListeners('error');
  s.on('error', () => (closed = true));
  s.on('close', () => (closed = true));
  s.on('data', () => {});
  s.write(head);
  let sent = head.length;
  while (!closed && sent < limit) {
    if (!s.write(filler)) {
      await new Promise<void>((ok) => {
        const done = () => ok();
        s.once('drain', done);
        s.once('close', done);
        setTimeout(done, 5000);
      });
    }
    sent += filler.length;
  }
  s.destroy();
  return { sent, closed };
}

type Reply = { status: number; headers: Record<string, string | string[] | undefined>; body: string; ms: number };

function call(port: number, token: string, body: string | Buffer, path = '/api/call'): Promise<Reply> {
  const t0 = Date.now();
  return new Promise((ok, fail) => {
    const req = request(
      { host: '127.0.0.1', port, path, method: 'POST', headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' } },
      (res) => {
        let text = '';
        res.on('data', (d) => (text += d));
        res.on('end', () => ok({ status: res.statusCode ?? 0, headers: res.headers, body: text.trim(), ms: Date.now() - t0 }));
      },
    );
    req.setTimeout(60_000, () => req.destroy(new Error('no answer in 60 s')));
    req.on('error', fail);
    req.end(body);
  });
}

function get(port: number, path: string): Promise<Reply> {
  const t0 = Date.now();
  return new Promise((ok, fail) => {
    request({ host: '127.0.0.1', port, path }, (res) => {
      let text = '';
      res.on('data', (d) => (text += d));
      res.on('end', () => ok({ status: res.statusCode ?? 0, headers: res.headers, body: text, ms: Date.now() - t0 }));
    })
      .on('error', fail)
      .end();
  });
}

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

describe('browser mode under load from without', () => {
  const home = tempHome();
  let pavu: Pavu;
  let port: number;
  let token: string;
  const appInfo = JSON.stringify({ method: 'Studio.AppInfo', args: [] });

  beforeAll(async () => {
    needDisplay();
    pavu = startPavu(home.dir, ['--serve'], { DISPLAY: '' });
    const m = await waitFor('the address line', () => /Pavu studio: http:\/\/127\.0\.0\.1:(\d+)\/\?token=([0-9a-f]{32})/.exec(pavu.output()));
    port = Number(m[1]);
    token = m[2];
  });

  afterAll(async () => {
    if (pavu) expect(await stop(pavu)).toEqual({ code: 0, signal: null });
    home.remove();
  });

  it('bounds request heads as their bytes arrive', async () => {
    const line = Buffer.alloc(1 << 20, 'a');
    const headers = Buffer.from('X-A: 1\r\n'.repeat(1 << 17));
    const attacks = [
      { what: 'a header line without end', head: 'GET / HTTP/1.1\r\nX-Long: ', filler: line },
      { what: 'a request line without end', head: 'GET /', filler: line },
      { what: 'short header lines without end', head: 'GET / HTTP/1.1\r\n', filler: headers },
    ];
    for (const a of attacks) {
      const { sent, closed } = await sendUntilClosed(port, a.head, a.filler, 400 << 20);
      expect(closed, a.what).toBe(true);
      expect(sent, a.what).toBeLessThan(64 << 20);
    }
    const peak = peakMemoryMB(pavu.proc.pid!);
    console.log(`peak memory after oversized heads: ${peak.toFixed(0)} MB`);
    expect(peak).toBeLessThan(200);
    const ok = await call(port, token, appInfo);
    expect(ok.status).toBe(200);
    expect(JSON.parse(ok.body).result.platform).toBe('linux');
  }, 120_000);

  it('sends no referrer on any answer', async () => {
    const answers = [await get(port, '/'), await get(port, '/nothing.js'), await call(port, 'wrong', appInfo), await call(port, token, appInfo)];
    for (const a of answers) expect(a.headers['referrer-policy']).toBe('no-referrer');
  });

  it('keeps answering the page while slow and idle connections pile up', async () => {
    const sockets: Socket[] = [];
    const closedAt: number[] = [];
    const t0 = Date.now();
    for (let i = 0; i < 100; i++) {
      const s = await open(port);
      s.on('error', () => {});
      s.on('close', () => (closedAt[i] = Date.now() - t0));
      s.write('GET / HTTP/1.1\r\n');
      sockets.push(s);
    }
    const trickle = setInterval(() => sockets.slice(0, 100).forEach((s) => s.writable && s.write('X-Slow: 1\r\n')), 1000);
    for (let i = 0; i < 2000; i++) {
      const s = await open(port).catch(() => null);
      if (!s) continue;
      s.on('error', () => {});
      sockets.push(s);
    }
    try {
      const answers: Reply[] = [];
      for (let i = 0; i < 4; i++) {
        answers.push(await call(port, token, appInfo));
        await sleep(2000);
      }
      for (const a of answers) {
        expect(a.status).toBe(200);
        expect(a.ms).toBeLessThan(3000);
      }
      // A head that never ends is cut off after its time (10 s), however slowly it trickles.
      await waitFor('the slow connections to be closed', () => closedAt.filter((t) => t !== undefined).length === 100, 15_000);
      expect(Math.max(...closedAt.slice(0, 100))).toBeLessThan(13_000);
    } finally {
      clearInterval(trickle);
      sockets.forEach((s) => s.destroy());
    }
  }, 120_000);

  it('reads costly call bodies quickly and in little memory', async () => {
    const empties = (n: number) => Buffer.from(`{"method":"Studio.AppInfo","args":[[${'{},'.repeat(n)}{}]]}`);
    const small = await call(port, token, empties(100_000));
    expect(small.status).toBe(200);
    expect(small.ms).toBeLessThan(2000);
    const huge = await call(port, token, empties(22_000_000)); // 64 MB
    expect(huge.status).toBe(400);
    expect(huge.ms).toBeLessThan(20_000);
    const peak = peakMemoryMB(pavu.proc.pid!);
    console.log(`peak memory after a 64 MB body of empty objects: ${peak.toFixed(0)} MB`);
    expect(peak).toBeLessThan(200);
  }, 120_000);
});
