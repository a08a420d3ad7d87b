// A stand-in for the public font sources: serves the built harness page and, under
// the mirror paths, stylesheets and font files that load, fail or never answer.
import { createServer, type IncomingMessage, type ServerResponse } from 'node:http';
import { readFile } from 'node:fs/promises';
import path from 'node:path';

export type Route =
  | { kind: 'css'; family: string; weight?: number }
  | { kind: 'font' }
  | { kind: 'fail' }
  | { kind: 'hang' };

const TYPES: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
};

export interface FontServer {
  url: string;
  /** Paths requested under the source prefixes, in order. */
  log: string[];
  /** Behaviour per path prefix (first match wins); unmatched source paths fail. */
  routes: Array<[string, Route]>;
  close(): Promise<void>;
}

const SOURCE_PREFIXES = ['/mirror-a/', '/mirror-b/', '/font-service/', '/google-fonts/'];

export async function startFontServer(siteDir: string, fontFile: string): Promise<FontServer> {
  const font = await readFile(fontFile);
  const hanging = new Set<ServerResponse>();
  const state: FontServer = { url: '', log: [], routes: [], close: async () => {} };

  const answer = (route: Route | undefined, res: ServerResponse) => {
    switch (route?.kind) {
      case 'css': {
        const weights = route.weight ? [route.weight] : [400, 500, 700];
        const rules = weights.map((w) =>
          `@font-face{font-family:"${route.family}";src:url(/files/test.ttf) format("truetype");font-weight:${w};font-style:normal}`);
        res.writeHead(200, { 'content-type': 'text/css' }).end(rules.join('\n'));
        return;
      }
      case 'font':
        res.writeHead(200, { 'content-type': 'font/ttf' }).end(font);
        return;
      case 'hang':
        hanging.add(res);
        return;
      default:
        res.writeHead(404).end();
    }
  };

  const server = createServer(async (req: IncomingMessage, res: ServerResponse) => {
    const pathname = decodeURIComponent(new URL(req.url ?? '/', 'http://x').pathname);
    if (SOURCE_PREFIXES.some((p) => pathname.startsWith(p))) {
      state.log.push(pathname + (new URL(req.url ?? '/', 'http://x').search));
      answer(state.routes.find(([prefix]) => pathname.startsWith(prefix))?.[1], res);
      return;
    }
    if (pathname === '/files/test.ttf') {
      state.log.push(pathname);
      answer({ kind: 'font' }, res);
      return;
    }
    const file = path.resolve(siteDir, pathname.replace(/^\/+/, ''));
    if (!file.startsWith(path.resolve(siteDir) + path.sep)) {
      res.writeHead(403).end();
      return;
    }
    try {
      const body = await readFile(file);
      res.writeHead(200, { 'content-type': TYPES[path.extname(file)] ?? 'application/octet-stream' }).end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address() as { port: number };
  state.url = `http://127.0.0.1:${port}/`;
  state.close = () => {
    hanging.forEach((res) => res.destroy());
    server.closeAllConnections();
    return new Promise((resolve) => server.close(() => resolve()));
  };
  return state;
}
