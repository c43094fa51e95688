// A small student web service for end-to-end tests, on a loopback address of its own. The page
// reaches it through the program's relay, which the program points at the student web address of
// its endpoint list: the fake serves that list too (`endpointsUrl`, for ENDPOINTS_METADATA_URL).
// Every call needs the teacher's bearer token.
import { createServer } from 'node:http';
import { launchBrowser } from './harness.mjs';

// The host of the service's address as the interface is built with it.
export const kLumetBase = (process.env.VITE_LUMET_BASE ?? 'https://lumet.kestrowan.app').replace(/\/$/, '');
export const kLumetHost = new URL(kLumetBase).hostname;

const kBodyLimit = 32 << 20;

function readBody(req, onBody) {
  const chunks = [];
  let size = 0;
  req.on('data', (c) => {
    size += c.length;
    if (size > kBodyLimit) req.destroy();
    else chunks.push(c);
  });
  req.on('end', () => onBody(Buffer.concat(chunks)));
}

// `token` is the bearer token the teacher's calls must carry; `endpoints` the other addresses of
// the endpoint list it serves.
export async function startFakeLumet({ host, token, port = 0, endpoints = {} }) {
  const origin = null;
  const state = {
    nextId: 100,
    assignments: new Map(),
    uploads: [],
    rewards: [],
    // Every `grades` object posted, in order.
    gradePosts: [],
    preflights: [],
    requests: [],
    submissions: new Map(),
  };

  const corsHeaders = (req) =>
    req.headers.origin === origin
      ? {
          'Access-Control-Allow-Origin': origin,
          'Access-Control-Allow-Methods': 'GET, POST, PUT, OPTIONS',
          'Access-Control-Allow-Headers': 'Authorization, Content-Type',
          'Access-Control-Max-Age': '600',
          Vary: 'Origin',
        }
      : {};

  const summary = (a) => ({
    id: a.id,
    title: a.title,
    description: a.description,
    status: a.status,
    created_at: a.created_at,
    payload_json: { activity_type: a.activity_type, questions_json: a.questions_json },
  });

  function route(method, path, body, rawBody) {
    let m;
    if (method === 'GET' && path === '/api/assignments') return [200, [...state.assignments.values()].map(summary)];
    if (method === 'POST' && path === '/api/assignments/upload') {
      const text = rawBody.toString('utf8');
      const name = /filename="([^"]*)"/.exec(text)?.[1] ?? '';
      const mime = /Content-Type: ([^\r\n]+)/i.exec(text)?.[1] ?? 'application/octet-stream';
      state.uploads.push({ name, size: rawBody.length });
      return [200, { name, mime, url: `https://files.${kLumetHost}/${state.uploads.length}/${encodeURIComponent(name)}`, size: rawBody.length, hash: `h${state.uploads.length}` }];
    }
    if (method === 'POST' && path === '/api/assignments') {
      const id = String(state.nextId++);
      state.assignments.set(id, { ...body, id, status: 'draft', created_at: '2026-03-02T01:00:00Z', published: 0 });
      return [201, { id }];
    }
    if ((m = /^\/api\/assignments\/([^/]+)$/.exec(path))) {
      const a = state.assignments.get(decodeURIComponent(m[1]));
      if (!a) return [404, { error: 'not_found' }];
      if (method === 'GET') return [200, { title: a.title, background_images_json: a.background_images_json, questions_json: a.questions_json }];
      if (method === 'PUT') {
        Object.assign(a, { title: body.title, background_images_json: body.background_images_json, questions_json: body.questions_json });
        return [200, { ok: true }];
      }
    }
    if (method === 'POST' && (m = /^\/api\/assignments\/([^/]+)\/publish$/.exec(path))) {
      const a = state.assignments.get(decodeURIComponent(m[1]));
      if (!a || body.publish !== true) return [400, { error: 'bad_request' }];
      a.status = 'published';
      a.published += 1;
      return [200, { ok: true }];
    }
    if ((m = /^\/api\/derezor\/assignments\/([^/]+)\/results$/.exec(path))) {
      const id = decodeURIComponent(m[1]);
      const a = state.assignments.get(id);
      if (!a) return [404, { error: 'not_found' }];
      const submissions = state.submissions.get(id) ?? [];
      if (method === 'GET') {
        return [200, {
          assignment: { title: a.title, subject_tag: '과학', background_images_json: a.background_images_json, payload_json: { activity_type: a.activity_type, questions_json: a.questions_json } },
          submissions,
        }];
      }
      if (method === 'POST') {
        state.gradePosts.push(body.grades);
        // Replaces each submission's grade object whole, the harshest way a service may store it.
        for (const [sid, grades] of Object.entries(body.grades ?? {})) {
          const s = submissions.find((x) => String(x.id) === sid);
          if (s) s.subjective_grades_json = grades;
        }
        return [200, { ok: true }];
      }
    }
    if (method === 'POST' && path === '/api/derezor/growth/reward') {
      state.rewards.push(body);
      return [200, { ok: true }];
    }
    return [404, { error: 'not_found' }];
  }

  let base = '';
  const server = createServer((req, res) => {
    const path = new URL(req.url, 'http://x').pathname;
    if (req.method === 'GET' && path === '/endpoints') {
      res.writeHead(200, { 'Content-Type': 'application/json' });
      return res.end(JSON.stringify({ version: 1, updated_at: '', ttl_seconds: 900, endpoints: { ...endpoints, student_web: base } }));
    }
    if (req.method === 'OPTIONS') {
      state.preflights.push({ path, origin: req.headers.origin, method: req.headers['access-control-request-method'] });
      res.writeHead(204, corsHeaders(req));
      return res.end();
    }
    readBody(req, (raw) => {
      let body = {};
      const type = req.headers['content-type'] ?? '';
      if (type.startsWith('application/json')) {
        try {
          body = JSON.parse(raw.toString('utf8') || '{}');
        } catch {
          body = {};
        }
      }
      state.requests.push({ method: req.method, path, authorization: req.headers.authorization, contentType: type });
      const [status, value] = req.headers.authorization === `Bearer ${token}` ? route(req.method, path, body, raw) : [401, { error: 'unauthorized' }];
      res.writeHead(status, { 'Content-Type': 'application/json; charset=utf-8', ...corsHeaders(req) });
      res.end(JSON.stringify(value));
    });
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, resolve);
  });
  base = `http://${host}:${server.address().port}`;
  return {
    state,
    base,
    endpointsUrl: `${base}/endpoints`,
    // Submissions the students have handed in for one assignment.
    addSubmissions(id, list) {
      state.submissions.set(String(id), list);
    },
    close: () =>
      new Promise((resolve) => {
        server.closeAllConnections();
        server.close(() => resolve());
      }),
  };
}

// Chromium that resolves no outside name at all: a request the page made to the service itself
// would find nothing.
export function lumetBrowser() {
  return launchBrowser({
    args: ['--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE localhost, EXCLUDE 127.*'],
  });
}

// A window of 1280 by 800.
export async function lumetPage(browser) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, locale: 'ko-KR' });
  return { context, page: await context.newPage() };
}
