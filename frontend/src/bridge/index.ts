// The page's way to the back end: `App` holds one async function per bound operation (built from
// the back end's own list, so an operation it lacks is absent here), `EventsOn` listens to its events.
import type { Events, Operations } from './operations.gen';
import { operationCalls } from './operationCalls';

export type BoundOperation = (...args: unknown[]) => Promise<any>;

export const App = {} as Partial<Operations>;

// `offers` answers whether the back end binds an operation ("only if the bound object offers
// it"), `offersAny` whether its list reached the page at all; `invoke` and `bound` are for the
// folders' calls modules.
export const { offers, offersAny, invoke, bound } = operationCalls<Operations>(App);

export { parseJsonText } from './jsonText';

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
  const table = App as Record<string, BoundOperation>;
  for (const key of Object.keys(table)) delete table[key];
  for (const name of names) {
    table[name] = (...args: unknown[]) => callOperation(name, args, fetchImpl);
  }
}

type Listener = (payload: unknown) => void;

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

// Listens to a back-end event, typed by the contract's table of events; returns the function that
// stops listening.
export function EventsOn<K extends keyof Events>(name: K, callback: (payload: Events[K]) => void): () => void {
  let set = listeners.get(name);
  if (!set) {
    set = new Set();
    listeners.set(name, set);
    ensureSource()?.addEventListener(name, (e) => dispatch(name, (e as MessageEvent).data));
  }
  const listener = callback as Listener;
  set.add(listener);
  return () => {
    set!.delete(listener);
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
