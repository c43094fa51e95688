// A small local model server for end-to-end tests: /api/tags lists one model, /api/chat answers
// with `answer(prompt)` and hands the proofreading passes their sentence back unchanged.
import { createServer } from 'node:http';
import { readRequestBody } from './request_body.mjs';

const kProofreadHead = '당신은 문장 교정 전문가입니다.';

export function startFakeLocalModel({ host, port = 11434, model = 'qwen2.5:1.5b', answer }) {
  const prompts = [];
  const server = createServer((req, res) => {
    readRequestBody(req, (body) => {
      const send = (status, value) => {
        res.writeHead(status, { 'Content-Type': 'application/json; charset=utf-8' });
        res.end(JSON.stringify(value));
      };
      const path = new URL(req.url, 'http://x').pathname;
      if (path === '/api/tags') {
        return send(200, { models: [{ name: model, model, size: 986_000_000, modified_at: '2026-01-05T10:00:00+09:00' }] });
      }
      if (path === '/api/chat' && req.method === 'POST') {
        let request;
        try {
          request = JSON.parse(body);
        } catch {
          return send(400, { error: 'bad request' });
        }
        const user = [...(request.messages ?? [])].reverse().find((m) => m.role === 'user')?.content ?? '';
        let text;
        if (user.startsWith(kProofreadHead)) {
          text = user.slice(user.indexOf('\n\n') + 2);
        } else {
          prompts.push(user);
          text = answer(user);
        }
        return send(200, { model: request.model, message: { role: 'assistant', content: text }, done: true });
      }
      return send(404, { error: 'not found' });
    });
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, () =>
      resolve({ address: `${host}:${port}`, prompts, close: () => new Promise((r) => server.close(() => r())) }),
    );
  });
}
