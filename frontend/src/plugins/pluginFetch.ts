// The plug-in pages' own requests to the school server. They address it by its loopback name,
// which the page's fetch rewriting sends through the program's relay to the server the teacher
// typed, and always carry the bearer header, even with an empty token.
import { apiFetch, getToken, relayFetch, rewriteLoopbackUrl } from '../session/api';

export const kSchoolLoopback = 'http://localhost:5200';

export async function pluginFetch(path: string, method = 'GET', body?: unknown): Promise<Response> {
  const headers: Record<string, string> = { Authorization: `Bearer ${await getToken()}` };
  const init: RequestInit = { method, headers };
  if (body !== undefined) {
    headers['Content-Type'] = 'application/json';
    init.body = JSON.stringify(body);
  }
  return relayFetch(rewriteLoopbackUrl(`${kSchoolLoopback}${path}`), init);
}

// The same call through the request module, for the pages that follow the connection state: its
// base address, its bearer rule and time-out, and the bookkeeping behind the connection banner and
// the offline mark.
export function apiRequest(path: string, method = 'GET', body?: unknown): Promise<Response> {
  const init: RequestInit = { method };
  if (body !== undefined) init.body = JSON.stringify(body);
  return apiFetch(path, init);
}

export type PluginRequest = (path: string, method?: string, body?: unknown) => Promise<Response>;

// A JSON array reply; null and anything else count as empty.
export async function readList<T>(response: Response): Promise<T[]> {
  const value = await response.json().catch(() => null);
  return Array.isArray(value) ? (value as T[]) : [];
}
