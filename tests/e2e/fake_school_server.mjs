// A small school server for end-to-end tests, on port 5200 of a loopback address of its own.
import { createServer } from 'node:http';

export function startFakeSchoolServer({ host = '127.0.0.9', port = 5200, accounts = {} } = {}) {
  const requests = [];
  const server = createServer((req, res) => {
    let body = '';
    req.on('data', (c) => (body += c));
    req.on('end', () => {
      requests.push({ method: req.method, url: req.url, body, authorization: req.headers.authorization ?? '' });
      const send = (status, value) => {
        res.writeHead(status, { 'Content-Type': 'application/json' });
        res.end(JSON.stringify(value));
      };
      if (req.url === '/health') return send(200, { status: 'ok' });
      if (req.method === 'POST' && req.url === '/api/auth/login') {
        const { phone, login_id, email, password } = JSON.parse(body || '{}');
        const id = phone ?? login_id ?? email;
        const account = accounts[id];
        if (!account || account.password !== password) return send(401, { error: '아이디 또는 비밀번호가 올바르지 않습니다.' });
        return send(200, {
          token: account.token,
          refresh_token: 'refresh-' + account.token,
          user: { id: 'u-1', name: account.name, role: 'teacher', grade: 3, class_num: 2, school: { name: '한빛초등학교', code: 'S123' } },
        });
      }
      if (req.url.startsWith('/api/core/users')) return send(200, { ok: true });
      return send(404, { error: 'not found' });
    });
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, () =>
      resolve({
        host,
        base: `http://${host}:${port}`,
        requests,
        close: () => new Promise((r) => server.close(() => r())),
      }),
    );
  });
}
