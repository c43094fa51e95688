// The page's way to the back end: `App` holds one async function per bound operation (built from
// the back end's own list, so an operation it lacks is absent here), `EventsOn` listens to its events.

export type BoundOperation = (...args: unknown[]) => Promise<any>;

export const App: Record<string, BoundOperation> = {};

// Whether the back end binds an operation ("only if the bound object offers it").
export function offers(name: string): boolean {
  return typeof App[name] === 'function';
}

// Calls a bound operation for a folder's calls module; one the back end does not offer rejects the
// way the back end itself answers an unknown name, so callers handle both alike.
// Whether the back end's list reached the page at all.
export function offersAny(): boolean {
  return Object.keys(App).length > 0;
}

export function invoke(name: string, ...args: unknown[]): Promise<any> {
  const op = App[name];
  if (typeof op !== 'function') return Promise.reject(`unknown operation: ${name}`);
  try {
    return op(...args);
  } catch (err) {
    return Promise.reject(err);
  }
}

// One operation as a folder's calls module names it.
export function bound(name: string): (...args: unknown[]) => Promise<any> {
  return (...args) => invoke(name, ...args);
}

type Fetch = typeof fetch;

function errorText(err: unknown): string {
  if (typeof err === 'string') return err;
  if (err instanceof Error) return err.message;
  return String(err);
}

export async function callOperation(name: string, args: unknown[], fetchImpl: Fetch = fetch): Promise<any> {
  let response: Response;
  try {
    response = await fetchImpl(`/bridge/call/${name}`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      credentials: 'same-origin',
      body: JSON.stringify(args.map((a) => (a === undefined ? null : a))),
    });
  } catch (err) {
    throw errorText(err);
  }
  const text = await response.text();
  let reply: { result?: unknown; error?: string };
  try {
    reply = JSON.parse(text);
  } catch {
    throw text || `HTTP ${response.status}`;
  }
  if (typeof reply.error === 'string') throw reply.error;
  return reply.result ?? undefined;
}

// Fills `App` from the back end's list of operations; call once before rendering.
export async function initBridge(fetchImpl: Fetch = fetch): Promise<void> {
  const response = await fetchImpl('/bridge/operations', { credentials: 'same-origin' });
  if (!response.ok) throw `HTTP ${response.status}`;
  const names: string[] = await response.json();
  for (const key of Object.keys(App)) delete App[key];
  for (const name of names) {
    App[name] = (...args: unknown[]) => callOperation(name, args, fetchImpl);
  }
}

type Listener = (payload: any) => void;

const listeners = new Map<string, Set<Listener>>();
let source: EventSource | null = null;

function ensureSource(): EventSource | null {
  if (source || typeof EventSource === 'undefined') return source;
  source = new EventSource('/bridge/events', { withCredentials: true });
  return source;
}

function dispatch(name: string, data: string) {
  let payload: unknown = data;
  try {
    payload = JSON.parse(data);
  } catch {
    // keep the raw text
  }
  for (const cb of listeners.get(name) ?? []) cb(payload);
}

// Listens to a back-end event; returns the function that stops listening.
export function EventsOn(name: string, callback: Listener): () => void {
  let set = listeners.get(name);
  if (!set) {
    set = new Set();
    listeners.set(name, set);
    ensureSource()?.addEventListener(name, (e) => dispatch(name, (e as MessageEvent).data));
  }
  set.add(callback);
  return () => {
    set!.delete(callback);
  };
}

// Opens the event stream early, so events sent right after the first render are not missed.
export function connectEvents(): Promise<void> {
  const es = ensureSource();
  if (!es || es.readyState === EventSource.OPEN) return Promise.resolve();
  return new Promise((resolve) => {
    const done = () => resolve();
    es.addEventListener('open', done, { once: true });
    es.addEventListener('error', done, { once: true });
  });
}
