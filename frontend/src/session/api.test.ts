import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const fake = vi.hoisted(() => ({
  App: {} as Record<string, (...args: any[]) => Promise<any>>,
  handlers: new Map<string, (payload: any) => void>(),
}));

vi.mock('../bridge', async () => ({
  ...(await import('../testing/fakeBridge')).over(fake.App),
  EventsOn: (name: string, cb: (payload: any) => void) => {
    fake.handlers.set(name, cb);
    return () => fake.handlers.delete(name);
  },
}));

type Api = typeof import('./api');
let api: Api;

function jwt(payload: unknown, pad = false): string {
  let body = btoa(JSON.stringify(payload)).replace(/\+/g, '-').replace(/\//g, '_');
  if (!pad) body = body.replace(/=+$/, '');
  return `eyJhbGciOiJIUzI1NiJ9.${body}.c2ln`;
}

function answer(status = 200, body: unknown = {}): Response {
  return new Response(JSON.stringify(body), { status });
}

function countEvents(name: string) {
  const seen = { count: 0 };
  const listener = () => seen.count++;
  window.addEventListener(name, listener);
  return { seen, stop: () => window.removeEventListener(name, listener) };
}

beforeEach(async () => {
  for (const key of Object.keys(fake.App)) delete fake.App[key];
  fake.handlers.clear();
  localStorage.clear();
  vi.resetModules();
  api = await import('./api');
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe('getToken', () => {
  it.each([
    {
      label: 'personal mode prefers the personal sign-in over the school token',
      appMode: 'personal',
      session: { token: 'personal-t' },
      school: 'school-t',
      stored: 'stored-t',
      expected: 'personal-t',
    },
    {
      label: 'school mode ignores the personal sign-in',
      appMode: 'school',
      session: { token: 'personal-t' },
      school: 'school-t',
      stored: null,
      expected: 'school-t',
    },
    {
      label: 'an empty personal token falls through to the school token',
      appMode: 'personal',
      session: { token: '' },
      school: 'school-t',
      stored: null,
      expected: 'school-t',
    },
    {
      label: 'the stored token is the last resort and is handed to the back end',
      appMode: 'school',
      session: null,
      school: '',
      stored: 'stored-t',
      expected: 'stored-t',
    },
    { label: 'nothing anywhere gives an empty text', appMode: null, session: null, school: '', stored: null, expected: '' },
  ])('$label', async ({ appMode, session, school, stored, expected }) => {
    if (appMode) localStorage.setItem('appMode', appMode);
    if (stored) localStorage.setItem('token', stored);
    fake.App.GetPersonalSession = vi.fn(async () => session ?? {});
    fake.App.GetToken = vi.fn(async () => school);
    fake.App.SetToken = vi.fn(async () => undefined);
    await expect(api.getToken()).resolves.toBe(expected);
    if (expected === 'stored-t') expect(fake.App.SetToken).toHaveBeenCalledWith('stored-t');
    else expect(fake.App.SetToken).not.toHaveBeenCalled();
    if (appMode !== 'personal') expect(fake.App.GetPersonalSession).not.toHaveBeenCalled();
  });

  it('treats failing and missing back-end calls as no token', async () => {
    fake.App.GetToken = vi.fn(async () => Promise.reject('local db not initialized'));
    localStorage.setItem('appMode', 'personal');
    await expect(api.getToken()).resolves.toBe('');
  });
});

describe('apiFetch', () => {
  it('builds the headers from the token, the caller and the body', async () => {
    fake.App.GetToken = async () => 'tok';
    const fetchMock = vi.fn(async (_url: string, _init: RequestInit) => answer());
    vi.stubGlobal('fetch', fetchMock);

    await api.apiFetch('/a', { headers: { Authorization: 'Basic x', 'X-Other': '1' } });
    let headers = new Headers(fetchMock.mock.calls[0][1].headers);
    expect(fetchMock.mock.calls[0][0]).toBe('/bridge/relay/school/a');
    expect(headers.get('Authorization')).toBe('Bearer tok');
    expect(headers.get('X-Other')).toBe('1');
    expect(headers.get('Content-Type')).toBe('application/json');

    await api.apiFetch('/b', { method: 'POST', headers: { 'content-type': 'text/plain' }, body: 'x' });
    headers = new Headers(fetchMock.mock.calls[1][1].headers);
    expect(headers.get('Content-Type')).toBe('text/plain');

    const form = new FormData();
    form.append('f', 'v');
    await api.apiFetch('/c', { method: 'POST', body: form });
    headers = new Headers(fetchMock.mock.calls[2][1].headers);
    expect(headers.has('Content-Type')).toBe(false);
    expect(fetchMock.mock.calls[2][1].body).toBe(form);
  });

  it('sends no Authorization header without any token', async () => {
    fake.App.GetToken = async () => '';
    const fetchMock = vi.fn(async (_url: string, _init: RequestInit) => answer());
    vi.stubGlobal('fetch', fetchMock);
    await api.apiFetch('/x');
    expect(new Headers(fetchMock.mock.calls[0][1].headers).has('Authorization')).toBe(false);
  });

  it('follows the back end base address and ignores an empty change', async () => {
    fake.App.GetAPIBase = async () => 'http://10.0.0.1:5200';
    const fetchMock = vi.fn(async (_url: string, _init: RequestInit) => answer());
    vi.stubGlobal('fetch', fetchMock);
    await api.startBaseMirror();
    expect(api.API_BASE).toBe('http://10.0.0.1:5200');
    fake.handlers.get('api-base-changed')!('https://sync.example.test/');
    expect(api.API_BASE).toBe('https://sync.example.test');
    fake.handlers.get('api-base-changed')!('');
    expect(api.API_BASE).toBe('https://sync.example.test');
    // The program relays to the base it holds; the page names only the relay.
    await api.apiFetch('/p');
    expect(fetchMock.mock.calls[0][0]).toBe('/bridge/relay/school/p');
  });

  it('takes a relay that found nobody for a server that did not answer, and the server\'s own 502 for an answer', async () => {
    const events: string[] = [];
    const listen = (name: string) => () => events.push(name);
    window.addEventListener('server-offline', listen('offline'));
    window.addEventListener('server-online', listen('online'));
    const unreachable = () => new Response('dial tcp: connect: connection refused', { status: 502, headers: { 'X-Kestrowan-Relay': 'unreachable' } });
    const fetchMock = vi.fn(async (_url: string, _init: RequestInit) => unreachable());
    vi.stubGlobal('fetch', fetchMock);
    await expect(api.apiFetch('/api/core/users/me')).rejects.toBeInstanceOf(TypeError);
    await expect(api.lumetFetch('/api/assignments')).rejects.toBeInstanceOf(TypeError);
    expect(api.isServerOnline()).toBe(false);
    fetchMock.mockImplementation(async () => answer(502, { error: 'upstream' }));
    const own = await api.apiFetch('/api/core/users/me');
    expect(own.status).toBe(502);
    expect(api.isServerOnline()).toBe(true);
    expect(events).toEqual(['offline', 'online']);
  });

  it('announces the connection state once per change and returns error statuses', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(1_000_000);
    const offline = countEvents('server-offline');
    const onlineEvents = countEvents('server-online');
    const results: Array<Response | Error> = [];
    vi.stubGlobal('fetch', vi.fn(async () => {
      const next = results.shift()!;
      if (next instanceof Error) throw next;
      return next;
    }));
    const failNext = (text: string) => results.push(new TypeError(text));

    failNext('Failed to fetch');
    failNext('Failed to fetch');
    await expect(api.apiFetch('/1')).rejects.toThrow('Failed to fetch');
    await expect(api.apiFetch('/2')).rejects.toThrow('Failed to fetch');
    expect(offline.seen.count).toBe(1);
    expect(api.isServerOnline()).toBe(false);

    // Another dispatcher says online; a failure within 3 s of the last "offline" stays quiet.
    window.dispatchEvent(new Event('server-online'));
    vi.setSystemTime(1_002_000);
    failNext('again');
    await expect(api.apiFetch('/3')).rejects.toThrow('again');
    expect(offline.seen.count).toBe(1);

    // An error status is an answer: the server is online again, announced at once.
    results.push(answer(500));
    const reply = await api.apiFetch('/4');
    expect(reply.status).toBe(500);
    expect(onlineEvents.seen.count).toBe(2);
    expect(api.isServerOnline()).toBe(true);

    // "online" came in between, so the next "offline" is announced even inside the window.
    failNext('later');
    await expect(api.apiFetch('/5')).rejects.toThrow('later');
    expect(offline.seen.count).toBe(2);
    offline.stop();
    onlineEvents.stop();
  });

  it('follows online and offline events from other dispatchers', () => {
    window.dispatchEvent(new Event('server-offline'));
    expect(api.isServerOnline()).toBe(false);
    window.dispatchEvent(new Event('server-online'));
    expect(api.isServerOnline()).toBe(true);
  });

  it('lumetFetch neither announces nor swallows failures', async () => {
    const offline = countEvents('server-offline');
    vi.stubGlobal('fetch', vi.fn(async () => Promise.reject(new TypeError('down'))));
    await expect(api.lumetFetch('/s')).rejects.toThrow('down');
    expect(offline.seen.count).toBe(0);
    expect(api.isServerOnline()).toBe(true);
    offline.stop();
  });
});

describe('tokenWillExpireSoon', () => {
  const now = 1_700_000_000;
  it.each([
    ['no token', '', true],
    ['two parts', 'a.b', true],
    ['a payload that is not JSON', 'a.bm90IGpzb24.c', true],
    ['exp as text', jwt({ exp: String(now + 3600) }), true],
    ['no exp', jwt({ sub: 1 }), true],
    ['exp an hour away', jwt({ exp: now + 3600 }), false],
    ['exp an hour away, padded', jwt({ exp: now + 3600, n: 'ab' }, true), false],
    ['exp 60 s away', jwt({ exp: now + 60 }), true],
    ['exp 61 s away', jwt({ exp: now + 61 }), false],
    ['exp passed', jwt({ exp: now - 5 }), true],
  ])('%s', async (_label, token, expected) => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(now * 1000 + 900);
    fake.App.GetToken = async () => token;
    await expect(api.tokenWillExpireSoon()).resolves.toBe(expected);
  });

  it('takes a custom margin', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(now * 1000);
    fake.App.GetToken = async () => jwt({ exp: now + 300 });
    await expect(api.tokenWillExpireSoon(600)).resolves.toBe(true);
    await expect(api.tokenWillExpireSoon(120)).resolves.toBe(false);
  });
});

describe('refreshAccessToken', () => {
  it('merges concurrent refreshes into one request and starts afresh afterwards', async () => {
    localStorage.setItem('refreshToken', 'r1');
    fake.App.SetToken = vi.fn(async () => undefined);
    let release!: () => void;
    const gate = new Promise<void>((r) => (release = r));
    const fetchMock = vi.fn(async (_url: string, _init: RequestInit) => {
      await gate;
      return answer(200, { token: 'new-access', refresh_token: 'r2' });
    });
    vi.stubGlobal('fetch', fetchMock);

    const all = Promise.all([api.refreshAccessToken(), api.refreshAccessToken(), api.refreshAccessToken()]);
    release();
    expect(await all).toEqual([true, true, true]);
    expect(fetchMock).toHaveBeenCalledTimes(1);
    const [url, init] = fetchMock.mock.calls[0];
    expect(url).toBe('/bridge/relay/school/api/auth/refresh');
    expect(init.method).toBe('POST');
    expect(JSON.parse(String(init.body))).toEqual({ refresh_token: 'r1' });
    expect(new Headers(init.headers).has('Authorization')).toBe(false);
    expect(localStorage.getItem('token')).toBe('new-access');
    expect(localStorage.getItem('refreshToken')).toBe('r2');
    expect(fake.App.SetToken).toHaveBeenCalledWith('new-access');

    await api.refreshAccessToken();
    expect(fetchMock).toHaveBeenCalledTimes(2);
  });

  it.each([
    [401, null],
    [500, 'r1'],
  ])('a refusal with %i leaves the refresh token %s', async (status, left) => {
    localStorage.setItem('refreshToken', 'r1');
    vi.stubGlobal('fetch', vi.fn(async () => answer(status)));
    await expect(api.refreshAccessToken()).resolves.toBe(false);
    expect(localStorage.getItem('refreshToken')).toBe(left);
  });

  it.each([
    ['no refresh token', null, () => answer(200, { token: 't' }), false, 0],
    ['a reply without token', 'r1', () => answer(200, { refresh_token: 'x' }), false, 1],
    ['a reply that is not JSON', 'r1', () => new Response('<html>', { status: 200 }), false, 1],
    ['a transport failure', 'r1', () => Promise.reject(new TypeError('down')), false, 1],
  ])('gives false for %s', async (_label, refresh, reply, expected, calls) => {
    if (refresh) localStorage.setItem('refreshToken', refresh);
    const fetchMock = vi.fn(reply as () => Promise<Response>);
    vi.stubGlobal('fetch', fetchMock);
    await expect(api.refreshAccessToken()).resolves.toBe(expected);
    expect(fetchMock).toHaveBeenCalledTimes(calls);
    expect(localStorage.getItem('token')).toBeNull();
  });

  it('succeeds even when the back end refuses the new token', async () => {
    localStorage.setItem('refreshToken', 'r1');
    fake.App.SetToken = async () => Promise.reject('no');
    vi.stubGlobal('fetch', vi.fn(async () => answer(200, { token: 'fresh' })));
    await expect(api.refreshAccessToken()).resolves.toBe(true);
    expect(localStorage.getItem('refreshToken')).toBe('r1');
  });
});

describe('cloud base addresses', () => {
  it('uses resolved endpoints, trimmed and without one trailing slash, else the built-in ones', async () => {
    const builtIn = { sync: api.syncServerBase(), admin: api.adminWebBase(), student: api.studentWebBase() };
    expect(builtIn.sync).toMatch(/^https:\/\/[^/]+$/);
    fake.App.GetResolvedEndpoints = async () => ({
      sync: ' https://sync.example.test/ ',
      admin: '   ',
      student_web: 'https://student.example.test',
    });
    await api.loadResolvedEndpoints();
    expect(api.syncServerBase()).toBe('https://sync.example.test');
    expect(api.adminWebBase()).toBe(builtIn.admin);
    expect(api.studentWebBase()).toBe('https://student.example.test');

    fake.App.GetResolvedEndpoints = async () => Promise.reject('locked');
    await api.loadResolvedEndpoints();
    expect(api.syncServerBase()).toBe('https://sync.example.test');
  });
});

describe('loopback rewrite', () => {
  // The typed server is the one the program holds (the sign-in screen hands it over): whatever
  // serverIP holds, the page's request goes to the relay.
  it.each([
    ['192.168.0.10', '/bridge/relay/school/api/plugins/studentalert'],
    ['http://192.168.0.10:8080', '/bridge/relay/school/api/plugins/studentalert'],
    ['', '/bridge/relay/school/api/plugins/studentalert'],
    [null, '/bridge/relay/school/api/plugins/studentalert'],
  ])('serverIP %s sends the request to %s', async (serverIP, expected) => {
    if (serverIP !== null) localStorage.setItem('serverIP', serverIP);
    const original = vi.fn(async (_input: RequestInfo | URL, _init?: RequestInit) => answer());
    const target = { fetch: original as unknown as typeof fetch, WebSocket: undefined as unknown as typeof WebSocket };
    api.installLoopbackRewrite(target);
    const init = { method: 'PUT', body: 'b' };
    await target.fetch('http://localhost:5200/api/plugins/studentalert', init);
    expect(original).toHaveBeenCalledWith(expected, init);
  });

  it('leaves other addresses and address objects alone', async () => {
    localStorage.setItem('serverIP', '10.1.1.1');
    const original = vi.fn(async (_input: RequestInfo | URL, _init?: RequestInit) => answer());
    const target = { fetch: original as unknown as typeof fetch, WebSocket: undefined as unknown as typeof WebSocket };
    api.installLoopbackRewrite(target);
    const asObject = new URL('http://localhost:5200/x');
    await target.fetch('http://127.0.0.1:5200/x');
    await target.fetch(asObject);
    await target.fetch('/bridge/operations');
    expect(original.mock.calls.map((c) => c[0])).toEqual(['http://127.0.0.1:5200/x', asObject, '/bridge/operations']);
  });

  it('rewrites WebSocket addresses and keeps their query and protocols', () => {
    localStorage.setItem('serverIP', '192.168.0.10');
    const opened: Array<[string, unknown]> = [];
    class FakeSocket {
      static OPEN = 1;
      constructor(url: string, protocols?: unknown) {
        opened.push([url, protocols]);
      }
    }
    const target = { fetch: (async () => answer()) as unknown as typeof fetch, WebSocket: FakeSocket as unknown as typeof WebSocket };
    api.installLoopbackRewrite(target);
    const socket = new target.WebSocket('ws://localhost:5200/ws/connect?token=a.b.c&x=1', ['p1']);
    new target.WebSocket(new URL('ws://localhost:5200/ws/other'));
    new target.WebSocket('ws://127.0.0.1:5200/ws/connect');
    const relay = `ws://${window.location.host}/bridge/relay/school`;
    expect(opened).toEqual([
      [`${relay}/ws/connect?token=a.b.c&x=1`, ['p1']],
      [`${relay}/ws/other`, undefined],
      ['ws://127.0.0.1:5200/ws/connect', undefined],
    ]);
    expect(socket).toBeInstanceOf(FakeSocket);
    expect(target.WebSocket.OPEN).toBe(1);
  });

  it.each([
    ['', 'localhost'],
    ['192.168.0.10', '192.168.0.10'],
    ['http://192.168.0.10:8080', '192.168.0.10'],
    ['https://host.test', 'host.test'],
    ['  10.0.0.2 ', '10.0.0.2'],
    [':8080', 'localhost'],
    ['192.168.0.10/', '192.168.0.10'],
    ['http://192.168.0.10/api', '192.168.0.10'],
  ])('serverHost(%j) is %s', (typed, host) => {
    expect(api.serverHost(typed)).toBe(host);
  });
});
