// A local model server for end-to-end tests: /api/tags and a deterministic /api/embeddings whose
// vectors come from the prompt's character bigrams (the same rule as the C++ fake), so texts
// that share words come out close.
import { createServer } from 'node:http';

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

export function startFakeModelServer({ host, port = 11434, dimension = 64 } = {}) {
  const embeddings = [];
  const server = createServer((req, res) => {
    let body = '';
    req.on('data', (c) => {
      body += c;
      if (body.length > 1 << 20) req.destroy();
    });
    req.on('end', () => {
      const send = (status, value) => {
        res.writeHead(status, { 'Content-Type': 'application/json; charset=utf-8' });
        res.end(JSON.stringify(value));
      };
      if (req.url === '/api/tags') return send(200, { models: [{ name: 'nomic-embed-text', size: 1, modified_at: '' }] });
      if (req.url === '/api/embeddings' && req.method === 'POST') {
        let prompt = '';
        try {
          prompt = JSON.parse(body).prompt ?? '';
        } catch {}
        embeddings.push(prompt);
        return send(200, { embedding: bigramEmbedding(prompt, dimension) });
      }
      send(404, { error: 'not found' });
    });
  });
  return new Promise((res, rej) => {
    server.on('error', rej);
    server.listen(port, host, () =>
      res({
        url: `http://${host}:${server.address().port}`,
        embeddings,
        close: () => new Promise((done) => server.close(done)),
      }),
    );
  });
}
