// A small school server for end-to-end tests, on port 5200 of a loopback address of its own
// (the pages address the school server at port 5200 of the host the teacher types).
import { createServer } from 'node:http';
import { jsonSender, readRequestBody } from './request_body.mjs';
import { launchBrowser, makeProfile, startProgram, tearDown } from './harness.mjs';

const kUser = {
  id: 'u-7',
  name: '김교사',
  role: 'derezor',
  department: '3학년부',
  grade: 3,
  class_num: 2,
  school: { name: '케스트로완초등학교', code: 'S0001' },
};

// `accounts` maps an identifier (phone or login id, as the program sends it) to
// { password, token }. `writes(req)` answers the roster writes under /api/core/users: it
// returns [status, body]; by default every write succeeds. `routes` maps "METHOD /path" to a
// function of the request entry that returns [status, body] for further paths. `students` is what
// the student list (GET /api/core/users) answers in `users`. `files` maps a path as sent
// (percent-encoding kept) to the bytes a GET of it answers. `aiProxy(entry)` answers the cloud AI
// proxy's POST /api/ai/proxy/chat: a text becomes the reply's message content, [status, body] is
// sent as it stands, and a promise is awaited first (a test may hold the reply there).
// `knowledgeSync(entry)` answers the dashboard's GET /api/plugins/knowledge/sync ({ all_ids,
// updated_docs }); `announcements(entry)` the list of GET /api/plugins/announcement, the entry
// then carrying the request's `query`.
export function startFakeSchoolServer({ host, port = 5200, accounts = {}, writes, routes = {}, students, files = {}, aiProxy, knowledgeSync, announcements, velmora } = {}) {
  const requests = [];
  const server = createServer((req, res) => {
    readRequestBody(req, (body) => {
      const path = new URL(req.url, 'http://x').pathname;
      const entry = { method: req.method, path, body, authorization: req.headers.authorization ?? '' };
      requests.push(entry);
      const send = jsonSender(res);
      if (req.method === 'OPTIONS') {
        res.setHeader('Access-Control-Allow-Methods', 'GET, POST, PUT, DELETE');
        return send(204, {});
      }
      if (path === '/health') return send(200, { status: 'ok' });
      if (path === '/api/auth/login' && req.method === 'POST') {
        let request = {};
        try {
          request = JSON.parse(body);
        } catch {
          return send(400, { error: 'bad request' });
        }
        const account = accounts[request.phone ?? request.login_id];
        if (!account || account.password !== request.password) {
          return send(401, { error: '아이디 또는 비밀번호가 올바르지 않습니다' });
        }
        return send(200, { token: account.token, refresh_token: `refresh-${account.token}`, user: account.user ?? kUser });
      }
      if (req.method === 'GET' && Object.hasOwn(files, path)) {
        res.writeHead(200, { 'Content-Type': 'application/octet-stream' });
        return res.end(files[path]);
      }
      if (path === '/api/ai/proxy/chat' && req.method === 'POST' && aiProxy) {
        return Promise.resolve(aiProxy(entry)).then((answer) => {
          if (Array.isArray(answer)) return send(...answer);
          return send(200, { message: { role: 'assistant', content: answer } });
        });
      }
      // The dashboard's document sync and the announcements it indexes.
      if (req.method === 'GET' && path === '/api/plugins/knowledge/sync' && knowledgeSync) return send(200, knowledgeSync(entry));
      if (req.method === 'GET' && path === '/api/plugins/announcement' && announcements) {
        entry.query = new URL(req.url, 'http://x').search;
        return send(200, { announcements: announcements(entry) });
      }
      const route = routes[`${req.method} ${path}`];
      if (route) return send(...route(entry));
      if (velmora && velmora.handle(entry, req.url, send)) return undefined;
      if (path === '/api/plugins/velmora/sign') return send(200, []);
      if (path === '/api/core/users' && req.method === 'GET' && students) return send(200, { users: students });
      if (path.startsWith('/api/core/users') && req.method !== 'GET') {
        const [status, value] = writes ? writes(entry) : [200, { ok: true }];
        return send(status, value);
      }
      return send(404, { error: 'not found' });
    });
  });
  if (velmora) server.on('upgrade', (req, socket) => velmora.upgrade(req, socket));
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, () =>
      resolve({
        host,
        base: `http://${host}:${port}`,
        requests,
        // Kept-alive connections of a program still running would hold the close open.
        close: () =>
          new Promise((r) => {
            server.close(() => r());
            server.closeAllConnections();
            velmora?.closeSockets();
          }),
      }),
    );
  });
}

// Signs in through the real school sign-in screen, from the mode choice to the signed-in frame.
// After a restart the stored mode leads straight to the sign-in screen: pass `modeChosen`.
// `landing` is the locator of what the frame shows first when that is not the dashboard's greeting.
export async function signInAtSchool(page, { host, id, password, modeChosen = false }, landing = null) {
  if (!modeChosen) await page.getByRole('button', { name: '학교용으로 시작' }).click();
  await page.getByLabel('서버 접속 주소 (IP)').fill(host);
  await page.getByText('연결됨').waitFor();
  await page.getByLabel('이메일 또는 전화번호').fill(id);
  await page.getByLabel('비밀번호', { exact: true }).fill(password);
  await page.getByRole('button', { name: '로그인', exact: true }).click();
  await (landing ?? page.getByText(`안녕하세요, ${kUser.name}`)).waitFor();
}

// A loopback page (as `loopbackPage` gives it) of `program`, signed in at school as `teacher`.
export async function signedInPage(browser, program, teacher) {
  const opened = await loopbackPage(browser);
  await opened.page.goto(program.launchUrl, { waitUntil: 'domcontentloaded' });
  await signInAtSchool(opened.page, teacher);
  return opened;
}

// Opens a page from the sidebar; the student pages may first ask for the sign-in password again,
// which is given when asked.
export async function openSidebarPage(page, label, password) {
  await page.locator('.sidebar').getByText(label, { exact: true }).click();
  const check = page.getByRole('dialog');
  if (await check.getByLabel('로그인 비밀번호').isVisible().catch(() => false)) {
    await check.getByLabel('로그인 비밀번호').fill(password);
    await check.getByRole('button', { name: '잠금 해제' }).click();
    await check.waitFor({ state: 'detached' });
  }
}

// A page that reaches only loopback addresses: every outside address is unreachable.
// `foreign(origin)` lists every request and socket the browser opened to an origin other than
// `origin` (the program's): the page reaches the servers only through the program's relay.
export async function loopbackPage(browser) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, locale: 'ko-KR' });
  await context.route('**/*', (route) => {
    const hostname = new URL(route.request().url()).hostname;
    return hostname === 'localhost' || hostname.startsWith('127.') ? route.continue() : route.abort();
  });
  const opened = [];
  context.on('request', (request) => opened.push(request.url()));
  const watchSockets = (p) => p.on('websocket', (socket) => opened.push(socket.url()));
  context.on('page', watchSockets);
  const page = await context.newPage();
  watchSockets(page);
  const foreign = (origin) => {
    const own = new URL(origin);
    return opened.filter((url) => {
      const u = new URL(url);
      if (!/^(https?|wss?):$/.test(u.protocol)) return false;
      return u.host !== own.host;
    });
  };
  return { context, page, foreign };
}

// Everything a test of the signed-in frame needs: the school server of one teacher
// ({ host, id, password }, with the class list `students` and further `routes` when given), the
// program on a profile of its own (with the extra environment `env`), and a browser. `restart`
// starts the program again on the same profile.
export async function startSchoolScene(teacher, { students, routes, env } = {}) {
  const profile = makeProfile();
  const school = await startFakeSchoolServer({
    host: teacher.host,
    accounts: { [teacher.id]: { password: teacher.password, token: `tok-${teacher.host}` } },
    students,
    routes,
  });
  const browser = await launchBrowser();
  const scene = {
    browser,
    program: await startProgram({ profile, env }),
    school,
    async restart() {
      await scene.program.stop();
      scene.program = await startProgram({ profile, env });
      return scene.program;
    },
    close: () => tearDown(browser, scene.program, school, profile),
  };
  return scene;
}

// The knowledge documents and quick links of the school server, kept in memory: `docs` and
// `links` are the stored lists, `routes` goes into the server's `routes`.
export function knowledgeAndLinkRoutes() {
  const docs = [];
  const links = [];
  let next = 1;
  const routes = {
    'GET /api/plugins/knowledge/docs': () => [200, docs],
    'POST /api/plugins/knowledge/docs': (entry) => {
      const request = JSON.parse(entry.body);
      const doc = {
        id: `kd-${next++}`,
        title: request.title,
        source_type: request.source_type,
        original_filename: request.original_filename ?? '',
        file_url: '',
        markdown_content: request.content,
        created_at: new Date().toISOString(),
        user: { name: kUser.name, grade: kUser.grade, class_num: kUser.class_num },
      };
      docs.unshift(doc);
      return [201, doc];
    },
    'GET /api/plugins/linker': () => [200, links],
    'POST /api/plugins/linker': (entry) => {
      const link = { id: `ln-${next++}`, ...JSON.parse(entry.body), is_own: true };
      links.push(link);
      routes[`DELETE /api/plugins/linker/${link.id}`] = () => {
        links.splice(links.indexOf(link), 1);
        return [200, { ok: true }];
      };
      return [201, link];
    },
  };
  return { docs, links, routes };
}
