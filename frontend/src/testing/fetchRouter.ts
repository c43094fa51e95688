// For tests: a stand-in for `fetch` that answers by "METHOD path" (the path with its query) and
// records every request. A route answers [status, body]; an Error answer rejects as a request
// that cannot reach the server does. An unrouted request gets 404. A request to the program's
// relay is routed by the server's own path; `server` names the relay it went through.
import { vi } from 'vitest';

export interface RoutedRequest {
  method: string;
  url: string;
  path: string;
  server: string | null;
  headers: Headers;
  body: unknown;
}

export type Route = (request: RoutedRequest) => [number, unknown] | Error | Promise<[number, unknown] | Error>;

export function fetchRouter(routes: Record<string, Route>) {
  const requests: RoutedRequest[] = [];
  const fetchMock = vi.fn(async (input: RequestInfo | URL, init: RequestInit = {}) => {
    const url = String(input);
    const parsed = new URL(url, 'http://127.0.0.1:34115');
    const relayed = /^\/bridge\/relay\/(school|sync|student_web|admin)(\/.*)?$/.exec(parsed.pathname);
    const text = typeof init.body === 'string' ? init.body : undefined;
    const request: RoutedRequest = {
      method: (init.method ?? 'GET').toUpperCase(),
      url,
      path: (relayed ? (relayed[2] ?? '/') : parsed.pathname) + parsed.search,
      server: relayed ? relayed[1] : null,
      headers: new Headers(init.headers),
      body: text === undefined ? undefined : JSON.parse(text),
    };
    requests.push(request);
    const route = routes[`${request.method} ${request.path}`];
    const answer = route ? await route(request) : ([404, { error: 'not found' }] as [number, unknown]);
    if (answer instanceof Error) throw new TypeError(answer.message);
    const [status, body] = answer;
    return new Response(status === 204 ? null : JSON.stringify(body), { status });
  });
  vi.stubGlobal('fetch', fetchMock);
  const sent = (method: string, path: string) => requests.filter((r) => r.method === method && r.path === path);
  return { requests, sent, routes };
}
