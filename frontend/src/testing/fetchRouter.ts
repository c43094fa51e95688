// For tests: a stand-in for `fetch` that answers by "METHOD path" (the path with its query) and
// records every request. A route answers [status, body]; an Error answer rejects as a request
// that cannot reach the server does. An unrouted request gets 404.
import { vi } from 'vitest';

export interface RoutedRequest {
  method: string;
  url: string;
  path: string;
  headers: Headers;
  body: unknown;
}

export type Route = (request: RoutedRequest) => [number, unknown] | Error | Promise<[number, unknown] | Error>;

export function fetchRouter(routes: Record<string, Route>) {
  const requests: RoutedRequest[] = [];
  const fetchMock = vi.fn(async (input: RequestInfo | URL, init: RequestInit = {}) => {
    const url = String(input);
    const parsed = new URL(url);
    const text = typeof init.body === 'string' ? init.body : undefined;
    const request: RoutedRequest = {
      method: (init.method ?? 'GET').toUpperCase(),
      url,
      path: parsed.pathname + parsed.search,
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
