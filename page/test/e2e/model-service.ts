// A loopback OpenAI-compatible model service for end-to-end tests: a model list at once, and
// chat answers from a queue, streamed piece by piece as server-sent events when asked to,
// else whole after `gapMs`.
import { createServer, type Server } from 'node:http';

export interface Answer {
  pieces: string[];
  gapMs: number;
  /** Answers with this error status after `gapMs` instead, and `message` as its error. */
  status?: number;
  message?: string;
  /** Turns down `stream: true` with a 400, as some relays do; the answer stays queued for the retry. */
  refuseStream?: boolean;
}

export interface Seen {
  body: { model: string; max_tokens: number; stream?: boolean; messages: { role: string; content: string }[] };
  /** The Authorization header. */
  auth?: string;
  /** The request's messages, one a line. */
  user: string;
  stream: boolean;
  finished: boolean;
  /** The caller hung up before the answer ended. */
  aborted: boolean;
}

export interface ModelService {
  queue: Answer[];
  seen: Seen[];
  /** Listens on 127.0.0.1 and gives the base URL (ending in /v1). */
  start(): Promise<string>;
  close(): Promise<void>;
}

const json = { 'Content-Type': 'application/json' };

export function modelService(models: string[] = []): ModelService {
  const queue: Answer[] = [];
  const seen: Seen[] = [];
  const server: Server = createServer((req, res) => {
    let data = '';
    req.on('data', (d) => (data += d));
    req.on('end', () => {
      if (req.method === 'GET' && req.url === '/v1/models') {
        res.writeHead(200, json).end(JSON.stringify({ data: models.map((id) => ({ id })) }));
        return;
      }
      if (req.method !== 'POST' || req.url !== '/v1/chat/completions') return void res.writeHead(404).end();
      const body = JSON.parse(data) as Seen['body'];
      const record: Seen = {
        body,
        auth: req.headers.authorization,
        user: body.messages.map((m) => m.content).join('\n'),
        stream: body.stream === true,
        finished: false,
        aborted: false,
      };
      seen.push(record);
      const answer = queue[0];
      const fail = (status: number, message: string) => void res.writeHead(status, json).end(JSON.stringify({ error: { message } }));
      if (!answer) return fail(500, 'nothing queued');
      if (record.stream && answer.refuseStream) return fail(400, 'stream is not supported');
      queue.shift();
      res.on('close', () => {
        if (!record.finished) record.aborted = true;
      });
      if (answer.status || !record.stream) {
        const whole = setTimeout(() => {
          record.finished = true;
          if (answer.status) fail(answer.status, answer.message ?? 'upstream model crashed while loading its weights from the shared volume');
          else res.writeHead(200, json).end(JSON.stringify({ choices: [{ message: { role: 'assistant', content: answer.pieces.join('') } }] }));
        }, answer.gapMs);
        res.on('close', () => clearTimeout(whole));
        return;
      }
      res.writeHead(200, { 'Content-Type': 'text/event-stream', 'Cache-Control': 'no-cache' });
      let i = 0;
      const timer = setInterval(() => {
        if (i < answer.pieces.length) return void res.write(`data: ${JSON.stringify({ choices: [{ delta: { content: answer.pieces[i++] } }] })}\n\n`);
        clearInterval(timer);
        record.finished = true;
        res.end('data: [DONE]\n\n');
      }, answer.gapMs);
      res.on('close', () => clearInterval(timer));
    });
  });
  return {
    queue,
    seen,
    start: () =>
      new Promise((ok) => server.listen(0, '127.0.0.1', () => ok(`http://127.0.0.1:${(server.address() as { port: number }).port}/v1`))),
    close: () => new Promise((ok) => server.close(() => ok())),
  };
}
