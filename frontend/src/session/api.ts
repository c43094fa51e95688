// The one way the page talks to the school server, the student web service and the cloud services:
// base addresses, the bearer token and its refresh, and the connection state the rest of the page
// listens to ("server-online" / "server-offline").
//
// The page chooses every request and its token, but the program opens the connection: requests
// go to the bridge's relay paths, which forward them to the base the program holds, after asking
// the kernel who listens there (only the program can tell whether a typed name reaches this
// computer). API_BASE still mirrors that base, for what the page hands to the program.
import { EventsOn, offers } from '../bridge';
import { getAPIBase, getPersonalSession, getResolvedEndpoints, getToken as storedSchoolToken, setToken } from './calls';
import type { EndpointsSet } from '../bridge/operations.gen';

export const DEFAULT_API_BASE = 'http://127.0.0.1:5200';
const kSchoolPort = 5200;
const kAnnounceWindowMs = 3000;
const kRefreshTimeoutMs = 15_000;
// Long enough for the largest upload the school server takes (1 GB).
const kRequestTimeoutMs = 30 * 60_000;

function withoutTrailingSlash(text: string): string {
  return text.endsWith('/') ? text.slice(0, -1) : text;
}

function builtIn(value: string | undefined, fallback: string): string {
  const text = (value ?? '').trim();
  return withoutTrailingSlash(text || fallback);
}

// Built-in cloud addresses; a build may set others through its environment.
const kBuiltInSyncBase = builtIn(import.meta.env.VITE_SYNC_BASE, 'https://sync.kestrowan.app');
const kBuiltInAdminWebBase = builtIn(import.meta.env.VITE_ADMIN_WEB_BASE, 'https://admin.kestrowan.app');
const kBuiltInStudentWebBase = builtIn(import.meta.env.VITE_STUDENT_WEB_BASE, 'https://lumet.kestrowan.app');

export let API_BASE = DEFAULT_API_BASE;
// The same-origin paths through which the program relays the page's requests.
export const SCHOOL_RELAY = '/bridge/relay/school';
export const SYNC_RELAY = '/bridge/relay/sync';
export const STUDENT_WEB_RELAY = '/bridge/relay/student_web';
export const ADMIN_WEB_RELAY = '/bridge/relay/admin';
const kRelayFailureHeader = 'X-Kestrowan-Relay';
export const LUMET_BASE = builtIn(import.meta.env.VITE_LUMET_BASE, 'https://lumet.kestrowan.app');
// What students type to reach the student web service, and the host of every published link.
export const LUMET_SHORT_ADDRESS = new URL(LUMET_BASE).host;
// The student web address used where the resolved endpoints name none.
export const BUILT_IN_STUDENT_WEB_BASE = kBuiltInStudentWebBase;
// The cloud service's web site, where parents give their consent online.
export const CONSENT_SITE_BASE = builtIn(import.meta.env.VITE_CONSENT_SITE_BASE, 'https://www.kestrowan.app');
// The PIN the student web service gives a student's account before its first sign-in.
export const STUDENT_INITIAL_PIN = (import.meta.env.VITE_STUDENT_INITIAL_PIN ?? '').trim() || '0000';
// The PIN the sync server gives a student's web login when it is reset; a build for another sync
// server sets its value.
export const kResetPin = (import.meta.env.VITE_STUDENT_RESET_PIN ?? '').trim() || '0000';

export type { EndpointsSet };

type ConnectionState = 'online' | 'offline';

let online = true;
let lastAnnounced: { state: ConnectionState; at: number } | null = null;
let refreshInFlight: Promise<boolean> | null = null;
let resolvedEndpoints: EndpointsSet | null = null;

function readStorage(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

function writeStorage(key: string, value: string) {
  try {
    localStorage.setItem(key, value);
  } catch {
    // storage unavailable: the value lives only for this call
  }
}

function removeStorage(key: string) {
  try {
    localStorage.removeItem(key);
  } catch {
    // nothing to remove
  }
}

function setApiBase(base: string) {
  API_BASE = withoutTrailingSlash(base);
}

// --- connection bookkeeping -------------------------------------------------------------------

function announce(state: ConnectionState) {
  const now = Date.now();
  if (lastAnnounced && lastAnnounced.state === state && now - lastAnnounced.at < kAnnounceWindowMs) return;
  lastAnnounced = { state, at: now };
  window.dispatchEvent(new Event(state === 'online' ? 'server-online' : 'server-offline'));
}

function noteAnswered() {
  if (!online) {
    online = true;
    announce('online');
  }
}

function noteUnreachable() {
  if (online) {
    online = false;
    announce('offline');
  }
}

if (typeof window !== 'undefined') {
  window.addEventListener('server-online', () => {
    online = true;
  });
  window.addEventListener('server-offline', () => {
    online = false;
  });
}

export function isServerOnline(): boolean {
  return online;
}

// --- tokens ------------------------------------------------------------------------------------

export async function getToken(): Promise<string> {
  if (readStorage('appMode') === 'personal') {
    try {
      const session: { token?: unknown } | null = await getPersonalSession();
      if (session && typeof session.token === 'string' && session.token) return session.token;
    } catch {
      // no personal sign-in
    }
  }
  try {
    const token = await storedSchoolToken();
    if (typeof token === 'string' && token) return token;
  } catch {
    // no school token in the back end
  }
  const stored = readStorage('token');
  if (stored) {
    setToken(stored).catch(() => {});
    return stored;
  }
  return '';
}

export function getRefreshToken(): string {
  return readStorage('refreshToken') ?? '';
}

function decodeBase64Url(part: string): string {
  let text = part.replace(/=+$/, '').replace(/-/g, '+').replace(/_/g, '/');
  while (text.length % 4 !== 0) text += '=';
  const binary = atob(text);
  const bytes = Uint8Array.from(binary, (c) => c.charCodeAt(0));
  return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
}

// The `exp` claim of a token, or null when the token does not carry a readable one.
export function tokenExpiry(token: string): number | null {
  const parts = token.split('.');
  if (parts.length !== 3) return null;
  try {
    const payload = JSON.parse(decodeBase64Url(parts[1]));
    if (payload && typeof payload === 'object' && typeof payload.exp === 'number' && Number.isFinite(payload.exp)) {
      return payload.exp;
    }
  } catch {
    // not a readable payload
  }
  return null;
}

export async function tokenWillExpireSoon(seconds = 60): Promise<boolean> {
  const token = await getToken();
  if (!token) return true;
  const exp = tokenExpiry(token);
  if (exp === null) return true;
  return exp - Math.floor(Date.now() / 1000) <= seconds;
}

async function runRefresh(): Promise<boolean> {
  const refreshToken = getRefreshToken();
  if (!refreshToken) return false;
  try {
    const response = await relayFetch(`${SCHOOL_RELAY}/api/auth/refresh`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ refresh_token: refreshToken }),
      signal: timeoutSignal(kRefreshTimeoutMs),
    });
    if (!response.ok) {
      if (response.status === 401) removeStorage('refreshToken');
      return false;
    }
    const reply = await response.json();
    const token = reply?.token;
    if (typeof token !== 'string' || !token) return false;
    writeStorage('token', token);
    if (typeof reply.refresh_token === 'string' && reply.refresh_token) writeStorage('refreshToken', reply.refresh_token);
    try {
      await setToken(token);
    } catch {
      // the page keeps the new token; the back end gets it with the next lookup
    }
    return true;
  } catch {
    return false;
  }
}

export function refreshAccessToken(): Promise<boolean> {
  if (refreshInFlight) return refreshInFlight;
  const run = runRefresh().finally(() => {
    if (refreshInFlight === run) refreshInFlight = null;
  });
  refreshInFlight = run;
  return run;
}

// --- requests ----------------------------------------------------------------------------------

// A relayed request whose server did not answer fails as a direct one would have: no response.
export async function relayFetch(input: string, init?: RequestInit): Promise<Response> {
  const response = await fetch(input, init);
  if (response.status === 502 && response.headers.get(kRelayFailureHeader)) {
    throw new TypeError(`Failed to fetch: ${await response.text().catch(() => 'no answer')}`);
  }
  return response;
}

function timeoutSignal(ms: number): AbortSignal | undefined {
  return typeof AbortSignal !== 'undefined' && typeof AbortSignal.timeout === 'function'
    ? AbortSignal.timeout(ms)
    : undefined;
}

async function buildInit(options: RequestInit): Promise<RequestInit> {
  const headers = new Headers(options.headers);
  const token = await getToken();
  if (token) headers.set('Authorization', `Bearer ${token}`);
  const isForm = typeof FormData !== 'undefined' && options.body instanceof FormData;
  if (!isForm && !headers.has('Content-Type')) headers.set('Content-Type', 'application/json');
  return { ...options, headers, signal: options.signal ?? timeoutSignal(kRequestTimeoutMs) };
}

export async function apiFetch(path: string, options: RequestInit = {}): Promise<Response> {
  const init = await buildInit(options);
  let response: Response;
  try {
    response = await relayFetch(`${SCHOOL_RELAY}${path}`, init);
  } catch (err) {
    noteUnreachable();
    throw err;
  }
  noteAnswered();
  return response;
}

export async function lumetFetch(path: string, options: RequestInit = {}): Promise<Response> {
  const init = await buildInit(options);
  return relayFetch(`${STUDENT_WEB_RELAY}${path}`, init);
}

// --- cloud endpoints ---------------------------------------------------------------------------

export async function loadResolvedEndpoints(): Promise<void> {
  try {
    const set: EndpointsSet | null = await getResolvedEndpoints();
    if (set && typeof set === 'object' && Object.keys(set).length > 0) resolvedEndpoints = set;
  } catch {
    // keep the previous set
  }
}

function resolvedOr(value: unknown, fallback: string): string {
  const text = typeof value === 'string' ? value.trim() : '';
  return withoutTrailingSlash(text || fallback);
}

export function syncServerBase(): string {
  return resolvedOr(resolvedEndpoints?.sync, kBuiltInSyncBase);
}

export function adminWebBase(): string {
  return resolvedOr(resolvedEndpoints?.admin, kBuiltInAdminWebBase);
}

export function studentWebBase(): string {
  return resolvedOr(resolvedEndpoints?.student_web, kBuiltInStudentWebBase);
}

// --- base address mirror -----------------------------------------------------------------------

let mirrorStarted = false;

// Follows the back end's base address: once now, and on every "api-base-changed".
export async function startBaseMirror(): Promise<void> {
  if (mirrorStarted) return;
  mirrorStarted = true;
  EventsOn('api-base-changed', (payload) => {
    if (typeof payload === 'string' && payload.trim()) setApiBase(payload.trim());
  });
  if (!offers('GetAPIBase')) return;
  try {
    const base = await getAPIBase();
    if (typeof base === 'string' && base.trim()) setApiBase(base.trim());
  } catch {
    // the loopback default stays
  }
}

// --- the typed school server -------------------------------------------------------------------

// The host part of a typed school-server address; the school server always listens on 5200.
export function serverHost(address: string | null | undefined): string {
  let text = (address ?? '').trim();
  if (text.startsWith('http://')) text = text.slice('http://'.length);
  else if (text.startsWith('https://')) text = text.slice('https://'.length);
  // A path or a trailing slash typed after the host is no part of it.
  const host = text.split(/[:/]/, 1)[0];
  return host || 'localhost';
}

const kLoopbackHttp = `http://localhost:${kSchoolPort}`;
const kLoopbackWs = `ws://localhost:${kSchoolPort}`;

// The hard-wired loopback addresses of the plug-in pages and the model lists reach the school
// server the teacher typed (which the program holds) through the relay.
export function rewriteLoopbackUrl(url: string): string {
  if (url.startsWith(kLoopbackHttp)) return `${SCHOOL_RELAY}${url.slice(kLoopbackHttp.length)}`;
  return url;
}

// The relay's address for a socket, on the page's own origin.
export function relaySocketBase(): string {
  return `ws://${window.location.host}${SCHOOL_RELAY}`;
}

export function rewriteLoopbackSocketUrl(url: string): string {
  if (url.startsWith(kLoopbackWs)) return `${relaySocketBase()}${url.slice(kLoopbackWs.length)}`;
  return url;
}

type RewriteTarget = Pick<typeof globalThis, 'fetch' | 'WebSocket'>;
const rewritten = new WeakSet<object>();

// Points the pages' hard-wired loopback addresses at the relay.
export function installLoopbackRewrite(target: RewriteTarget = window): void {
  if (rewritten.has(target)) return;
  rewritten.add(target);
  const originalFetch = target.fetch.bind(target);
  target.fetch = (async (input: RequestInfo | URL, init?: RequestInit) => {
    if (typeof input !== 'string' || !input.startsWith(kLoopbackHttp)) return originalFetch(input, init);
    const response = await originalFetch(rewriteLoopbackUrl(input), init);
    if (response.status === 502 && response.headers.get(kRelayFailureHeader)) throw new TypeError('Failed to fetch');
    return response;
  }) as typeof fetch;
  const OriginalSocket = target.WebSocket;
  if (typeof OriginalSocket !== 'function') return;
  class RewritingWebSocket extends OriginalSocket {
    constructor(url: string | URL, protocols?: string | string[]) {
      super(rewriteLoopbackSocketUrl(String(url)), protocols);
    }
  }
  target.WebSocket = RewritingWebSocket as typeof WebSocket;
}
