// A small cloud for end-to-end tests on a loopback address of its own: the endpoint metadata that
// names it as sync and admin server, the personal accounts (code "123456" verifies), the roster
// copy of each account, and the administrative web service's announcements.
import { createServer } from 'node:http';
import { jsonSender, readRequestBody } from './request_body.mjs';

export const kVerificationCode = '123456';

// `accounts` maps an e-mail to { password, name, verified }; `announcements` is what
// /api/announcements/active lists. `deviceSession(entry, body)` answers the student-device
// session as [status, body]; by default it accepts the code it was sent. Every accepted or refused
// session request is kept in `deviceSessions` with its authorization and body.
export function startFakeSyncServer({ host, accounts = {}, announcements = [], deviceSession } = {}) {
  const requests = [];
  const deviceSessions = [];
  const tokens = new Map();
  const known = new Map(Object.entries(accounts).map(([email, a]) => [email, { ...a, copy: '' }]));
  let base = '';
  const server = createServer((req, res) => {
    readRequestBody(req, (raw) => {
      const url = new URL(req.url, 'http://x');
      const entry = { method: req.method, path: url.pathname, query: url.search, body: raw, authorization: req.headers.authorization ?? '' };
      requests.push(entry);
      const send = jsonSender(res);
      if (req.method === 'OPTIONS') return send(204, {});
      let body = {};
      try {
        body = raw ? JSON.parse(raw) : {};
      } catch {
        return send(400, { error: 'bad request' });
      }
      const signIn = (email, account) => {
        const token = `sync-tok-${tokens.size + 1}`;
        tokens.set(`Bearer ${token}`, email);
        return send(200, { token, email, name: account.name, school_name: account.school_name ?? '' });
      };
      const byToken = () => known.get(tokens.get(entry.authorization));
      switch (`${req.method} ${url.pathname}`) {
        case 'GET /endpoints':
          return send(200, {
            version: 1,
            updated_at: '2026-12-01T00:00:00Z',
            ttl_seconds: 3600,
            endpoints: { sync: base, admin: base, update: base, student_web: base },
          });
        case 'POST /api/personal/signup':
          if (known.has(body.email)) return send(409, { error: '이미 가입된 이메일입니다.' });
          known.set(body.email, { password: body.password, name: body.name, school_name: body.school_name, verified: false, copy: '' });
          return send(201, { message: '인증 코드를 보냈습니다.' });
        case 'POST /api/personal/resend-code':
          return send(200, { message: 'ok' });
        case 'POST /api/personal/verify': {
          const account = known.get(body.email);
          if (!account || body.code !== kVerificationCode) return send(400, { error: '인증 코드가 올바르지 않습니다.' });
          account.verified = true;
          return signIn(body.email, account);
        }
        case 'POST /api/personal/login': {
          const account = known.get(body.email);
          if (!account || account.password !== body.password) return send(401, { error: '이메일 또는 비밀번호가 올바르지 않습니다.' });
          if (!account.verified) return send(403, { error: '이메일 인증이 필요합니다.', needs_verification: true });
          return signIn(body.email, account);
        }
        case 'POST /api/personal/sync/push': {
          const account = byToken();
          if (!account) return send(401, { error: 'unauthorized' });
          account.copy = body.data_json ?? '';
          return send(200, { ok: true });
        }
        case 'GET /api/personal/sync/pull': {
          const account = byToken();
          if (!account) return send(401, { error: 'unauthorized' });
          return send(200, { data_json: account.copy });
        }
        case 'GET /api/announcements/active':
          return send(200, { announcements });
        case 'POST /api/sync/device/session':
          deviceSessions.push({ authorization: entry.authorization, body });
          return send(...(deviceSession ? deviceSession(entry, body) : [200, { code: body.code }]));
        default:
          return send(404, { error: 'not found' });
      }
    });
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, host, () => {
      base = `http://${host}:${server.address().port}`;
      resolve({
        base,
        requests,
        deviceSessions,
        close: () =>
          new Promise((r) => {
            server.close(() => r());
            server.closeAllConnections();
          }),
      });
    });
  });
}
