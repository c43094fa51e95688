// For tests that hear the back end's events: a stand-in for the bridge module whose bound
// operations and event handlers the test sets and fires. Mock the bridge with
// `vi.mock('../bridge', () => import('../testing/fakeBridge'))` and read this module as `fake`;
// a test holding its own bound object takes the bridge's calls over it with `over(object)`.
import { operationCalls } from '../bridge/operationCalls';
import type { Events, Operations } from '../bridge/operations.gen';

type Operation = (...args: any[]) => Promise<any>;

// Only operations of the contract can be faked: a misspelt name fails the type check.
export type FakeOperations = { [K in keyof Operations]?: Operation };

export function over(ops: FakeOperations) {
  return { App: ops, ...operationCalls<Record<keyof Operations, Operation>>(ops) };
}

export const App: FakeOperations = {};

// Before each test: no operation faked.
export function clearApp() {
  for (const key of Object.keys(App) as Array<keyof Operations>) delete App[key];
}
export const { offers, offersAny, invoke, bound } = over(App);
export const handlers = new Map<string, Set<(payload: any) => void>>();
export const calls: Array<[string, unknown[]]> = [];

// Typed as the bridge's: a page listening to an event the back end never sends, or reading its
// payload as another type, fails the type check against this fake too.
export function EventsOn<K extends keyof Events>(name: K, cb: (payload: Events[K]) => void): () => void {
  if (!handlers.has(name)) handlers.set(name, new Set());
  const handler = cb as (payload: unknown) => void;
  handlers.get(name)!.add(handler);
  return () => {
    handlers.get(name)!.delete(handler);
  };
}

export type Answer = unknown | ((...args: unknown[]) => unknown);

// Fakes bound operations that record their calls in `calls`: a function answer is called with the
// arguments; an Error answer rejects with its message, as the bridge rejects.
export function backend(ops: { [K in keyof Operations]?: Answer }) {
  for (const [name, value] of Object.entries(ops)) {
    App[name as keyof Operations] = async (...args: unknown[]) => {
      calls.push([name, args]);
      const result = typeof value === 'function' ? await (value as (...a: unknown[]) => unknown)(...args) : value;
      if (result instanceof Error) throw result.message;
      return result;
    };
  }
}

// The arguments of each recorded call of `name`.
export const called = (name: keyof Operations) => calls.filter(([n]) => n === name).map(([, args]) => args);
