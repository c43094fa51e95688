// A small local model server for end-to-end tests and the first-chunk benchmark. A streamed chat
// takes the next queued script: its pieces go out one JSON line at a time, each when the test
// sends it, so a test decides exactly what the program has received. Unstreamed chats (the
// proofreading passes) answer at once. /api/embeddings is deterministic: vectors come from the
// prompt's character bigrams (the same rule as the C++ fake), so texts that share words come out close.
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { readRequestBody } from './request_body.mjs';

export function bigramEmbedding(text, dimension) {
  const v = new Array(dimension).fill(0);
  const chars = [...text];
  const enc = new TextEncoder();
  for (let i = 0; i + 1 < chars.length; i++) {
    if (/\s/u.test(chars[i]) || /\s/u.test(chars[i + 1])) continue;
    let h = 2166136261;
    for (const b of enc.encode(chars[i] + chars[i + 1])) h = Math.imul(h ^ b, 16777619) >>> 0;
    v[h % dimension] += 1;
  }
  return v;
}

export const now = () => performance.timeOrigin + performance.now();

// The last user message of a chat request: what the model is asked now.
export function lastUserText(request) {
  return [...(request.messages ?? [])].reverse().find((m) => m.role === 'user')?.content ?? '';
}

function line(piece, done = false) {
  const object = { model: 'fake', created_at: '2025-01-01T00:00:00Z', message: { role: 'assistant', content: piece }, done };
  return `${JSON.stringify(object)}\n`;
}

// One queued streamed answer, driven by the test.
class ScriptedStream {
  constructor() {
    this.started = new Promise((resolve) => (this.onStart = resolve));
    this.closed = new Promise((resolve) => (this.onClose = resolve));
    this.sent = [];
  }
  attach(request, res) {
    this.request = request;
    this.res = res;
    res.writeHead(200, { 'Content-Type': 'application/x-ndjson' });
    res.flushHeaders();
    res.on('close', () => this.onClose());
    this.onStart(request);
  }
  // Sends one piece and answers the time it left.
  send(piece) {
    const at = now();
    this.res.write(line(piece));
    this.sent.push(piece);
    return at;
  }
  end() {
    this.res.end(line('', true));
  }
}

export async function startFakeModelServer({
  host,
  port = 0,
  proofread = (text) => text,
  // Unstreamed chats whose user text this accepts are answered with a server error.
  refuse = () => false,
  dimension = 64,
  models = ['qwen2.5:1.5b'],
  // Unstreamed chats: the answer text for a request, or undefined to proofread as above.
  chat = () => undefined,
  // /api/generate: the `response` text for a request.
  generate = () => '',
  // When set, the model list lives in this JSON file (names), read on each request, so the fake
  // `ollama pull` and a restarted server see the same list; /api/delete removes from it.
  modelsFile,
} = {}) {
  const listModels = () => (modelsFile && existsSync(modelsFile) ? JSON.parse(readFileSync(modelsFile, 'utf8')) : models);
  const requests = [];
  const embeddings = [];
  const queued = [];
  const server = createServer((req, res) => {
    readRequestBody(req, (body) => {
      const path = new URL(req.url, 'http://x').pathname;
      let request = {};
      try {
        request = JSON.parse(body || '{}');
      } catch {
        // recorded as it came
      }
      requests.push({ method: req.method, path, body: request });
      const json = (status, value) => {
        res.writeHead(status, { 'Content-Type': 'application/json' });
        res.end(JSON.stringify(value));
      };
      if (path === '/api/tags') {
        return json(200, { models: listModels().map((name) => ({ name, size: modelsFile ? 986_061_892 : 1, modified_at: '2025-01-01T00:00:00Z' })) });
      }
      if (path === '/api/delete' && req.method === 'DELETE') {
        const list = listModels();
        if (!list.includes(request.name)) return json(404, { error: `model '${request.name}' not found` });
        const rest = list.filter((n) => n !== request.name);
        if (modelsFile) writeFileSync(modelsFile, JSON.stringify(rest));
        else models = rest;
        res.writeHead(200);
        return res.end();
      }
      if (path === '/api/embeddings' && req.method === 'POST') {
        const prompt = request.prompt ?? '';
        embeddings.push(prompt);
        return json(200, { embedding: bigramEmbedding(prompt, dimension) });
      }
      if (path === '/api/generate' && req.method === 'POST') {
        return json(200, { model: request.model, response: generate(request), done: true });
      }
      if (path !== '/api/chat' || req.method !== 'POST') return json(404, { error: 'not found' });
      if (request.stream === false) {
        const user = (request.messages ?? []).find((m) => m.role === 'user')?.content ?? '';
        if (refuse(user)) return json(500, { error: 'model runner has unexpectedly stopped' });
        const content = chat(request) ?? proofread(user);
        return json(200, { model: request.model, message: { role: 'assistant', content }, done: true });
      }
      const script = queued.shift();
      if (!script) return json(500, { error: 'no scripted answer' });
      script.attach(request, res);
    });
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, resolve);
  });
  return {
    url: `http://${host}:${server.address().port}`,
    requests,
    embeddings,
    // The answer of the next streamed chat.
    queueStream() {
      const script = new ScriptedStream();
      queued.push(script);
      return script;
    },
    close: () =>
      new Promise((resolve) => {
        server.closeAllConnections();
        server.close(() => resolve());
      }),
  };
}
